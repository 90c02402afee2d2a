// The built-in caption templates against what their callers hand over: every
// tag is served, nothing is left unreplaced, and the captions read as worked
// out by hand from the templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"
#include "options/MAnalysisInfo.h"
#include "results/MDisplayMatrix.h"
#include "results/MLegendGenerator.h"
#include "results/ResultWindows.h"
#include "tests/results/LegendFixture.h"

namespace zelk {

namespace {

using TNames = std::vector<std::string>;

// This list and those after it name the values that a caller assigns one by one, apart from the
// properties of objects. TemplateTest fails when a template has a tag of the generator's own
// namespace that is neither listed for it nor one of the three names the test lets through. A
// listed name that no tag uses goes unnoticed there.
const TNames ClockNames = {
    "LogLWithClock", "LogLWithoutClock", "NoOfParamsWClock", "NoOfParamsWoClock", "NoOfSeqs",
    "MolClockTest",  "InvarWClock",      "InvarWoClock",     "GammaWClock",       "GammaWoClock",
    "FullModelName", "DegreesOfFreedom", "ChiStatistic"};
// The frequencies cover both alphabets: FreqA, FreqT, FreqC and FreqG serve the bases as well as
// four of the amino acids, and the other sixteen complete the twenty amino acids. The names must
// be served whichever kind of data the caption is for, since the test looks at the tags of all
// branches.
const TNames PatternNames = {"LogL",        "NoOfSeqs",  "NoOfSites", "TreeUsedString",
                             "FreqA",       "FreqT",     "FreqC",     "FreqG",
                             "MatrixTable", "SVR",       "Rassumed",  "FreqR",
                             "FreqN",       "FreqD",     "FreqQ",     "FreqE",
                             "FreqH",       "FreqI",     "FreqL",     "FreqK",
                             "FreqM",       "FreqF",     "FreqP",     "FreqS",
                             "FreqW",       "FreqY",     "FreqV",     "SubstitutionType",
                             "Title",       "DataType",  "ModelName", "PropOfInvariant",
                             "GammaPara",   "NoOfGCats", "CatRates"};
// The number of gamma categories is called NoOfGammaCat here but NoOfGCats in the list above; the
// two are not interchangeable.
const TNames ModelTestNames = {"NoOfSeqs",     "NoOfBLenPara",   "NoOfSites",
                               "NoOfGammaCat", "TreeUsedString", "MatrixTable"};
// The letters after the underscore stand for the states of sequences A, B and C in turn, equal
// letters for equal states. So ijj counts sites where A alone differs, iji those where B does and
// iij those where C does. The names with ts and tv hold the same counts split into transitions and
// transversions.
const TNames RateTestNames = {"Mode",
                              "IncludedPositions",
                              "ChangesConsidered",
                              "ChangeType",
                              "SequenceA",
                              "SequenceB",
                              "SequenceC",
                              "NoOfSites",
                              "m_iii",
                              "m_ijk",
                              "m_ijj",
                              "m_iji",
                              "m_iij",
                              "ts_ijj",
                              "ts_iji",
                              "ts_iij",
                              "tv_ijj",
                              "tv_iji",
                              "tv_iij",
                              "ChiSquare",
                              "DegFreedom",
                              "ChiSquareP"};
const TNames NeutralityNames = {
    "NoOfSeqs", "NoOfSites", "Mode", "IncludedPositions", "S", "pS", "pi", "a1", "a2", "Theta",
    "Diff",     "SE",        "D"};
// Twelve of the Q names are for pairs of different bases and four, Qaa, Qtt, Qcc and Qgg, for the
// diagonal of the matrix.
const TNames MCLNames = {"Title", "k1",  "k2",  "FreqA", "FreqT", "FreqC", "FreqG",  "Qat", "Qac",
                         "Qag",   "Qta", "Qtc", "Qtg",   "Qca",   "Qct",   "Qcg",    "Qga", "Qgt",
                         "Qgc",   "Qaa", "Qtt", "Qcc",   "Qgg",   "R",     "MCLType"};
const TNames CodonSelectionNames = {"ModelName", "TreeUsedString"};

// The objects of a caption: packs, analysis, matrix model and window.
struct TCaptionObjects {
    // Both packs are made here because DistPack() and TreePack() dereference them without a check.
    // The 5 sequences, the 300 sites and the complete deletion option come back in the golden
    // captions, so a change here changes their expected texts.
    TCaptionObjects() {
        Analysis.MyNoOfSeqs = 5;
        Analysis.MyNoOfSites = 300;
        Analysis.MySubsetOpt.Include(dsoCompleteDeletion);
        Analysis.MyDistPack = std::make_unique<TDistPack>();
        Analysis.MyTreePack = std::make_unique<TTreePack>();
    }
    // The packs belong to the analysis. A pack handed to the generator as a source of its own is
    // therefore the same object that the analysis uses, and the two cannot disagree.
    TDistPack& DistPack() { return *Analysis.MyDistPack; }
    TTreePack& TreePack() { return *Analysis.MyTreePack; }
    // The types are added to those the pack already has, in the order given; nothing is cleared
    // between two calls.
    void Pack(std::initializer_list<TDistType> types) {
        for (const TDistType t : types)
            DistPack().AddType(t);
    }

