#include "likelihood/MLBranchFit.h"

#include <cmath>

namespace zelk {

long double FitBranchLength(long double& blen, long double& vb, bool fixed, long double L0,
                            long double step, const std::function<long double(long double)>& evalAt,
                            bool reevaluateOnUndo) {
    if (fixed)
        return L0;
    const long double b0 = blen;
    const long double c0 = vb;
    long double b = b0;
    long double Lc = L0;
    if (b < MinBranchLength) {
        b = MinBranchLength;
        Lc = evalAt(b);
    }
    const long double d = b * step;
    const long double Lplus = evalAt(b + d);
    const long double Lminus = evalAt(b - d);
    const long double A = Lplus - 2 * Lc + Lminus;
    if (A > 0) {
        // Convex here: the parabola's vertex is a minimum, and a step towards
        // it could only be undone. Go uphill instead, within the same limits.
        if (Lplus > Lminus)
            b = 2 * b;
        else if (b > MinBranchLength)
            b = b / 2;
        else
            b = 0;
        if (step > 5e-5L)
            vb = -d * d / A;
    } else if (A < 0) {
        const long double t = 0.5L * d * (Lplus - Lminus) / A;
        if (b < -t)
            b = 2 * b; // at most doubled
        else if (b > MinBranchLength && t > b / 2)
            b = b / 2; // at most halved
        else if (b >= t)
            b = b - t;
        else
            b = 0;
        if (step > 5e-5L)
            vb = -d * d / A;
    }
    blen = b;
    long double L = evalAt(b);
    // A vanishing length was evaluated at the floor, but the step must not end
    // below the start either: else a branch that fits best at 0 moves to just
    // under the floor and back in turn, and the sweeps never settle.
    if (L < Lc || L < L0) {
        blen = b0;
        vb = c0;
        L = reevaluateOnUndo ? evalAt(b0) : L0;
    }
    return L;
}

} // namespace zelk
