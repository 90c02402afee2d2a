// The distance launcher's computing path, from the request through a
// scripted options dialog answering OK to the matrix window: its values
// against the estimator run directly, the test conversion, the scopes'
// labels and captions, and the refusals with nothing left behind.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "distance/MNucDist.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTestProbability.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/FailingEstimators.h"
#include "tests/support/LaunchRunFixture.h"

namespace zelk {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- The test probabilities ----

struct TProbabilityCase {
    const char* Name;
    double D, V;
    // Chooses the tail: a two-sided test takes the magnitude of the difference, while a one-sided
    // test gives a negative difference probability 1.
    bool TwoSided;
    // The expected results. In the cases of an invalid or zero distance the statistic expected is
    // the variance that was passed in, not a t value.
    double Probability, Statistic;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TProbabilityCase& c, std::ostream* os) {
    *os << c.Name;
}

class TestProbability : public ::testing::TestWithParam<TProbabilityCase> {};

TEST_P(TestProbability, GivesTheProbabilityAndTheStatistic) {
    const TProbabilityCase& c = GetParam();
    const TTestOutcome o = ComputeTestProbability(c.D, c.V, c.TwoSided);
    EXPECT_DOUBLE_EQ(o.Probability, c.Probability);
    EXPECT_DOUBLE_EQ(o.Statistic, c.Statistic);
    // NaN goes in as the distance in one case and as the variance in another; neither result may
    // pass it on, since InvalidDistValue is the marker for no value.
    EXPECT_FALSE(std::isnan(o.Probability) || std::isnan(o.Statistic));
}

// 0.04 / sqrt(0.0004) is 0.04 / 0.02. It is computed as a quotient, so the expected probability is
// taken at the same rounded argument.
const double T2 = 0.04 / std::sqrt(0.0004); // statistic 2

// The rows cover the order of decisions: an invalid distance comes before a look at the variance,
// a zero difference gives probability 1, and a zero variance gives a statistic of 1000 with the
// sign of a one-sided difference. The lambda's names become part of the test names, so they must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestProbability,
    ::testing::Values(
        TProbabilityCase{"InvalidDistanceStays", InvalidDistValue, 0.5, true, InvalidDistValue,
                         0.5},
        TProbabilityCase{"NaNDistanceIsInvalid", NaN, 0.5, false, InvalidDistValue, 0.5},
        TProbabilityCase{"ZeroDifferenceKeepsTheVariance", 0.0, 0.25, false, 1.0, 0.25},
        TProbabilityCase{"TwoSidedZeroVariance", -0.1, 0.0, true, 0.0, 1000.0},
        TProbabilityCase{"OneSidedZeroVariancePositive", 0.1, 0.0, false, 0.0, 1000.0},
        TProbabilityCase{"OneSidedZeroVarianceNegative", -0.1, 0.0, false, 1.0, -1000.0},
        TProbabilityCase{"TwoSidedUsesTheMagnitude", -0.04, 0.0004, true, TTestProb120(T2), -T2},
        TProbabilityCase{"OneSidedPositiveHalvesIt", 0.04, 0.0004, false, 0.5 * TTestProb120(T2),
                         T2},
        TProbabilityCase{"OneSidedNegativeIsOne", -0.04, 0.0004, false, 1.0, -T2},
        TProbabilityCase{"NegativeVarianceIsInvalid", 0.04, -0.0004, false, InvalidDistValue,
                         InvalidDistValue},
        TProbabilityCase{"NaNVarianceIsInvalid", 0.04, NaN, true, InvalidDistValue,
                         InvalidDistValue}),
    [](const auto& info) { return std::string(info.param.Name); });

