// Ancestral states and site rates: the marginal state probabilities at every
// vertex against phangorn's ancestral.pml and iqtree2 --ancestral on data of
// unequal frequencies (tools/likelihood/make_ancestral_fixtures.R), the
// category weights, and the Part's cases of tips, gaps and invariant sites.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

std::vector<std::vector<long double>> Exchangeabilities(const TLnLFixture& c) {
    // phangorn's pairs AC AG AT CG CT GT; the engine's order is A T C G.
    const std::size_t a = 0, t = 1, cc = 2, g = 3;
    const std::size_t pairs[6][2] = {{a, cc}, {a, g}, {a, t}, {cc, g}, {cc, t}, {g, t}};
    std::vector<std::vector<long double>> s(4, std::vector<long double>(4, 0));
    const auto& r = c.values.at("rate_AC_AG_AT_CG_CT_GT");
    for (std::size_t k = 0; k < 6; ++k)
        s[pairs[k][0]][pairs[k][1]] = s[pairs[k][1]][pairs[k][0]] = r[k];
    return s;
}

struct TFitted {
    std::unique_ptr<TReversibleModel> Model;
    TTreeData Record{2, true, false, true};
    std::unique_ptr<TMLTree> Tree;
};

TFitted Fixed(const TLnLFixture& c) {
    TFitted f;
    const auto& rates = c.values.at("catrates");
    const long double inv = c.values.at("inv")[0];
    f.Model = std::make_unique<TReversibleModel>(Exchangeabilities(c), c.values.at("freq_ATCG"),
                                                 inv > 0, static_cast<std::int32_t>(rates.size()));
    f.Model->SetParamsFromSeqs(c.seqs);
    f.Model->Rate = rates;
    f.Model->Invar = inv;
    f.Record = c.Record();
    f.Tree = std::make_unique<TMLTree>(c.seqs, f.Record, *f.Model, 2);
    f.Tree->Initialize(false);
    f.Tree->ComputeLUpAll();
    return f;
}

