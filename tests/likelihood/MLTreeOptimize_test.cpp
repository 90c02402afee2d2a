#include <cmath>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MIterateBlensThread.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

std::unique_ptr<TGammaRateVariationModel> CopyEqualRates(const TGammaRateVariationModel* m) {
    auto copy = std::make_unique<TEqualRatesModel>(m->NoOfStates, m->UseInvar, m->NoOfRates);
    copy->Assign(*m);
    return copy;
}

struct TOptSetup {
    std::vector<std::string> seqs;
    TTreeData record{2, true, false, true};
    std::unique_ptr<TEqualRatesModel> model;
    std::unique_ptr<TMLTree> tree;
};

std::unique_ptr<TOptSetup> MakeOpt(std::int32_t taxa, std::int32_t sites, std::uint32_t seed,
                                   std::int32_t rates = 1, std::int32_t threads = 1) {
    auto t = std::make_unique<TOptSetup>();
    t->seqs = RandomAlignment(taxa, sites, "ACGT", seed, 0.75);
    t->record = RandomTree(taxa, seed);
    t->model = std::make_unique<TEqualRatesModel>(4, false, rates);
    t->model->SetParamsFromSeqs(t->seqs);
    t->tree = std::make_unique<TMLTree>(t->seqs, t->record, *t->model);
    t->tree->CopyModel = CopyEqualRates;
    t->tree->NoOfThreads = threads;
    return t;
}

std::vector<long double> Lengths(const TMLTree& tree) {
    std::vector<long double> out;
    for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
        out.push_back(tree.Node[i]->blen);
    return out;
}

TEST(MLTreeOptimize, OneTwoAndEightThreadsGiveBitIdenticalResults) {
    std::vector<std::pair<long double, std::vector<long double>>> results;
    for (const std::int32_t threads : {1, 2, 8}) {
        auto t = MakeOpt(12, 200, 5, 4, threads);
        ASSERT_TRUE(t->tree->Optimize({}, ""));
        results.emplace_back(t->tree->LogLikelihood, Lengths(*t->tree));
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
        EXPECT_EQ(results[k].first, results[0].first);
        EXPECT_EQ(results[k].second, results[0].second);
    }
}

TEST(MLTreeOptimize, AStopAtOnceReportsTenThenTwentyFiveTwice) {
    auto t = MakeOpt(6, 80, 3);
    std::vector<std::pair<std::int32_t, std::string>> calls;
    const bool done = t->tree->Optimize(
        [&](std::int32_t p, const std::string& s) {
            if (!IsStopQuestion(p, s))
                calls.emplace_back(p, s);
            return true;
        },
        "Optimizing");
    EXPECT_FALSE(done);
    const std::vector<std::pair<std::int32_t, std::string>> expected = {
        {10, "Optimizing"}, {25, "Optimizing"}, {25, "Canceling ML Optimization"}};
    EXPECT_EQ(calls, expected);
    // The tree stays consistent with the lengths reached.
    EXPECT_NEAR(static_cast<double>(t->tree->ComputeLogLikelihood()),
                static_cast<double>(t->tree->LogLikelihood), 1e-9);
}

// The calls that ask for Stop between a round's steps change nothing of the
// fit when they are answered no: the same log likelihood, lengths and shape
// to the last bit as a fit without a reporter.
TEST(MLTreeOptimize, TheStopQuestionsOfTheStepsLeaveTheFitAsWithoutThem) {
    auto quiet = MakeOpt(10, 150, 12, 4, 2);
    ASSERT_TRUE(quiet->tree->Optimize({}, ""));
    auto asked = MakeOpt(10, 150, 12, 4, 2);
    std::int32_t questions = 0;
    ASSERT_TRUE(asked->tree->Optimize(
        [&](std::int32_t p, const std::string& s) {
            questions += IsStopQuestion(p, s) ? 1 : 0;
            return false;
        },
        "Optimizing"));
    EXPECT_GT(questions, 0);
    EXPECT_EQ(asked->tree->LogLikelihood, quiet->tree->LogLikelihood);
    EXPECT_EQ(Lengths(*asked->tree), Lengths(*quiet->tree));
    EXPECT_EQ(asked->tree->Model->Gamma, quiet->tree->Model->Gamma);
}

