// The whole-matrix composite-likelihood estimate of TNucDist.
#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "distance/TN93Estimates.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/Ran1Index.h"

namespace zelk {
namespace {

using test::CodesOf;
using test::DistDataPath;
using test::NucPack;
using test::ReadLines;
using test::StopButtonProgress;
using test::TNucRun;

// A gamma of -1.0 is what the tests pass when no gamma rates are wanted. The variance slot stays
// gdNone, so a run with this pack is checked through its distances and ratios alone.
TDistPackValues MclPack(bool hetero, double gamma, TDistType component = gdNone) {
    return NucPack(gdCML, component, gdPairwise, gdNone, gamma, hetero);
}

// One setting of the reference file: the two ratios expected for it and the pairs listed under it.
struct TMclVariant {
    bool Hetero = false;
    bool Gamma = false;
    double A = 0.0;
    double K1 = 0.0, K2 = 0.0;
    // The two values of a pair are held to different limits: the third entry must be met to 1e-10,
    // the fourth only to 1e-4.
    std::vector<std::tuple<int, int, double, double>> Pairs; // i, j, iteration, optim
};

// Reads a file in which order matters. A "ratios" line opens a new variant, and each following
// line of another kind adds a pair to the variant opened last. The hetero, gamma and shape columns
// of a pair line are read only to get past them.
std::vector<TMclVariant> LoadMcl() {
    std::vector<TMclVariant> out;
    for (const auto& line : ReadLines(DistDataPath("nuc_mcl.txt"))) {
        std::istringstream in(line);
        std::string kind;
        int hetero = 0, gamma = 0;
        double a = 0;
        in >> kind >> hetero >> gamma >> a;
        if (kind == "ratios") {
            TMclVariant v;
            v.Hetero = hetero != 0;
            v.Gamma = gamma != 0;
            v.A = a;
            in >> v.K1 >> v.K2;
            out.push_back(v);
        } else {
            int i = 0, j = 0;
            double d = 0, o = 0;
            in >> i >> j >> d >> o;
            // Needs a "ratios" line earlier in the file: back() on an empty vector is undefined.
            out.back().Pairs.emplace_back(i, j, d, o);
        }
    }
    return out;
}

TEST(NucDistMCL, AgreesWithTheTranscribedIterationAndTheOptimum) {
    const auto variants = LoadMcl();
    // Stops here if the file yields another number of variants; with none, the loop below would
    // pass without checking anything.
    ASSERT_EQ(variants.size(), 4u);
    for (const auto& v : variants) {
        for (const std::int32_t threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << "hetero " << v.Hetero << " gamma " << v.Gamma
                                              << " threads " << threads);
            // A variant without gamma passes -1.0 in place of the shape read from the file.
            TNucRun run(CodesOf(ReadLines(DistDataPath("mcl_align.txt"))),
                        MclPack(v.Hetero, v.Gamma ? v.A : -1.0));
            run.Dist.SetNoOfThreads(threads);
            ASSERT_TRUE(run.Dist.ComputeDistancesWholeMatrix());
            EXPECT_PRED3(test::Near, run.Dist.FK1, v.K1, 1e-10);
            EXPECT_PRED3(test::Near, run.Dist.FK2, v.K2, 1e-10);
            for (const auto& [i, j, d, o] : v.Pairs) {
                EXPECT_PRED3(test::Near, run.D[i][j], d, 1e-10);
                // The same matrix cell is checked a second time, now against the other reference
                // and with a wider limit.
                EXPECT_PRED3(test::Near, run.D[i][j], o, 1e-4);
            }
        }
    }
}

// Makes n sequences that each descend directly from one random root. At a site picked for
// mutation, 60% take the transition and the rest draw one of four bases, which may be the old one.
// With even draws, 0.4 / 4 = 0.1 of the picked sites stay as they were, so a rate of 0.15 changes
// about 0.135 of the sites.
std::vector<std::string> Simulated(std::int32_t n, std::int32_t sites, double mutate,
                                   std::int32_t seed) {
    TRandomState r;
    SetRandomSeed(r, seed);
    std::string root(static_cast<std::size_t>(sites), 'A');
    for (auto& c : root)
        c = "ACGT"[zelk::testing::Ran1Index(r, 4)];
    std::vector<std::string> seqs;
    // All sequences draw from the same generator in turn, so a larger n keeps the earlier
    // sequences and appends new ones.
    for (std::int32_t k = 0; k < n; ++k) {
        std::string s = root;
        for (auto& c : s)
            if (Ran1(r) < mutate) // transitions more often than transversions
                c = Ran1(r) < 0.6 ? (c == 'A'   ? 'G'
                                     : c == 'G' ? 'A'
                                     : c == 'C' ? 'T'
                                                : 'C')
                                  : "ACGT"[zelk::testing::Ran1Index(r, 4)];
        seqs.push_back(s);
    }
    return seqs;
}

TEST(NucDistMCL, AgreesWithTheInitialEstimatesOnGapFreeData) {
    const auto letters = Simulated(7, 800, 0.15, 3);
    TNucRun run(CodesOf(letters), MclPack(false, -1.0));
    run.Dist.ComputeDistancesWholeMatrix();
    TTN93Estimate est;
    // The second estimate starts from the letters, not from the codes the run uses, so both sides
    // get the same data in their own form.
    ASSERT_TRUE(TN93ByMCL(letters, {}, est));
    for (int i = 1; i < 7; ++i)
        for (int j = 0; j < i; ++j) {
            ASSERT_LT(run.D[i][j], 1.0);
            EXPECT_NEAR(run.D[i][j], est.Distances[i][j], 1e-8);
        }
    // The ratio is held to a wider limit than the distances, 1e-5 against 1e-8.
    EXPECT_NEAR(run.Dist.FK1, static_cast<double>(est.K1), 1e-5);
}

TEST(NucDistMCL, IdenticalSequencesGiveZeroWithoutIterating) {
    TNucRun run(CodesOf({"ACGTTGCA", "ACGTTGCA", "ACGTTGCA"}), MclPack(false, -1.0));
    run.Dist.ComputeDistancesWholeMatrix();
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(run.D[i][j], 0.0);
    // Exact comparison is meant: without a difference to learn from, both ratios must be 1 itself
    // and not a value close to it.
    EXPECT_EQ(run.Dist.FK1, 1.0);
    EXPECT_EQ(run.Dist.FK2, 1.0);
}

TEST(NucDistMCL, TwoSequencesEstimateTheRatiosFromOnePair) {
    const auto letters = Simulated(2, 600, 0.2, 9);
    TNucRun run(CodesOf(letters), MclPack(false, -1.0));
    run.Dist.ComputeDistancesWholeMatrix();
    EXPECT_GT(run.D[1][0], 0.0);
    EXPECT_GT(run.Dist.FK1, 0.0);
    // Identical data leave the ratio at exactly 1, so any other value shows that this single pair
    // moved it.
    EXPECT_NE(run.Dist.FK1, 1.0);
}

TEST(NucDistMCL, WithoutGTheRatioK1StaysOne) {
    // Turning G into A also removes the A-G differences, while those between C and T remain in the
    // data.
    auto letters = Simulated(4, 400, 0.2, 4);
    for (auto& s : letters)
        for (auto& c : s)
            if (c == 'G')
                c = 'A';
    TNucRun run(CodesOf(letters), MclPack(false, -1.0));
    // No G anywhere: the initial K1 is 1, and without A-G changes p1 is 0.
    run.Dist.ComputeDistancesWholeMatrix();
    EXPECT_EQ(run.Dist.FFreqG, 0.0);
    EXPECT_EQ(run.Dist.FK1, 1.0);
}

TEST(NucDistMCL, RatioWithoutPyrimidinesIsMinusOne) {
    // Only A and G occur, so the pair has no C or T to form a ratio from. The run completes and
    // each cell holds -1 instead of raising an error.
    TNucRun run(CodesOf({"AAGGAGAGGA", "AGGGAAAGGA", "AAGAAGAGGG"}),
                MclPack(false, -1.0, gdNucRatioTsTv));
    run.Dist.ComputeDistancesWholeMatrix();
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(run.D[i][j], -1.0);
}

TEST(NucDistMCL, CommonSitesFillsTheMatrixWithoutEstimating) {
    TNucRun run(CodesOf({"AC-TTGNA", "ACGTAGCA", "--GTAGCA"}), MclPack(false, -1.0, gdCommonSites));
    run.Dist.ComputeDistancesWholeMatrix();
    // Of 8 sites the first pair loses site 2 to the gap and site 6 to the N, leaving 6. Pair (2,0)
    // also loses sites 0 and 1, leaving 4.
    EXPECT_EQ(run.D[1][0], 6.0);
    EXPECT_EQ(run.D[2][0], 4.0);
    EXPECT_EQ(run.D[2][1], 6.0);
}

TEST(NucDistMCL, APairWithoutCommonSitesFailsTheRun) {
    TNucRun run(CodesOf({"ACGT----", "ACGTACGT", "----ACGT"}), MclPack(false, -1.0));
    try {
        run.Dist.ComputeDistancesWholeMatrix();
        // FAIL returns from the test after recording the failure, so a run that completes does not
        // reach the catch block.
        FAIL();
    } catch (const Exception& e) {
        // Matrix cell (2,0) is reported as (3,1) because the message counts from 1. The wording
        // differs from the pairwise message, which has "were found", so the two texts are not
        // interchangeable.
        EXPECT_EQ(e.Message(),
                  "No common sites found for the sequence pair (3,1)." + NoCommonSitesAdvice());
        EXPECT_EQ(e.HelpContext(), 4511);
    }
}

TEST(NucDistMCL, StopEndsTheRun) {
    TStopButton stop;
    // The button is down before the run starts, so the first question about stopping is already
    // answered with yes.
    stop.SetDown(true);
    TNucRun run(CodesOf(Simulated(5, 200, 0.2, 2)), MclPack(false, -1.0));
    run.Dist.SetProgress(StopButtonProgress(stop));
    try {
        run.Dist.ComputeDistancesWholeMatrix();
        FAIL();
    } catch (const Exception& e) {
        // A stop travels as an exception like any error; the empty message is what marks it here.
        EXPECT_EQ(e.Message(), "");
    }
}

TEST(NucDistMCL, BootstrapKeepsTheParameterMoments) {
    TDistPackValues pack = NucPack(gdCML, gdNone, gdOverallMean, gdBootstrapVar);
    pack.BootReps = 30;
    TNucRun run(CodesOf(Simulated(5, 300, 0.15, 6)), pack);
    double mean = 0, var = 0;
    // The estimator writes the means through these pointers, so they must be set before the run
    // and the variables must live until it ends.
    run.Dist.FMeanD = &mean;
    run.Dist.FMeanV = &var;
    run.Dist.ComputeDistancesWholeMatrix();
    EXPECT_GT(mean, 0.0);
    EXPECT_GT(var, 0.0);
    EXPECT_GT(run.Dist.FParamMean[0], 0.0);
    EXPECT_GT(run.Dist.FParamVar[0], 0.0);
    // Four shares that sum to 1 in each replicate have means that sum to 1 as well; the limit
    // leaves room only for rounding.
    EXPECT_NEAR(run.Dist.FParamMean[2] + run.Dist.FParamMean[3] + run.Dist.FParamMean[4] +
                    run.Dist.FParamMean[5],
                1.0, 1e-12);
}

} // namespace
} // namespace zelk
