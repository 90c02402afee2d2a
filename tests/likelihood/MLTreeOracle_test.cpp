// Log likelihoods against phangorn's pml on seeded random trees and simulated
// alignments (tools/likelihood/make_lnl_fixtures.R), at fixed parameters.
#include <gtest/gtest.h>

#include "MLTreeFixtures.h"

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