// A Stop answered to the first question of a round's steps ends the fit at
// that round's report, before the model's parameters are fitted; the tree
// stays consistent with its lengths.
TEST(MLTreeOptimize, AStopAnsweredToAStepsQuestionEndsTheRoundThere) {
    auto t = MakeOpt(6, 80, 3, 4);
    t->tree->Initialize(true);
    const long double startGamma = t->tree->Model->Gamma;
    std::vector<std::pair<std::int32_t, std::string>> calls;
    EXPECT_FALSE(t->tree->Optimize(
        [&](std::int32_t p, const std::string& s) {
            if (IsStopQuestion(p, s))
                return true;
            calls.emplace_back(p, s);
            return false;
        },
        "Optimizing"));
    const std::vector<std::pair<std::int32_t, std::string>> expected = {
        {10, "Optimizing"}, {25, "Optimizing"}, {25, "Canceling ML Optimization"}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(t->tree->Model->Gamma, startGamma);
    EXPECT_NEAR(static_cast<double>(t->tree->ComputeLogLikelihood()),
                static_cast<double>(t->tree->LogLikelihood), 1e-9);
}

TEST(MLTreeOptimize, ProgressRunsTowardsAHundredRoundingHalvesToEven) {
    auto t = MakeOpt(6, 80, 4);
    t->tree->deltaL = -1; // never converged: every round is reported
    t->tree->MaxIter = 4;
    std::vector<std::int32_t> percents;
    EXPECT_TRUE(t->tree->Optimize(
        [&](std::int32_t p, const std::string& s) {
            if (!IsStopQuestion(p, s))
                percents.push_back(p);
            return false;
        },
        ""));
    // 10, then per round (1 - (1/(k+1) + 1/(k+2))/2) and (1 - 1/(k+1)); 77.5 -> 78.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{10, 25, 50, 58, 67, 71, 75, 78, 80}));
}

TEST(MLTreeOptimize, MaxIterOneRunsEachLoopOnce) {
    auto t = MakeOpt(6, 80, 6);
    t->tree->MaxIter = 1;
    std::vector<std::int32_t> percents;
    t->tree->Optimize(
        [&](std::int32_t p, const std::string& s) {
            if (!IsStopQuestion(p, s))
                percents.push_back(p);
            return false;
        },
        "");
    EXPECT_EQ(percents, (std::vector<std::int32_t>{10, 25, 50}));
}

TEST(MLTreeOptimize, FixedBranchesAndTheRootsFirstBranchKeepTheirLengths) {
    auto t = MakeOpt(8, 150, 7);
    TTreeData rec = t->record;
    rec.SetStats(3, 95); // a supported branch with a length is fixed
    t->tree->SetTreeData(rec);
    ASSERT_TRUE(t->tree->Node[3]->Fixed);
    const long double fixedLen = t->tree->Node[3]->blen;
    const long double fixedVar = t->tree->Node[3]->vb;
    ASSERT_TRUE(t->tree->Optimize({}, ""));
    EXPECT_EQ(t->tree->Node[3]->blen, fixedLen);
    EXPECT_EQ(t->tree->Node[3]->vb, fixedVar);
    EXPECT_EQ(t->tree->Root->des1->blen, 0.0L);
}

TEST(MLTreeOptimize, BranchLengthsEndAtALocalMaximum) {
    auto t = MakeOpt(8, 300, 8);
    t->tree->Initialize(false);
    const long double start = t->tree->LogLikelihood;
    t->tree->OptimizeBlens();
    const long double best = t->tree->LogLikelihood;
    EXPECT_GT(best, start);
    EXPECT_NEAR(static_cast<double>(t->tree->ComputeLogLikelihood()), static_cast<double>(best),
                1e-9);
    // No single branch moved by 5% either way does better by more than deltaL.
    for (std::size_t i = 0; i + 1 < t->tree->Node.size(); ++i) {
        TMLTreeNode& x = *t->tree->Node[i];
        if (&x == t->tree->Root || &x == t->tree->Root->des1 || x.blen < 1e-6L)
            continue;
        const long double b = x.blen;
        for (const long double f : {0.95L, 1.05L}) {
            x.blen = b * f;
            t->tree->UpdateProbMatrix(x);
            EXPECT_LT(t->tree->ComputeLogLikelihood(), best + 1e-3L) << i;
        }
        x.blen = b;
        t->tree->UpdateProbMatrix(x);
    }
}

TEST(MLTreeOptimize, AWorkerFailureStopsThePassAndIsRaisedAfterTheJoin) {
    class TFailing : public TEqualRatesModel {
    public:
        TFailing() : TEqualRatesModel(4, false, 1) {}
        void ComputeProbMatrix(TExtendedMatrix& p, long double t) override {
            if (++Calls > 2)
                throw std::runtime_error("no matrix");
            TEqualRatesModel::ComputeProbMatrix(p, t);
        }
        int Calls = 0;
    };
    auto t = MakeOpt(10, 60, 9, 1, 4);
    t->tree->Initialize(false);
    t->tree->CopyModel = [](const TGammaRateVariationModel* m) {
        auto c = std::make_unique<TFailing>();
        c->Assign(*m);
        return std::unique_ptr<TGammaRateVariationModel>(std::move(c));
    };
    const std::vector<long double> before = Lengths(*t->tree);
    EXPECT_THROW(t->tree->ParallelBlens(), std::runtime_error);
    // Nothing of the failed pass was applied, and the tree still works.
    EXPECT_EQ(Lengths(*t->tree), before);
    // The matrices of all nodes are computed on the threads with copies too:
    // a failing copy is raised after the join.
    EXPECT_THROW(t->tree->UpdateProbMatrices(), std::runtime_error);
    t->tree->CopyModel = CopyEqualRates;
    t->tree->UpdateProbMatrices();
    t->tree->ParallelBlens();
}

TEST(MLTreeOptimize, ParallelPassesReportHowTheyEnded) {
    auto t = MakeOpt(10, 300, 12, 4);
    t->tree->Initialize(false);
    const long double start = t->tree->LogLikelihood;
    // One pass allowed from the start: cut off while still gaining.
    t->tree->MaxIter = 1;
    EXPECT_EQ(t->tree->ParallelBlens(), TPassesEnd::Cut);
    EXPECT_GT(t->tree->LogLikelihood, start + t->tree->deltaL);
    // Passes run to the end, then once more from where they settled: the
    // first pass of the new run gains nothing worth a second.
    t->tree->MaxIter = 20;
    TPassesEnd end = TPassesEnd::Cut;
    for (std::int32_t run = 0; run < 10 && end == TPassesEnd::Cut; ++run)
        end = t->tree->ParallelBlens();
    ASSERT_NE(end, TPassesEnd::Cut);
    const long double settled = t->tree->LogLikelihood;
    const TPassesEnd again = t->tree->ParallelBlens();
    EXPECT_NE(again, TPassesEnd::Cut);
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood), static_cast<double>(settled),
                static_cast<double>(t->tree->deltaL));
    EXPECT_GE(t->tree->LogLikelihood, settled - 1e-9L);
}

