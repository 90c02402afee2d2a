/*
 * Checks what the substitution models derive from an alignment: per-site codes and counts,
 * coverage, pairwise distances and the share of invariant sites. The tests build a small model,
 * feed it sequences and compare its public fields or the returned matrix with hand-counted values
 * or stored reference numbers. Sites are numbered from 1 in the per-site arrays, so entry 0 of a
 * weight list belongs to no site. The last test also couples the model to a two-sequence tree,
 * whose likelihood the optimisation steps must not lower.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModels.h"
#include "tests/likelihood/ModelTestSupport.h"

namespace zelk {
namespace {

using test::Oracle;

// The sequences of one column per case (each sequence one letter).
std::vector<std::string> Column(const std::string& letters) {
    std::vector<std::string> seqs;
    // One string per letter: "ARA" becomes three sequences with a single site each.
    for (const char c : letters)
        seqs.emplace_back(1, c);
    return seqs;
}

TEST(MLSubstitutionModel, ConstantSiteCodesFollowTheAmbiguityRules) {
    struct Case {
        std::string column;
        bool protein;
        // State index from 0, or -1 where no single state is fixed, or -2 for gaps only. A code of
        // -1 does not by itself mean variable: NNN has it and still counts as constant.
        std::int32_t code;
        // In this table a site is complete only when its observations reach the number of
        // sequences. NBN has one observation, since B counts and N does not, so it is incomplete.
        std::int32_t constSites, gapSites, observations, complete;
    };
    const std::vector<Case> cases = {
        {"ARA", false, 0, 1, 0, 3, 1},  // R is compatible with A
        {"AYA", false, -1, 0, 0, 3, 1}, // Y is not
        {"---", false, -2, 1, 1, 0, 0}, // gap only: constant, counted once
        {"-CC", true, 4, 1, 0, 2, 0},   // the scan passes the gap
        {"acg", false, -1, 0, 0, 3, 1}, // lower case is upper case
        {"ttu", false, 1, 1, 0, 3, 1},  // U is T
        {"NNN", false, -1, 1, 0, 0, 0}, // no determinate residue, no gap
        {"-KA", false, -1, 0, 0, 2, 0}, // a two-base code conflicts with a gap-only start
        {"NBN", false, -1, 1, 0, 1, 0}, // a one-base exclusion never conflicts without a residue
        {"GBG", false, 3, 1, 0, 3, 1},  // B excludes only A
        {"ABA", false, -1, 0, 0, 3, 1}, {"LXL", true, 10, 1, 0, 2, 0}, // X is no amino-acid state
    };
    for (const Case& c : cases) {
        std::unique_ptr<TGammaRateVariationModel> model;
        if (c.protein)
            model = std::make_unique<TPoissonModel>(false, false, 1, 0.0L);
        else
            model = std::make_unique<TJCModel>(false, 1, 0.0L);
        // The qualified call runs the base class version even if the model's class has its own.
        model->TSubstitutionModel::SetParamsFromSeqs(Column(c.column));
        EXPECT_EQ(model->ConstSiteState[1], c.code) << c.column;
        EXPECT_EQ(model->NoOfConstSites, c.constSites) << c.column;
        EXPECT_EQ(model->NoOfGapSites, c.gapSites) << c.column;
        EXPECT_EQ(model->NoOfObservations, c.observations) << c.column;
        EXPECT_EQ(model->NoOfCompleteSites, c.complete) << c.column;
    }
}

TEST(MLSubstitutionModel, SiteWeightsCountSitesTimesTheirWeightButGapSitesOnce) {
    const std::vector<std::string> seqs = {"A-C", "A-G", "A-C"};
    const std::vector<std::int32_t> weights = {0, 3, 3, 0};
    TJCModel model(true, 1, 0.0L);
    // The weights must be in place before the sequences are read, because the counts are formed
    // then.
    model.SiteWeight = weights;
    model.TSubstitutionModel::SetParamsFromSeqs(seqs);
    EXPECT_EQ(model.NoOfConstSites, 6); // sites 1 and 2, three times each
    EXPECT_EQ(model.NoOfGapSites, 1);
    // Three letters at site 1 times weight 3; the gap site adds none and the site of weight 0
    // drops out.
    EXPECT_EQ(model.NoOfObservations, 9);
    EXPECT_EQ(model.NoOfCompleteSites, 3);
    EXPECT_EQ(model.ConstSiteState[3], 0); // weight 0 keeps 0
    EXPECT_NEAR(static_cast<double>(model.Invar), 6.0 / 3.0 * 0.5, 1e-18);
}

TEST(MLSubstitutionModel, BadSequenceListsAreRefusedAndNothingChanges) {
    TJCModel model(false, 1, 0.0L);
    // A valid alignment first, with four sites of which only the last varies; these counts must
    // survive the failed calls below.
    model.TSubstitutionModel::SetParamsFromSeqs(std::vector<std::string>{"ACGT", "ACGA"});
    // No sequences, sequences without sites, and unequal lengths.
    const std::vector<std::vector<std::string>> bad = {{}, {"", ""}, {"ACGT", "ACG"}};
    for (const auto& seqs : bad) {
        EXPECT_THROW(model.SetParamsFromSeqs(seqs), Exception);
        EXPECT_EQ(model.NoOfSites, 4);
        EXPECT_EQ(model.NoOfConstSites, 3);
    }
    try {
        model.SetParamsFromSeqs(std::vector<std::string>{"ACGT", "ACGT", "ACG"});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "The sequences are not aligned: sequence 3 has 3 sites, sequence 1 has 4.");
    }
    // Four sites need five entries, counting the unused entry 0; three are too few.
    const std::vector<std::int32_t> shortWeights = {0, 1, 1};
    model.SiteWeight = shortWeights;
    EXPECT_THROW(model.SetParamsFromSeqs(std::vector<std::string>{"ACGT", "ACGT"}), Exception);
}

TEST(MLSubstitutionModel, CoverageStatistics) {
    const std::vector<std::string> full = {"ACGTACGTAC", "ACGTACGTAC", "ACGAACGTAC"};
    TJCModel model(false, 1, 0.0L);
    EXPECT_EQ(model.FindCoverageThreshold(full), 3);
    model.MinCoverage = 3;
    EXPECT_EQ(model.CountCoveredSites(full), 10);
    EXPECT_NEAR(static_cast<double>(model.AverageCoverage(full)), 1.0, 1e-18);
    // Half of the sites covered by one sequence only.
    const std::vector<std::string> ragged = {"ACGTACGTAC", "ACGTA-----", "ACGTA?????"};
    // Five of the ten sites have letters in all three sequences, and that half is enough for a
    // threshold of 3.
    EXPECT_EQ(model.FindCoverageThreshold(ragged), 3);
    const std::vector<std::string> sparse = {"ACGTACGTAC", "AC--------", "AC--------"};
    // Here only two of ten sites have three letters and the other eight have one, so the threshold
    // falls to 1.
    EXPECT_EQ(model.FindCoverageThreshold(sparse), 1);
    model.MinCoverage = 4; // no site reaches it
    // With no qualifying site the average is 0, not the result of a division by zero.
    EXPECT_EQ(model.AverageCoverage(sparse), 0.0L);
    // One sequence: no division by zero in the progress.
    std::vector<std::int32_t> seen;
    model.OnProgress = [&seen](std::int32_t p, const std::string&) { seen.push_back(p); };
    model.SetSiteCoverage(std::vector<std::string>{"ACGT"});
    EXPECT_EQ(seen.back(), 100);
}

TEST(MLSubstitutionModel, PDistancesMatchApeWithPairwiseDeletion) {
    const auto seqs = test::ReadFastaSeqs("dna_pairs.fas");
    // Fatal check, because the matrix size and the loops below assume six sequences.
    ASSERT_EQ(seqs.size(), 6u);
    TJCModel model(false, 1, 0.0L);
    TSquareMatrix d = NewSquareMatrix(6);
    EXPECT_TRUE(model.ComputePDistMatrix(seqs, d));
    const auto& want = Oracle("dna.pdist"); // R's lower triangle by columns
    std::size_t k = 0;
    for (std::int32_t j = 0; j < 6; ++j)
        for (std::int32_t i = j + 1; i < 6; ++i, ++k) {
            EXPECT_NEAR(d[i][j], want[k], 1e-12) << i << "," << j;
            // Exact comparison: both halves of the matrix must hold the same value, not just close
            // ones.
            EXPECT_EQ(d[i][j], d[j][i]);
        }
}

TEST(MLSubstitutionModel, PDistancesOfPairsWithFewSites) {
    const std::vector<std::string> seqs = {"ACGTA-----------", "-----ACGTACGTACG",
                                           "ACGTTACGTACGTACG"};
    TJCModel model(false, 1, 0.0L);
    TSquareMatrix d = NewSquareMatrix(3);
    // False reports that some pair has too few comparable sites; the matrix is filled in all the
    // same.
    EXPECT_FALSE(model.ComputePDistMatrix(seqs, d));
    EXPECT_EQ(d[1][0], -1.0);         // nothing comparable
    // Only the fifth site differs, A against T.
    EXPECT_EQ(d[2][0], 1.0 / 5.0);    // five comparable sites: a value, but too few
    EXPECT_NEAR(d[2][1], 0.0, 1e-18); // eleven sites, no difference
}

TEST(MLSubstitutionModel, InvariantShareStaysInItsBoundsAndNeverLowersTheLikelihood) {
    // Site patterns with many constant sites.
    const std::string a = "AAAAACCCCCGGGGGTTTTTACGTACGTAAAACCCC";
    const std::string b = "AAAAACCCCCGGGGGTTTTTCATGTACGAAAACCCC";
    TJCModel jc(true, 4, 0.0L);
    jc.SetParamsFromSeqs(std::vector<std::string>{a, b});
    jc.Gamma = 0.8L;
    jc.UpdateRates();
    // The sequences agree at 28 of 36 sites, so the bound is about 0.778. The cast keeps the
    // division from being done in integers.
    const long double bound = static_cast<long double>(jc.NoOfConstSites) / a.size();
    // The start of 0.85 lies above the bound, so the first step must already bring the share back
    // into range without losing likelihood.
    for (const long double start : {0.0L, 0.3L, 0.85L}) {
        jc.Invar = start;
        test::TPairTree tree(jc, a, b, 0.4L);
        for (int step = 0; step < 15; ++step) {
            // Taken anew in each round, so that every single step is checked and not just the
            // total gain.
            const long double before = tree.GetLogLikelihood();
            jc.OptimizeInvar(tree);
            EXPECT_GE(tree.GetLogLikelihood(), before) << start;
            EXPECT_GE(jc.Invar, 0.0L);
            EXPECT_LE(jc.Invar, bound);
        }
        // A full recalculation from refreshed matrices must agree with the value the tree reported
        // after the steps, which shows that the optimisation left both in line with the final
        // share.
        tree.UpdateProbMatrices();
        EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()),
                    static_cast<double>(tree.GetLogLikelihood()), 1e-12);
    }
    // Nothing without an invariant share.
    TJCModel plain(false, 1, 0.0L);
    plain.SetParamsFromSeqs(std::vector<std::string>{a, b});
    test::TPairTree tree(plain, a, b, 0.4L);
    plain.OptimizeInvar(tree);
    EXPECT_EQ(plain.Invar, 0.0L);
}

} // namespace
} // namespace zelk