// RandomTestProbability is one-sided like the false cases above but differs in two results: the
// statistic is the magnitude, and a zero variance throws instead of giving plus or minus 1000.
TEST(RandomTestProbability, HalvesThePositiveTailAndRefusesAZeroVariance) {
    const TTestOutcome positive = RandomTestProbability(0.04, 0.0004);
    EXPECT_DOUBLE_EQ(positive.Probability, 0.5 * TTestProb120(2.0));
    EXPECT_DOUBLE_EQ(positive.Statistic, 2.0);
    const TTestOutcome negative = RandomTestProbability(-0.04, 0.0004);
    EXPECT_DOUBLE_EQ(negative.Probability, 1.0);
    // The difference is -0.04, yet the statistic expected is +2; ComputeTestProbability gives -2
    // for the same input.
    EXPECT_DOUBLE_EQ(negative.Statistic, 2.0);
    EXPECT_DOUBLE_EQ(RandomTestProbability(0.1, -1.0).Probability, InvalidDistValue);
    try {
        RandomTestProbability(0.1, 0.0);
        // Reached only if the call above returned without throwing, so a missing exception cannot
        // pass unnoticed.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "MyV variable is somehow zero");
    }
}

// ---- The launcher ----

// Eight aligned sequences, two groups of four, no gaps.
const std::vector<std::string> EightRows = {
    "ATGGCTAGCTAGGATCCATTAGCGATCGATCGGCTAACGTTAGCATCGATGCA",
    "ATGGCTAGCTAGGATCCATTAGCGATCGATCGGCTAACGTTAGCATCGATGCT",
    "ATGGCTAACTAGGATCTATTAGCGATCGATCGGCTGACGTTAGCATCGATGCA",
    "ATGGCTAACTAGAATCTATTAGCGACCGATCGGCTGACGTTAGTATCGATGCA",
    "ATGACTGACTAGAATCTATCAGCGACCGATTGGCTGACGTTGGTATCGATGCA",
    "ATGACTGACTAGAATCTGTCAGCGACCGATTGGCTGACGTCGGTATCGACGCA",
    "ATGACTGACCAGAATCTGTCAGCAACCGATTGGCTGACGTCGGTATCGACGCG",
    "ATAACTGACCAGAATCTGTCAGCAACCGATTGGCTGTCGTCGGTATCGACGCG",
};

// One underscore for each site, taken from the length of the first row, so rows must not be empty
// and its rows should have equal lengths. EightRows gives 53 characters.
std::string NoLabels(const std::vector<std::string>& rows) {
    return std::string(rows[0].size(), '_');
}

// A test sets LastRows if it needs Direct, then calls Choose to fill the scripted dialog and Run
// to start the launcher. The order matters, because the launcher reads the options while Run is
// under way.
class DistanceLauncherTest : public LaunchRunTest {
protected:
    // The first four taxa are in g1 and the last four in g2. The group test below relies on this
    // order when it gives the estimator the indices 0 and 1. As a member, this object is built
    // before SetUp runs.
    TActiveTaxa Taxa{{{"t1", "g1"},
                      {"t2", "g1"},
                      {"t3", "g1"},
                      {"t4", "g1"},
                      {"t5", "g2"},
                      {"t6", "g2"},
                      {"t7", "g2"},
                      {"t8", "g2"}}};

    void SetUp() override {
        LaunchRunTest::SetUp();
        Taxa.AddSites(EightRows, NoLabels(EightRows), true);
        // One scripted answer, enough for the single options dialog that a run opens.
        Dialog.Results = {mrOK};
    }

    // The rows have the form name=value. The same State.Coding goes into Direct, so that both
    // computations start from equal options.
    void Choose(TDistTreeDlgOption option, const std::vector<std::string>& rows) {
        Dialog.Dist.SetupFromSettings(option, rows, State.Coding);
    }

    void Run(TDistTreeDlgOption option) {
        ProcessDistanceCommand(option, Request, false);
        EXPECT_EQ(Windows.Live, 0); // the reporter is freed on every path
    }

