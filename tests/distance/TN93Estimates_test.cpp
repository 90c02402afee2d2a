/*
 * Checks the pairwise-distance estimators on short hand-made alignments. Each call takes the
 * texts, optional site weights (empty for none) and, in some variants, fixed parameters, then
 * fills a TTN93Estimate with distances and base frequencies. It returns false where no estimate is
 * possible and throws on malformed input.
 */
#include "distance/TN93Estimates.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"

namespace zelk {
namespace {

// The two texts differ only in letter case, which does not count as a difference.
TEST(TN93Estimates, IdenticalTextsGiveZero) {
    TTN93Estimate e;
    EXPECT_TRUE(TN93ByMCL({"ACGTTGCA", "acgttgca"}, {}, e));
    EXPECT_EQ(e.Distances[1][0], 0.0);
    EXPECT_EQ(e.Distances[0][1], 0.0);
}

TEST(TN93Estimates, ATextOfOnlyGapsReturnsFalse) {
    TTN93Estimate e;
    EXPECT_FALSE(TN93ByMCL({"ACGTTGCA", "--------", "ACGATGCA"}, {}, e));
    EXPECT_EQ(e.Distances[1][0], 0.0);
    EXPECT_FALSE(K2PWithKappa({"ACGT"}, {}, 2.0L, e)); // fewer than two texts
}

// With kappa 1 and equal base frequencies the Kimura model reduces to Jukes-Cantor, whose closed
// form serves as reference. Texts 0 and 1 differ at 5 of 40 sites, so p = 0.125 and the distance
// is about 0.137.
TEST(TN93Estimates, EqualFrequenciesAndUnitRatiosConvergeToJukesCantor) {
    const std::vector<std::string> seqs = {"ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT",
                                           "ACGTACCTACGTAGGTACGTTCGTACGAACGTACGTACGA",
                                           "TCGTACGTACCTACGTACGTACGGACGTACGTCCGTACGT"};
    TTN93Estimate e;
    ASSERT_TRUE(K2PWithKappa(seqs, {}, 1.0L, e));
    auto jc = [&](int i, int j) {
        int diff = 0;
        for (std::size_t s = 0; s < seqs[0].size(); ++s)
            diff += seqs[static_cast<std::size_t>(i)][s] != seqs[static_cast<std::size_t>(j)][s];
        const double p = diff / 40.0;
        return -0.75 * std::log(1 - p / 0.75);
    };
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_NEAR(e.Distances[i][j], jc(i, j), 1e-6);
}

TEST(TN93Estimates, WeightsCountSitesAndZeroLeavesThemOut) {
    const std::vector<std::string> seqs = {"ACGTTGCAAC", "ACGATGCTAC"};
    const std::vector<std::int32_t> w = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1};
    TTN93Estimate e;
    ASSERT_TRUE(HKYWithKappa(seqs, w, 2.0L, e));
    EXPECT_EQ(e.Distances[1][0], 0.0); // the two differing sites are left out
    // Weights, when given, need one entry per site, and the texts need equal lengths.
    EXPECT_THROW(HKYWithKappa(seqs, std::vector<std::int32_t>{1, 2}, 2.0L, e), Exception);
    EXPECT_THROW(HKYWithKappa({"ACG", "AC"}, {}, 2.0L, e), Exception);
}

TEST(TN93Estimates, SpecialCasesSetTheirFrequencies) {
    const std::vector<std::string> seqs = {"AAAACCGTTTGGAC", "AAGACCGTCTGGAC", "AAGACTGTCTGAAC"};
    TTN93Estimate t92, k2p, gamma;
    ASSERT_TRUE(T92WithKappa(seqs, {}, 3.0L, t92));
    EXPECT_DOUBLE_EQ(t92.FreqA, t92.FreqT);
    EXPECT_DOUBLE_EQ(t92.FreqC, t92.FreqG);
    ASSERT_TRUE(K2PWithKappa(seqs, {}, 3.0L, k2p));
    EXPECT_EQ(k2p.FreqA, 0.25);
    const double params[] = {3.0, 0.7};
    ASSERT_TRUE(K2PGammaWithParameters(seqs, {}, params, gamma));
    EXPECT_GT(gamma.Distances[1][0], k2p.Distances[1][0]); // gamma rates stretch distances
    // The first parameter comes back unchanged as K1.
    EXPECT_EQ(gamma.K1, 3.0L);
    const double tooFew[] = {3.0};
    EXPECT_THROW(TN93GammaWithParameters(seqs, {}, tooFew, gamma), Exception);
}

} // namespace
} // namespace zelk