    TAnalysisInfo Analysis;
    TD_DisplayMatrix Matrix;
    TStoredDisplayMatrixDlg Window;
};

// What a caller hands to one template.
enum TSources { srcDistPack = 1, srcTreePack = 2, srcAnalysis = 4, srcMatrix = 8, srcWindow = 16 };

// Sources is a sum of TSources bits. Names may be empty, for a template that takes what it shows
// from the objects and the names the generator serves itself.
struct TTemplateCase {
    std::string Template;
    TNames Names;
    int Sources;
};

// A failing case is reported by its template file and not by the bytes of the struct.
void PrintTo(const TTemplateCase& c, std::ostream* out) {
    *out << c.Template;
}

// A case must name an object for each class that its template mentions, in conditions as well as
// in plain tags, because the test looks up the class of each tag among these sources.
const TTemplateCase TemplateCases[] = {
    {"Molecular_clock.htm", ClockNames, srcDistPack | srcAnalysis | srcTreePack},
    {"ML_Substitution_Pattern.htm", PatternNames, srcAnalysis | srcDistPack},
    {"Model_Test_Template.htm", ModelTestNames, srcAnalysis | srcDistPack},
    {"Tajima_Rate_Test_Template.htm", RateTestNames, srcAnalysis},
    {"Tajima_neutrality_test.htm", NeutralityNames, srcAnalysis},
    {"MCL_substitution_pattern.htm", MCLNames, srcDistPack | srcAnalysis},
    {"Distance_Matrix.htm", {}, srcDistPack | srcMatrix | srcWindow | srcAnalysis},
    {"Codon_based_Z_test.htm", {}, srcDistPack | srcMatrix | srcWindow | srcAnalysis},
    {"Fishers_Exact_Test.htm", {}, srcDistPack | srcMatrix | srcWindow | srcAnalysis},
    {"Homogeneity_Test.htm", {}, srcDistPack | srcAnalysis},
    {"Estimate_selection_for_each_codon_hyphy.htm", CodonSelectionNames,
     srcTreePack | srcDistPack | srcAnalysis},
};

// Turns the bits into pointers, in a fixed order that does not depend on how the mask was written:
// srcDistPack | srcAnalysis is 1 + 4 = 5 and gives the distance pack, then the analysis. The
// pointers own nothing and are valid as long as the given objects live.
std::vector<const IPropertyReader*> Sources(TCaptionObjects& o, int sources) {
    std::vector<const IPropertyReader*> list;
    if (sources & srcTreePack)
        list.push_back(&o.TreePack());
    if (sources & srcDistPack)
        list.push_back(&o.DistPack());
    if (sources & srcMatrix)
        list.push_back(&o.Matrix);
    if (sources & srcWindow)
        list.push_back(&o.Window);
    if (sources & srcAnalysis)
        list.push_back(&o.Analysis);
    return list;
}

// The parameter is kept out of LegendTest, which the citation test at the end of the file uses
// without one.
class TemplateTest : public LegendTest, public ::testing::WithParamInterface<TTemplateCase> {};

// First each tag is checked against the names and objects of the case, before anything is
// assigned. Then all of them are assigned and the finished caption is checked for its form: no
// tags left, references in order, disclaimer at the end. The same pack types serve all the
// templates, so the wording of a caption is of no interest here; the golden captions below deal
// with that.
TEST_P(TemplateTest, EveryTagIsServedAndTheCaptionEndsWithReferencesAndDisclaimer) {
    const TTemplateCase& c = GetParam();
    TCaptionObjects o;
    o.Pack({gdOneNuc, gdPairwise, gdKimura2para, gdGamma});
    o.TreePack().AddTreeType(ttML);
    TLegendGenerator generator;
    ASSERT_TRUE(generator.LoadTemplate(c.Template));
    const auto sources = Sources(o, c.Sources);
    const std::set<std::string> names(c.Names.begin(), c.Names.end());
    for (const auto& tag : generator.Tags()) {
        // An else has no expression of its own, so there is nothing to look up.
        if (tag->ConditionalDirective == "else")
            continue;
        if (tag->Namespace == TLegendGenerator::OwnNamespace) {
            // Style, NCBI and InDevelopment stand in none of the lists and are not assigned by
            // this test; the generator has to serve them itself.
            EXPECT_TRUE(names.count(tag->ValueField) || tag->ValueField == "Style" ||
                        tag->ValueField == "NCBI" || tag->ValueField == "InDevelopment")
                << tag->Expression;
            continue;
        }
        const auto source = std::find_if(sources.begin(), sources.end(), [&](const auto* s) {
            // The names must be equal: a tag with the name of a base class would not find an
            // object that reports a derived one.
            return s->PropertyClassName() == tag->Namespace;
        });
        // This must end the test on failure, because the next line dereferences the iterator.
        ASSERT_NE(source, sources.end()) << tag->Expression;
        // The check is that the object knows the property at all. What the value is does not
        // matter at this point.
        EXPECT_TRUE((*source)->ReadProperty(tag->ValueField).has_value()) << tag->Expression;
    }
    // All the names get the same text, as the checks below look at the form of the caption and not
    // at its values.
    for (const std::string& name : c.Names)
        generator.AssignValue(name, "1");
    for (const IPropertyReader* source : sources)
        generator.AssignData(*source);
    const std::string caption = generator.GenerateLegend();
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
    // Finds the start of a directive or of a tag with a class and a property name, such as
    // "{TDistPack.DistModel". A style rule such as "{color: red}" does not match, since no point
    // follows its first word, so braces of that kind may stay in the HTML.
    const std::regex leftover(R"(\{(if |elseif |else\}|endif\}|[A-Za-z_]+\.[A-Za-z_]+))");
    EXPECT_FALSE(std::regex_search(caption, leftover)) << caption;
    // The snippet is read from its file because this caption is HTML, whereas DisclaimerLine below
    // holds the plain text.
    const std::string disclaimer =
        ReadAll(VersionedFolder() + "Private/Templates/disclaimer.snippet");
    // Without this check a caption shorter than the disclaimer would make the unsigned subtraction
    // below wrap around, and substr would throw.
    ASSERT_GE(caption.size(), disclaimer.size());
    EXPECT_EQ(caption.substr(caption.size() - disclaimer.size()), disclaimer);
    // The numbered references come last, just before the disclaimer.
    const std::string body = caption.substr(0, caption.size() - disclaimer.size());
    std::size_t at = body.size();
    // Searches backwards from the highest number, each time from the place of the last find. With
    // two citations, "2." is found first and "1." must then start before it, so the numbers have
    // to rise through the text. With no citations there is nothing to check.
    for (std::size_t n = generator.Citations().size(); n > 0; --n) {
        const std::size_t found =
            body.rfind("<P class=\"reference\" >" + std::to_string(n) + ". </i> ", at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    // The same generator is asked for the plain form after the HTML form, so the first call must
    // leave the tags and values usable for a second one.
    std::vector<std::string> lines;
    generator.GenerateLegendPlainText(&lines);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match at the start of the line only, which makes this a test for a
    // prefix.
    EXPECT_EQ(lines.back().rfind("Disclaimer:", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, TemplateTest, ::testing::ValuesIn(TemplateCases),
                         [](const auto& info) {
                             // "Molecular_clock.htm" becomes "Molecularclock", because test names
                             // may not hold a point and should not hold underscores. Two templates
                             // that differ only in underscores or after the first point would get
                             // the same name, which GoogleTest refuses.
                             std::string name = info.param.Template;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

// ---- Golden captions, worked out from the templates ------------------------------------

const std::string CompleteDeletionLine =
    "Every position with a gap or missing data in any sequence was left out (complete "
    "deletion).";
// This is the last line of each complete golden caption, so it has to change together with the
// text of the disclaimer snippet.
const std::string DisclaimerLine =
    "Disclaimer: This caption was written by the program from the options and the results of "
    "the analysis. Please check that it describes your analysis before you use it, and edit it "
    "as your work requires.";

// The two references of a model with gamma rates (one numbered paragraph).
const std::string HasegawaReference =
    "Hasegawa M., Kishino H. and Yano T. (1985). Dating of the human-ape splitting by a molecular "
    "clock of mitochondrial DNA. Journal of Molecular Evolution 22:160-174.";
const std::string YangReference =
    "Yang Z. (1994). Maximum likelihood phylogenetic estimation from DNA sequences with variable "
    "rates over sites: approximate methods. Journal of Molecular Evolution 39:306-314.";

// GoogleTest makes a new fixture for each test, so O starts with fresh objects and empty packs
// every time. A test fills O first and then calls Caption, which reads the objects and returns the
// finished lines.
class GoldenCaption : public LegendTest {
protected:
    // Loads the template, assigns the single values, then the objects chosen by the mask, and
    // returns the plain text by lines. A value that the test does not pass stays unassigned, so
    // tests that leave some out compare only the lines that do not need them.
    std::vector<std::string> Caption(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& values,
                                     int sources) {
        TLegendGenerator generator;
        // An ASSERT would not compile in a function that returns a value, so a template that fails
        // to load is reported and the function goes on.
        EXPECT_TRUE(generator.LoadTemplate(name));
        for (const auto& [key, value] : values)
            generator.AssignValue(key, value);
        for (const IPropertyReader* source : Sources(O, sources))
            generator.AssignData(*source);
        std::vector<std::string> lines;
        generator.GenerateLegendPlainText(&lines);
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
        return lines;
    }

    TCaptionObjects O;
};

TEST_F(GoldenCaption, MolecularClockTest) {
    O.Pack({gdOneNuc, gdHKY, gdGamma});
    O.TreePack().AddTreeType(ttML);
    O.TreePack().AddTreeType(ttClockTest);
    // The P value is set in the analysis as well as in the list of values below. Both must hold
    // the same text, or the caption could state one value and decide by another.
    O.Analysis.MolClockTest = "0.0123";
    // The values are passed as texts but agree with each other: 2345.678 - 2340.123 = 5.555 for
    // the log likelihoods, and 14 - 11 = 3 degrees of freedom. P = 0.0123 lies below 0.05, so the
    // caption has to speak of rejection.
    const auto lines = Caption("Molecular_clock.htm",
                               {{"LogLWithClock", "-2345.678"},
                                {"LogLWithoutClock", "-2340.123"},
                                {"NoOfParamsWClock", "11"},
                                {"NoOfParamsWoClock", "14"},
                                {"NoOfSeqs", "5"},
                                {"MolClockTest", "0.0123"},
                                {"InvarWClock", "n/a"},
                                {"InvarWoClock", "n/a"},
                                {"GammaWClock", "0.512"},
                                {"GammaWoClock", "0.48"},
                                {"FullModelName", "Hasegawa-Kishino-Yano model (+G)"},
                                {"DegreesOfFreedom", "3"},
                                {"ChiStatistic", "5.555"}},
                               srcDistPack | srcAnalysis | srcTreePack);
    // Each table row becomes one line with tabs between its cells. The numbers in brackets point
    // to the references at the end, where number 2 covers two lines and only the first of them
    // bears the number.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Molecular clock test", "lnL\tParameters\t(+G)\t(+I)",
            "With clock\t-2345.678\t11\t0.512\tn/a", "Without clock\t-2340.123\t14\t0.48\tn/a",
            "The molecular clock was tested by fitting the given tree topology by maximum "
            "likelihood (1) twice, with and without the constraint that all lineages evolve "
            "at one rate, under the Hasegawa-Kishino-Yano model (+G) (2). The hypothesis of "
            "equal rates throughout the tree was rejected at the 5% level: the log "
            "likelihood without the clock exceeds that with the clock by 5.555, and the "
            "test with 3 degrees of freedom gives P = 0.0123.",
            "Rates among sites were modelled by a discrete Gamma distribution (+G; its shape "
            "parameter is in the table).",
            "The analysis involved 5 sequences and 300 positions in the final data set.",
            CompleteDeletionLine,
            "1. Felsenstein J. (1981). Evolutionary trees from DNA sequences: a maximum "
            "likelihood approach. Journal of Molecular Evolution 17:368-376.",
            "2. " + HasegawaReference, YangReference, DisclaimerLine}));
}

// The counterpart of the test above: 0.31 is not below 0.05, so the other wording must be chosen.
TEST_F(GoldenCaption, MolecularClockNotRejected) {
    O.Pack({gdOneNuc, gdJukesCantor});
    O.Analysis.MolClockTest = "0.31";
    const auto lines = Caption("Molecular_clock.htm", {{"MolClockTest", "0.31"}},
                               srcDistPack | srcAnalysis | srcTreePack);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(lines[4].find("was not rejected at the 5% level"), std::string::npos) << lines[4];
}

TEST_F(GoldenCaption, TajimaRelativeRateTest) {
    // The counts add up to the number of sites: 280 + 10 + 7 + 3 + 0 = 300. The chi-square value
    // follows from the unique differences of A and B, (7 - 3)^2 / (7 + 3) = 1.6. It is passed with
    // leading blanks, and the caption must show it after a single one.
    const auto lines = Caption("Tajima_Rate_Test_Template.htm",
                               {{"Mode", "nucleotide"},
                                {"ChangesConsidered", "All differences"},
                                {"ChangeType", "gdAll"},
                                {"SequenceA", "Human"},
                                {"SequenceB", "Chimp"},
                                {"SequenceC", "Gorilla"},
                                {"NoOfSites", "300"},
                                {"m_iii", "280"},
                                {"m_ijk", "10"},
                                {"m_ijj", "7"},
                                {"m_iji", "3"},
                                {"m_iij", "0"},
                                {"ChiSquare", "   1.60"},
                                {"DegFreedom", "1"},
                                {"ChiSquareP", "0.20590"}},
                               srcAnalysis);
    // The caption speaks of 3 sequences although the analysis in O has 5, since this test always
    // compares three. The reference has no number because the text cites it by author and year.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Tajima's relative rate test", "Configuration\tCount",
            "Identical sites in all three sequences\t280",
            "Divergent sites in all three sequences\t10", "Unique differences in Sequence A\t7",
            "Unique differences in Sequence B\t3", "Unique differences in Sequence C\t0",
            "The equality of the evolutionary rates of sequences A (Human) and B "
            "(Chimp) was tested with sequence C (Gorilla) as the outgroup by "
            "Tajima's relative rate test (Tajima 1993). Changes counted: All "
            "differences. The chi-square value is 1.60 with 1 degree(s) of freedom "
            "(P = 0.20590); a P value below 0.05 is taken to reject the hypothesis of "
            "equal rates. The analysis involved 3 nucleotide sequences and 300 "
            "positions in the final data set.",
            CompleteDeletionLine,
            "Tajima F. (1993). Simple methods for testing the molecular evolutionary "
            "clock hypothesis. Genetics 135:599-607.",
            DisclaimerLine}));
}

TEST_F(GoldenCaption, TajimaRelativeRateTestWithSeparateTransitionsAndTransversions) {
    // The change type gdNucSeparateTsTv replaces the three rows of unique differences by six,
    // three for transitions and three for transversions. The m_ijj, m_iji and m_iij values are
    // therefore not passed.
    const auto lines = Caption("Tajima_Rate_Test_Template.htm",
                               {{"ChangeType", "gdNucSeparateTsTv"},
                                {"m_iii", "280"},
                                {"m_ijk", "10"},
                                {"ts_ijj", "4"},
                                {"ts_iji", "2"},
                                {"ts_iij", "1"},
                                {"tv_ijj", "3"},
                                {"tv_iji", "1"},
                                {"tv_iij", "0"}},
                               srcAnalysis);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 4, lines.begin() + 10),
        (std::vector<std::string>{
            "Unique transitions in Sequence A\t4", "Unique transitions in Sequence B\t2",
            "Unique transitions in Sequence C\t1", "Unique transversions in Sequence A\t3",
            "Unique transversions in Sequence B\t1", "Unique transversions in Sequence C\t0"}));
}