    // The estimator run directly on the same sequences and options.
    test::TNucRun Direct(TDistTreeDlgOption option) const {
        // The pack is built afresh from LastRows rather than taken from the dialog, so the direct
        // run does not depend on what the launcher did to its own pack.
        TDistPack pack;
        pack.SetupFromSettings(option, LastRows, State.Coding);
        return test::TNucRun(test::CodesOf(EightRows), DistPackValues(pack));
    }

    // Must hold the rows that were given to Choose, or Direct would compare another model. Tests
    // that never call Direct pass K2PRows to Choose and leave this empty.
    std::vector<std::string> LastRows;
};

// The last row turns the variances on. Tests that want none take just the first three rows.
const std::vector<std::string> K2PRows = {"Substitutions Type=Nucleotide",
                                          "Model/Method=Kimura 2-parameter model",
                                          "Substitutions to Include=d: Transitions + Transversions",
                                          "Variance Estimation Method=Analytical method"};

TEST_F(DistanceLauncherTest, PairwiseDistancesAndTheirStandardErrorsAreTheEstimatorsOwn) {
    LastRows = K2PRows;
    Choose(dtdoPairwiseDist, LastRows);
    Run(dtdoPairwiseDist);
    // The message is evaluated only when the assertion fails, that is when there is at least one
    // dialog, so the index never meets an empty list.
    ASSERT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
    TD_DisplayMatrix* model = Results.OnlyModel();
    ASSERT_NE(model, nullptr);

    test::TNucRun direct = Direct(dtdoPairwiseDist);
    // Must come before D and V are read, as it computes them.
    ASSERT_TRUE(direct.Dist.ComputeDistances());
    ASSERT_EQ(model->ValueMatrix.size(), 8u);
    ASSERT_EQ(model->SecondMatrix.size(), 8u);
    // Just the lower triangle is compared: row i holds the columns 0 to i - 1, which makes 28
    // pairs for eight taxa.
    for (std::int32_t i = 1; i < 8; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            // Compared without a tolerance: the launcher is expected to pass on the estimator's
            // numbers bit for bit.
            EXPECT_EQ(model->ValueMatrix[i][j], direct.D[i][j]) << i << "," << j;
            // The estimator gives variances and the window shows standard errors, so the square
            // root is taken here.
            EXPECT_EQ(model->SecondMatrix[i][j], std::sqrt(direct.V[i][j])) << i << "," << j;
        }
    EXPECT_EQ(model->ValueCaption, "d");
    EXPECT_EQ(model->SecondCaption, "S.E.");
    EXPECT_FALSE(model->NoSecondValue);
    EXPECT_FALSE(model->IsSelectionTest);
    ASSERT_EQ(model->NoOfTaxa(), 8);
    EXPECT_EQ(model->TaxonName(7), "t8");
    EXPECT_EQ(model->AnalysisInfo, nullptr); // cleared before the analysis went
    EXPECT_TRUE(model->IsPrepared());
    const TStoredDisplayMatrixDlg& dialog = *Results.Matrices[0];
    EXPECT_TRUE(dialog.Shown());
    EXPECT_EQ(dialog.Caption(),
              ZelkShortVersion() + ": Pairwise Distances (" + State.FileName + ")");
    const std::vector<std::string>& lines = model->AnalysisOptions();
    // Guards the end() - 3 below, which would be undefined on a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string>{"No. of Sites : 53", "d : Estimate", "S.E : Standard error"}));
}

TEST_F(DistanceLauncherTest, WithoutVariancesThereIsNoSecondValue) {
    // Leaves out the variance row, the fourth of K2PRows.
    LastRows = {K2PRows[0], K2PRows[1], K2PRows[2]};
    Choose(dtdoPairwiseDist, LastRows);
    Run(dtdoPairwiseDist);
    TD_DisplayMatrix* model = Results.OnlyModel();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->NoSecondValue);
    EXPECT_TRUE(model->SecondMatrix.empty());
    // rfind with position 0 can match only at the start of the line, so a result of 0 would mean
    // that the line begins with S.E.
    for (const std::string& line : model->AnalysisOptions())
        EXPECT_NE(line.rfind("S.E", 0), 0u) << line;
}

