// Data of the likelihood benchmarks: random trees, sequences evolved down
// them, and the sequential PHYLIP files of tools/likelihood/make_bench_data.R.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/RandomTree.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk::bench {

// A random rooted tree (root last) with lengths in [0.01, 0.1].
inline TTreeData RandomTree(std::int32_t n, std::mt19937& rng) {
    return testing::RandomTree(n, rng, testing::TLengthRange{0.01, 0.1});
}

// Sequences evolved down the tree: each site of a branch of length b changes
// to a random letter with probability 1 - exp(-b x rate), the site's rate
// drawn from a gamma of shape 0.5.
inline std::vector<std::string> Evolve(const TTreeData& tree, std::int32_t sites,
                                       const std::string& letters, std::mt19937& rng) {
    const std::int32_t n = tree.NoOfOTUs();
    std::gamma_distribution<double> gamma(0.5, 2.0);
    std::vector<double> rate(static_cast<std::size_t>(sites));
    for (double& r : rate)
        r = gamma(rng);
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::string> node(static_cast<std::size_t>(2 * n - 1));
    std::string& root = node[static_cast<std::size_t>(2 * n - 2)];
    root.resize(static_cast<std::size_t>(sites));
    for (char& c : root)
        c = letters[letter(rng)];
    for (std::int32_t i = n - 2; i >= 0; --i) {
        const TNodePair p = tree.GetNode(i);
        for (const std::int32_t d : {p.des1, p.des2}) {
            std::string s = node[static_cast<std::size_t>(n + i)];
            for (std::int32_t k = 0; k < sites; ++k)
                if (u(rng) > std::exp(-tree.GetBLen(d) * rate[static_cast<std::size_t>(k)]))
                    s[static_cast<std::size_t>(k)] = letters[letter(rng)];
            node[static_cast<std::size_t>(d)] = std::move(s);
        }
    }
    node.resize(static_cast<std::size_t>(n));
    return node;
}

// Sequential PHYLIP as make_bench_data.R writes it: "n l", then "name seq".
inline bool ReadPhylip(const char* path, std::vector<std::string>& names,
                       std::vector<std::string>& seqs) {
    std::ifstream in(path);
    std::int32_t n = 0, l = 0;
    if (!(in >> n >> l) || n < 2)
        return false;
    names.resize(static_cast<std::size_t>(n));
    seqs.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        if (!(in >> names[static_cast<std::size_t>(i)] >> seqs[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

// The alignment of a PHYLIP file and the trees of a Newick file over its
// names; false, with the file named on standard error, when one cannot be read.
inline bool ReadAlignmentAndTree(const char* phy, const char* nwk, std::vector<std::string>& names,
                                 std::vector<std::string>& seqs, TTreeList& trees) {
    if (!ReadPhylip(phy, names, seqs)) {
        std::fprintf(stderr, "cannot read %s\n", phy);
        return false;
    }
    if (!trees.ImportFromNewickFile(nwk, &names)) {
        std::fprintf(stderr, "cannot read %s\n", nwk);
        return false;
    }
    return true;
}

} // namespace zelk::bench
