// The Fitch step on whole arrays of state sets, one set of state bits per
// site: where two sets share no state the site costs one step (or its weight)
// and the result is their union, otherwise their intersection. The loops are
// branch-free over contiguous arrays so that the compiler vectorises them; the
// unweighted forms never read a weight. Costs are returned in 64 bits, as
// weighted sums over sites can pass 2^31. A sum that cannot pass it (an
// unweighted count, or weights whose magnitudes total at most 2^31 - 1, as
// every resampling and every set of pattern counts does) runs in 32 bits,
// where the loop vectorises best; only larger weights take the 64-bit sum.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

namespace zelk {

// How a pass weighs its sites: not at all, with weights whose magnitudes
// total at most 2^31 - 1 (no partial sum can pass 32 bits), or with any.
enum class TSiteWeighting { None, Narrow, Wide };

// The weighting of the n weights at w (null: none).
inline TSiteWeighting WeightingOf(const std::int32_t* w, std::size_t n) {
    if (w == nullptr)
        return TSiteWeighting::None;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += std::abs(std::int64_t{w[i]});
        if (total > std::numeric_limits<std::int32_t>::max())
            return TSiteWeighting::Wide;
    }
    return TSiteWeighting::Narrow;
}

// The weighting of a weight array (null: none).
inline TSiteWeighting WeightingOf(const std::vector<std::int32_t>* w) {
    return w == nullptr ? TSiteWeighting::None : WeightingOf(w->data(), w->size());
}

// Steps of a against b, writing the Fitch sets into d.
template <typename T> inline std::int64_t FitchStep(const T* a, const T* b, T* d, std::int32_t n) {
    std::int32_t cost = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(a[i] & b[i]);
        const T empty = static_cast<T>(x == 0);
        d[i] = static_cast<T>(x | ((a[i] | b[i]) & static_cast<T>(T(0) - empty)));
        cost += empty;
    }
    return cost;
}

// The same with an integer weight per site, summed in Sum (see
// TSiteWeighting); a site of weight 0 costs nothing.
template <typename Sum, typename T>
inline Sum FitchStep(const T* a, const T* b, T* d, std::int32_t n, const std::int32_t* w) {
    Sum cost = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(a[i] & b[i]);
        const T empty = static_cast<T>(x == 0);
        d[i] = static_cast<T>(x | ((a[i] | b[i]) & static_cast<T>(T(0) - empty)));
        cost += w[i] * static_cast<std::int32_t>(empty);
    }
    return cost;
}

// Steps only, no destination.
template <typename T> inline std::int64_t FitchCost(const T* a, const T* b, std::int32_t n) {
    std::int32_t cost = 0;
    for (std::int32_t i = 0; i < n; ++i)
        cost += static_cast<std::int32_t>((a[i] & b[i]) == 0);
    return cost;
}

template <typename Sum, typename T>
inline Sum FitchCost(const T* a, const T* b, std::int32_t n, const std::int32_t* w) {
    Sum cost = 0;
    for (std::int32_t i = 0; i < n; ++i)
        cost += w[i] * static_cast<std::int32_t>((a[i] & b[i]) == 0);
    return cost;
}

// Dispatch on the weighting of the weight array w.
template <typename T>
inline std::int64_t FitchStep(const T* a, const T* b, T* d, std::int32_t n, const std::int32_t* w,
                              TSiteWeighting how) {
    switch (how) {
    case TSiteWeighting::Narrow:
        return FitchStep<std::int32_t>(a, b, d, n, w);
    case TSiteWeighting::Wide:
        return FitchStep<std::int64_t>(a, b, d, n, w);
    case TSiteWeighting::None:
        break;
    }
    return FitchStep(a, b, d, n);
}
template <typename T>
inline std::int64_t FitchCost(const T* a, const T* b, std::int32_t n, const std::int32_t* w,
                              TSiteWeighting how) {
    switch (how) {
    case TSiteWeighting::Narrow:
        return FitchCost<std::int32_t>(a, b, n, w);
    case TSiteWeighting::Wide:
        return FitchCost<std::int64_t>(a, b, n, w);
    case TSiteWeighting::None:
        break;
    }
    return FitchCost(a, b, n);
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

// What one site adds to a tree's length. An informative site costs what its
// Fitch sets cost on the tree at hand; any other site costs ConstSteps on
// every tree.
struct TParsimSiteClass {
    bool Informative = false;
    std::int32_t ConstSteps = 0;
};

// Classifies a site from its taxa's state sets (allStates: every state of the
// alphabet). Only codes of one state count; gaps, missing data and ambiguity
// codes do not. With s1 the counting states held by one taxon and s2 those
// held by two or more, a site of two or more states is informative when
// s2 >= 2 and otherwise costs s1 steps (s1 - 1 when every counting taxon has
// a state of its own). A partial ambiguity code (R, Y, ...) makes the cost
// depend on the tree unless all taxa share a state, so such a site is
// informative; where they do share one it costs nothing. onSingleton(taxon)
// is called for each taxon that alone holds its state, at every site of two
// or more states.
template <typename Code, typename OnSingleton>
TParsimSiteClass ClassifyParsimSite(std::span<const Code> codes, std::uint32_t allStates,
                                    OnSingleton onSingleton) {
    std::array<std::int32_t, 32> count{};
    std::array<std::int32_t, 32> holder{};
    std::uint32_t common = ~std::uint32_t{0};
    bool partial = false;
    std::int32_t counting = 0, distinct = 0;
    for (std::size_t t = 0; t < codes.size(); ++t) {
        const auto c = static_cast<std::uint32_t>(codes[t]);
        common &= c;
        partial = partial || IsPartialAmbiguity(c, allStates);
        if ((c & ~allStates) != 0 || std::popcount(c) != 1)
            continue;
        ++counting;
        const int state = std::countr_zero(c);
        if (count[static_cast<std::size_t>(state)]++ == 0) {
            ++distinct;
            holder[static_cast<std::size_t>(state)] = static_cast<std::int32_t>(t);
        }
    }
    TParsimSiteClass result;
    result.Informative = partial && (common & allStates) == 0;
    if (distinct < 2)
        return result;
    std::int32_t s1 = 0, s2 = 0;
    for (std::size_t k = 0; k < count.size(); ++k) {
        if (count[k] == 1) {
            ++s1;
            onSingleton(holder[k]);
        } else if (count[k] > 1) {
            ++s2;
        }
    }
    if (s1 == counting)
        --s1;
    if (s2 >= 2)
        result.Informative = true;
    else if (!result.Informative)
        result.ConstSteps = s1;
    return result;
}

} // namespace zelk