TEST_F(GoldenCaption, TajimaNeutralityTest) {
    // The numbers fit together: pS = 12 / 500 = 0.024 and Theta = 0.024 / 2.828968 = 0.008484. The
    // difference is 500 * 0.008 - 12 / 2.828968 = 4 - 4.242 = -0.242, and divided by 1.234567 it
    // gives D = -0.196. The a1 value is the sum of 1/i for i from 1 to 9, as fits 10 sequences.
    const auto lines = Caption("Tajima_neutrality_test.htm",
                               {{"NoOfSeqs", "10"},
                                {"NoOfSites", "500"},
                                {"Mode", "nucleotide"},
                                {"S", "12"},
                                {"pS", "0.024000"},
                                {"pi", "0.008000"},
                                {"a1", "2.828968"},
                                {"a2", "1.539768"},
                                {"Theta", "0.008484"},
                                {"Diff", "-2.420000e-01"},
                                {"SE", "1.234567e+00"},
                                {"D", "-0.196000"}},
                               srcAnalysis);
    // The 10 sequences and 500 positions are the values passed above and not the 5 and 300 of the
    // analysis, so the caption must take them from the generator's own names.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Tajima's test of neutrality", "m\tS\tps\tTheta\tpi\tD",
                  "10\t12\t0.024000\t0.008484\t0.008000\t-0.196000",
                  "Tajima's test (Tajima 1989) compares two estimates of the population mutation "
                  "rate per site: the one from the number of segregating sites and the one from "
                  "the mean difference between pairs of sequences. Here m is the number of "
                  "sequences, n = 500 the number of positions, S the number of segregating sites, "
                  "ps = S/n, Theta = ps/a1 with a1 = 2.828968 (and a2 = 1.539768), and pi the mean "
                  "number of differences per site between two sequences. D is the difference n x "
                  "pi - S/a1 = -2.420000e-01 divided by its standard error 1.234567e+00; it is n/c "
                  "when that error is zero. The analysis involved 10 nucleotide sequences and 500 "
                  "positions in the final data set.",
                  CompleteDeletionLine,
                  "Tajima F. (1989). Statistical method for testing the neutral mutation "
                  "hypothesis by DNA polymorphism. Genetics 123:585-595.",
                  DisclaimerLine}));
}