// The group scopes: values against the estimator run directly with the same
// groups, and the labels the display gets.
struct TScopeCase {
    const char* Name;
    TDistTreeDlgOption Option;
    const char* Title;
    std::vector<std::string> Groups; // the display's group names
    // Whether the direct run gets the two groups. The overall mean and the diversity of the entire
    // population are computed over the taxa as one set.
    bool GroupsToEstimator;
    std::uint8_t DisplayKind;
};

void PrintTo(const TScopeCase& c, std::ostream* os) {
    *os << c.Name;
}

class DistanceScopes : public DistanceLauncherTest,
                       public ::testing::WithParamInterface<TScopeCase> {};

TEST_P(DistanceScopes, ShowTheEstimatorsValuesUnderTheirLabels) {
    const TScopeCase& c = GetParam();
    // No variance row, so that the estimator is compared on its means alone.
    LastRows = {K2PRows[0], K2PRows[1], K2PRows[2]};
    Choose(c.Option, LastRows);
    Run(c.Option);
    ASSERT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
    TD_DisplayMatrix* model = Results.OnlyModel();
    ASSERT_NE(model, nullptr);

    test::TNucRun direct = Direct(c.Option);
    std::vector<double> within(2);
    TSquareMatrix between(2, false);
    double mean = 0.0;
    if (c.GroupsToEstimator) {
        // The counterpart of the groups in Taxa: index 0 is g1 and 1 is g2, four taxa each.
        direct.Dist.FNoOfGps = 2;
        direct.Dist.FGpId = {0, 0, 0, 0, 1, 1, 1, 1};
    }
    // The pairwise outputs are switched off and one output for the scope is set below, so the run
    // has a single place for its result.
    direct.Dist.FD = nullptr;
    direct.Dist.FV = nullptr;
    if (c.Option == dtdoWithinGroupMean)
        direct.Dist.FWithinGpD = within;
    else if (c.Option == dtdoBetweenGroupMean || c.Option == dtdoNetGroupMean)
        direct.Dist.FBetweenGpD = &between;
    else
        direct.Dist.FMeanD = &mean;
    ASSERT_TRUE(direct.Dist.ComputeDistances());

    if (c.Option == dtdoWithinGroupMean) {
        EXPECT_EQ(model->Values, within);
    } else if (c.Option == dtdoBetweenGroupMean || c.Option == dtdoNetGroupMean) {
        ASSERT_EQ(model->ValueMatrix.size(), 2u);
        // Two groups have a single pair, held in the lower triangle at row 1, column 0.
        EXPECT_EQ(model->ValueMatrix[1][0], between[1][0]);
    } else {
        // The overall mean and both diversities are one number, shown as a list of length one.
        EXPECT_EQ(model->Values, std::vector<double>{mean});
    }
    // A scope with a single value still has one group in the display, whose name, Overall or
    // Diversity, serves as the row label.
    ASSERT_EQ(model->NoOfGroups(), static_cast<std::int32_t>(c.Groups.size()));
    for (std::size_t g = 0; g < c.Groups.size(); ++g)
        EXPECT_EQ(model->GroupName(static_cast<std::int32_t>(g)), c.Groups[g]);
    EXPECT_EQ(Results.Matrices[0]->DisplayKind(), c.DisplayKind);
    EXPECT_EQ(Results.Matrices[0]->Caption(),
              ZelkShortVersion() + c.Title + " (" + State.FileName + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, DistanceScopes,
    ::testing::Values(
        TScopeCase{"Overall", dtdoOverallMean, ": Overall mean distance", {"Overall"}, false, 0},
        TScopeCase{
            "Within", dtdoWithinGroupMean, ": Within Mean Group Distance", {"g1", "g2"}, true, 0},
        TScopeCase{"Between",
                   dtdoBetweenGroupMean,
                   ": Between Group Mean Distance",
                   {"g1", "g2"},
                   true,
                   0},
        TScopeCase{
            "Net", dtdoNetGroupMean, ": Net Between Group Mean Distances", {"g1", "g2"}, true, 0},
        TScopeCase{"EntirePopulation",
                   dtdoAvgDiversityForEntirePop,
                   ": Mean Diversity in Entire Population",
                   {"Diversity"},
                   false,
                   14},
        TScopeCase{"WithinSubpopulations",
                   dtdoAvgDiversityWithinSubPops,
                   ": Mean Diversity Within Subpopulations",
                   {"Diversity"},
                   true,
                   14}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DistanceLauncherTest, ASubsetWithoutSitesIsRefusedBeforeAnyEstimate) {
    // Rows alternate between a base at the first site and one at the second. No site is free of
    // gaps in all eight rows, and t1 and t2 share none at all.
    Taxa.AddSites({"A-", "-A", "A-", "-A", "A-", "-A", "A-", "-A"}, "__", true);
    Choose(dtdoPairwiseDist, K2PRows);
    Run(dtdoPairwiseDist);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].HelpContext, 4511);
    // Only the beginning of the message is checked; rfind at position 0 gives 0 for a text that
    // starts this way.
    EXPECT_EQ(UI.Dialogs[0].Text.rfind("No common sites were found. \r\n If you selected", 0), 0u);
    EXPECT_TRUE(Results.Matrices.empty());
}