// The vertex's name: the tip sets of its three sides, as the generator writes.
std::string VertexKey(const TMLTree& tree, const TMLTreeNode& x) {
    auto tips = [](const TMLTreeNode& top) {
        std::vector<std::int32_t> out;
        std::vector<const TMLTreeNode*> stack{&top};
        while (!stack.empty()) {
            const TMLTreeNode* y = stack.back();
            stack.pop_back();
            if (y->IsOTU()) {
                out.push_back(y->index);
            } else {
                stack.push_back(y->des1);
                stack.push_back(y->des2);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto below = tips(x);
    std::vector<std::int32_t> rest;
    for (std::int32_t i = 0; i < tree.NoOfSeqs; ++i)
        if (!std::binary_search(below.begin(), below.end(), i))
            rest.push_back(i);
    std::vector<std::string> sides;
    for (const auto& side : {tips(*x.des1), tips(*x.des2), rest}) {
        std::string text;
        for (const std::int32_t t : side)
            text.append(text.empty() ? "" : "_").append(std::to_string(t));
        sides.push_back(text);
    }
    std::sort(sides.begin(), sides.end());
    return sides[0] + "|" + sides[1] + "|" + sides[2];
}

class AncestralAgainstOracles : public ::testing::TestWithParam<TLnLFixture> {};

TEST_P(AncestralAgainstOracles, EveryVertexAndSite) {
    const TLnLFixture& c = GetParam();
    TFitted f = Fixed(c);
    TMLTree& tree = *f.Tree;
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / c.values.at("lnl_pml")[0]), 1.0, 1e-12);
    const std::int32_t n = tree.NoOfSeqs;
    std::int32_t vertices = 0;
    std::vector<TAncStateRec> states(4);
    // iqtree2 leaves the invariant class out of its node posteriors (it
    // differs from phangorn and from this engine by up to 4e-4 at constant
    // sites); with the class left out here too, they agree to its digits.
    const bool invar = f.Model->UseInvar;
    auto compare = [&](const std::string& oracle, double tol) {
        vertices = 0;
        for (std::int32_t i = n; i < 2 * n - 1; ++i) {
            const TMLTreeNode& x = *tree.Node[static_cast<std::size_t>(i)];
            if (x.anc == nullptr) {
                EXPECT_FALSE(tree.GetAncStateProbs(i, 1, states)); // the root has no record
                continue;
            }
            const std::string key = VertexKey(tree, x);
            const auto& want = c.values.at(oracle + key);
            ++vertices;
            for (std::int32_t s = 1; s <= tree.NoOfSites; ++s) {
                ASSERT_TRUE(tree.GetAncStateProbs(i, s, states));
                for (std::size_t j = 0; j < 4; ++j) {
                    const std::size_t k = static_cast<std::size_t>(s - 1) * 4 + j;
                    EXPECT_NEAR(states[j].Prob, static_cast<double>(want[k]), tol)
                        << oracle << key << " site " << s << " state " << states[j].Name;
                }
            }
        }
    };
    compare("anc_phangorn.", 1e-6);
    f.Model->UseInvar = false;
    compare("anc_iqtree.", 5.1e-6); // printed to 5 decimals
    f.Model->UseInvar = invar;
    EXPECT_EQ(vertices, n - 2); // the root lies on an edge of the unrooted tree
    EXPECT_EQ(states[0].Name, "A");
    EXPECT_EQ(states[1].Name, "T");
}

INSTANTIATE_TEST_SUITE_P(Oracles, AncestralAgainstOracles,
                         ::testing::ValuesIn(ReadLnLFixtures("ancestral_oracles.txt")),
                         [](const auto& info) { return info.param.name; });

TEST(MLTreeAncestral, CategoryWeightsArePosteriorsWithTheInvariantClass) {
    const auto cases = ReadLnLFixtures("ancestral_oracles.txt");
    TFitted f = Fixed(cases.at(1)); // four categories and invariant sites
    TMLTree& tree = *f.Tree;
    const TGammaRateVariationModel& m = *f.Model;
    std::vector<long double> prob(5);
    std::int32_t constant = 0;
    for (std::int32_t s = 1; s <= tree.NoOfSites; ++s) {
        ASSERT_TRUE(tree.GetRateCategoryProbs(s, prob));
        long double total = 0;
        for (const long double p : prob)
            total += p;
        EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-15);
        const std::int32_t u = m.ConstSiteState[static_cast<std::size_t>(s)];
        // The invariant class: pi_u x I against the variable part of the
        // site's likelihood.
        const long double variable = tree.Root->SiteL[static_cast<std::size_t>(
            tree.Root->UpMap.Map[static_cast<std::size_t>(s)])];
        const long double expected =
            u >= 0 ? m.GetFreq(u) * m.Invar / (m.GetFreq(u) * m.Invar + variable) : 0;
        EXPECT_NEAR(static_cast<double>(prob[4]), static_cast<double>(expected), 1e-15);
        if (u >= 0)
            ++constant;
        const std::int32_t best = tree.GetMostLikelyRateCategory(s);
        EXPECT_EQ(tree.GetSiteRate(s), best == 4 ? 0.0L : m.Rate[static_cast<std::size_t>(best)]);
    }
    ASSERT_GT(constant, 0);
}

// A small tree whose tips hold chosen letters at each site.
struct TSmall {
    std::vector<std::string> Seqs;
    TTreeData Record{4, true, false, true};
    std::unique_ptr<TEqualRatesModel> Model;
    std::unique_ptr<TMLTree> Tree;
};