TEST_F(GoldenCaption, MCLSubstitutionPattern) {
    O.Pack({gdOneNuc, gdCML, gdMCLComputePattern});
    // With equal base frequencies and both ratios 1, the formula in the caption gives R = (0.0625
    // + 0.0625) / (0.5 * 0.5) = 0.5. The twelve rates are then equal, 100 / 12 = 8.33.
    std::vector<std::pair<std::string, std::string>> values = {{"Title", "MCL Substitution Matrix"},
                                                               {"k1", "1"},
                                                               {"k2", "1"},
                                                               {"R", "0.5"},
                                                               {"MCLType", "Pattern"}};
    for (const char* f : {"FreqA", "FreqT", "FreqC", "FreqG"})
        values.emplace_back(f, "25.00%");
    for (const char* q :
         {"Qat", "Qac", "Qag", "Qta", "Qtc", "Qtg", "Qca", "Qct", "Qcg", "Qga", "Qgt", "Qgc"})
        values.emplace_back(q, "8.33");
    // The diagonal holds a dash in place of a rate and must come through as it is.
    for (const char* q : {"Qaa", "Qtt", "Qcc", "Qgg"})
        values.emplace_back(q, "-");
    const auto lines = Caption("MCL_substitution_pattern.htm", values, srcDistPack | srcAnalysis);
    // Here the numbers of sequences and positions do come from the analysis, as this template's
    // list has no names for them.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "MCL Substitution Matrix", "From\\To\tA\tT/U\tC\tG", "A\t-\t8.33\t8.33\t8.33",
                  "T/U\t8.33\t-\t8.33\t8.33", "C\t8.33\t8.33\t-\t8.33", "G\t8.33\t8.33\t8.33\t-",
                  "Each entry is the rate of substitution from one base (row) to another (column), "
                  "as a percentage of all substitutions; rates of transitions are in bold and "
                  "rates of transversions in italics.",
                  "The pattern was estimated by the Maximum Composite Likelihood method (1). The "
                  "ratios of transition to transversion rates are k1 = 1 (purines) and k2 = 1 "
                  "(pyrimidines), and the overall transition/transversion bias is R = 0.5, where R "
                  "= [A*G*k1 + T*C*k2]/[(A+G)*(T+C)]. The base frequencies are A = 25.00%, T/U = "
                  "25.00%, C = 25.00% and G = 25.00%. The analysis involved 5 nucleotide sequences "
                  "and 300 positions in the final data set.",
                  CompleteDeletionLine,
                  "1. Tamura K., Nei M. and Kumar S. (2004). Prospects for inferring very large "
                  "phylogenies by using the neighbor-joining method. Proceedings of the National "
                  "Academy of Sciences (USA) 101:11030-11035.",
                  DisclaimerLine}));
}

