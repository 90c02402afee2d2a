// Log likelihoods against phangorn's pml on seeded random trees and simulated
// alignments (tools/likelihood/make_lnl_fixtures.R), at fixed parameters.
#include <gtest/gtest.h>

#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLProteinModels.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

class FixedParameterLnL : public ::testing::TestWithParam<TLnLFixture> {};

// The exchangeabilities in the engine's state order.
std::vector<std::vector<long double>> Exchange(const TLnLFixture& c) {
    const auto q = static_cast<std::size_t>(c.states);
    std::vector<std::vector<long double>> s(q, std::vector<long double>(q, 0));
    if (c.states == 4) {
        // phangorn's pairs AC AG AT CG CT GT; the engine's order is A T C G.
        const std::size_t a = 0, t = 1, cc = 2, g = 3;
        const std::size_t pairs[6][2] = {{a, cc}, {a, g}, {a, t}, {cc, g}, {cc, t}, {g, t}};
        const auto& r = c.values.at("rate_AC_AG_AT_CG_CT_GT");
        for (std::size_t k = 0; k < 6; ++k)
            s[pairs[k][0]][pairs[k][1]] = s[pairs[k][1]][pairs[k][0]] = r[k];
    } else {
        // The lower triangle column by column.
        const auto& r = c.values.at("exchange_lower_by_column");
        std::size_t k = 0;
        for (std::size_t col = 0; col < q; ++col)
            for (std::size_t row = col + 1; row < q; ++row, ++k)
                s[row][col] = s[col][row] = r[k];
    }
    return s;
}

TEST_P(FixedParameterLnL, AgreesWithPml) {
    const TLnLFixture& c = GetParam();
    const auto freq = c.values.at(c.states == 4 ? "freq_ATCG" : "freq");
    const auto& rates = c.values.at("catrates");
    const long double inv = c.values.at("inv")[0];
    TReversibleModel model(Exchange(c), freq, inv > 0, static_cast<std::int32_t>(rates.size()));
    model.SetParamsFromSeqs(c.seqs);
    model.Rate = rates;
    model.Invar = inv;
    const TTreeData rec = c.Record();
    TMLTree tree(c.seqs, rec, model);
    tree.Initialize(false);
    const long double expected = c.values.at("lnl_pml")[0];
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / expected), 1.0, 1e-9)
        << static_cast<double>(tree.LogLikelihood) << " vs " << static_cast<double>(expected);
}

INSTANTIATE_TEST_SUITE_P(Pml, FixedParameterLnL,
                         ::testing::ValuesIn(ReadLnLFixtures("lnl_fixed.txt")),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zelk::test

namespace zelk::test {
namespace {

std::unique_ptr<TGammaRateVariationModel> ModelFor(const std::string& name) {
    if (name == "GTR+G4")
        return std::make_unique<TGTRModel>(false, 4, 0.0L);
    if (name == "TN93+I")
        return std::make_unique<TTN93Model>(true, 1, 0.0L);
    if (name == "HKY+G4")
        return std::make_unique<THKYModel>(false, 4, 0.0L);
    if (name == "K2")
        return std::make_unique<TK2Model>(false, 1, 0.0L);
    if (name == "JC")
        return std::make_unique<TJCModel>(false, 1, 0.0L);
    if (name == "WAG+G4")
        return std::make_unique<TWAGModel>(false, false, 4, 0.0L);
    if (name == "LG+F+G4")
        return std::make_unique<TLGModel>(false, true, 4, 0.0L);
    return nullptr;
}

class OptimisedFit : public ::testing::TestWithParam<TLnLFixture> {};

// Branch lengths and model parameters fitted on the fixed topology reach the
// log likelihood of iqtree2 -te and of optim.pml within 1e-4 (relative).
TEST_P(OptimisedFit, ReachesTheOraclesLogLikelihood) {
    const TLnLFixture& c = GetParam();
    auto model = ModelFor(c.name);
    ASSERT_TRUE(model) << c.name;
    model->SetParamsFromSeqs(c.seqs);
    const TTreeData rec = c.Record();
    TMLTree tree(c.seqs, rec, *model);
    tree.NoOfThreads = 2;
    ASSERT_TRUE(tree.Optimize({}, ""));
    const double lnl = static_cast<double>(tree.LogLikelihood);
    EXPECT_NEAR(lnl / c.values.at("lnl_iqtree")[0], 1.0, 1e-4) << lnl;
    EXPECT_NEAR(lnl / c.values.at("lnl_optim_pml")[0], 1.0, 1e-4) << lnl;
    // The stored value is the tree's.
    EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()), lnl, 1e-6);
}

// Every model's own parameter steps (their matrices recomputed on the threads)
// give the same bits on one and on eight threads.
TEST_P(OptimisedFit, OneAndEightThreadsGiveTheSameBits) {
    const TLnLFixture& c = GetParam();
    std::vector<std::pair<long double, std::vector<long double>>> results;
    for (const std::int32_t threads : {1, 8}) {
        auto model = ModelFor(c.name);
        ASSERT_TRUE(model) << c.name;
        model->SetParamsFromSeqs(c.seqs);
        const TTreeData rec = c.Record();
        TMLTree tree(c.seqs, rec, *model);
        tree.NoOfThreads = threads;
        ASSERT_TRUE(tree.Optimize({}, ""));
        std::vector<long double> lengths;
        for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
            lengths.push_back(tree.Node[i]->blen);
        results.emplace_back(tree.LogLikelihood, lengths);
    }
    EXPECT_EQ(results[1].first, results[0].first);
    EXPECT_EQ(results[1].second, results[0].second);
}

INSTANTIATE_TEST_SUITE_P(Fits, OptimisedFit,
                         ::testing::ValuesIn(ReadLnLFixtures("lnl_optimised.txt")),
                         [](const auto& info) { return TestNameOf(info.param.name); });

} // namespace
} // namespace zelk::test
