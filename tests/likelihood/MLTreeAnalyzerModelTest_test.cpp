// The model test: the candidates in order with their parameter counts and
// scores, Stop after the current candidate, the analyzer put back on every
// path, and the candidates' log likelihoods against iqtree2 and phangorn
// (tools/likelihood/make_modeltest_fixtures.R).
#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

const TLnLFixture& ModelSet(const std::string& name) {
    return FixtureNamed("modeltest_oracles.txt", name);
}

// An analyzer on the set's sequences and tree, four gamma categories.
std::unique_ptr<TMLTreeAnalyzer> OnSet(const TLnLFixture& set, bool withTree) {
    std::unique_ptr<TGammaRateVariationModel> model;
    if (set.states == 4)
        model = std::make_unique<THKYModel>(false, 1, 0.0L);
    else
        model = std::make_unique<TWAGModel>(false, false, 1, 0.0L);
    model->SetParamsFromSeqs(set.seqs);
    auto tree = withTree ? std::make_unique<TTreeData>(set.Record()) : nullptr;
    auto a = std::make_unique<TMLTreeAnalyzer>(
        set.seqs, std::move(tree), std::move(model),
        SettingsOf(2, [&](TMLAnalyzerSettings& s) { s.NoOfRates = 4; }));
    return a;
}

// The oracles' best value for a candidate and the candidates nested in it
// (+G+I holds +G and +I, +I the plain model): a fit that reaches the maximum
// is at least as good as each of them.
double Reference(const TLnLFixture& set, const std::string& name, bool withPhangorn) {
    std::vector<std::string> nested = {name};
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = name.find(from);
        if (at != std::string::npos)
            nested.push_back(name.substr(0, at) + to + name.substr(at + from.size()));
    };
    replace("+G+I", "+G");
    replace("+G+I", "+I");
    replace("+I", "");
    double best = -1e300;
    for (const std::string& m : nested) {
        for (const char* oracle : {"lnl_iqtree.", "lnl_phangorn."}) {
            if (!withPhangorn && std::string(oracle) == "lnl_phangorn.")
                continue;
            const auto it = set.values.find(oracle + m);
            if (it != set.values.end())
                best = std::max(best, static_cast<double>(it->second[0]));
        }
    }
    return best;
}

TEST(MLModelTest, NucleotideCandidatesInOrderReachTheOracles) {
    const TLnLFixture& set = ModelSet("dna10");
    auto a = OnSet(set, true);
    std::vector<std::pair<std::int32_t, std::string>> progress;
    a->OnProgress = [&](std::int32_t p, const std::string& s) {
        if (p != NoNewPercent)
            progress.emplace_back(p, s);
        return false;
    };
    a->TestNucModels();
    ASSERT_EQ(a->ModelList.Count(), 24);
    const std::vector<std::string> rows = {"GTR", "TN93", "HKY", "T92", "K2", "JC"};
    const std::vector<std::string> suffixes = {"", "+I", "+G", "+G+I"};
    const std::int32_t own[] = {8, 5, 4, 2, 1, 0};
    const std::int32_t n = 10;
    for (std::int32_t r = 0; r < 6; ++r)
        for (std::int32_t v = 0; v < 4; ++v) {
            const std::int32_t i = r * 4 + v;
            const TModelInfo& info = a->ModelList.GetModelInfo(i);
            const std::string name =
                rows[static_cast<std::size_t>(r)] + suffixes[static_cast<std::size_t>(v)];
            EXPECT_EQ(info.ModelName, name);
            EXPECT_EQ(progress[static_cast<std::size_t>(i)],
                      std::make_pair(4 * i, "Testing " + name + " model"));
            // k = 2n - 3 + the model's own, + 1 for +G and for +I.
            EXPECT_EQ(info.NoOfParams, 2 * n - 3 + own[r] + (v >= 2) + (v % 2)) << name;
            EXPECT_EQ(info.NoOfRates, v >= 2 ? 4 : 1) << name;
            // The matrix is normalised: off-diagonal entries sum to 1, rows to 0.
            double off = 0;
            for (std::size_t x = 0; x < 4; ++x) {
                double row = 0;
                for (std::size_t y = 0; y < 4; ++y) {
                    row += info.Matrix[x][y];
                    if (x != y)
                        off += info.Matrix[x][y];
                }
                EXPECT_NEAR(row, 0.0, 1e-15) << name;
            }
            EXPECT_NEAR(off, 1.0, 1e-15) << name;
            if (rows[static_cast<std::size_t>(r)] == "T92")
                continue; // neither oracle has it
            // phangorn fits the frequencies of HKY, TN93 and GTR (iqtree2 and
            // this engine take the data's), so it is compared where they agree.
            const bool equalFreqs = r >= 4;
            const double ref = Reference(set, name, equalFreqs);
            EXPECT_NEAR(info.LnL / ref, 1.0, 1e-4)
                << name << ": " << info.LnL << " against " << ref;
        }
    // The tenth candidate is HKY with invariant sites and one category.
    EXPECT_EQ(a->ModelList.GetModelInfo(9).ModelName, "HKY+I");
    EXPECT_GT(a->ModelList.GetModelInfo(9).Invar, 0.0);
    EXPECT_EQ(progress.back(), std::make_pair(100, std::string("Finishing test")));
    // The analysis's own model is back.
    EXPECT_NE(dynamic_cast<THKYModel*>(a->Model.get()), nullptr);
    EXPECT_TRUE(a->HasInitTree()); // the user's tree stays
}

