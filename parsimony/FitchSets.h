// The Fitch step on whole arrays of state sets, one set of state bits per
// site: where two sets share no state the site costs one step (or its weight)
// and the result is their union, otherwise their intersection. The loops are
// branch-free over contiguous arrays so that the compiler vectorises them; the
// unweighted forms never read a weight.
#pragma once

#include <bit>
#include <cstdint>

namespace zelk {

// Steps of a against b, writing the Fitch sets into d.
template <typename T> inline std::int32_t FitchStep(const T* a, const T* b, T* d, std::int32_t n) {
    std::int32_t cost = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(a[i] & b[i]);
        const T empty = static_cast<T>(x == 0);
        d[i] = static_cast<T>(x | ((a[i] | b[i]) & static_cast<T>(T(0) - empty)));
        cost += empty;
    }
    return cost;
}

// The same with an integer weight per site; a site of weight 0 costs nothing.
template <typename T>
inline std::int32_t FitchStep(const T* a, const T* b, T* d, std::int32_t n, const std::int32_t* w) {
    std::int32_t cost = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(a[i] & b[i]);
        const T empty = static_cast<T>(x == 0);
        d[i] = static_cast<T>(x | ((a[i] | b[i]) & static_cast<T>(T(0) - empty)));
        cost += w[i] * static_cast<std::int32_t>(empty);
    }
    return cost;
}

// Steps only, no destination.
template <typename T> inline std::int32_t FitchCost(const T* a, const T* b, std::int32_t n) {
    std::int32_t cost = 0;
    for (std::int32_t i = 0; i < n; ++i)
        cost += static_cast<std::int32_t>((a[i] & b[i]) == 0);
    return cost;
}

template <typename T>
inline std::int32_t FitchCost(const T* a, const T* b, std::int32_t n, const std::int32_t* w) {
    std::int32_t cost = 0;
    for (std::int32_t i = 0; i < n; ++i)
        cost += w[i] * static_cast<std::int32_t>((a[i] & b[i]) == 0);
    return cost;
}

// Dispatch on an optional weight array.
template <typename T>
inline std::int32_t FitchStep(const T* a, const T* b, T* d, std::int32_t n, const std::int32_t* w,
                              bool weighted) {
    return weighted ? FitchStep(a, b, d, n, w) : FitchStep(a, b, d, n);
}
template <typename T>
inline std::int32_t FitchCost(const T* a, const T* b, std::int32_t n, const std::int32_t* w,
                              bool weighted) {
    return weighted ? FitchCost(a, b, n, w) : FitchCost(a, b, n);
}

// Bits set in a word, without a library call where the target lacks a
// population-count instruction.
inline std::int32_t CountBits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::int32_t>((x * 0x0101010101010101ull) >> 56);
}

// A code holding some but not all of the states of its alphabet (R, Y, ... for
// nucleotides): its Fitch cost at a site depends on the tree even where the
// single states alone would not make the site informative.
inline bool IsPartialAmbiguity(std::uint32_t code, std::uint32_t allStates) {
    if ((code & ~allStates) != 0)
        return false;
    const int bits = std::popcount(code);
    return bits >= 2 && bits < std::popcount(allStates);
}

} // namespace zelk