TEST_F(DistanceLauncherTest, StopDuringTheEstimateShowsTheUserStopAndLeavesNoWindow) {
    Choose(dtdoPairwiseDist, K2PRows);
    // The button goes down while the options dialog is still open, so the stop is in place before
    // the estimate begins and the test needs no timing.
    Dialog.OnShow = [this] { Windows.Last->SetStopBtnDown(true); };
    Run(dtdoPairwiseDist);
    EXPECT_TRUE(Results.Matrices.empty());
    for (const TRecordedDialog& d : UI.Dialogs) // a user stop is quiet
        EXPECT_TRUE(d.Text.empty()) << d.Text;
}

TEST_F(DistanceLauncherTest, AnEstimateOutOfMemoryIsShownAndLeavesNothing) {
    // A named object, so that it lives until the end of the test; a temporary would be destroyed
    // before Run starts.
    const TFailingEstimators failing(std::make_exception_ptr(std::bad_alloc()));
    Choose(dtdoPairwiseDist, K2PRows);
    Run(dtdoPairwiseDist);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Out of memory");
    EXPECT_TRUE(Results.Matrices.empty());
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// ---- The example nucleotide data against R ----

// Whitespace-separated rows of a reference file.
std::vector<std::vector<std::string>> ReferenceRows(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    // A file that cannot be opened gives an empty result instead of an error, which the row count
    // in the pairwise test would show.
    std::ifstream in(LaunchDataPath(name));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        // Each line gets its row, even a blank one, which then stays empty.
        rows.emplace_back();
        for (std::string w; words >> w;)
            rows.back().push_back(w);
    }
    return rows;
}

class ExampleDistanceTest : public LaunchRunTest {
protected:
    // Must be declared before Taxa: members are initialized in the order of declaration, and Taxa
    // is built from Example.Taxa.
    TExampleData Example = ReadExampleFasta("examples/nuc", true);
    TActiveTaxa Taxa{Example.Taxa};

    void SetUp() override {
        LaunchRunTest::SetUp();
        Taxa.AddSites(Example.Rows, std::string(Example.Rows[0].size(), '_'), true);
    }

    TD_DisplayMatrix* Run(TDistTreeDlgOption option, const std::vector<std::string>& rows) {
        return RunDistanceLauncher(option, rows, false);
    }
};

