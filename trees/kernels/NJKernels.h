// The vector kernels of the neighbour-joining scans, one set per
// instruction-set level: the plain forms (the build's baseline), the AVX/AVX2
// forms and the AVX-512 forms, each level in a file of its own built with its
// target's flags. Every form performs the scalar IEEE operations in the scalar
// order, so all levels give the same bits; the tests run the joining at every
// level the processor has.
//
// The level in use is a process-wide setting, the highest the processor runs
// unless lowered (SetKernelLevel); it is read once per joining.
//
// The level files include no header that defines inline functions or
// templates other than this one and the intrinsics: a copy built with wider
// instructions could otherwise be the one the linker keeps for every caller.
#pragma once

#include <cstdint>

namespace zelk::nj {

enum class TKernelLevel { Plain = 0, Avx = 1, Avx512 = 2 };

// The highest level this build and processor run.
TKernelLevel MaxKernelLevel();
// The level in use: the one set, capped at MaxKernelLevel.
TKernelLevel KernelLevel();
// Sets the level (capped when used); returns the one set before.
TKernelLevel SetKernelLevel(TKernelLevel level);
const char* KernelLevelName(TKernelLevel level);

// One row of a shuffled scan: the criteria m * d - R[a] - R[b] of the cells
// (p, t), t < Len, with the operands in the order the scan visits them (the
// later of the two in the order first); Rank holds each position's place in
// the order, RankP that of p.
struct TShuffledRow {
    const double* Row;
    const double* R;
    const double* Rank;
    double RankP, Rp, M;
    std::int32_t Len;
};

// The rows' lower bounds of a scan: bound[s], s = Rows..n-1, is the smaller
// of (m low[s] - R[s]) - RMax and (m low[s] - RMax) - R[s], RMax the largest
// R[t], t < s; First is the first row of the smallest bound. Finite tells
// whether every row sum seen is finite.
struct TRowBounds {
    std::int32_t Rows = 1; // rows done
    double RMax = 0, Lowest = __builtin_inf();
    std::int32_t First = 1;
    bool Finite = true;
};

struct TKernels {
    // Row sums over the n active positions, each summed in position order,
    // and low[s], the smallest m * d(s, t) - c[t] over the cells of row s
    // (+infinity for row 0). rows are the packed triangle's row pointers;
    // with removed >= 0 the sweep first closes the gap of that column in the
    // rows from it on. zeros is a row of n + 9 zeros; c is read up to c[n + 7].
    void (*SumRows)(double* const* rows, std::int32_t n, double* r, double* low, double* zeros,
                    std::int32_t removed, double m, const double* c);
    // The smallest (m * row[t] - rs) - R[t] over t < len.
    double (*RowMinQ)(const double* row, const double* R, double rs, double m, std::int32_t len);
    // The smallest criterion of a shuffled row.
    double (*RowMinQShuffled)(const TShuffledRow& w);
    // A bit per cell t .. t + EqualLanes - 1 whose criterion equals best
    // (none past the row).
    unsigned (*EqualQ)(const TShuffledRow& w, std::int32_t t, double best);
    std::int32_t EqualLanes;
    // The bounds of rows b.Rows .. n-1.
    void (*RowBounds)(const double* R, const double* low, double m, std::int32_t n, double* bound,
                      TRowBounds& b);
};

// The kernels of a level (capped at MaxKernelLevel).
const TKernels& Kernels(TKernelLevel level);

} // namespace zelk::nj