TEST_F(GoldenCaption, DistanceMatrix) {
    O.Pack({gdOneNuc, gdPairwise, gdKimura2para, gdAll, gdBootstrapVar});
    // The number of replicates is set apart from the type gdBootstrapVar, and the caption needs
    // both for its sentence on standard errors.
    O.DistPack().SetBootReps(500);
    // The matrix is a lower triangle, in which row i holds i + 1 values up to the diagonal. The
    // missing one gives the caption a reason to explain n/c.
    O.Matrix.ValueMatrix = {{0.0}, {0.1, 0.0}, {MissingDistance, 0.2, 0.0}};
    const auto lines =
        Caption("Distance_Matrix.htm", {}, srcDistPack | srcMatrix | srcWindow | srcAnalysis);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Estimates of Evolutionary Divergence between Sequences",
                  "The table shows the number of base substitutions per site, between "
                  "sequences. Standard errors were estimated by a bootstrap procedure with "
                  "500 replicates. The estimates were made with the Kimura 2-parameter "
                  "method (1). Values that could not be estimated are shown as n/c. The "
                  "analysis involved 5 nucleotide sequences and 300 positions in the final "
                  "data set.",
                  CompleteDeletionLine,
                  "1. Kimura M. (1980). A simple method for estimating evolutionary rates of "
                  "base substitutions through comparative studies of nucleotide sequences. "
                  "Journal of Molecular Evolution 16:111-120.",
                  DisclaimerLine}));
}