TEST_F(ExampleDistanceTest, PairwiseK2PAndItsStandardErrorsMatchR) {
    const TD_DisplayMatrix* model = Run(dtdoPairwiseDist, K2PRows);
    ASSERT_NE(model, nullptr);
    const auto rows = ReferenceRows("oracle_k80.txt");
    // One line for each pair of the 70 taxa, 2415 in all. A short or missing file fails here
    // instead of passing with few comparisons.
    ASSERT_EQ(rows.size(), 70u * 69u / 2u);
    for (const auto& r : rows) {
        // The file counts taxa from 1 and the matrix from 0; the first number is the row, the
        // second the column.
        const auto i = static_cast<std::size_t>(std::stoi(r[0]) - 1);
        const auto j = static_cast<std::size_t>(std::stoi(r[1]) - 1);
        EXPECT_NEAR(model->ValueMatrix[i][j], std::stod(r[2]), 1e-10) << i << "," << j;
        // The fourth word is R's variance, so its root is compared with the standard error shown.
        EXPECT_NEAR(model->SecondMatrix[i][j], std::sqrt(std::stod(r[3])), 1e-10) << i << "," << j;
    }
}

TEST_F(ExampleDistanceTest, GroupAndOverallMeansMatchTheMeansOfRsMatrix) {
    const std::vector<std::string> rows = {K2PRows[0], K2PRows[1], K2PRows[2]};
    std::map<std::string, double> ref;
    for (const auto& r : ReferenceRows("oracle_groups.txt")) {
        std::string key = r[0];
        // Joins all words but the last into the key: "between 2 1 0.05" gives the key "between 2
        // 1" and the value 0.05. A line of two words keeps its first word as the key.
        for (std::size_t k = 1; k + 1 < r.size(); ++k)
            key += " " + r[k];
        ref[key] = std::stod(r.back());
    }
    const TD_DisplayMatrix* within = Run(dtdoWithinGroupMean, rows);
    ASSERT_NE(within, nullptr);
    ASSERT_EQ(within->Values.size(), 4u);
    for (std::size_t g = 0; g < 4; ++g)
        EXPECT_NEAR(within->Values[g], ref.at("within " + std::to_string(g + 1)), 1e-12) << g;
    EXPECT_EQ(within->GroupName(3), "New_Guinean");

    // Both options fill a lower triangle of the four groups, six pairs each, so one loop checks
    // them under their own key.
    for (const auto& [option, key] :
         {std::pair{dtdoBetweenGroupMean, "between"}, std::pair{dtdoNetGroupMean, "net"}}) {
        const TD_DisplayMatrix* between = Run(option, rows);
        ASSERT_NE(between, nullptr);
        for (std::size_t a = 1; a < 4; ++a)
            for (std::size_t b = 0; b < a; ++b)
                EXPECT_NEAR(between->ValueMatrix[a][b],
                            ref.at(std::string(key) + " " + std::to_string(a + 1) + " " +
                                   std::to_string(b + 1)),
                            1e-12)
                    << key << " " << a << "," << b;
    }
    const TD_DisplayMatrix* overall = Run(dtdoOverallMean, rows);
    ASSERT_NE(overall, nullptr);
    // The checked at throws on an empty list, which fails the test instead of reading past the
    // end.
    EXPECT_NEAR(overall->Values.at(0), ref.at("overall"), 1e-12);
}

TEST(TestProbability, TheTwoSidedProbabilityIsRsT120Tail) {
    for (const auto& r : ReferenceRows("oracle_tprob.txt")) {
        const double t = std::stod(r[0]);
        const double p = std::stod(r[1]);
        // With a variance of 1 the statistic is t / sqrt(1), so t itself is tested. The tolerance
        // is relative to p, because a fixed one would accept nearly any value far out in the tail.
        EXPECT_NEAR(ComputeTestProbability(t, 1.0, true).Probability, p, 1e-6 * p) << t;
        // Half of the two-sided value holds for a positive t; a negative difference would give 1.
        EXPECT_NEAR(ComputeTestProbability(t, 1.0, false).Probability, p / 2, 1e-6 * p / 2) << t;
    }
}

} // namespace

} // namespace zelk