// Each candidate starts from the fits before it (branch lengths, shape,
// share and exchangeabilities), where that start is higher than its own: it
// must still reach the maximum that the candidate reaches alone from its own
// start.
TEST(MLModelTest, CandidatesStartedFromEarlierFitsReachTheirOwnFits) {
    const TLnLFixture& set = ModelSet("dna10");
    auto a = OnSet(set, true);
    a->TestNucModels();
    ASSERT_EQ(a->ModelList.Count(), 24);
    using TMake = std::unique_ptr<TGammaRateVariationModel> (*)(bool, std::int32_t);
    const TMake rows[] = {[](bool i, std::int32_t k) -> std::unique_ptr<TGammaRateVariationModel> {
                              return std::make_unique<TGTRModel>(i, k, 0.0L);
                          },
                          [](bool i, std::int32_t k) -> std::unique_ptr<TGammaRateVariationModel> {
                              return std::make_unique<TTN93Model>(i, k, 0.0L);
                          },
                          [](bool i, std::int32_t k) -> std::unique_ptr<TGammaRateVariationModel> {
                              return std::make_unique<THKYModel>(i, k, 0.0L);
                          },
                          [](bool i, std::int32_t k) -> std::unique_ptr<TGammaRateVariationModel> {
                              return std::make_unique<TT3Model>(i, k, 0.0L);
                          },
                          [](bool i, std::int32_t k) -> std::unique_ptr<TGammaRateVariationModel> {
                              return std::make_unique<TK2Model>(i, k, 0.0L);
                          },
                          [](bool i, std::int32_t k) -> std::unique_ptr<TGammaRateVariationModel> {
                              return std::make_unique<TJCModel>(i, k, 0.0L);
                          }};
    for (std::int32_t r = 0; r < 6; ++r)
        for (std::int32_t v = 0; v < 4; ++v) {
            const TModelInfo& info = a->ModelList.GetModelInfo(r * 4 + v);
            auto model = rows[r](v % 2 == 1, v >= 2 ? 4 : 1);
            model->SetParamsFromSeqs(set.seqs);
            TMLTreeAnalyzer alone(set.seqs, std::make_unique<TTreeData>(set.Record()),
                                  std::move(model), SettingsOf(2));
            alone.CreateMLTree();
            alone.Optimize();
            const double own = static_cast<double>(alone.GetLogLikelihood());
            EXPECT_NEAR(info.LnL, own, 1e-3) << info.ModelName;
        }
}

TEST(MLModelTest, ProteinStopAtLGFGIEndsAfterItAndTheCandidatesReachTheOracles) {
    const TLnLFixture& set = ModelSet("aa6");
    auto a = OnSet(set, true);
    std::vector<std::int32_t> percents;
    a->OnProgress = [&](std::int32_t p, const std::string& s) {
        if (p != NoNewPercent)
            percents.push_back(p);
        return s == "Testing LG+F+G+I model";
    };
    a->TestProteinModels();
    ASSERT_EQ(a->ModelList.Count(), 32);
    const std::vector<std::int32_t> dayhoff = {0, 0, 1, 4, 7, 7, 8, 11};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(percents[i], dayhoff[i]);
    }
    EXPECT_EQ(percents[8], 14);           // JTT
    EXPECT_EQ(percents[31], 14 * 3 + 11); // LG+F+G+I
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(percents.size(), 33u); // 32 candidates and "Finishing test"
    const std::vector<std::string> names = {"", "+I", "+G", "+G+I", "+F", "+I+F", "+G+F", "+G+I+F"};
    const std::vector<std::string> rows = {"Dayhoff", "JTT", "WAG", "LG"};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t v = 0; v < 8; ++v) {
            const TModelInfo& info =
                a->ModelList.GetModelInfo(static_cast<std::int32_t>(r * 8 + v));
            const std::string name = rows[r] + names[v];
            EXPECT_EQ(info.ModelName, name);
            EXPECT_EQ(info.NoOfParams, 2 * 6 - 3 + (v % 4 >= 2) + (v % 2) + (v >= 4 ? 19 : 0))
                << name;
            const double ref = Reference(set, name, true);
            const double rel = std::fabs(info.LnL / ref - 1.0);
            RecordProperty("rel_" + name, std::to_string(rel));
            EXPECT_LE(rel, 1e-4) << name << ": " << info.LnL << " against " << ref;
        }
}