TEST_F(GoldenCaption, CodonBasedZTest) {
    // Each part of the wording goes back to a type: gdPosSelTest to the alternative dN > dS,
    // gdPairwise to "each pair of sequences", and gdAnalyticalVar to the analytical formula. The
    // matrix stays empty, so unlike the test above there is no sentence on n/c.
    O.Pack({gdThreeNuc, gdSynNonSyn, gdZSelectionTest, gdPosSelTest, gdPairwise, gdNeiGojobori,
            gdPropDist, gdAnalyticalVar});
    const auto lines =
        Caption("Codon_based_Z_test.htm", {}, srcDistPack | srcMatrix | srcWindow | srcAnalysis);
    // The reference with number 1 has two lines, of which the second has no number.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Codon-based test of positive selection",
                         "The table shows the probability of rejecting the null hypothesis of "
                         "strict neutrality (dN = dS) in favour of the alternative hypothesis (dN "
                         "> dS), for each pair of sequences. Values of P below 0.05 are "
                         "significant at the 5% level. The test statistic (dN - dS) is shown "
                         "beside the probability, where dS and dN are the numbers of synonymous "
                         "and nonsynonymous substitutions per site, estimated with the "
                         "Nei-Gojobori method (1). The variance of the difference was computed by "
                         "the analytical formula. The analysis involved 5 coding nucleotide "
                         "sequences and 300 positions in the final data set.",
                         CompleteDeletionLine,
                         "1. Nei M. and Gojobori T. (1986). Simple methods for estimating the "
                         "numbers of synonymous and nonsynonymous nucleotide substitutions. "
                         "Molecular Biology and Evolution 3:418-426.",
                         "Nei M. and Kumar S. (2000). Molecular Evolution and Phylogenetics. "
                         "Oxford University Press, New York.",
                         DisclaimerLine}));
}

