// Seeded random trees for tests and benchmarks, in the tree record's
// convention (pair i joins two clades into node N + i; the root is the last
// pair).
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "trees/MTreeData.h"

namespace zelk::testing {

// Branch lengths drawn uniformly from [Min, Max).
struct TLengthRange {
    double Min = 0.0;
    double Max = 0.0;
};

// A random rooted binary tree of n taxa. Each join draws one open clade and
// then a second, whose place the new node takes; with lengths, the first
// branch and then the second draw theirs. Without lengths the record has
// none. The draws are fixed, so a seed gives the same tree everywhere.
inline TTreeData RandomTree(std::int32_t n, std::mt19937& rng,
                            std::optional<TLengthRange> lengths = std::nullopt) {
    TTreeData tree(n, lengths.has_value(), false, true);
    std::vector<std::int32_t> open(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        open[static_cast<std::size_t>(i)] = i;
    std::uniform_real_distribution<double> length(lengths ? lengths->Min : 0.0,
                                                  lengths ? lengths->Max : 1.0);
    for (std::int32_t i = 0; i < n - 1; ++i) {
        std::uniform_int_distribution<std::size_t> pickFirst(0, open.size() - 1);
        const std::size_t a = pickFirst(rng);
        const std::int32_t first = open[a];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(a));
        std::uniform_int_distribution<std::size_t> pickSecond(0, open.size() - 1);
        const std::size_t b = pickSecond(rng);
        const std::int32_t second = open[b];
        open[b] = n + i;
        tree.SetNode(i, first, second);
        if (lengths) {
            tree.SetBLen(first, length(rng));
            tree.SetBLen(second, length(rng));
        }
    }
    return tree;
}

inline TTreeData RandomTree(std::int32_t n, std::uint32_t seed,
                            std::optional<TLengthRange> lengths = std::nullopt) {
    std::mt19937 rng(seed);
    return RandomTree(n, rng, lengths);
}

} // namespace zelk::testing