TEST(MLModelTest, AStopWhileHKYIsTestedRecordsNineAndStillFinishes) {
    const auto seqs = RandomAlignment(6, 200, "ACGT", 31, 0.75);
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TGammaRateVariationModel* own = model.get();
    TMLTreeAnalyzer a(seqs, nullptr, std::move(model), SettingsOf(2));
    std::vector<std::pair<std::int32_t, std::string>> calls;
    a.OnProgress = [&](std::int32_t p, const std::string& s) {
        if (p != NoNewPercent)
            calls.emplace_back(p, s);
        return s == "Testing HKY model";
    };
    a.TestNucModels();
    EXPECT_EQ(a.ModelList.Count(), 9);
    EXPECT_EQ(a.ModelList.GetModelInfo(8).ModelName, "HKY");
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[8], std::make_pair(32, std::string("Testing HKY model")));
    EXPECT_EQ(calls[9], std::make_pair(100, std::string("Finishing test")));
    // No tree before, none after; the analysis's model is back.
    EXPECT_FALSE(a.HasInitTree());
    EXPECT_EQ(a.Model.get(), own);
    EXPECT_EQ(a.MLTree, nullptr);
}

TEST(MLModelTest, ACandidateThatRaisesLeavesTheAnalyzerAsItWasAndKeepsTheResults) {
    const auto seqs = RandomAlignment(6, 120, "ACGT", 32, 0.75);
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TGammaRateVariationModel* own = model.get();
    TMLTreeAnalyzer a(seqs, std::make_unique<TTreeData>(RandomTree(6, 32)), std::move(model),
                      SettingsOf(2));
    a.CreateMLTree();
    const TMLTree* tree = a.MLTree.get();
    std::vector<std::string> statuses;
    a.OnProgress = [&](std::int32_t, const std::string& s) {
        statuses.push_back(s);
        if (s == "Testing GTR+G model")
            throw Exception("stopped from outside");
        return false;
    };
    EXPECT_THROW(a.TestNucModels(), Exception);
    EXPECT_EQ(a.ModelList.Count(), 2);
    EXPECT_EQ(statuses.back(), "Finishing test");
    EXPECT_EQ(a.Model.get(), own);
    EXPECT_EQ(a.MLTree.get(), tree);
    EXPECT_TRUE(a.HasInitTree());
}

// The candidates are fitted side by side on the processors given, each tree
// taking more of them between its rounds when fewer candidates can run than
// there are processors; what the test records and reports must not depend on
// how many there are, also when a Stop ends it early.
struct TThreadCase {
    std::int32_t Processors;
    const char* StopAt; // nullptr: no Stop
    std::size_t Kept;   // records up to and with the Stop's candidate
};

void PrintTo(const TThreadCase& c, std::ostream* os) {
    *os << c.Processors << " processors" << (c.StopAt ? std::string(", Stop at ") + c.StopAt : "");
}

struct TThreadRun {
    std::vector<TModelInfo> Records;
    std::vector<std::pair<std::int32_t, std::string>> Calls;
};

TThreadRun RunOnProcessors(std::int32_t processors, const char* stopAt) {
    const auto seqs = RandomAlignment(8, 240, "ACGT", 41, 0.7);
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer a(seqs, std::make_unique<TTreeData>(RandomTree(8, 41)), std::move(model),
                      SettingsOf(processors, [&](TMLAnalyzerSettings& s) { s.NoOfRates = 4; }));
    TThreadRun run;
    a.OnProgress = [&](std::int32_t p, const std::string& s) {
        if (p != NoNewPercent)
            run.Calls.emplace_back(p, s);
        return stopAt != nullptr && s == stopAt;
    };
    a.TestNucModels();
    for (std::int32_t i = 0; i < a.ModelList.Count(); ++i)
        run.Records.push_back(a.ModelList.GetModelInfo(i));
    return run;
}

