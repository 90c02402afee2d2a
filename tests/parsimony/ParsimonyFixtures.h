// Reading the parsimony fixtures made by tools/parsimony/make_parsimony_fixtures.R
// and small helpers shared by the parsimony tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "parsimony/MComputeParsimInfo.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/ParsimonyCodes.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk::parsimony_fixtures {

inline const std::string Dir = std::string(ZELK_TEST_DATA_DIR) + "/parsimony/";

struct TSeqs {
    std::vector<std::string> Names;
    std::vector<std::string> Letters;
};

inline std::vector<std::vector<std::string>> Rows(const std::string& file) {
    return testing::ReadTsvFixture(Dir + file);
}

inline TSeqs ReadSeqs(const std::string& file) {
    TSeqs s;
    for (const auto& row : Rows(file)) {
        s.Names.push_back(row.at(0));
        s.Letters.push_back(row.at(1));
    }
    return s;
}

// The tree with taxon i = Names[i], as a record rooted at node 2N-2.
inline std::unique_ptr<TTreeData> ParseTree(const std::string& newick,
                                            const std::vector<std::string>& names) {
    TTreeList list;
    if (!list.ImportFromNewick(newick, &names))
        return nullptr;
    // Reorder the taxa of the list into the order of names.
    const TTreeData& read = list.Items(0);
    const std::int32_t n = read.NoOfOTUs();
    std::vector<std::int32_t> map(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t k = 0; k < n; ++k)
        map[static_cast<std::size_t>(k)] = list.IndexOfOTUName(names[static_cast<std::size_t>(k)]);
    // Taxa follow names; internal nodes are renumbered children first, so
    // the root becomes node 2N-2.
    std::vector<std::int32_t> toNew(static_cast<std::size_t>(2 * n - 1), -1);
    for (std::int32_t k = 0; k < n; ++k)
        toNew[static_cast<std::size_t>(map[static_cast<std::size_t>(k)])] = k;
    auto tree = std::make_unique<TTreeData>(n, false, false, false);
    std::int32_t next = n;
    std::vector<std::pair<std::int32_t, bool>> stack{{read.FindRoot(), false}};
    while (!stack.empty()) {
        auto [x, done] = stack.back();
        stack.pop_back();
        if (x < n)
            continue;
        const TNodePair p = read.GetNode(x - n);
        if (!done) {
            stack.push_back({x, true});
            stack.push_back({p.des2, false});
            stack.push_back({p.des1, false});
            continue;
        }
        toNew[static_cast<std::size_t>(x)] = next;
        tree->SetNode(next - n, toNew[static_cast<std::size_t>(p.des1)],
                      toNew[static_cast<std::size_t>(p.des2)]);
        ++next;
    }
    return tree;
}

using testing::AminoCode;
using testing::NucByte;

// Each letter through convert.
template <typename Convert>
std::vector<std::vector<std::uint32_t>> CodesBy(const std::vector<std::string>& letters,
                                                Convert convert) {
    std::vector<std::vector<std::uint32_t>> codes;
    for (const std::string& s : letters) {
        std::vector<std::uint32_t> row;
        for (const char c : s)
            row.push_back(convert(c));
        codes.push_back(row);
    }
    return codes;
}

inline std::vector<std::vector<std::uint32_t>> Codes(const std::vector<std::string>& letters,
                                                     bool nuc) {
    return nuc ? CodesBy(letters, NucByte) : CodesBy(letters, AminoCode);
}

// Nucleotide codes of taxa evolved along a random tree (seeded): each taxon
// copies an earlier one with 6% of its sites redrawn. 60 taxa of 1,500 sites
// make a search of several seconds.
inline std::vector<std::vector<std::uint32_t>> EvolvedData(std::int32_t taxa, std::int32_t sites,
                                                           unsigned seed) {
    std::mt19937 random(seed);
    const char* bases = "ACGT";
    std::vector<std::string> rows(1, std::string(static_cast<std::size_t>(sites), 'A'));
    for (char& c : rows[0])
        c = bases[random() % 4];
    while (static_cast<std::int32_t>(rows.size()) < taxa) {
        std::string child = rows[random() % rows.size()];
        for (char& c : child)
            if (random() % 100 < 6)
                c = bases[random() % 4];
        rows.push_back(child);
    }
    return Codes(rows, true);
}

// The statistics of the tree on the codes, over every site.
inline TComputeParsimInfo TreeScorer(std::vector<std::vector<std::uint32_t>> codes, bool nuc,
                                     const TTreeData& tree) {
    TComputeParsimInfo p;
    p.SetIsNuc(nuc);
    p.NoOfSites = static_cast<std::int32_t>(codes.at(0).size());
    p.SetSeqs(std::move(codes));
    p.SetTreeData(tree);
    return p;
}

