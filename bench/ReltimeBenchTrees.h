// Random rooted trees for the RelTime benchmarks: pairs joined at random
// (the root is the last pair), lengths uniform in [0.01, 0.3]. Seeded.
// RandomReltimeTree numbers the taxa and pairs at random, so every walk
// over the tree jumps through memory; ReadReltimeTree gives the same kind of
// tree as the Newick reader numbers it (taxa and pairs in the order the text
// has them), the form the analyses receive.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

inline TTreeData RandomReltimeTree(std::int32_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    TTreeData tree(n, true, false, true);
    std::vector<std::int32_t> pool(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        pool[static_cast<std::size_t>(i)] = i;
    std::uniform_real_distribution<double> length(0.01, 0.3);
    for (std::int32_t i = 0; i < n - 1; ++i) {
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        const std::size_t a = pick(rng);
        const std::int32_t da = pool[a];
        pool[a] = pool.back();
        pool.pop_back();
        std::uniform_int_distribution<std::size_t> pick2(0, pool.size() - 1);
        const std::size_t b = pick2(rng);
        const std::int32_t db = pool[b];
        pool[b] = n + i;
        tree.SetNode(i, da, db);
        tree.SetBLen(da, length(rng));
        tree.SetBLen(db, length(rng));
    }
    return tree;
}

// The same tree written as Newick text and read back.
inline TTreeData ReadReltimeTree(std::int32_t n, std::uint32_t seed) {
    TTreeList written;
    for (std::int32_t i = 0; i < n; ++i) {
        std::string name = std::to_string(i + 1);
        name.insert(name.begin(), 't');
        written.OTUNames.push_back(std::move(name));
    }
    if (written.Add(std::make_unique<TTreeData>(RandomReltimeTree(n, seed))) != nullptr)
        throw std::runtime_error("the benchmark tree does not fit its list");
    TTreeList read;
    if (!read.ImportFromNewick(written.OutputNewickTree(0, true, false, 0)))
        throw std::runtime_error("the benchmark tree does not read");
    return read.Items(0);
}

} // namespace zelk
