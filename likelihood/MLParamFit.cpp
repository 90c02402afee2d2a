#include "likelihood/MLParamFit.h"

#include <algorithm>
#include <cmath>

namespace zelk {

TParamStep NewtonParamStep(long double x, long double L0, long double& h,
                           const TParamLimits& limits,
                           const std::function<long double(long double)>& evalAt) {
    // Differences below these steps drown in the rounding of a log likelihood
    // of 1e5 and more.
    h = std::max({h, std::fabs(x) * 1e-6L, 1e-7L});
    // The first and second derivative from three points: centred, or forward
    // where x - h would leave the range.
    long double g = 0.0L;
    long double c = 0.0L;
    if (x - h >= limits.Lower) {
        const long double lPlus = evalAt(x + h);
        const long double lMinus = evalAt(x - h);
        g = (lPlus - lMinus) / h * 0.5L;
        c = (lPlus - 2.0L * L0 + lMinus) / (h * h);
    } else {
        const long double l1 = evalAt(x + h);
        const long double l2 = evalAt(x + 2.0L * h);
        g = (4.0L * l1 - 3.0L * L0 - l2) / h * 0.5L;
        c = (L0 - 2.0L * l1 + l2) / (h * h);
    }
    long double target = x;
    if (c < 0.0L && std::isfinite(g / c))
        target = x - g / c;
    else if (g > 0.0L)
        target = x + std::max(std::fabs(x), 1000.0L * h);
    else if (g < 0.0L)
        target = x - std::fabs(x) / 2.0L;
    if (limits.Scale)
        target = std::clamp(target, x / 2.0L, 2.0L * x);
    target = std::clamp(target, limits.Lower, limits.Upper);
    long double move = target - x;
    for (std::int32_t k = 0; k <= limits.Halvings && move != 0.0L && std::isfinite(move); ++k) {
        const long double v = x + move;
        const long double L = evalAt(v);
        if (L >= L0) { // NaN fails
            h = std::min(h, std::fabs(move) / 2.0L);
            return {v, L, v - x};
        }
        move /= 2.0L;
    }
    return {x, evalAt(x), 0.0L};
}

} // namespace zelk
