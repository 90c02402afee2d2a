// The statistical-test launchers: the relative-rate counts and chi-square,
// Tajima's neutrality test and the composite-likelihood rates against hand
// values and R references, and the launchers from the request through a
// scripted options dialog answering OK to their captions, summaries and
// refusals.
#include "launch/ProcessTestCmds.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "launch/AnalysisLaunchers.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/LaunchRunFixture.h"

namespace zelk {

namespace {

// ---- Relative-rate chi-square ----

struct TRateCase {
    const char* Name;
    TRelativeRateCounts Counts;
    // Chooses which counts enter the test. All compares the ijj and iji totals, while Ts and Tv
    // each stand for a term of their own. The cases expect one degree of freedom for All or Ts,
    // two for Ts with Tv, and none when all three are false.
    bool All, Ts, Tv;
    double ChiSquare;
    std::int32_t DegFreedom;
    double P;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TRateCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TRateCase& c, std::ostream* os) {
    *os << c.Name;
}

// Builds counts in which just the first or second sequence differs. The transversions are what
// remains of each total, so a transition count must not exceed its total: Unique(9, 3, 7, 3) gives
// transversions 2 and 0.
TRelativeRateCounts Unique(std::int32_t ijj, std::int32_t iji, std::int32_t tsIjj,
                           std::int32_t tsIji) {
    TRelativeRateCounts n;
    n.m_ijj = ijj;
    n.m_iji = iji;
    n.ts_ijj = tsIjj;
    n.ts_iji = tsIji;
    n.tv_ijj = ijj - tsIjj;
    n.tv_iji = iji - tsIji;
    return n;
}

class RelativeRate : public ::testing::TestWithParam<TRateCase> {};

TEST_P(RelativeRate, GivesTheChiSquareItsDegreesAndP) {
    const TRateCase& c = GetParam();
    const TRelativeRateTest t = RelativeRateTest(c.Counts, c.All, c.Ts, c.Tv);
    EXPECT_DOUBLE_EQ(t.ChiSquare, c.ChiSquare);
    EXPECT_EQ(t.DegFreedom, c.DegFreedom);
    // The tolerance scales with the expected P, so small and large values are held to the same
    // relative precision. It is tight enough that a P of exactly 1 would just miss the 0.999999
    // expected for a zero chi-square.
    EXPECT_NEAR(t.P, c.P, 1e-6 * c.P);
}

// P references: pchisq(1.6, 1, lower.tail = FALSE) and (transitions 7 against
// 3, transversions 2 against 0) pchisq(1.6 + 2, 2, lower.tail = FALSE).
INSTANTIATE_TEST_SUITE_P(Cases, RelativeRate,
                         ::testing::Values(TRateCase{"SevenAgainstThree", Unique(7, 3, 0, 0), true,
                                                     false, false, 1.6, 1, 0.20590321073206835},
                                           TRateCase{"EqualUniqueDifferences", Unique(5, 5, 0, 0),
                                                     true, false, false, 0.0, 1, 0.999999},
                                           TRateCase{"TransitionsOnly", Unique(9, 3, 7, 3), false,
                                                     true, false, 1.6, 1, 0.20590321073206835},
                                           TRateCase{"SeparatedHasTwoDegrees", Unique(9, 3, 7, 3),
                                                     false, true, true, 3.6, 2,
                                                     0.16529888822158653},
                                           TRateCase{"RatioHasNone", Unique(9, 3, 7, 3), false,
                                                     false, false, 0.0, 0, 0.999999}),
                         [](const auto& info) { return std::string(info.param.Name); });

// With no differences the divisor ijj + iji is zero, so this input needs a defined result instead
// of a division. For 7 and 3 the value is (7 - 3)^2 / (7 + 3) = 16 / 10 = 1.6.
TEST(RelativeRateChiSquare, IsZeroWithoutDifferences) {
    EXPECT_EQ(RelativeRateChiSquare(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(RelativeRateChiSquare(7, 3), 1.6);
}

TEST(RelativeRateCounts, TakeThePatternsInTheirOrderAndSplitTransitions) {
    // A T C G codes 0 1 2 3. Sites: iii, ijj (A:G vs C, a transition), iji
    // (B: T vs C's C, a transition), iij (C differs, A vs T: transversion),
    // ijk.
    const std::string a = {0, 3, 2, 0, 0};
    // Read the three strings by column: the codes 3, 0, 0 at site 1 make ijj, and 2, 1, 2 at site
    // 2 make iji. Each pattern occurs once, so a site counted under the wrong pattern breaks two
    // expectations.
    const std::string b = {0, 0, 1, 0, 1};
    const std::string c = {0, 0, 2, 1, 2};
    std::vector<std::int32_t> seen;
    const TRelativeRateCounts n =
        CountRelativeRateSites(a, b, c, 5, [&](std::int32_t s) { seen.push_back(s); });
    EXPECT_EQ(n.m_iii, 1);
    EXPECT_EQ(n.m_ijj, 1);
    EXPECT_EQ(n.ts_ijj, 1);
    EXPECT_EQ(n.m_iji, 1);
    EXPECT_EQ(n.ts_iji, 1);
    EXPECT_EQ(n.m_iij, 1);
    EXPECT_EQ(n.tv_iij, 1);
    EXPECT_EQ(n.m_ijk, 1);
    // The callback must get each zero-based site index in ascending order, including site 0, where
    // all three sequences agree.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}

// ---- Neutrality ----

TEST(TajimaNeutrality, WithoutSegregatingSitesHasNoD) {
    // Code 0 is a real state (A), so these are five identical sequences of twelve sites, not empty
    // strings. The count-and-character constructor is needed because a literal of zeros would end
    // at its first character.
    const std::vector<std::string> seqs(5, std::string(12, '\0'));
    const TNeutralityTest t = TajimaNeutralityTest(seqs, 12, 4, nullptr);
    EXPECT_EQ(t.S, 0);
    EXPECT_EQ(t.SE, 0.0);
    EXPECT_EQ(t.Diff, 0.0);
    // With S = 0 the standard error is zero too, and D would be a division by it. The flag tells
    // callers that D holds no result.
    EXPECT_FALSE(t.HasD);
}

TEST(TajimaNeutrality, SkipsUnusableStates) {
    // One site differs only against the unusable code: not segregating.
    const std::vector<std::string> seqs = {{0, 0}, {0, 4}, {1, 0}};
    // The argument 4 is the number of usable states, so codes 0 to 3 count and code 4 does not.
    const TNeutralityTest t = TajimaNeutralityTest(seqs, 2, 4, nullptr);
    EXPECT_EQ(t.S, 1);
    // Site 0 holds 0, 0, 1 and differs in two of the three pairs; site 1 adds nothing. That is 2 /
    // 3 differences per pair, divided by two sites, or 1 / 3. The divisor keeps both sites
    // although one has an unusable code.
    EXPECT_DOUBLE_EQ(t.Pi, 2.0 * 2 / 3 / 2 / 2);
}

// ---- Composite-likelihood rates ----

TEST(MCLRates, EqualFrequenciesAndRatesGiveEqualEntries) {
    // The frequencies are passed in the order A, T, C, G, the order of the codes. Each of the
    // twelve off-diagonal entries is then an equal share of Sum, 100 / 12 = 8.33 percent, and the
    // diagonal stays zero.
    const TMCLRates r = MCLRates(1.0, 1.0, 0.25, 0.25, 0.25, 0.25);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_DOUBLE_EQ(RoundToPlaces(r.Q[i][j] / r.Sum * 100.0, 2), i == j ? 0.0 : 8.33);
    // R weighs transitions against transversions: (0.25 * 0.25 + 0.25 * 0.25) / (0.5 * 0.5) = 0.5.
    EXPECT_DOUBLE_EQ(r.R, 0.5);
}

TEST(MCLRates, PlaceTheRateRatiosOnTheTransitions) {
    // All six arguments differ, so a swapped ratio, frequency or index changes some expected
    // entry. The row is the base changed from, the column the base changed to, and an entry takes
    // the frequency of its column.
    const TMCLRates r = MCLRates(3.0, 5.0, 0.1, 0.2, 0.3, 0.4);
    EXPECT_DOUBLE_EQ(r.Q[0][3], 3.0 * 0.4); // A -> G
    EXPECT_DOUBLE_EQ(r.Q[3][0], 3.0 * 0.1); // G -> A
    EXPECT_DOUBLE_EQ(r.Q[1][2], 5.0 * 0.3); // T -> C
    EXPECT_DOUBLE_EQ(r.Q[2][1], 5.0 * 0.2); // C -> T
    EXPECT_DOUBLE_EQ(r.Q[0][1], 0.2);       // A -> T
    // The divisor is the purine share 0.1 + 0.4 times the pyrimidine share 0.2 + 0.3, so R = (0.12
    // + 0.30) / 0.25 = 1.68.
    EXPECT_DOUBLE_EQ(r.R, (3.0 * 0.1 * 0.4 + 5.0 * 0.2 * 0.3) / (0.5 * 0.5));
}

TEST(MCLRates, RefuseRatesThatAddUpToZero) {
    try {
        MCLRates(1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
        // Reached only if nothing was thrown. The try block is used so that the whole message can
        // be compared, including its two spaces.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Calculation error! Qsum == 0.  ProcessTestCmds in ProcessMCLCommands");
    }
}

// ---- The launchers on the example nucleotide data ----

// The lines of oracle_tajima.txt by their first word.
std::map<std::string, std::vector<double>> TajimaReferences() {
    // A file that can't be opened leaves the map empty, and the at() calls in the tests then throw
    // instead of comparing against nothing.
    std::map<std::string, std::vector<double>> refs;
    std::ifstream in(LaunchDataPath("oracle_tajima.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Reading stops at the first word that is not a number. A key without numbers gets no
        // entry, and a repeated key appends to its earlier values.
        for (double v; words >> v;)
            refs[key].push_back(v);
    }
    return refs;
}

class TestLauncherTest : public LaunchRunTest {
protected:
    // Must be declared before Taxa, whose initializer reads Example.Taxa.
    TExampleData Example = ReadExampleFasta("examples/nuc", true);
    TActiveTaxa Taxa{Example.Taxa};

    void SetUp() override {
        LaunchRunTest::SetUp();
        Taxa.AddSites(Example.Rows, std::string(Example.Rows[0].size(), '_'), true);
        Dialog.Results = {mrOK};
    }

    void Choose(TDistTreeDlgOption option, const std::vector<std::string>& rows) {
        Dialog.Dist.SetupFromSettings(option, rows, false);
    }

    // Gives an empty string unless exactly one browser was opened, so a missing and a surplus
    // result both fail the callers' checks. The static string keeps the returned reference valid
    // in that case.
    const std::string& OnlyHtml() const {
        static const std::string none;
        return Results.Browsers.size() == 1 ? Results.Browsers[0]->Html : none;
    }
};

TEST_F(TestLauncherTest, TheRelativeRateTestMatchesTheReferenceCounts) {
    const auto refs = TajimaReferences();
    // Order of values: iii, ijj, iji, iij, ijk, chi-square, P.
    const std::vector<double>& rate = refs.at("rate");
    // Order of values: transitions ijj and iji, transversions ijj and iji, chi-square, P.
    const std::vector<double>& separate = refs.at("rate_separate");
    struct TRun {
        const char* Component;
        double ChiSquare, P;
    };
    for (const TRun run : {TRun{"All", rate[5], rate[6]},
                           TRun{"Use s and v separately", separate[4], separate[5]}}) {
        // OnlyHtml needs exactly one browser, so the result of the previous run has to go first.
        Results.Browsers.clear();
        Dialog.Results = {mrOK};
        // The same three sequences, in the same order, as in the direct count below. The order
        // matters, because the third is the one the other two are measured against.
        Dialog.TestTaxa = {0, 59, 69};
        Choose(dtdoTajimaClockTest, {"Substitutions Type=Nucleotide",
                                     std::string("Substitutions to Include=") + run.Component});
        ProcessTajimaClockTestCommand(Request, false);
        ASSERT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
        EXPECT_EQ(Windows.Live, 0);
        const std::string& html = OnlyHtml();
        ASSERT_FALSE(html.empty());
        char chi[32];
        // The width of seven pads with blanks, so 1.6 is searched as three blanks and 1.60. The
        // report must use the same padding to match.
        std::snprintf(chi, sizeof chi, "%7.2f", run.ChiSquare);
        EXPECT_NE(html.find(chi), std::string::npos) << run.Component << ": " << chi;
        char p[32];
        std::snprintf(p, sizeof p, "%7.5f", run.P);
        EXPECT_NE(html.find(p), std::string::npos) << run.Component << ": " << p;
    }

    // The counts themselves against R's, on the subset codes.
    const std::vector<std::string> codes = test::CodesOf(Example.Rows);
    const TRelativeRateCounts n =
        CountRelativeRateSites(codes[0], codes[59], codes[69], 633, nullptr);
    EXPECT_EQ(n.m_iii, rate[0]);
    EXPECT_EQ(n.m_ijj, rate[1]);
    EXPECT_EQ(n.m_iji, rate[2]);
    EXPECT_EQ(n.m_iij, rate[3]);
    EXPECT_EQ(n.m_ijk, rate[4]);
    EXPECT_EQ(n.ts_ijj, separate[0]);
    EXPECT_EQ(n.ts_iji, separate[1]);
    EXPECT_EQ(n.tv_ijj, separate[2]);
    EXPECT_EQ(n.tv_iji, separate[3]);
    EXPECT_NEAR(RelativeRateTest(n, true, false, false).P, rate[6], 1e-6 * rate[6]);
    EXPECT_NEAR(RelativeRateTest(n, false, true, true).P, separate[5], 1e-6 * separate[5]);
}

TEST_F(TestLauncherTest, TheRelativeRateTestNeedsThreeTaxa) {
    Dialog.TestTaxa = {0, 1};
    Choose(dtdoTajimaClockTest, {"Substitutions Type=Nucleotide", "Substitutions to Include=All"});
    ProcessTajimaClockTestCommand(Request, false);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the details after it open.
    EXPECT_EQ(UI.Dialogs[0].Text.rfind(
                  "ZELK Encountered a problem in the Tajima Clock Test Details: ", 0),
              0u);
    EXPECT_EQ(UI.Dialogs[0].Kind, mtInformation);
    EXPECT_TRUE(Results.Browsers.empty());
    EXPECT_EQ(Windows.Live, 0);
}

TEST_F(TestLauncherTest, TheNeutralityTestMatchesThePublishedFormulas) {
    // Copied, not bound by reference, because the map is a temporary that is gone after this
    // statement.
    const std::vector<double> ref = TajimaReferences().at("neutrality");
    const std::vector<std::string> codes = test::CodesOf(Example.Rows);
    const TNeutralityTest t = TajimaNeutralityTest(codes, 633, 4, nullptr);
    EXPECT_EQ(t.S, ref[2]);
    EXPECT_NEAR(t.pS, ref[3], 1e-15);
    EXPECT_NEAR(t.Pi, ref[4], 1e-14);
    EXPECT_NEAR(t.D, ref[5], 1e-10);

    Choose(dtdoTajimaNeutralityTest, {"Substitutions Type=Nucleotide"});
    ProcessTajimaNeutralityTestCommand(Request, false);
    ASSERT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
    EXPECT_EQ(Windows.Live, 0);
    char d[32];
    std::snprintf(d, sizeof d, "%7.6f", ref[5]);
    EXPECT_NE(OnlyHtml().find(d), std::string::npos) << d;
}

TEST_F(TestLauncherTest, FewerThanTenSitesAreRefused) {
    std::vector<std::string> rows;
    // Nine sites per row is the largest count still below the limit of ten.
    for (const std::string& row : Example.Rows)
        rows.push_back(row.substr(0, 9));
    Taxa.AddSites(rows, std::string(9, '_'), true);
    const std::vector<std::pair<const char*, std::function<void()>>> launchers = {
        {"neutrality", [&] { ProcessTajimaNeutralityTestCommand(Request, false); }},
        {"homogeneity",
         [&] { ProcessPatternHomogeneityCommand(dtdoDisparityIndex, Request, false); }},
        {"MCL", [&] { ProcessMCLCommands(dtdoMCLComputePattern, Request, false); }},
    };
    for (const auto& [name, launch] : launchers) {
        UI.Dialogs.clear();
        Dialog.Results = {mrOK};
        // The same choices serve all three launchers, so for the homogeneity run the option in the
        // dialog differs from the one passed to the launcher. The refusal is expected regardless.
        Choose(dtdoMCLComputePattern,
               {"Substitutions Type=Nucleotide", "Model/Method=Maximum Composite Likelihood"});
        launch();
        ASSERT_EQ(UI.Dialogs.size(), 1u) << name;
        EXPECT_EQ(UI.Dialogs[0].HelpContext, 4511) << name;
        EXPECT_EQ(UI.Dialogs[0].Text.rfind("Less than 10 common sites found!  If you", 0), 0u)
            << name;
        EXPECT_EQ(Windows.Live, 0) << name;
    }
    // Nothing clears the results inside the loop, so this covers all three launchers together.
    EXPECT_TRUE(Results.Browsers.empty());
    EXPECT_TRUE(Results.Matrices.empty());
}

TEST_F(TestLauncherTest, TheCompositeLikelihoodPatternShowsTheEstimatorsRates) {
    Choose(dtdoMCLComputePattern,
           {"Substitutions Type=Nucleotide", "Model/Method=Maximum Composite Likelihood"});
    ProcessMCLCommands(dtdoMCLComputePattern, Request, false);
    ASSERT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
    EXPECT_EQ(Windows.Live, 0);
    ASSERT_FALSE(OnlyHtml().empty());

    // The same estimator run directly.
    TDistPack pack;
    // Must repeat the option and rows given to Choose, or the direct run would estimate under
    // other settings than the launcher.
    pack.SetupFromSettings(dtdoMCLComputePattern,
                           std::vector<std::string>{"Substitutions Type=Nucleotide",
                                                    "Model/Method=Maximum Composite Likelihood"},
                           false);
    test::TNucRun direct(test::CodesOf(Example.Rows), DistPackValues(pack));
    direct.Dist.FV = nullptr;
    // Fills the rate ratios and frequencies that MCLRates reads next, so it has to succeed first.
    ASSERT_TRUE(direct.Dist.ComputeDistancesWholeMatrix());
    const TMCLRates r = MCLRates(direct.Dist.FK1, direct.Dist.FK2, direct.Dist.FFreqA,
                                 direct.Dist.FFreqT, direct.Dist.FFreqC, direct.Dist.FFreqG);
    EXPECT_NE(OnlyHtml().find(FloatToStrShortest(RoundToPlaces(r.R, 3))), std::string::npos);
    // The report shows entries as percentages of Sum with two decimals; the A to G entry stands
    // for the matrix here.
    EXPECT_NE(OnlyHtml().find(FloatToStrShortest(RoundToPlaces(r.Q[0][3] / r.Sum * 100.0, 2))),
              std::string::npos);
}

TEST_F(TestLauncherTest, AminoAcidDataHaveNoCompositeLikelihoodPattern) {
    // The loaded data are still nucleotides, so the refusal follows from the chosen substitution
    // type alone.
    Choose(dtdoMCLComputePattern, {"Substitutions Type=Amino acid", "Model/Method=Poisson model"});
    ProcessMCLCommands(dtdoMCLComputePattern, Request, false);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "Current MCL implementation is not available for Amino Acid sequences");
    EXPECT_TRUE(Results.Browsers.empty());
    EXPECT_EQ(Windows.Live, 0);
}

TEST_F(TestLauncherTest, TheDisparityIndexFillsTheMatrixWindow) {
    Choose(dtdoDisparityIndex, {"Substitutions Type=Nucleotide"});
    ProcessPatternHomogeneityCommand(dtdoDisparityIndex, Request, false);
    ASSERT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
    EXPECT_EQ(Windows.Live, 0);
    TD_DisplayMatrix* model = Results.OnlyModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->ValueMatrix.size(), Example.Rows.size());
    EXPECT_TRUE(model->NoSecondValue);
    EXPECT_FALSE(model->IsTestOrDifference);
    EXPECT_EQ(model->AnalysisInfo, nullptr);
    // The caption is built from the version function, so a new version number does not break the
    // test.
    EXPECT_EQ(Results.Matrices[0]->Caption(), ZelkShortVersion() + ": Disparity Index");
}

} // namespace

} // namespace zelk