std::unique_ptr<TSmall> Small(std::vector<std::string> seqs, bool invar, std::int32_t rates) {
    auto t = std::make_unique<TSmall>();
    t->Seqs = std::move(seqs);
    t->Record.SetNode(0, 0, 1);
    t->Record.SetNode(1, 2, 3);
    t->Record.SetNode(2, 4, 5);
    for (std::int32_t j = 0; j < 6; ++j)
        t->Record.SetBLen(j, 0.1);
    t->Model = std::make_unique<TEqualRatesModel>(4, invar, rates);
    t->Model->SetParamsFromSeqs(t->Seqs);
    if (rates > 1)
        t->Model->Rate = {0.2L, 1.8L};
    if (invar)
        t->Model->Invar = 0.6L;
    t->Tree = std::make_unique<TMLTree>(t->Seqs, t->Record, *t->Model, 1);
    t->Tree->Initialize(false);
    t->Tree->ComputeLUpAll();
    return t;
}

TEST(MLTreeAncestral, TipsReportTheirLetterAndAmbiguousTipsNoData) {
    // Site 1: A R A C; site 2: all gaps at the first pair; site 3 constant.
    auto t = Small({"A-A", "R-A", "AAA", "CCA"}, false, 1);
    std::vector<TAncStateRec> s(4);
    EXPECT_TRUE(t->Tree->GetAncStateProbs(0, 1, s));
    EXPECT_EQ(s[0].Prob, 1.0);
    EXPECT_EQ(s[1].Prob + s[2].Prob + s[3].Prob, 0.0);
    EXPECT_FALSE(t->Tree->GetAncStateProbs(1, 1, s)); // R allows two states
    for (const TAncStateRec& r : s) {
        EXPECT_EQ(r.Prob, 0.0);
    }
    // The node above the two gapped tips: its gap sets meet in gaps only, so
    // it reports no data; its sibling above two residues does.
    EXPECT_FALSE(t->Tree->GetAncStateProbs(4, 2, s));
    EXPECT_TRUE(t->Tree->GetAncStateProbs(5, 2, s));
    auto gaps = Small({"-A", "-A", "-A", "-A"}, false, 1);
    EXPECT_FALSE(gaps->Tree->GetAncStateProbs(4, 1, s));
    EXPECT_EQ(s[2].Name, "C");
    for (const TAncStateRec& r : s) {
        EXPECT_EQ(r.Prob, 0.0);
    }
}

TEST(MLTreeAncestral, OneCategoryGivesRateOneAndTheInvariantClassCanWinAConstantSite) {
    auto one = Small({"AC", "AC", "AG", "AT"}, false, 1);
    for (std::int32_t s = 1; s <= 2; ++s) {
        EXPECT_EQ(one->Tree->GetMostLikelyRateCategory(s), 0);
        EXPECT_EQ(one->Tree->GetSiteRate(s), 1.0L);
    }
    auto inv = Small({"AC", "AC", "AG", "AT"}, true, 2);
    EXPECT_EQ(inv->Tree->GetMostLikelyRateCategory(1), 2); // the invariant class
    EXPECT_EQ(inv->Tree->GetSiteRate(1), 0.0L);
    std::vector<long double> p(3);
    ASSERT_TRUE(inv->Tree->GetRateCategoryProbs(2, p));
    EXPECT_EQ(p[2], 0.0L); // a variable site is never invariant
    EXPECT_GT(p[1], p[0]); // the fast category explains it better
}

TEST(MLTreeAncestral, ATipsPredictedStateComesFromTheRestOfTheTree) {
    auto t = Small({"A", "G", "G", "G"}, false, 1);
    std::vector<TAncStateRec> s(4);
    ASSERT_TRUE(t->Tree->GetPredictedStateProbs(0, 1, s));
    EXPECT_EQ(s[0].Name, "A*");
    EXPECT_EQ(s[3].Name, "G");
    EXPECT_GT(s[3].Prob, s[0].Prob); // the rest of the tree holds G
    double total = 0;
    for (const TAncStateRec& r : s)
        total += r.Prob;
    EXPECT_NEAR(total, 1.0, 1e-15);
    EXPECT_FALSE(t->Tree->GetPredictedStateProbs(t->Tree->Root->index, 1, s));
    EXPECT_THROW(t->Tree->GetAncStateProbs(7, 1, s), Exception);
    EXPECT_THROW(t->Tree->GetAncStateProbs(0, 2, s), Exception);
}

} // namespace
} // namespace zelk::test