TEST_F(GoldenCaption, ModelSelection) {
    // The matrix table arrives as finished HTML and must go into the caption as markup, not as
    // text to be shown. In the plain form its rows become lines with tabs, and the blanks at the
    // end of the cells are gone. The packs stay empty, because this caption covers many models and
    // names no single one.
    const auto lines = Caption(
        "Model_Test_Template.htm",
        {{"NoOfSeqs", "5"},
         {"NoOfBLenPara", "7"},
         {"NoOfSites", "300"},
         {"NoOfGammaCat", "4"},
         {"TreeUsedString",
          "For estimating ML values, a tree topology was automatically computed."},
         {"MatrixTable", "<TABLE><TR><TH>Model </TH><TH>BIC </TH></TR><TR class=\"lastRow\">"
                         "<TD>JC</TD><TD>123.456 </TD></TR></TABLE>"}},
        srcAnalysis | srcDistPack);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Maximum likelihood fits of substitution models", "Model\tBIC", "JC\t123.456",
                  "NOTE.-- The models are listed from the lowest BIC score (Bayesian Information "
                  "Criterion; Schwarz 1978) upwards: the lower the score, the better the model "
                  "describes the substitution pattern. For each model the table gives its AICc "
                  "value (Akaike Information Criterion, corrected for small samples; Hurvich and "
                  "Tsai 1989), its maximum log likelihood (lnL) and its number of parameters, the "
                  "7 branch lengths included. Where rates among sites follow a discrete Gamma "
                  "distribution (+G, 4 categories) the table gives its shape parameter, and where "
                  "a share of the sites is invariable (+I) that share. Then follow the state "
                  "frequencies (f) and the rates (r) of substitution from each state to each "
                  "other state; for each model the rates add up to 100%. For estimating ML "
                  "values, a tree topology was automatically computed. The analysis involved 5 "
                  "sequences and 300 positions in the final data set.",
                  CompleteDeletionLine,
                  "Schwarz G. (1978). Estimating the dimension of a model. Annals of Statistics "
                  "6:461-464.",
                  "Hurvich C.M. and Tsai C.-L. (1989). Regression and time series model selection "
                  "in small samples. Biometrika 76:297-307.",
                  DisclaimerLine}));
}

TEST_F(GoldenCaption, SubstitutionPattern) {
    O.Pack({gdOneNuc, gdHKY, gdGamma});
    // The flags come as texts. "N/A" for the invariable sites means that the caption has no
    // sentence on them, and with "False" for Rassumed the value 1.25 does not appear in it either.
    // The four category rates have the mean (0.03 + 0.25 + 0.82 + 2.90) / 4 = 1.
    const auto lines =
        Caption("ML_Substitution_Pattern.htm",
                {{"Title", "Substitution Matrix"},
                 {"SubstitutionType", "Matrix"},
                 {"MatrixTable", "<TABLE><TR><TH>&nbsp;</TH><TH>A</TH></TR><TR class=\"lastRow\">"
                                 "<TD class=\"rowHeader\">A</TD><TD>-</TD></TR></TABLE>"},
                 {"DataType", "DNA"},
                 {"ModelName", "Hasegawa-Kishino-Yano model"},
                 {"LogL", "-1234.567"},
                 {"FreqA", "30.00%"},
                 {"FreqT", "20.00%"},
                 {"FreqC", "25.00%"},
                 {"FreqG", "25.00%"},
                 {"SVR", "1.25"},
                 {"Rassumed", "False"},
                 {"PropOfInvariant", "N/A"},
                 {"GammaPara", "0.5000"},
                 {"NoOfGCats", "4"},
                 {"CatRates", "0.03, 0.25, 0.82, 2.90"},
                 {"TreeUsedString",
                  "For estimating ML values, a tree topology was automatically computed."},
                 {"NoOfSeqs", "5"},
                 {"NoOfSites", "300"}},
                srcAnalysis | srcDistPack);
    // The first head cell is a mere blank, and the plain form drops it together with its tab, so
    // the line is "A" and not a tab followed by "A". The Yang reference belongs to the gamma rates
    // and follows the model's own under the same number.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Substitution Matrix", "A", "A\t-",
                  "NOTE.-- Each entry is the rate of substitution from one base (row) to another "
                  "(column), as a percentage of all substitutions. Rates of transitions are in "
                  "bold and rates of transversions in italics. The substitution pattern and rates "
                  "were estimated under the Hasegawa-Kishino-Yano model (1), with a maximum log "
                  "likelihood of -1234.567. A discrete Gamma distribution with 4 categories "
                  "modelled the differences in rate among sites (shape parameter = 0.5000); the "
                  "mean rates of the categories were 0.03, 0.25, 0.82, 2.90 substitutions per "
                  "site. The base frequencies are A = 30.00%, T/U = 20.00%, C = 25.00% and G = "
                  "25.00%. For estimating ML values, a tree topology was automatically computed. "
                  "The analysis involved 5 nucleotide sequences and 300 positions in the final "
                  "data set.",
                  CompleteDeletionLine, "1. " + HasegawaReference, YangReference, DisclaimerLine}));
}

