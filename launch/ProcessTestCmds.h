// The computations of the statistical-test launchers that are their own:
// the site counts and chi-square of Tajima's relative-rate test, Tajima's
// test of neutrality, and the substitution rates shown for the composite-
// likelihood pattern and bias. The launchers themselves are declared with the
// others in launch/AnalysisLaunchers.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelk {

// Subset state codes: A 0, T (U) 1, C 2, G 3.
bool IsTransition(std::uint8_t a, std::uint8_t b);
// (m1 - m2)^2 / (m1 + m2); 0 when m1 + m2 = 0.
double RelativeRateChiSquare(std::int32_t m1, std::int32_t m2);

// The site patterns of three sequences A, B and C (C the outgroup).
struct TRelativeRateCounts {
    std::int32_t m_iii = 0, m_ijj = 0, m_iji = 0, m_iij = 0, m_ijk = 0;
    std::int32_t ts_ijj = 0, ts_iji = 0, ts_iij = 0;
    std::int32_t tv_ijj = 0, tv_iji = 0, tv_iij = 0;
};

// Counts the patterns over the sites of a, b and c; progress(site) is called
// after every site. The unique differences are split into transitions and
// transversions (what the nucleotide components read).
TRelativeRateCounts CountRelativeRateSites(const std::string& a, const std::string& b,
                                           const std::string& c, std::int32_t sites,
                                           const std::function<void(std::int32_t)>& progress);

// The chi-square and its degrees of freedom for the distance component
// (all differences, or amino acids: the unique differences of A and B;
// otherwise transitions and/or transversions separately).
struct TRelativeRateTest {
    double ChiSquare = 0.0;
    std::int32_t DegFreedom = 0;
    double P = 0.0;
};
TRelativeRateTest RelativeRateTest(const TRelativeRateCounts& counts, bool allDifferences,
                                   bool transitions, bool transversions);
// P of a chi-square: 0.999999 below 1e-6, else the upper tail, capped at
// 0.999999999.
double ChiSquareProbability(double chiSquare, std::int32_t degFreedom);

// Tajima's test of neutrality over m sequences of n sites.
struct TNeutralityTest {
    std::int32_t S = 0; // segregating sites
    double pS = 0.0, Pi = 0.0, A1 = 0.0, A2 = 0.0, Theta = 0.0, Diff = 0.0, SE = 0.0, D = 0.0;
    bool HasD = false; // SE above 1e-11
};
// unusable is the state code of a letter that is not counted (4 for
// nucleotides, 20 for amino acids); progress(site) after every site.
TNeutralityTest TajimaNeutralityTest(const std::vector<std::string>& seqs, std::int32_t sites,
                                     std::uint8_t unusable,
                                     const std::function<void(std::int32_t)>& progress);

// The twelve rates of the composite-likelihood pattern (transversion rate 1),
// by row (from) and column (to) in the order A, T, C, G; the diagonal is 0.
struct TMCLRates {
    std::array<std::array<double, 4>, 4> Q{};
    double Sum = 0.0;
    double R = 0.0; // the transition/transversion bias
};
// Raises "Calculation error! Qsum == 0.  ProcessTestCmds in ProcessMCLCommands"
// when the rates add up to 0.
TMCLRates MCLRates(double k1, double k2, double fA, double fT, double fC, double fG);

} // namespace zelk
