// The values the likelihood displays give their captions, read through a
// template that shows each value on its own line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "launch/LikelihoodCaptions.h"
#include "tests/launch/SmallAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/results/LegendFixture.h"

namespace zelk {

namespace {

class LikelihoodCaption : public LegendTest {
protected:
    LikelihoodCaption() {
        Analysis.MyDistPack = std::make_unique<TDistPack>();
        Analysis.MyTreePack = std::make_unique<TTreePack>();
    }
    // The short files go into the fresh private folder, which exists from
    // the base's SetUp on.
    void SetUp() override {
        LegendTest::SetUp();
        UsePlainFiles();
    }

    // A template of one paragraph "name=value" per name.
    void LoadValuesTemplate(const std::vector<std::string>& names) {
        std::string text = "<html><body>\n";
        for (const std::string& name : names)
            text += "<p>" + name + "={TLegendGenerator." + name + "}</p>\n";
        WriteTemplate("values.htm", text + "</body></html>\n");
        ASSERT_TRUE(Legend.LoadTemplate("values.htm"));
    }
    // The caption's lines without the closing disclaimer.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        Legend.GenerateLegendPlainText(&lines);
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
        EXPECT_TRUE(!lines.empty() && lines.back() == "[disclaimer]");
        if (!lines.empty())
            lines.pop_back();
        return lines;
    }

    TAnalysisInfo Analysis;
    std::unique_ptr<TMLTreeAnalyzer> Analyzer = MakeSmallAnalyzer(FourTaxonTree());
    TLegendGenerator Legend;
};

TModelInfo DnaModel() {
    TModelInfo m;
    m.DataType = "DNA";
    m.FullName = "Hasegawa-Kishino-Yano (+G)";
    m.LnL = -1234.56789;
    m.TsTvRatio = 0.5;
    m.Freq = {0.1, 0.2, 0.3, 0.4};
    m.Gamma = 0.51234;
    m.NoOfRates = 4;
    m.Rate = {0.1357, 0.4, 1.0, 2.4643};
    m.Invar = 0.25;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            m.Matrix[i][j] = i == j ? 0.0 : (i + j == 3 ? 0.125 : 0.0625);
    return m;
}

// Worked by hand: lnL to 3 decimals, the frequencies as percentages with 2,
// R = 0.5 assumed, TsTvBias ahead of Gamma in the tree pack, the invariant
// share not asked for, the gamma shape with 4 decimals and the category
// rates with 2; the analyzer's 4 sequences of 24 sites on the user's tree.
TEST_F(LikelihoodCaption, DnaPatternValues) {
    Analysis.MyTreePack->AddTreeType(ttGamma);
    Analysis.MyTreePack->AddTreeType(ttTsTvBias);
    Analysis.MyDistPack->AddType(gdGamma);
    Analyzer->FIsUserSuppliedTree = true;
    LoadValuesTemplate({"LogL", "NoOfSeqs", "NoOfSites", "TreeUsedString", "FreqA", "FreqT",
                        "FreqC", "FreqG", "SVR", "Rassumed", "SubstitutionType", "Title",
                        "DataType", "ModelName", "PropOfInvariant", "GammaPara", "NoOfGCats",
                        "CatRates", "MatrixTable"});
    AssignPatternCaption(Legend, Analysis, *Analyzer, DnaModel());
    EXPECT_EQ(
        Lines(),
        (std::vector<std::string>{
            "LogL=-1234.568", "NoOfSeqs=4", "NoOfSites=24",
            "TreeUsedString=For estimating ML values, a user-specified topology was used.",
            "FreqA=10.00%", "FreqT=20.00%", "FreqC=30.00%", "FreqG=40.00%", "SVR=0.50",
            "Rassumed=True", "SubstitutionType=TsTvBias", "Title=Transition/Transversion Bias",
            "DataType=DNA", "ModelName=Hasegawa-Kishino-Yano (+G)", "PropOfInvariant=N/A",
            "GammaPara=0.5123", "NoOfGCats=4", "CatRates=0.14, 0.40, 1.00, 2.46",
            // Transitions (A-G, T-C) 12.50, transversions 6.25, "-" on the diagonal.
            "MatrixTable=", "A\tT/U\tC\tG", "A\t-\t6.25\t6.25\t12.50", "T/U\t6.25\t-\t12.50\t6.25",
            "C\t6.25\t12.50\t-\t6.25", "G\t12.50\t6.25\t6.25\t-"}));
}

// Twenty frequencies, no SVR; the invariant share with 4 decimals and no
// gamma; no pattern kind in the tree pack leaves the type and title alone;
// the computed tree.
TEST_F(LikelihoodCaption, AminoAcidPatternValues) {
    Analysis.MyDistPack->AddType(gdInvar);
    Analyzer->FIsUserSuppliedTree = false;
    TModelInfo m;
    m.DataType = "Protein";
    m.FullName = "WAG (+I)";
    m.LnL = -5000;
    m.Invar = 0.123456;
    for (std::size_t i = 0; i < 20; ++i)
        m.Freq[i] = static_cast<double>(i + 1) / 210.0;
    LoadValuesTemplate({"FreqA", "FreqR", "FreqW", "FreqV", "TreeUsedString", "PropOfInvariant",
                        "GammaPara", "DataType"});
    AssignPatternCaption(Legend, Analysis, *Analyzer, m);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "FreqA=0.48%", "FreqR=0.95%", "FreqW=8.57%", "FreqV=9.52%",
                           "TreeUsedString=For estimating ML values, a tree topology was "
                           "automatically computed.",
                           "PropOfInvariant=12.3456", "GammaPara=N/A", "DataType=Protein"}));
}

