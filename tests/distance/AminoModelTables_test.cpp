// The distance library's JTT and Dayhoff models (eigen decompositions,
// distance/AminoModelTables) held to the likelihood library's
// (exchangeabilities and frequencies, likelihood/MLProteinTables): both are
// the published tables, so a typo in either shows here.
#include "distance/AminoModelTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "likelihood/MLProteinTables.h"

namespace zelk {
namespace {

struct TTablePair {
    const char* Name;
    const TAminoModelTable* EigenTable;
    const TAminoTable* ExchangeTable;
    const TAminoFreqs* FreqTable;
    double FreqTol;
};

void PrintTo(const TTablePair& p, std::ostream* os) {
    *os << p.Name;
}

// The joint probability of x and y at distance 0 (pi_x when x = y) and its
// rate of change (pi_x q_xy), both from the eigen terms.
double JointAtZero(const TAminoModelTable& m, std::size_t x, std::size_t y) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 20; ++k)
        sum += m.Vectors[k][x] * m.Vectors[k][y];
    return sum;
}

double JointRate(const TAminoModelTable& m, std::size_t x, std::size_t y) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 20; ++k)
        sum += m.Values[k] * m.Vectors[k][x] * m.Vectors[k][y];
    return sum;
}

class AminoModelTables : public ::testing::TestWithParam<TTablePair> {};

// pi_x q_xy / (pi_x pi_y) is the exchangeability of x and y: the same
// published table as the likelihood library's, on another scale (both scaled
// here by the likelihood table's largest entry). The entries are whole
// numbers of up to 1153, so a changed digit moves an entry by far more than
// the tolerance.
TEST_P(AminoModelTables, ExchangeabilitiesAreTheLikelihoodLibrarys) {
    const TAminoModelTable& m = *GetParam().EigenTable;
    const TAminoTable& table = *GetParam().ExchangeTable;
    std::size_t bx = 1, by = 0;
    for (std::size_t x = 1; x < 20; ++x)
        for (std::size_t y = 0; y < x; ++y)
            if (table[x * 20 + y] > table[bx * 20 + by]) {
                bx = x;
                by = y;
            }
    const auto exchange = [&](std::size_t x, std::size_t y) {
        return JointRate(m, x, y) / (JointAtZero(m, x, x) * JointAtZero(m, y, y));
    };
    const double ours = exchange(bx, by);
    const auto theirs = static_cast<double>(table[bx * 20 + by]);
    for (std::size_t x = 0; x < 20; ++x)
        for (std::size_t y = 0; y < 20; ++y) {
            if (x != y) {
                EXPECT_NEAR(exchange(x, y) / ours, static_cast<double>(table[x * 20 + y]) / theirs,
                            1e-12)
                    << "residues " << x << ", " << y;
            }
        }
}

// The frequencies are the joint probabilities at distance 0. Dayhoff's are
// the likelihood library's to their four decimals; for JTT the two libraries
// hold two different published frequency sets, up to 0.0016 apart.
TEST_P(AminoModelTables, FrequenciesAreTheLikelihoodLibrarys) {
    const TAminoModelTable& m = *GetParam().EigenTable;
    const TAminoFreqs& freqs = *GetParam().FreqTable;
    double total = 0.0;
    for (std::size_t x = 0; x < 20; ++x) {
        const double pi = JointAtZero(m, x, x);
        total += pi;
        EXPECT_NEAR(pi, static_cast<double>(freqs[x]), GetParam().FreqTol) << "residue " << x;
        EXPECT_NEAR(m.Vectors[0][x], pi, 1e-14) << "residue " << x;
        for (std::size_t y = 0; y < x; ++y)
            EXPECT_NEAR(JointAtZero(m, x, y), 0.0, 1e-14) << "residues " << x << ", " << y;
    }
    EXPECT_NEAR(total, 1.0, 1e-14);
}

// One time unit is 0.01 expected substitutions per site.
TEST_P(AminoModelTables, OneTimeUnitIsAHundredthOfASubstitution) {
    const TAminoModelTable& m = *GetParam().EigenTable;
    double rate = 0.0;
    for (std::size_t x = 0; x < 20; ++x)
        for (std::size_t y = 0; y < 20; ++y)
            if (x != y)
                rate += JointRate(m, x, y);
    EXPECT_NEAR(rate, 0.01, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Models, AminoModelTables,
    ::testing::Values(TTablePair{"JTT", &AminoJttTable, &JTTTable, &JTTFreqs, 0.0016},
                      TTablePair{"Dayhoff", &AminoDayhoffTable, &DayhoffTable, &DayhoffFreqs,
                                 0.5e-4 + 1e-12}),
    [](const ::testing::TestParamInfo<TTablePair>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zelk