// The four-taxon tree ((a,b),(c,d)).
inline std::unique_ptr<TTreeData> FourTaxa(std::int32_t a, std::int32_t b, std::int32_t c,
                                           std::int32_t d) {
    auto t = std::make_unique<TTreeData>(4, false, false, false);
    t->SetNode(0, a, b);
    t->SetNode(1, c, d);
    t->SetNode(2, 4, 5);
    return t;
}

// ((a,b),c),(d,(e,f)) over six taxa.
inline std::unique_ptr<TTreeData> SixTaxa(std::int32_t a, std::int32_t b, std::int32_t c,
                                          std::int32_t d, std::int32_t e, std::int32_t f) {
    auto t = std::make_unique<TTreeData>(6, false, false, false);
    t->SetNode(0, a, b);
    t->SetNode(1, 6, c);
    t->SetNode(2, e, f);
    t->SetNode(3, d, 8);
    t->SetNode(4, 7, 9);
    return t;
}

// Weights that carry lengths past 2^31: the three informative sites of six
// taxa below (one letter per taxon), each one step on SixTaxa(0, 1, 2, 3, 4,
// 5), which holds the splits of all three, and two on a tree without its
// split (SixTaxa(0, 2, 1, 4, 3, 5) lacks those of the first and the last).
inline std::vector<std::string> WeightedSites() {
    return {"AAGGGG", "AAACCC", "GGGGTT"};
}

struct TWeightCase {
    const char* Name;
    std::array<std::int32_t, 3> Weights; // of the three sites
    std::int64_t Best() const { return std::int64_t{Weights[0]} + Weights[1] + Weights[2]; }
    // On SixTaxa(0, 2, 1, 4, 3, 5).
    std::int64_t Other() const { return Best() + Weights[0] + Weights[2]; }
};

inline void PrintTo(const TWeightCase& c, std::ostream* os) {
    *os << c.Name;
}

inline std::vector<TWeightCase> WeightCases() {
    return {{"One", {1, 1, 1}},
            // The best tree below 2^31, others above it.
            {"OthersPast2To31", {500'000'000, 500'000'000, 500'000'000}},
            // The largest total that one Fitch step sums in 32 bits.
            {"Total2To31Minus1", {715'827'882, 715'827'882, 715'827'883}},
            // 2,148,000,000 steps.
            {"BestPast2To31", {716'000'000, 716'000'000, 716'000'000}},
            {"LargestWeights", {2'147'483'647, 2'147'483'647, 2'147'483'647}}};
}

// The unrooted splits of a tree, each as the sorted taxa on the side without
// taxon 0.
inline std::set<std::vector<std::int32_t>> Splits(const TTreeData& t) {
    const std::int32_t n = t.NoOfOTUs();
    std::vector<std::vector<std::int32_t>> below(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t k = 0; k < n; ++k)
        below[static_cast<std::size_t>(k)] = {k};
    std::vector<bool> done(static_cast<std::size_t>(2 * n - 1), false);
    for (std::int32_t k = 0; k < n; ++k)
        done[static_cast<std::size_t>(k)] = true;
    for (bool any = true; any;) {
        any = false;
        for (std::int32_t j = 0; j < n - 1; ++j) {
            const TNodePair p = t.GetNode(j);
            const auto x = static_cast<std::size_t>(n + j);
            if (done[x] || !done[static_cast<std::size_t>(p.des1)] ||
                !done[static_cast<std::size_t>(p.des2)])
                continue;
            below[x] = below[static_cast<std::size_t>(p.des1)];
            for (const std::int32_t k : below[static_cast<std::size_t>(p.des2)])
                below[x].push_back(k);
            done[x] = any = true;
        }
    }
    std::set<std::vector<std::int32_t>> splits;
    for (std::int32_t x = n; x < 2 * n - 1; ++x) {
        std::vector<bool> in(static_cast<std::size_t>(n), false);
        for (const std::int32_t k : below[static_cast<std::size_t>(x)])
            in[static_cast<std::size_t>(k)] = true;
        std::vector<std::int32_t> side;
        for (std::int32_t k = 0; k < n; ++k)
            if (in[static_cast<std::size_t>(k)] != in[0])
                side.push_back(k);
        if (side.size() >= 2 && static_cast<std::int32_t>(side.size()) <= n - 2)
            splits.insert(side);
    }
    return splits;
}

} // namespace zelk::parsimony_fixtures
