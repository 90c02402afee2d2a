// The nucleotide pair counts a word at a time, included by the plain and the
// AVX2 level files, each of which builds its own copy (internal linkage) with
// its own flags: the bit counts are the compiler's, a call into the run-time
// library at the baseline and the population-count instruction with -mpopcnt.
// Uses nothing from the standard library (see DistanceKernels.h).
#pragma once

#include <cstdint>

namespace zelk::distkernels {
namespace {

inline void CountNucSummaryWords(const std::uint64_t* const* x, const std::uint64_t* const* y,
                                 const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    std::int64_t ident = 0, p1 = 0, p2 = 0, q = 0;
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint64_t m = w != nullptr ? w[k] : ~std::uint64_t{0};
        const std::uint64_t xa = x[0][k] & m, xt = x[1][k] & m, xc = x[2][k] & m, xg = x[3][k] & m;
        const std::uint64_t ya = y[0][k], yt = y[1][k], yc = y[2][k], yg = y[3][k];
        ident += __builtin_popcountll((xa & ya) | (xt & yt) | (xc & yc) | (xg & yg));
        p1 += __builtin_popcountll((xa & yg) | (xg & ya));
        p2 += __builtin_popcountll((xt & yc) | (xc & yt));
        q += __builtin_popcountll(((xa | xg) & (yt | yc)) | ((xt | xc) & (ya | yg)));
    }
    out[0] = ident;
    out[1] = p1;
    out[2] = p2;
    out[3] = q;
}

// A site's purine bit (A or G) and its bit within the class (A or T) tell
// its base: where the purine bits differ the pair has a transversion, else
// where the other bits differ a transition.
inline void CountNucChangesWords(const std::uint64_t* const* x, const std::uint64_t* const* y,
                                 const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    std::int64_t p1 = 0, p2 = 0, q = 0;
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint64_t m = w != nullptr ? w[k] : ~std::uint64_t{0};
        const std::uint64_t xr = x[0][k] | x[3][k], xb = x[0][k] | x[1][k];
        const std::uint64_t yr = y[0][k] | y[3][k], yb = y[0][k] | y[1][k];
        const std::uint64_t tv = (xr ^ yr) & m;
        const std::uint64_t ts = ~(xr ^ yr) & (xb ^ yb) & m;
        p1 += __builtin_popcountll(ts & xr);
        p2 += __builtin_popcountll(ts & ~xr);
        q += __builtin_popcountll(tv);
    }
    out[0] = p1;
    out[1] = p2;
    out[2] = q;
}

inline void CountNucTableWords(const std::uint64_t* const* x, const std::uint64_t* const* y,
                               const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    for (std::int32_t c = 0; c < 16; ++c)
        out[c] = 0;
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint64_t m = w != nullptr ? w[k] : ~std::uint64_t{0};
        for (std::int32_t a = 0; a < 4; ++a) {
            const std::uint64_t xa = x[a][k] & m;
            for (std::int32_t b = 0; b < 4; ++b)
                out[a * 4 + b] += __builtin_popcountll(xa & y[b][k]);
        }
    }
}

} // namespace
} // namespace zelk::distkernels
