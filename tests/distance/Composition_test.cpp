// The composition kernels of TSeqDistBase and the nucleotide disparity test.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/Ran1Index.h"

namespace zelk {
namespace {

using test::CodesOf;
using test::NucPack;
using test::TNucRun;

// NucPack sets Monte Carlo as the variance method but gets no distance component, so the disparity
// test is added to Types alone and DistComponent is not set. reps is the number of replicates.
TDistPackValues TestPack(std::int32_t reps, std::int32_t seed) {
    TDistPackValues p = NucPack(gdNoOfDiff, gdNone, gdPairwise, gdMonteCarloTest);
    p.Types.push_back(gdDisparityIndexTest);
    p.BootReps = reps;
    p.RandSeed = seed;
    return p;
}

// An estimator that exposes the kernels over raw code arrays.
class TKernels : public TNucDist {
public:
    // The component picks which measure CompositionDistance returns, so it is set before the call.
    // The site count comes from a, so b must be at least as long.
    double Composition(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                       std::int32_t m, std::int32_t g, TDistType component) {
        FDistComponent = component;
        FNoOfScanSites = static_cast<std::int32_t>(a.size());
        return CompositionDistance(0, m, a.data(), b.data(), g);
    }
};

TEST(Composition, CountsStatesAndSkipsGapsAndCodesPastTheAlphabet) {
    TKernels k;
    // States 0..2 of an alphabet of 3; code 3 is the gap, 9 lies past the alphabet.
    const std::vector<std::uint8_t> a = {0, 0, 1, 2, 3, 9, 0};
    // Sites 4 and 6 drop out for a gap in one sequence and site 5 for the 9, although the other
    // sequence has a valid state there: the whole site goes, not just one side's count.
    const std::vector<std::uint8_t> b = {0, 1, 1, 1, 0, 0, 3};
    // Compared sites 0..3: counts A {2, 1, 1}, B {1, 3, 0}; differences 2.
    EXPECT_DOUBLE_EQ(k.Composition(a, b, 3, 3, gdNone), (1.0 + 4.0 + 1.0) / 2.0);
    // The composition distance of 3 less the 2 differences leaves 1.
    EXPECT_DOUBLE_EQ(k.Composition(a, b, 3, 3, gdKumarGadagkarDisparityDist), 1.0);
    // From here the counts become frequencies over the four compared sites: A {0.5, 0.25, 0.25}
    // and B {0.25, 0.75, 0}. Half the sum of the absolute differences is 0.5.
    EXPECT_DOUBLE_EQ(k.Composition(a, b, 3, 3, gdManhattanDist), (0.25 + 0.5 + 0.25) / 2.0);
    EXPECT_DOUBLE_EQ(k.Composition(a, b, 3, 3, gdRogersDist),
                     std::sqrt((0.0625 + 0.25 + 0.0625) / 2.0));
    // State 2 is absent from B, so its product is zero and has no term here.
    EXPECT_DOUBLE_EQ(k.Composition(a, b, 3, 3, gdNei1983Dist),
                     1.0 - (std::sqrt(0.5 * 0.25) + std::sqrt(0.25 * 0.75)));
    // Each term is the absolute difference over the sum of the two frequencies, so state 2, found
    // only in A, adds a full 1.
    EXPECT_DOUBLE_EQ(k.Composition(a, b, 3, 3, gdBhattacharyaDist),
                     (0.25 / 0.75 + 0.5 / 1.0 + 0.25 / 0.25) / 2.0);
}

TEST(Composition, SameCompositionGivesZeroAndDifferingEverywhereIsRaisedToZero) {
    const std::vector<std::string> seqs = {"ACGTACGT", "CATGCATG"};
    EXPECT_EQ(
        [&] {
            TDistPackValues p = NucPack(gdNoOfDiff);
            p.Types.push_back(gdCompositionDistance);
            TNucRun run(CodesOf(seqs), p);
            run.Dist.ComputeDistances();
            return run.D[1][0];
        }(),
        0.0);
    // Both sequences hold two of each base but differ at all eight sites, so the composition
    // distance of 0 less 8 differences would be -8. The result stops at 0.
    TDistPackValues p = NucPack(gdNoOfDiff);
    p.Types.push_back(gdDisparityIndex);
    TNucRun run(CodesOf(seqs), p);
    run.Dist.ComputeDistances();
    EXPECT_EQ(run.D[1][0], 0.0);
}

TEST(DisparityTest, IdenticalPairsGiveOneWithoutDrawing) {
    TNucRun run(CodesOf({"ACGTTGCA", "ACGTTGCA"}), TestPack(100, 5));
    run.Dist.ComputeDistances();
    EXPECT_EQ(run.D[1][0], 1.0);
    EXPECT_EQ(run.V[1][0], 0.0);
}

TEST(DisparityTest, IsReproducibleFromItsSeed) {
    const std::vector<std::string> seqs = {"AAAAAAAAAACCCCGGGGTT", "ATAACAGAAACTCCGTGGTC",
                                           "GGGGCCCCTTTTAAAAGGCC"};
    auto run = [&](std::int32_t seed) {
        TNucRun r(CodesOf(seqs), TestPack(400, seed));
        r.Dist.ComputeDistances();
        return std::vector<double>{r.D[1][0], r.D[2][0], r.D[2][1], r.V[2][0]};
    };
    // The comparison is exact and includes a variance entry, so the same seed has to repeat every
    // draw.
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
    const auto p = run(7);
    // Only the first three values are probabilities; the fourth comes from V and is not held to
    // this range.
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(p[k], 0.0);
        EXPECT_LE(p[k], 1.0);
    }
}

TEST(DisparityTest, IsNearUniformUnderEqualComposition) {
    // Close relatives of one random root, all of one composition. A pair
    // whose disparity index is not positive gets 1.0 at once (about half of
    // them under equal composition), so the probabilities are uniform in
    // their lower tail: a fraction close to a of the pairs falls below a.
    TRandomState r;
    // A fixed seed makes the fractions below the same on each run, so the tolerance cannot fail by
    // chance now and then.
    SetRandomSeed(r, 77);
    std::string root(300, 0);
    for (auto& c : root)
        c = static_cast<char>(zelk::testing::Ran1Index(r, 4));
    const int n = 30;
    std::vector<std::string> seqs;
    for (int k = 0; k < n; ++k) {
        std::string s = root;
        // The new code is drawn from all four, so it may equal the old one: about 0.05 * 3/4 =
        // 0.0375 of the sites really change. These strings already hold state codes and need no
        // CodesOf.
        for (auto& c : s)
            if (Ran1(r) < 0.05)
                c = static_cast<char>(zelk::testing::Ran1Index(r, 4));
        seqs.push_back(s);
    }
    TNucRun run(seqs, TestPack(200, 3));
    run.Dist.ComputeDistances();
    std::vector<double> p;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            p.push_back(run.D[i][j]);
    // Thirty sequences give 435 pairs, so one pair moves a fraction by about 0.0023. Both
    // thresholds stay in the lower tail, clear of the pairs that got 1.0 at once.
    for (const double a : {0.1, 0.25}) {
        const auto below = std::count_if(p.begin(), p.end(), [&](double x) { return x < a; });
        EXPECT_NEAR(static_cast<double>(below) / static_cast<double>(p.size()), a, 0.05) << a;
    }
}

TEST(DisparityTest, SiteWeightsFailThePair) {
    TDistPackValues pack = TestPack(100, 1);
    // Replaces the Monte Carlo method set by TestPack, though Types still lists it.
    pack.VarType = gdBootstrapVar;
    pack.BootReps = 25;
    // The two sequences have the same composition, so their index is not positive, yet the pair
    // has to fail rather than get 1.0 at once.
    TNucRun run(CodesOf({"ACGTTGCA", "ACGATGCT"}), pack);
    try {
        run.Dist.ComputeDistances();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Disparity Index Test cannot have FreqTable non-nil.");
    }
}

TEST(DisparityTest, SiteNumberMismatchIsLeftInTheErrorFields) {
    TKernels k;
    const std::vector<std::uint8_t> a = {0, 1, 2, 3, 4};
    const std::vector<std::uint8_t> b = {1, 1, 2, 0, 0};
    // The last site holds code 4 in a, outside the four states, so only four sites compare while
    // the call passes 5.
    k.FNoOfScanSites = 5;
    k.DisparityIndexTest(1.0, 2, 5, 4, a.data(), b.data(), 4);
    // The direct call returns normally and reports through these fields, whereas the failure in
    // the test above arrives as an exception from ComputeDistances.
    EXPECT_EQ(k.FErrorCode, 4523);
    EXPECT_EQ(k.FErrorMessage, "Disparity Index Test has site number mismatch.");
    EXPECT_EQ(k.FPairV, 1.0 / 5.0);
}

} // namespace
} // namespace zelk