struct TKindCase {
    std::vector<TTreeType> Types;
    std::string Kind;
};

void PrintTo(const TKindCase& c, std::ostream* out) {
    *out << c.Kind;
}

class PatternKind : public LikelihoodCaption, public ::testing::WithParamInterface<TKindCase> {};

// The first of pattern, Ts/Tv bias, site rates and gamma that the tree pack
// holds names the caption.
TEST_P(PatternKind, FollowsTheFirstResultTypeAskedFor) {
    for (const TTreeType t : GetParam().Types)
        Analysis.MyTreePack->AddTreeType(t);
    LoadValuesTemplate({"SubstitutionType"});
    AssignPatternCaption(Legend, Analysis, *Analyzer, DnaModel());
    EXPECT_EQ(Lines(), std::vector<std::string>{"SubstitutionType=" + GetParam().Kind});
}

INSTANTIATE_TEST_SUITE_P(Table, PatternKind,
                         ::testing::Values(TKindCase{{ttGamma, ttSiteRates, ttPattern}, "Matrix"},
                                           TKindCase{{ttGamma, ttSiteRates}, "SiteRates"},
                                           TKindCase{{ttGamma}, "Gamma"},
                                           TKindCase{{ttTsTvBias, ttSiteRates}, "TsTvBias"}),
                         [](const auto& info) { return info.param.Kind; });

// With clock 7 parameters on 4 taxa count 7 - (4 - 2) = 5; the statistic is
// -120.5 - (-123.25) = 2.75.
TEST_F(LikelihoodCaption, ClockTestValues) {
    Analysis.FLogLWClock = "-123.250";
    Analysis.FLoglWoClock = "-120.500";
    Analysis.MolClockTest = "0.0639";
    Analysis.DegreesOfFreedom = "2";
    Analysis.GammaWClock = "n/a";
    TModelInfo withoutClock, withClock;
    withoutClock.NoOfParams = 9;
    withoutClock.LnL = -120.5;
    withClock.NoOfParams = 7;
    withClock.LnL = -123.25;
    LoadValuesTemplate({"LogLWithClock", "LogLWithoutClock", "NoOfParamsWClock",
                        "NoOfParamsWoClock", "NoOfSeqs", "MolClockTest", "GammaWClock",
                        "DegreesOfFreedom", "ChiStatistic"});
    AssignClockTestCaption(Legend, Analysis, *Analyzer, withoutClock, withClock, 4);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"LogLWithClock=-123.250", "LogLWithoutClock=-120.500",
                                        "NoOfParamsWClock=5", "NoOfParamsWoClock=9", "NoOfSeqs=4",
                                        "MolClockTest=0.0639", "GammaWClock=n/a",
                                        "DegreesOfFreedom=2", "ChiStatistic=2.750"}));
}

// 4 sequences give 2 x 4 - 3 = 5 branch lengths; the analyzer's gamma
// categories; the analyzer holds the given tree.
TEST_F(LikelihoodCaption, ModelSelectionValues) {
    Analyzer = MakeSmallAnalyzer(FourTaxonTree(), nullptr,
                                 SettingsOf(2, [&](TMLAnalyzerSettings& s) { s.NoOfRates = 4; }));
    LoadValuesTemplate({"NoOfSeqs", "NoOfBLenPara", "NoOfSites", "NoOfGammaCat", "TreeUsedString"});
    AssignModelSelectionCaption(Legend, Analysis, *Analyzer, {}, true);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "NoOfSeqs=4", "NoOfBLenPara=5", "NoOfSites=24", "NoOfGammaCat=4",
                           "TreeUsedString=For estimating ML values, a user-specified topology "
                           "was used."}));
}

struct TNoteCase {
    std::string Name;
    std::vector<std::string> Lines;
    std::vector<std::string> Kept;
};

void PrintTo(const TNoteCase& c, std::ostream* out) {
    *out << c.Name;
}

class FromFirstNote : public ::testing::TestWithParam<TNoteCase> {};

TEST_P(FromFirstNote, KeepsTheLinesFromTheFirstNote) {
    EXPECT_EQ(LinesFromFirstNote(GetParam().Lines), GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FromFirstNote,
    ::testing::Values(
        TNoteCase{
            "AfterTheTable", {"Title", "A\t-", "NOTE.-- a", "NOTE b"}, {"NOTE.-- a", "NOTE b"}},
        TNoteCase{"First", {"NOTE.-- a", "b"}, {"NOTE.-- a", "b"}},
        // No line holds it: every line stays.
        TNoteCase{"NoNote", {"Title", "note in lower case"}, {"Title", "note in lower case"}},
        TNoteCase{"Empty", {}, {}}),
    [](const auto& info) { return info.param.Name; });

} // namespace

} // namespace zelk