TEST(MLTreeOptimize, ACopyOutlivesItsSource) {
    auto t = MakeOpt(7, 120, 10);
    t->tree->Initialize(false);
    auto seqs = t->seqs;
    TEqualRatesModel other(4, false, 1);
    other.SetParamsFromSeqs(seqs);
    TMLTree copy(seqs, t->record, other);
    copy.Assign(*t->tree);
    const long double lnl = t->tree->LogLikelihood;
    t.reset(); // sequences, model and tree of the source are gone
    EXPECT_EQ(copy.ComputeLogLikelihood(), lnl);
    copy.OptimizeBlens();
    EXPECT_GT(copy.LogLikelihood, lnl);
}

// Fits of the gamma shape and invariant share, whose rounds converge slowly
// together with the lengths and so take the extrapolated steps.
struct TJointFitCase {
    const char* name;
    std::int32_t rates;
    bool invar;
    double keep;                // share of each site kept from the first sequence
    std::int32_t constantEvery; // every k-th site made constant (0: none)
    std::uint32_t seed;
};

void PrintTo(const TJointFitCase& c, std::ostream* os) {
    *os << c.name;
}

class JointFit : public ::testing::TestWithParam<TJointFitCase> {};

TEST_P(JointFit, EndsWhereTheRoundsAloneEndAndConsistent) {
    const TJointFitCase& c = GetParam();
    auto make = [&] {
        auto t = std::make_unique<TOptSetup>();
        t->seqs = RandomAlignment(14, 600, "ACGT", c.seed, c.keep);
        for (std::size_t k = 0; c.constantEvery > 0 && k < 600; k += c.constantEvery)
            for (std::string& seq : t->seqs)
                seq[k] = t->seqs[0][k];
        t->record = RandomTree(14, c.seed);
        t->model = std::make_unique<TEqualRatesModel>(4, c.invar, c.rates);
        t->model->SetParamsFromSeqs(t->seqs);
        t->tree = std::make_unique<TMLTree>(t->seqs, t->record, *t->model);
        t->tree->CopyModel = CopyEqualRates;
        t->tree->NoOfThreads = 1;
        return t;
    };
    auto fast = make();
    ASSERT_TRUE(fast->tree->Optimize({}, ""));
    // The same fit by plain rounds of lengths and parameters, run far past
    // the usual tolerance.
    auto slow = make();
    slow->tree->Initialize(true);
    for (std::int32_t r = 0; r < 200; ++r) {
        const long double l0 = slow->tree->LogLikelihood;
        slow->tree->OptimizeBlens();
        slow->tree->OptimizeModelParameters();
        if (std::fabs(slow->tree->LogLikelihood - l0) < 1e-7L)
            break;
    }
    const long double lnl = fast->tree->LogLikelihood;
    EXPECT_NEAR(static_cast<double>(lnl), static_cast<double>(slow->tree->LogLikelihood), 1e-3);
    // The stored value is the tree's, and the parameters stay within their bounds.
    EXPECT_NEAR(static_cast<double>(fast->tree->ComputeLogLikelihood()), static_cast<double>(lnl),
                1e-9);
    const TEqualRatesModel& m = *fast->model;
    if (c.invar) {
        EXPECT_GT(m.Invar, 0.01L); // the share is fitted, not left at its floor
    }
    EXPECT_LE(m.Invar, static_cast<long double>(m.NoOfConstSites) / 600.0L);
    if (c.rates > 1) {
        EXPECT_GE(m.Gamma, 0.05L);
        EXPECT_LE(m.Gamma, 200.0L);
    }
    for (std::size_t i = 0; i + 1 < fast->tree->Node.size(); ++i)
        EXPECT_GE(fast->tree->Node[i]->blen, 0.0L) << i;
}

INSTANTIATE_TEST_SUITE_P(Shares, JointFit,
                         ::testing::Values(TJointFitCase{"invar_close", 1, true, 0.85, 4, 31},
                                           TJointFitCase{"invar_divergent", 1, true, 0.55, 3, 32},
                                           TJointFitCase{"gamma", 4, false, 0.7, 0, 33},
                                           TJointFitCase{"gamma_invar", 4, true, 0.7, 3, 34}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelk::test