class ModelTestThreads : public ::testing::TestWithParam<TThreadCase> {};

TEST_P(ModelTestThreads, RecordAndReportTheSameAsOneProcessor) {
    const TThreadCase& c = GetParam();
    static const TThreadRun one = RunOnProcessors(1, nullptr);
    const TThreadRun run = RunOnProcessors(c.Processors, c.StopAt);
    // A Stop at a candidate keeps it and the ones before it.
    const std::size_t kept = c.Kept;
    ASSERT_EQ(one.Records.size(), 24u);
    ASSERT_EQ(run.Records.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const TModelInfo& x = run.Records[i];
        const TModelInfo& y = one.Records[i];
        EXPECT_EQ(x.ModelName, y.ModelName);
        // Bit for bit.
        EXPECT_EQ(x.LnL, y.LnL) << x.ModelName;
        EXPECT_EQ(x.Gamma, y.Gamma) << x.ModelName;
        EXPECT_EQ(x.Invar, y.Invar) << x.ModelName;
        EXPECT_EQ(x.Matrix, y.Matrix) << x.ModelName;
        EXPECT_EQ(x.Freq, y.Freq) << x.ModelName;
    }
    // The same reports in the same order, then "Finishing test".
    ASSERT_EQ(run.Calls.size(), kept + 1);
    for (std::size_t i = 0; i < kept; ++i)
        EXPECT_EQ(run.Calls[i], one.Calls[i]);
    EXPECT_EQ(run.Calls.back(), std::make_pair(100, std::string("Finishing test")));
}

INSTANTIATE_TEST_SUITE_P(Processors, ModelTestThreads,
                         ::testing::Values(TThreadCase{1, nullptr, 24}, TThreadCase{2, nullptr, 24},
                                           TThreadCase{4, nullptr, 24}, TThreadCase{5, nullptr, 24},
                                           TThreadCase{8, nullptr, 24},
                                           TThreadCase{8, "Testing HKY+I model", 10},
                                           TThreadCase{3, "Testing HKY+I model", 10},
                                           TThreadCase{6, "Testing GTR+G model", 3}));

TEST(MLModelTest, ScoresFollowTheirFormulas) {
    // K2+G+I on 5 taxa: k = 2 x 5 - 3 + 1 + 1 + 1 = 10.
    const auto seqs = RandomAlignment(5, 100, "ACGT", 33, 0.75);
    auto model = std::make_unique<TK2Model>(true, 4, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer a(seqs, std::make_unique<TTreeData>(RandomTree(5, 33)), std::move(model),
                      SettingsOf(2));
    a.CreateMLTree();
    a.MLTree->LogLikelihood = -1000.0L;
    a.Model->NoOfObservations = 500;
    TModelInfo info;
    a.GetModelInfo(info);
    EXPECT_EQ(info.NoOfParams, 10);
    EXPECT_EQ(info.LnL, -1000.0);
    EXPECT_DOUBLE_EQ(info.AICc, 2000.0 + 20.0 + 220.0 / 489.0);
    EXPECT_DOUBLE_EQ(info.BIC, 2000.0 + 10.0 * std::log(500.0));
    // JTT+F+G+I and GTR+G+I on 10 sequences.
    const auto ten = RandomAlignment(10, 60, "ACGT", 34, 0.75);
    auto gtr = std::make_unique<TGTRModel>(true, 4, 0.0L);
    gtr->SetParamsFromSeqs(ten);
    TMLTreeAnalyzer g(ten, std::make_unique<TTreeData>(RandomTree(10, 34)), std::move(gtr),
                      SettingsOf(2));
    g.GetModelInfo(info);
    EXPECT_EQ(info.NoOfParams, 27);
    const auto aa = RandomAlignment(10, 60, "ARNDCQEGHILKMFPSTWYV", 35, 0.75);
    auto jtt = std::make_unique<TJTTModel>(true, true, 4, 0.0L);
    jtt->SetParamsFromSeqs(aa);
    TMLTreeAnalyzer j(aa, std::make_unique<TTreeData>(RandomTree(10, 35)), std::move(jtt),
                      SettingsOf(2));
    j.GetModelInfo(info);
    EXPECT_EQ(info.NoOfParams, 38);
}

} // namespace
} // namespace zelk::test
