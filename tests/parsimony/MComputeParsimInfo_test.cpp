// Tree length and consistency/retention indices of a given tree, against
// phangorn and the small cases worked by hand.
#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "parsimony/MComputeParsimInfo.h"
#include "tests/parsimony/ParsimonyFixtures.h"

namespace zelk {
namespace {

using namespace parsimony_fixtures;

TComputeParsimInfo Scorer(const std::vector<std::string>& rows, bool nuc, const TTreeData& tree) {
    TComputeParsimInfo p;
    p.SetIsNuc(nuc);
    p.NoOfSites = static_cast<std::int32_t>(rows[0].size());
    p.SetSeqs(Codes(rows, nuc));
    p.SetTreeData(tree);
    return p;
}

TEST(ComputeParsimInfo, LengthsEqualPhangorn) {
    for (const bool nuc : {true, false}) {
        const TSeqs seqs = ReadSeqs(nuc ? "dna.seqs" : "aa.seqs");
        for (const auto& row : Rows(nuc ? "dna.trees" : "aa.trees")) {
            TComputeParsimInfo p = Scorer(seqs.Letters, nuc, *ParseTree(row[0], seqs.Names));
            EXPECT_EQ(p.ComputeTreeLength(), std::stoi(row[1])) << row[0];
        }
    }
}

TEST(ComputeParsimInfo, IndicesEqualPhangorn) {
    const TSeqs seqs = ReadSeqs("clean.seqs");
    for (const auto& row : Rows("ci.trees")) {
        SCOPED_TRACE(row[0]);
        TComputeParsimInfo p = Scorer(seqs.Letters, true, *ParseTree(row[0], seqs.Names));
        EXPECT_EQ(p.ComputeTreeLength(), std::stoi(row[1]));
        const TParsimIndices x = p.ComputeTreeIndices();
        EXPECT_NEAR(x.CI, std::stod(row[2]), 1e-12);
        EXPECT_NEAR(x.RI, std::stod(row[3]), 1e-12);
        EXPECT_NEAR(x.RC, std::stod(row[2]) * std::stod(row[3]), 1e-12);
        EXPECT_NEAR(x.iCI, std::stod(row[4]), 1e-12);
        EXPECT_NEAR(x.iRI, std::stod(row[5]), 1e-12);
        EXPECT_NEAR(x.iRC, std::stod(row[4]) * std::stod(row[5]), 1e-12);
    }
}

std::vector<std::string> Rows4(const std::vector<std::string>& sites) {
    std::vector<std::string> rows(4);
    for (const std::string& site : sites)
        for (std::size_t t = 0; t < 4; ++t)
            rows[t] += site[t];
    return rows;
}

TEST(ComputeParsimInfo, HandWorkedCases) {
    struct TCase {
        std::vector<std::string> Sites;
        bool Grouped; // ((0,1),(2,3)) or ((0,2),(1,3))
        std::int32_t Length;
        double CI, RI, iCI, iRI;
    };
    const std::vector<TCase> cases = {
        // L = 1, M = 1, G = 2.
        {{"AACC"}, true, 1, 1, 1, 1, 1},
        // L = 2, M = 1, G = 2: RI = 0.
        {{"AACC"}, false, 2, 0.5, 0, 0.5, 0},
        // G = M (a singleton site): RI and RC 0; no informative site: 0.
        {{"AAAC"}, true, 1, 1, 0, 0, 0},
        // Constant and gap-only sites add nothing; R counts in the length
        // but is missing in the indices (A, A, -, C: L = M = G = 1, not
        // informative).
        {{"AAAA", "----", "AACC", "AARC"}, false, 2 + 1, 2.0 / 3, 0, 0.5, 0},
    };
    for (const TCase& c : cases) {
        const auto tree = c.Grouped ? FourTaxa(0, 1, 2, 3) : FourTaxa(0, 2, 1, 3);
        TComputeParsimInfo p = Scorer(Rows4(c.Sites), true, *tree);
        EXPECT_EQ(p.ComputeTreeLength(), c.Length);
        const TParsimIndices x = p.ComputeTreeIndices();
        EXPECT_DOUBLE_EQ(x.CI, c.CI);
        EXPECT_DOUBLE_EQ(x.RI, c.RI);
        EXPECT_DOUBLE_EQ(x.RC, c.CI * c.RI);
        EXPECT_DOUBLE_EQ(x.iCI, c.iCI);
        EXPECT_DOUBLE_EQ(x.iRI, c.iRI);
    }
    TComputeParsimInfo p = Scorer(Rows4({"----"}), true, *FourTaxa(0, 1, 2, 3));
    EXPECT_EQ(p.SiteLength(0), -1);
}

TEST(ComputeParsimInfo, RefusesDataThatDoNotFitTheTree) {
    TComputeParsimInfo p;
    p.NoOfSites = 4;
    p.SetSeqs(Codes({"AACC", "AACC", "AACC"}, true));
    p.SetTreeData(*FourTaxa(0, 1, 2, 3));
    EXPECT_THROW(p.ComputeTreeLength(), Exception);
    p.SetSeqs(Codes({"AACC", "AACC", "AACC", "AAC"}, true));
    EXPECT_THROW(p.ComputeTreeIndices(), Exception);
}

} // namespace
} // namespace zelk