// ---- Citation files of the packs -------------------------------------------------------

// Every method key the distance pack can form, over the dialog's method texts
// with and without gamma rates and heterogeneous patterns.
TEST_F(LegendTest, EveryCitationKeyOfThePacksHasItsFile) {
    // The texts must be spelled as the pack reads them, since an unknown method text ends the test
    // below. There are 9 + 18 + 8 = 35 methods, and each is tried in four ways, which makes 140
    // packs.
    const std::vector<std::pair<const char*, std::vector<const char*>>> kinds = {
        {"Nucleotide",
         {"No. of differences", "p-distance", "Jukes-Cantor model", "Kimura 2-parameter model",
          "Tajima-Nei model", "Tamura 3-parameter model", "Tamura-Nei model",
          "Maximum Composite Likelihood", "LogDet (Tamura-Kumar)"}},
        {"Amino acid",
         {"No. of differences", "p-distance", "Poisson model", "Equal input model", "Dayhoff model",
          "Dayhoff model with Freqs. (+F)", "Jones-Taylor-Thornton (JTT) model",
          "JTT with Freqs. (+F) model", "WAG model", "WAG with Freqs. (+F) model", "LG model",
          "LG with Freqs. (+F) model", "General Reversible Mitochondrial (mtREV)",
          "mtREV with Freqs. (+F) model", "General Reversible Chloroplast (cpREV)",
          "cpREV with Freqs. (+F) model", "General Reverse Transcriptase model (rtREV)",
          "rtREV with Freqs. (+F) model"}},
        {"Syn-Nonsynonymous",
         {"Nei-Gojobori method (No. of Differences)", "Nei-Gojobori method (Proportion)",
          "Nei-Gojobori method (Jukes-Cantor)", "Modified Nei-Gojobori method (Proportion)",
          "Modified Nei-Gojobori method (Jukes-Cantor)", "Li-Wu-Luo method (Kimura 2-para)",
          "Pamilo-Bianchi-Li method (Kimura 2-para)", "Kumar method (Kimura 2-para)"}}};
    // A set, because several combinations may lead to the same key, which then needs to be looked
    // up just once.
    std::set<std::string> keys;
    for (const auto& [kind, methods] : kinds)
        for (const char* method : methods)
            for (const bool gamma : {false, true})
                for (const bool hetero : {false, true}) {
                    TDistPack pack;
                    // The kind goes in before the method because some method texts, such as
                    // "p-distance", occur under more than one kind. Each combination has a new
                    // pack, so nothing is left over from the one before.
                    pack.AddTypeFromText(kind, false);
                    ASSERT_TRUE(pack.AddTypeFromText(method, false)) << method;
                    if (gamma)
                        pack.AddType(gdGamma);
                    if (hetero)
                        pack.AddType(gdHetero);
                    keys.insert(pack.MethodCitation());
                }
    // Each tree method gives two keys, from two different calls, and a file is needed for both.
    for (const TTreeType method : {ttNJ, ttUPGMA, ttME, ttMP, ttML, ttFourCluster}) {
        TTreePack pack;
        pack.AddTreeType(method);
        keys.insert(pack.TreeMethodCitation());
        keys.insert(pack.MyVoxTreeMethodCitation());
    }
    // The disparity index is added by hand, as it is not among the method texts above.
    TDistPack disparity;
    disparity.AddType(gdDisparityIndex);
    keys.insert(disparity.MethodCitation());
    // "None" is not looked up as a citation. Erasing it does nothing if no pack gave it.
    keys.erase("None");
    // Without a lower bound the test would pass almost unnoticed if the packs began to give the
    // same key for everything, since the loop below would then have little to check.
    EXPECT_GT(keys.size(), 40u);
    TLegendGenerator generator;
    for (const std::string& key : keys) {
        // The exception is caught for each key on its own and reported without ending the test, so
        // one run shows all the keys that fail.
        try {
            generator.AddCitation(key);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message();
        }
    }
}

} // namespace

} // namespace zelk
