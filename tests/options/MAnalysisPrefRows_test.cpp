/*
 * Checks the option rows that TAnalysisPrefRows builds for an analysis and a data kind, from the
 * first build through edits to saving. TBuilt sets the option and the data kind and then activates
 * the rows; from there a test changes a row by its name and reads the outcome back through View,
 * Row or Choices. Expected rows are written with small helpers and compared as whole TRowView
 * values, so a wrong flag fails just as a wrong text does. PrefRowsTest gives each test its own
 * main-window state, which the threads row depends on, and its own recording UI, which collects
 * dialogs. Several tests run their cases on one set of rows, so the order of steps in them
 * matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "core/MainWindowState.h"
#include "core/ZelkUtils_Text.h"
#include "options/MAnalysisPrefRows.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// One row as the grid shows it.
struct TRowView {
    std::string Name;
    TSettingType Kind;
    // The text from GetValueText, not from CellText. The two differ for header rows and for a
    // locked threads row.
    std::string Value;
    bool ReadOnly;
    // Kept apart from ReadOnly: a row may be read-only and still apply, as headers do, while the
    // not-applicable rows expected here are read-only too.
    bool Applicable;
    // The defaulted comparison covers all five fields and also gives vectors of rows their
    // equality, which the whole-list checks need.
    bool operator==(const TRowView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRowView. Without it a failed comparison would print raw bytes instead of readable rows.
void PrintTo(const TRowView& r, std::ostream* os) {
    *os << "{\"" << r.Name << "\", " << EnumToName(r.Kind) << ", \"" << r.Value << "\", "
        << (r.ReadOnly ? "ro" : "rw") << ", " << (r.Applicable ? "app" : "na") << "}";
}

// Takes a snapshot by value. Later edits to the rows don't touch it, so a test can hold one as
// "before" and compare it with a fresh one.
std::vector<TRowView> View(const TAnalysisPrefRows& ARows) {
    std::vector<TRowView> v;
    for (const auto& s : ARows.Settings())
        v.push_back({s->Name(), s->GetSettingType(), s->GetValueText(), s->IsReadOnly(),
                     s->IsApplicable()});
    return v;
}

// Coding data counts as nucleotide data too, so dkCoding sets two flags where dkNucleotide sets
// one.
enum TDataKind { dkNucleotide, dkCoding, dkProtein, dkDistance };

// What the analysis information tells the dialog for a data kind.
void SetDataKind(TAnalysisPrefRows& ARows, TDataKind AKind) {
    // Distance data sets its one flag and leaves the others as they are, so this path counts on
    // rows that had no other data kind set before.
    if (AKind == dkDistance) {
        ARows.SetIsDistance(true);
        return;
    }
    // For dkCoding the three calls give nucleotide true, coding true, amino false; for dkProtein
    // they give false, false, true.
    ARows.SetIsNucleotide(AKind != dkProtein);
    ARows.SetIsCoding(AKind == dkCoding);
    ARows.SetIsAmino(AKind == dkProtein);
    ARows.SetHasGroups(false);
    // Groups and labels are switched off here, so a test that wants labels has to call
    // SetHasLabels(true) after SetDataKind, not before.
    ARows.SetHasLabels(false);
    ARows.SetIsDistance(false);
}

// The defaults keep the prototyper switch on, which makes the threads row editable even with one
// processor. Tests of the rows with the switch off pass false.
TPrefRowsEnvironment Env(int AProcessors = 4, bool APrototyper = true) {
    TPrefRowsEnvironment e;
    e.NoOfProcessors = AProcessors;
    e.IsPrototyper = APrototyper;
    e.IsDeveloperMode = false;
    return e;
}

// Rows built for an option and a data kind.
struct TBuilt {
    TAnalysisPrefRows Rows;
    // The option and the data kind go in before Activate, because activation builds the rows from
    // them. Anything set afterwards, such as labels, would miss this first build.
    TBuilt(TDistTreeDlgOption AOption, TDataKind AKind, TPrefRowsEnvironment AEnv = Env())
        : Rows(AEnv) {
        Rows.SetAnalysisOption(AOption);
        SetDataKind(Rows, AKind);
        Rows.Activate();
    }
    // A missing name is reported here but doesn't stop the test. The negative index then turns
    // into a huge one, on which at() in Row throws.
    std::size_t Index(const std::string& AName) const {
        const auto i = Rows.FindSettingIndex(AName);
        EXPECT_GE(i, 0) << AName;
        return static_cast<std::size_t>(i);
    }
    // Picks by caption rather than by position, so tests don't depend on the order of a list. It
    // returns void because ASSERT_NE needs that; a failed assertion leaves this function only, and
    // the calling test goes on.
    void Choose(const std::string& AName, const std::string& AChoice) {
        // The cast to a reference throws std::bad_cast if the named row is no pick list, so a
        // misused name can't pass unnoticed.
        const auto& pick =
            dynamic_cast<const TPickListAnalysisSetting&>(Rows.Setting(Index(AName)));
        // A local copy, so that the begin and end iterators used below belong to the same list.
        const auto items = pick.GetPickListItems();
        const auto it = std::find(items.begin(), items.end(), AChoice);
        ASSERT_NE(it, items.end()) << AChoice;
        // The distance from the start is the item index. With the list "Uniform Rates", "Gamma
        // Distributed (G)", choosing the second passes 1.
        Rows.ChooseItem(Index(AName), static_cast<std::int32_t>(it - items.begin()));
    }
    // Rebuilds the full view on each call, so it shows the rows as they stand after the latest
    // edit.
    TRowView Row(const std::string& AName) const { return View(Rows).at(Index(AName)); }
    // The choices can change when another row changes, so tests ask again after an edit instead of
    // keeping an old list.
    std::vector<std::string> Choices(const std::string& AName) const {
        return dynamic_cast<const TPickListAnalysisSetting&>(Rows.Setting(Index(AName)))
            .GetPickListItems();
    }
};

const std::string NA = "Not Applicable";
// The stored value of a header row. CellText gives an empty text for such a row, so this line of
// signs is not what the cell shows.
const std::string Hdr = "====================";

// Read-only is the default because most text rows in these lists just state a fact. Rows with an
// editor, such as the codon positions, pass false for ro.
TRowView Text(const std::string& n, const std::string& v, bool ro = true, bool app = true) {
    return {n, stString, v, ro, app};
}
// Headers are ordinary string rows: read-only, applicable and told apart here by their value
// alone.
TRowView Header(const std::string& n) {
    return {n, stString, Hdr, true, true};
}
// Applicable is fixed to true, so a pick list that doesn't apply, such as the genetic code table
// for nucleotides, is written out as a full TRowView.
TRowView Pick(const std::string& n, const std::string& v, bool ro = false) {
    return {n, stPicklist, v, ro, true};
}
// The value is compared as text, so the expected number is given in the form the row prints it.
TRowView Int(const std::string& n, const std::string& v, bool ro = false, bool app = true) {
    return {n, stInteger, v, ro, app};
}
// A row that doesn't apply stays in the list and keeps its type; its text becomes "Not Applicable"
// and it turns read-only.
TRowView IntNA(const std::string& n) {
    return {n, stInteger, NA, true, false};
}
// The float twin of IntNA. Both are needed since the setting type is part of the comparison.
TRowView FloatNA(const std::string& n) {
    return {n, stFloat, NA, true, false};
}

// The head of every neighbour-joining list on sequence data.
std::vector<TRowView> NJHead() {
    // "Phylogeny Test" is a not-applicable text row in this list, whereas the maximum likelihood
    // and parsimony lists have a header of that name. Distance data stops after the first three
    // rows, so its case doesn't use this head.
    return {Text("Analysis", "Phylogeny Reconstruction"),
            Text("Scope", "All Selected Taxa"),
            Text("Statistical Method", "Neighbor-joining"),
            Text("Phylogeny Test", NA, true, false),
            Pick("Test of Phylogeny", "None"),
            IntNA("No. of Bootstrap Replications"),
            Header("Substitution Model")};
}

// The first list is taken by value and extended, so the shared constants below stay unchanged.
// Nested calls read from the inside out: the head first, then each later section in display order.
std::vector<TRowView> Joined(std::vector<TRowView> a, const std::vector<TRowView>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One expected list for a pair of option and data kind; the label is used just for the failure
// trace.
struct TGoldenCase {
    const char* Label;
    TDistTreeDlgOption Option;
    TDataKind Kind;
    // The complete list in display order. Vector equality also compares the length, so an extra,
    // missing or moved row fails the case.
    std::vector<TRowView> Rows;
};

// Fits the default model "No. of differences", which admits no gamma rates: the gamma parameter
// doesn't apply and the lineage pattern is fixed. It is built from NA and Hdr, so it has to stay
// below them in this file, where initialisation runs from top to bottom.
const std::vector<TRowView> kRatesNoGamma = {
    Header("Rates and Patterns"), Pick("Rates among Sites", "Uniform Rates"),
    FloatNA("Gamma Parameter"), Pick("Pattern among Lineages", "Same (Homogeneous)", true)};
// With complete deletion there is no site coverage to choose, hence the cutoff that doesn't apply.
const std::vector<TRowView> kDistanceSubset = {
    Header("Data Subset to Use"), Pick("Gaps/Missing Data Treatment", "Complete deletion"),
    IntNA("Site Coverage Cutoff (%)")};

// The cases show how the data kind shapes a list. For neighbour-joining, coding data turns the
// substitution type from a fixed text into a choice and adds rows for the genetic code, the
// transition/transversion ratio and the codon positions; protein data drops the row for
// substitutions to include. Row order is per analysis too: parsimony puts the codon positions
// before the tree inference options.
std::vector<TGoldenCase> GoldenCases() {
    return {
        {"NJ nucleotide", dtdoNJTree, dkNucleotide,
         Joined(Joined(Joined(NJHead(),
                              {Text("Substitutions Type", "Nucleotide"),
                               Pick("Model/Method", "No. of differences"),
                               Pick("Substitutions to Include", "d: Transitions + Transversions")}),
                       kRatesNoGamma),
                kDistanceSubset)},
        {"NJ coding", dtdoNJTree, dkCoding,
         Joined(Joined(Joined(Joined(NJHead(), {Pick("Substitutions Type", "Nucleotide"),
                                                {"Genetic Code Table", stPicklist, NA, true, false},
                                                Pick("Model/Method", "No. of differences"),
                                                FloatNA("Fixed Transition/Transversion Ratio"),
                                                Pick("Substitutions to Include",
                                                     "d: Transitions + Transversions")}),
                              kRatesNoGamma),
                       kDistanceSubset),
                {Text("Select Codon Positions", "1st,2nd,3rd,Non-Coding", false)})},
        {"NJ protein", dtdoNJTree, dkProtein,
         Joined(Joined(Joined(NJHead(), {Text("Substitutions Type", "Amino acid"),
                                         Pick("Model/Method", "No. of differences")}),
                       kRatesNoGamma),
                kDistanceSubset)},
        {"NJ distance",
         dtdoNJTree,
         dkDistance,
         {Text("Analysis", "Phylogeny Reconstruction"), Text("Scope", "All Selected Taxa"),
          Text("Statistical Method", "Neighbor-joining")}},
        {"ML tree protein",
         dtdoMLTree,
         dkProtein,
         {Text("Analysis", "Phylogeny Reconstruction"),
          Text("Statistical Method", "Maximum Likelihood"),
          Header("Phylogeny Test"),
          Pick("Test of Phylogeny", "None"),
          IntNA("No. of Bootstrap Replications"),
          Header("Substitution Model"),
          Text("Substitutions Type", "Amino acid"),
          Pick("Model/Method", "Poisson model"),
          Header("Rates and Patterns"),
          Pick("Rates among Sites", "Uniform Rates"),
          IntNA("No of Discrete Gamma Categories"),
          Header("Data Subset to Use"),
          Pick("Gaps/Missing Data Treatment", "Complete deletion"),
          IntNA("Site Coverage Cutoff (%)"),
          Header("Tree Inference Options"),
          Pick("ML Heuristic Method", "Nearest-Neighbor-Interchange (NNI)"),
          Pick("Initial Tree for ML", "Make initial tree automatically (Default - NJ/BioNJ)"),
          Text("Initial Tree File", NA, true, false),
          Pick("Branch Swap Filter", "None"),
          Header("System Resource Usage"),
          Int("Number of Threads", "1")}},
        {"MP coding",
         dtdoMPTree,
         dkCoding,
         {Text("Analysis", "Phylogeny Reconstruction"),
          Text("Statistical Method", "Maximum Parsimony"),
          Header("Phylogeny Test"),
          Pick("Test of Phylogeny", "None"),
          IntNA("No. of Bootstrap Replications"),
          Header("Substitution Model"),
          Pick("Substitutions Type", "Nucleotide"),
          {"Genetic Code Table", stPicklist, NA, true, false},
          Header("Data Subset to Use"),
          Pick("Gaps/Missing Data Treatment", "Complete deletion"),
          IntNA("Site Coverage Cutoff (%)"),
          Text("Select Codon Positions", "1st,2nd,3rd,Non-Coding", false),
          Header("Tree Inference Options"),
          Pick("MP Search Method", "Subtree-Pruning-Regrafting (SPR)"),
          Int("No. of Initial Trees (random addition)", "10"),
          Int("MP Search level", "1"),
          Int("Max No. of Trees to Retain", "100"),
          Pick("Calculate Branch Lengths", "No"),
          Int("Maximum Execution Time", "-1")}},
        {"Z-test coding",
         dtdoSelectionZTest,
         dkCoding,
         {Text("Analysis", "Z-test of Selection"), Pick("Scope", "In Sequence Pairs"),
          Pick("Test Hypothesis (HA: alternative)", "Neutrality (HA: dN =/= dS)"),
          Header("Estimate Variance"), Text("Variance Estimation Method", "Analytical method"),
          IntNA("No. of Bootstrap Replications"), Header("Substitution Model"),
          Text("Substitutions Type", "Syn-Nonsynonymous"),
          Pick("Model/Method", "Nei-Gojobori method (Proportion)"),
          Pick("Genetic Code Table", "Standard"), FloatNA("Fixed Transition/Transversion Ratio"),
          Header("Data Subset to Use"), Pick("Gaps/Missing Data Treatment", "Complete deletion"),
          IntNA("Site Coverage Cutoff (%)")}},
        {"RelTime ML nucleotide",
         dtdoRelTimeML,
         dkNucleotide,
         {Text("Analysis", "Estimate Divergence Times (ML)"),
          Text("Tree to Use", "Use tree from file"),
          Text("User Tree File", "", false),
          Header("Clock Settings"),
          Text("Clock Type", "Local clocks"),
          Text("Variance Estimation Method", "Analytical method"),
          IntNA("No. of Bootstrap Replications"),
          Text("Statistical Method", "Maximum Likelihood"),
          Header("Substitution Model"),
          Text("Substitutions Type", "Nucleotide"),
          Pick("Model/Method", "Jukes-Cantor model"),
          Header("Rates and Patterns"),
          Pick("Rates among Sites", "Uniform Rates"),
          IntNA("No of Discrete Gamma Categories"),
          Header("Data Subset to Use"),
          Pick("Gaps/Missing Data Treatment", "Complete deletion"),
          IntNA("Site Coverage Cutoff (%)"),
          Pick("Branch Swap Filter", "None"),
          Header("System Resource Usage"),
          Int("Number of Threads", "1")}},
    };
}

// GoogleTest makes a new fixture object for each test, so a state flag or a recorded dialog can't
// leak from one test into the next.
class PrefRowsTest : public ::testing::Test {
protected:
    // Declared before StateInstalled because members are constructed in this order and destroyed
    // in reverse, so the state is there for as long as it is installed.
    TStoredMainWindowState State;
    // Puts State behind the main-window port for the length of one test, which is how a flag set
    // on State reaches the rows.
    TPort<IMainWindowState>::TScoped StateInstalled{MainWindowStatePort(), State};
    // Stands in for the user interface: a message raised by the rows lands in Dialogs, where tests
    // read its text and kind.
    TRecordingUI UI;
};

TEST_F(PrefRowsTest, GoldenRowListsAfterActivation) {
    for (const auto& c : GoldenCases()) {
        // One expected list serves both counts: Env leaves the prototyper switch on, so the
        // threads row shows an editable "1" with 1 processor as well as with 16.
        for (const int processors : {1, 16}) {
            SCOPED_TRACE(std::string(c.Label) + ", processors " + std::to_string(processors));
            // Built anew for each pair, so no case starts from rows that another one has touched.
            TBuilt b(c.Option, c.Kind, Env(processors));
            EXPECT_EQ(View(b.Rows), c.Rows);
        }
    }
}

TEST_F(PrefRowsTest, DisplayNamesAreIndentedByLevel) {
    TBuilt b(dtdoNJTree, dkNucleotide);
    // Each level adds three blanks: none at level 0, three at level 1, six at level 2. The plain
    // names stay without indentation, which is why lookups by name work for nested rows.
    EXPECT_EQ(b.Rows.Setting(b.Index("Phylogeny Test")).GetIndentedDisplayName(), "Phylogeny Test");
    EXPECT_EQ(b.Rows.Setting(b.Index("Test of Phylogeny")).GetIndentedDisplayName(),
              "   Test of Phylogeny");
    EXPECT_EQ(b.Rows.Setting(b.Index("No. of Bootstrap Replications")).GetIndentedDisplayName(),
              "      No. of Bootstrap Replications");
    // The header's value is the line of equal signs, but its cell text is empty.
    EXPECT_EQ(b.Rows.CellText(b.Index("Substitution Model")), "");
}

TEST_F(PrefRowsTest, ThreadsRowByProcessorCountSwitchAndRunningAnalysis) {
    struct TCase {
        int Processors;
        bool Prototyper;
        bool MLRunning;
        TRowView Expected;
        // Checked apart from the value, since a locked row shows a message in its cell while its
        // stored value stays a number.
        std::string Cell;
    };
    // The row applies if there is more than one processor or the prototyper switch is on: 1 and
    // off gives "Not Applicable", while 2 and off or 1 and on both give an editable "1". A running
    // analysis makes it read-only in spite of 8 processors; the value is still "1" and just the
    // cell text explains the restriction.
    const TCase cases[] = {
        {1, false, false, IntNA("Number of Threads"), NA},
        {2, false, false, Int("Number of Threads", "1"), "1"},
        {1, true, false, Int("Number of Threads", "1"), "1"},
        {8, true, true, Int("Number of Threads", "1", true),
         "Multithreading restricted to single ML analysis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Processors);
        // Set before the rows are built, so that both the build and the cell text asked for below
        // see the flag. It is set in each round because State is shared by the cases.
        State.SetMultithreadedMLIsRunning(c.MLRunning);
        TBuilt b(dtdoMLTree, dkNucleotide, Env(c.Processors, c.Prototyper));
        EXPECT_EQ(b.Row("Number of Threads"), c.Expected);
        EXPECT_EQ(b.Rows.CellText(b.Index("Number of Threads")), c.Cell);
    }
}

TEST_F(PrefRowsTest, GapsTreatmentDecidesTheCoverageCutoff) {
    TBuilt b(dtdoNJTree, dkNucleotide);
    // The golden list for this analysis starts from complete deletion, so this step takes the
    // cutoff from not applicable to its default of 95.
    b.Choose("Gaps/Missing Data Treatment", "Partial deletion");
    EXPECT_EQ(b.Row("Site Coverage Cutoff (%)"), Int("Site Coverage Cutoff (%)", "95"));
    // Going on from partial deletion shows that the cutoff is taken back again, not merely left
    // untouched.
    b.Choose("Gaps/Missing Data Treatment", "Pairwise deletion");
    EXPECT_EQ(b.Row("Site Coverage Cutoff (%)"), IntNA("Site Coverage Cutoff (%)"));
}

TEST_F(PrefRowsTest, RatesAmongSitesDecideTheGammaRows) {
    // A model that admits gamma rates offers uniform and gamma rates only.
    TBuilt nj(dtdoNJTree, dkNucleotide);
    // The default model "No. of differences" admits no gamma rates, so the gamma choice can't be
    // made until a model that does is chosen.
    nj.Choose("Model/Method", "Kimura 2-parameter model");
    EXPECT_EQ(nj.Choices("Rates among Sites"),
              (std::vector<std::string>{"Uniform Rates", "Gamma Distributed (G)"}));
    nj.Choose("Rates among Sites", "Gamma Distributed (G)");
    // Distance methods take the gamma shape as a number with two decimals, hence the float row
    // with "1.00".
    EXPECT_EQ(nj.Row("Gamma Parameter"),
              (TRowView{"Gamma Parameter", stFloat, "1.00", false, true}));
    nj.Choose("Rates among Sites", "Uniform Rates");
    EXPECT_EQ(nj.Row("Gamma Parameter"), FloatNA("Gamma Parameter"));

    TBuilt ml(dtdoMLTree, dkNucleotide);
    // Maximum likelihood uses a count of discrete categories instead of a gamma parameter, and
    // both gamma variants turn it on with 5.
    for (const char* rates :
         {"Gamma Distributed (G)", "Gamma Distributed With Invariant Sites (G+I)"}) {
        ml.Choose("Rates among Sites", rates);
        EXPECT_EQ(ml.Row("No of Discrete Gamma Categories"),
                  Int("No of Discrete Gamma Categories", "5"));
    }
    // Invariant sites alone need no gamma categories. This loop follows the gamma one, so its
    // first step also checks that the row is switched off again.
    for (const char* rates : {"Has Invariant Sites (I)", "Uniform Rates"}) {
        ml.Choose("Rates among Sites", rates);
        EXPECT_EQ(ml.Row("No of Discrete Gamma Categories"),
                  IntNA("No of Discrete Gamma Categories"));
    }
}

TEST_F(PrefRowsTest, MPSearchMethodDecidesLevelAndInitialTrees) {
    struct TCase {
        const char* Method;
        TRowView Level;
        TRowView Initial;
        // The upper bound of the search level, which depends on the method as well.
        std::int32_t LevelMax;
    };
    // SPR and TBR use both rows and allow levels up to 5. Min-Mini has a level up to 3 but no
    // initial trees, and Branch-&-bound uses neither row.
    const TCase cases[] = {
        {"Max-mini Branch-&-bound", IntNA("MP Search level"),
         IntNA("No. of Initial Trees (random addition)"), 3},
        {"Subtree-Pruning-Regrafting (SPR)", Int("MP Search level", "1"),
         Int("No. of Initial Trees (random addition)", "10"), 5},
        {"Min-Mini Heuristic", Int("MP Search level", "1"),
         IntNA("No. of Initial Trees (random addition)"), 3},
        {"Tree-Bisection-Reconnection (TBR)", Int("MP Search level", "1"),
         Int("No. of Initial Trees (random addition)", "10"), 5},
    };
    // One set of rows runs through the cases in order, so each method is reached from the one
    // before it and not from a new build.
    TBuilt b(dtdoMPTree, dkNucleotide);
    // A value other than the default, so that the later 10 proves a reset: the first case makes
    // the row not applicable, and the second must bring back 10 rather than 77.
    b.Rows.SetIntegerValue(b.Index("No. of Initial Trees (random addition)"), 77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Method);
        b.Choose("MP Search Method", c.Method);
        EXPECT_EQ(b.Row("MP Search Method").Value, c.Method);
        EXPECT_EQ(b.Row("MP Search level"), c.Level);
        EXPECT_EQ(b.Row("No. of Initial Trees (random addition)"), c.Initial);
        // The bound is checked even where the level row doesn't apply: after Branch-&-bound the
        // maximum is still set to 3.
        EXPECT_EQ(
            dynamic_cast<const TIntegerAnalysisSetting&>(b.Rows.Setting(b.Index("MP Search level")))
                .Max(),
            c.LevelMax);
    }
}

TEST_F(PrefRowsTest, SubstitutionTypeDecidesTheGeneticCodeRow) {
    struct TCase {
        TDistTreeDlgOption Option;
        const char* Type;
        TRowView Code;
    };
    // Written out in full because the Pick helper makes applicable rows only.
    const TRowView codeNA{"Genetic Code Table", stPicklist, NA, true, false};
    // Both the synonymous-nonsynonymous and the amino acid type need codons translated, so the
    // code table applies to them. The nucleotide type reads sites directly and has no use for it.
    const TCase cases[] = {
        {dtdoNJTree, "Syn-Nonsynonymous", Pick("Genetic Code Table", "Standard")},
        {dtdoNJTree, "Nucleotide", codeNA},
        {dtdoNJTree, "Amino acid", Pick("Genetic Code Table", "Standard")},
        {dtdoMPTree, "Amino acid", Pick("Genetic Code Table", "Standard")},
        {dtdoMPTree, "Nucleotide", codeNA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        // New rows per case. "Nucleotide" is already the default for coding data, so those cases
        // check that choosing the current item again does no harm.
        TBuilt b(c.Option, dkCoding);
        b.Choose("Substitutions Type", c.Type);
        EXPECT_EQ(b.Row("Genetic Code Table"), c.Code);
    }
}

TEST_F(PrefRowsTest, SubstitutionTypeRelistsModelsAndComponents) {
    TBuilt b(dtdoNJTree, dkCoding);
    b.Choose("Substitutions Type", "Syn-Nonsynonymous");
    // The old nucleotide model isn't in the new list, so the row moves to a model of the new type.
    EXPECT_EQ(b.Row("Model/Method").Value, "Nei-Gojobori method (No. of Differences)");
    EXPECT_EQ(b.Choices("Model/Method").size(), 8u);
    EXPECT_EQ(b.Choices("Substitutions to Include"),
              (std::vector<std::string>{"s: Synonymous only", "n: Nonsynonymous only"}));
    // Codon positions can't be picked when whole codons are compared, so the row that was editable
    // for nucleotides no longer applies.
    EXPECT_EQ(b.Row("Select Codon Positions"), Text("Select Codon Positions", NA, true, false));
    b.Choose("Model/Method", "Li-Wu-Luo method (Kimura 2-para)");
    // The components depend on the model as well as on the type: the Nei-Gojobori default had two,
    // this model has four.
    EXPECT_EQ(b.Choices("Substitutions to Include").size(), 4u);
    b.Choose("Model/Method", "Modified Nei-Gojobori method (Proportion)");
    // The ratio row doesn't apply under the default model; the modified Nei-Gojobori method needs
    // the ratio as input, so the row opens with 2.00.
    EXPECT_EQ(b.Row("Fixed Transition/Transversion Ratio"),
              (TRowView{"Fixed Transition/Transversion Ratio", stFloat, "2.00", false, true}));
}

TEST_F(PrefRowsTest, ChangingAChoiceAndBackRestoresTheEarlierState) {
    struct TCase {
        TDistTreeDlgOption Option;
        TDataKind Kind;
        const char* Row;
        const char* There;
        const char* Back;
    };
    // Each Back value is the default of its row, since the rows are compared with their state
    // right after the build.
    const TCase cases[] = {
        {dtdoNJTree, dkCoding, "Substitutions Type", "Syn-Nonsynonymous", "Nucleotide"},
        {dtdoNJTree, dkCoding, "Substitutions Type", "Amino acid", "Nucleotide"},
        {dtdoNJTree, dkNucleotide, "Gaps/Missing Data Treatment", "Partial deletion",
         "Complete deletion"},
        {dtdoMLTree, dkNucleotide, "Rates among Sites", "Gamma Distributed (G)", "Uniform Rates"},
        {dtdoMPTree, dkCoding, "MP Search Method", "Max-mini Branch-&-bound",
         "Subtree-Pruning-Regrafting (SPR)"},
        {dtdoPairwiseDist, dkNucleotide, "Variance Estimation Method", "Bootstrap method", "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + " " + c.There);
        TBuilt b(c.Option, c.Kind);
        // The whole list is kept, not just the changed row, so a dependent row that fails to
        // return to its old state is caught too.
        const auto before = View(b.Rows);
        b.Choose(c.Row, c.There);
        // Guards the check below: if the choice changed nothing, returning to the same state would
        // prove nothing.
        EXPECT_NE(View(b.Rows), before);
        b.Choose(c.Row, c.Back);
        EXPECT_EQ(View(b.Rows), before);
    }
}

TEST_F(PrefRowsTest, AChosenComponentIsKeptWhenItsChoicesStayTheSame) {
    TBuilt b(dtdoNJTree, dkNucleotide);
    // Replaces the default "d: Transitions + Transversions" while the model still offers
    // components to choose from.
    b.Choose("Substitutions to Include", "s: Transitions only");
    EXPECT_EQ(b.Row("Substitutions to Include").Value, "s: Transitions only");
    b.Choose("Model/Method", "Jukes-Cantor model");
    // Jukes-Cantor makes no difference between transitions and transversions, so the list shrinks
    // to one entry. The earlier choice can't stay, and with nothing left to choose the row turns
    // read-only.
    EXPECT_EQ(b.Choices("Substitutions to Include"), (std::vector<std::string>{"All"}));
    EXPECT_EQ(b.Row("Substitutions to Include"), Pick("Substitutions to Include", "All", true));
}

TEST_F(PrefRowsTest, PairwiseDistanceOffersAnalyticalVariance) {
    TBuilt b(dtdoPairwiseDist, dkNucleotide);
    EXPECT_EQ(b.Choices("Variance Estimation Method"),
              (std::vector<std::string>{"None", "Bootstrap method", "Analytical method"}));
    EXPECT_EQ(b.Row("Variance Estimation Method").Value, "None");
    // With no variance estimation there is nothing to replicate, so the count applies only after
    // the bootstrap method is chosen below, where it starts at 500.
    EXPECT_EQ(b.Row("No. of Bootstrap Replications"), IntNA("No. of Bootstrap Replications"));
    b.Choose("Variance Estimation Method", "Bootstrap method");
    EXPECT_EQ(b.Row("No. of Bootstrap Replications"), Int("No. of Bootstrap Replications", "500"));

    // The overall mean has no analytical choice, although the data and the default setup are the
    // same.
    TBuilt mean(dtdoOverallMean, dkNucleotide);
    EXPECT_EQ(mean.Choices("Variance Estimation Method"),
              (std::vector<std::string>{"None", "Bootstrap method"}));
}

TEST_F(PrefRowsTest, TajimaClockTestNamesTheFirstThreeSequences) {
    TBuilt b(dtdoTajimaClockTest, dkNucleotide);
    // These texts name the sequences by their place in the data file; the test loads no data at
    // all.
    EXPECT_EQ(b.Row("Taxon A").Value, "Ingroup - first sequence in data file");
    EXPECT_EQ(b.Row("Taxon B").Value, "Ingroup - second sequence in data file");
    EXPECT_EQ(b.Row("Outgroup").Value, "Outgroup - third sequence in data file");
    // The list has an extra entry that uses both kinds of substitution separately, which the
    // neighbour-joining components don't show.
    EXPECT_EQ(b.Choices("Substitutions to Include"),
              (std::vector<std::string>{"All", "s: Transitions only", "v: Transversions only",
                                        "Use s and v separately"}));
}

TEST_F(PrefRowsTest, EditsSurviveAnActivationWithoutANewRequest) {
    TBuilt b(dtdoNJTree, dkNucleotide);
    b.Choose("Gaps/Missing Data Treatment", "Partial deletion");
    // 60 differs from the default of 95, so the check after the next activation tells a kept edit
    // from a rebuilt row.
    b.Rows.SetIntegerValue(b.Index("Site Coverage Cutoff (%)"), 60);
    // Activate returns false when nothing new was requested and leaves the rows alone, edits
    // included.
    EXPECT_FALSE(b.Rows.Activate());
    EXPECT_EQ(b.Row("Site Coverage Cutoff (%)"), Int("Site Coverage Cutoff (%)", "60"));

    // Setting the option counts as a new request even though the value is the same. The next
    // activation returns true and rebuilds, so the treatment goes back to complete deletion and
    // the cutoff stops applying.
    b.Rows.SetAnalysisOption(dtdoNJTree);
    EXPECT_TRUE(b.Rows.Activate());
    EXPECT_EQ(b.Row("Site Coverage Cutoff (%)"), IntNA("Site Coverage Cutoff (%)"));
    EXPECT_EQ(b.Row("Gaps/Missing Data Treatment").Value, "Complete deletion");
}

TEST_F(PrefRowsTest, LabelledSitesShowTheLabelsRow) {
    // Not made through TBuilt, because that activates at once and the labels have to be in place
    // before the rows are built.
    TAnalysisPrefRows rows(Env());
    rows.SetAnalysisOption(dtdoNJTree);
    SetDataKind(rows, dkNucleotide);
    // Has to follow SetDataKind, which clears this flag.
    rows.SetHasLabels(true);
    rows.AddLabel('a');
    rows.AddLabel('b');
    rows.Activate();
    // Having labels isn't enough to open the panel; it waits for a choice in "Labelled Sites".
    EXPECT_FALSE(rows.Panels().Labels);
    // Item 1 opens the labels panel and makes "Labels to Include" editable. Item 0 below closes
    // the panel again and turns the row to "Not Applicable".
    rows.ChooseItem(static_cast<std::size_t>(rows.FindSettingIndex("Labelled Sites")), 1);
    EXPECT_TRUE(rows.Panels().Labels);
    EXPECT_FALSE(rows.GetSetting("Labels to Include")->IsReadOnly());
    rows.ChooseItem(static_cast<std::size_t>(rows.FindSettingIndex("Labelled Sites")), 0);
    EXPECT_FALSE(rows.Panels().Labels);
    EXPECT_EQ(rows.GetSetting("Labels to Include")->GetValueText(), NA);
}

TEST_F(PrefRowsTest, TheLabelChoiceSettersChooseTheLabelledSites) {
    TAnalysisPrefRows rows(Env());
    rows.SetAnalysisOption(dtdoNJTree);
    SetDataKind(rows, dkNucleotide);
    rows.SetHasLabels(true);
    rows.AddLabel('a');
    rows.Activate();
    // The setter works through the "Labelled Sites" row, so the row's text, the panel and the
    // dependent labels row must all follow as if the user had chosen the item. It returns true
    // when that row exists.
    ASSERT_TRUE(rows.SetUseSelectedLabels());
    EXPECT_EQ(rows.GetSetting("Labelled Sites")->GetValueText(), "Sites with Selected Labels");
    // TChosenOptions is built again for each question, so it reads the rows as they are after the
    // latest setter.
    EXPECT_TRUE(TChosenOptions(rows.Settings()).UseSelectedLabels());
    EXPECT_FALSE(TChosenOptions(rows.Settings()).UseUnlabelledSites());
    EXPECT_FALSE(rows.GetSetting("Labels to Include")->IsReadOnly());
    EXPECT_TRUE(rows.Panels().Labels);
    // The two choices exclude each other: turning this one on ends the use of selected labels and
    // takes the labels row and its panel away.
    ASSERT_TRUE(rows.SetUseUnlabelledSites());
    EXPECT_TRUE(TChosenOptions(rows.Settings()).UseUnlabelledSites());
    EXPECT_FALSE(TChosenOptions(rows.Settings()).UseSelectedLabels());
    EXPECT_EQ(rows.GetSetting("Labels to Include")->GetValueText(), NA);
    EXPECT_FALSE(rows.Panels().Labels);

    // Without site labels there are no label rows: nothing changes.
    TBuilt plain(dtdoNJTree, dkNucleotide);
    // Taken before the refused calls, so the last comparison shows that a false return comes with
    // no side effect.
    const auto before = View(plain.Rows);
    EXPECT_FALSE(plain.Rows.SetUseSelectedLabels());
    EXPECT_FALSE(plain.Rows.SetUseUnlabelledSites());
    EXPECT_EQ(View(plain.Rows), before);
}

// Uses plain TEST: both questions are static and go by the row name, so neither built rows nor the
// fixture's state and UI are needed.
TEST(PrefRowsKinds, NumericRowsAndRowsWithEditorsOfTheirOwn) {
    for (const char* name :
         {"Site Coverage Cutoff (%)", "Gamma Parameter", "No of Discrete Gamma Categories",
          "No. of Bootstrap Replications", "No. of Monte Carlo Replications",
          "Fixed Transition/Transversion Ratio", "Search Factor (Min-mini)", "ME Search Level",
          "MP Search level", "No. of Initial Trees (random addition)", "Max No. of Trees to Retain",
          "Maximum Execution Time", "Number of Threads"}) {
        // In these examples a numeric row also has an editor of its own. The reverse doesn't hold,
        // as the next list shows.
        EXPECT_TRUE(TAnalysisPrefRows::IsNumericRowName(name)) << name;
        EXPECT_TRUE(TAnalysisPrefRows::HasOwnEditor(name)) << name;
    }
    for (const char* name :
         {"Select Codon Positions", "Labels to Include", "User Tree File", "Initial Tree File",
          "Calibrations File (optional)", "Genetic Code Table"}) {
        // These rows have editors for something other than a number: files, positions, labels or a
        // code table. The genetic code row is included even though it is a pick list.
        EXPECT_FALSE(TAnalysisPrefRows::IsNumericRowName(name)) << name;
        EXPECT_TRUE(TAnalysisPrefRows::HasOwnEditor(name)) << name;
    }
    // In the defaults table without a range, or not in it at all.
    for (const char* name : {"Tree to Use", "Model/Method", "Gaps/Missing Data Treatment",
                             "site coverage cutoff (%)"}) {
        // The last name differs from a numeric row in case alone, so the lookup has to be exact.
        EXPECT_FALSE(TAnalysisPrefRows::IsNumericRowName(name)) << name;
        EXPECT_FALSE(TAnalysisPrefRows::HasOwnEditor(name)) << name;
    }
}

TEST_F(PrefRowsTest, TheTreeToUseRowAndTheFolderOfTheTreeFileEdit) {
    TBuilt b(dtdoMLModelTest, dkNucleotide, Env(4, false));
    const std::size_t tree = b.Index("Tree to Use");
    EXPECT_TRUE(b.Rows.IsTreeToUseRow(tree));
    EXPECT_FALSE(b.Rows.IsTreeToUseRow(b.Index("User Tree File")));
    // Count() is one past the last row. The query answers false for it, so a caller may ask
    // without checking the range first.
    EXPECT_FALSE(b.Rows.IsTreeToUseRow(b.Rows.Count()));

    // The default of "Initial Tree File" names no file here: the current
    // folder; when a file of that name exists, its folder (the same one, as
    // the default is a bare name).
    const std::filesystem::path saved = std::filesystem::current_path();
    // mkdtemp writes the unique name over the six X characters, so it needs a buffer it may
    // change; the string's own data serves for that.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-treefolder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // The temporary directory may be reached through a symbolic link. The current folder is
    // reported resolved, so the expected path is resolved as well before the two are compared.
    const std::filesystem::path folder = std::filesystem::canonical(tmpl);
    // The current folder belongs to the whole process, so it has to be put back before the test
    // ends or later tests would run elsewhere.
    std::filesystem::current_path(folder);
    TBuilt ml(dtdoMLTree, dkNucleotide, Env(4, false));
    EXPECT_EQ(ml.Rows.TreeFileEditFolder(), folder.string());
    // The file carries the row's default text as its name, so that text now names a real file. Its
    // folder is the current one, and the answer stays the same by the other route.
    std::ofstream(folder / "Click here to pick a tree file") << "(a,b,c);\n";
    EXPECT_EQ(ml.Rows.TreeFileEditFolder(), folder.string());
    // Restored before the temporary folder is removed, so the process never sits in a deleted
    // directory.
    std::filesystem::current_path(saved);
    std::error_code ec;
    // The form with an error code doesn't throw, so a failed clean-up won't fail the test.
    std::filesystem::remove_all(folder, ec);
    // The same rows now answer with the old folder: the path is worked out on each call, not
    // stored when the rows are built.
    EXPECT_EQ(ml.Rows.TreeFileEditFolder(), saved.string());
}

TEST_F(PrefRowsTest, TheZTestScopeAndHypothesisLists) {
    // The argument tells whether the data has groups. With true, the group average is added
    // between the other two scopes, so "Overall Average" moves from index 1 to 2.
    EXPECT_EQ(TAnalysisPrefRows::SelectionScopeChoices(false),
              (std::vector<std::string>{"In Sequence Pairs", "Overall Average"}));
    EXPECT_EQ(TAnalysisPrefRows::SelectionScopeChoices(true),
              (std::vector<std::string>{"In Sequence Pairs", "Average within Groups",
                                        "Overall Average"}));
    EXPECT_EQ(
        TAnalysisPrefRows::TestHypothesisChoices(),
        (std::vector<std::string>{"Neutrality (HA: dN =/= dS)", "Positive selection (HA: dN  > dS)",
                                  "Purifying selection (HA: dN < dS)"}));
    // The Z-test's rows offer them.
    TBuilt b(dtdoSelectionZTest, dkCoding);
    // SetDataKind turned groups off, so the row has to offer the shorter list.
    EXPECT_EQ(b.Choices("Scope"), TAnalysisPrefRows::SelectionScopeChoices(false));
    EXPECT_EQ(b.Choices("Test Hypothesis (HA: alternative)"),
              TAnalysisPrefRows::TestHypothesisChoices());
}

TEST_F(PrefRowsTest, TheDistanceComponentFromAComponentText) {
    TBuilt b(dtdoPairwiseDist, dkNucleotide);
    b.Choose("Model/Method", "Kimura 2-parameter model");
    // The components below belong to nucleotide models, so the test stops here if the pack has
    // another type of distance.
    ASSERT_TRUE(b.Rows.DistPack().HasDistType(gdOneNuc));
    EXPECT_TRUE(b.Rows.SetDistComponentFromText("v: Transversions only"));
    EXPECT_EQ(b.Rows.DistPack().DistComponent(), gdNucTvOnly);
    EXPECT_TRUE(b.Rows.SetDistComponentFromText("R = s/v"));
    // Choosing another component replaces the former one; the check below makes sure that the
    // transversion type is gone from the pack and not kept beside the ratio.
    EXPECT_EQ(b.Rows.DistPack().DistComponent(), gdNucRatioTsTv);
    EXPECT_FALSE(b.Rows.DistPack().HasDistType(gdNucTvOnly));
    // A text that is no component, here a model name, is refused with false and leaves the ratio
    // chosen just before.
    EXPECT_FALSE(b.Rows.SetDistComponentFromText("Kimura 2-parameter model"));
    EXPECT_EQ(b.Rows.DistPack().DistComponent(), gdNucRatioTsTv);
}

TEST_F(PrefRowsTest, TheLastCodonPositionAndTheLastLabelCannotBeCleared) {
    TAnalysisPrefRows rows(Env());
    // No option is set and nothing is activated: the check boxes are state of their own and work
    // without built rows.
    SetDataKind(rows, dkCoding);
    // Positions 0 to 2 can be cleared freely, because position 3, the non-coding sites, is still
    // checked.
    for (int pos = 0; pos < 3; ++pos)
        EXPECT_TRUE(rows.SetCodonPosChecked(pos, false));
    EXPECT_TRUE(UI.Dialogs.empty());
    // Clearing the last one would leave no sites at all, so the call returns false, the box stays
    // checked and one error dialog is raised.
    EXPECT_FALSE(rows.SetCodonPosChecked(3, false));
    EXPECT_TRUE(rows.CodonPosChecked(3));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Please select at least one type of position.");
    EXPECT_EQ(UI.Dialogs[0].Kind, mtError);

    rows.SetHasLabels(true);
    rows.AddLabel('x');
    rows.AddLabel('y');
    // The same rule holds for labels: of two, the first may be cleared and the second may not. The
    // message is read with back() because the codon dialog is still in the list.
    EXPECT_TRUE(rows.SetLabelChecked('x', false));
    EXPECT_FALSE(rows.SetLabelChecked('y', false));
    EXPECT_TRUE(rows.IsLabelChecked('y'));
    EXPECT_EQ(UI.Dialogs.back().Text, "Unchecking all Labels will result in an empty dataset. "
                                      "Please select at least one label");
}

TEST_F(PrefRowsTest, PanelsFollowTheirRows) {
    // The temporary rows live until the end of the full expression, long enough for the panel
    // flags to be read.
    EXPECT_TRUE(TBuilt(dtdoMPTree, dkCoding).Rows.Panels().CodonPositions);
    EXPECT_TRUE(TBuilt(dtdoMPTree, dkCoding).Rows.Panels().TimeLimit);
    EXPECT_FALSE(TBuilt(dtdoNJTree, dkNucleotide).Rows.Panels().CodonPositions);
    TBuilt b(dtdoNJTree, dkCoding);
    EXPECT_TRUE(b.Rows.Panels().CodonPositions);
    b.Choose("Substitutions Type", "Amino acid");
    // Amino acid data has no codon positions to pick, so the panel closes along with its row.
    EXPECT_FALSE(b.Rows.Panels().CodonPositions);
}

TEST(PrefRowsDistanceTests, WhatTheDistanceOptionsAdmit) {
    struct TCase {
        // The distance model's options as a set. The last entry doubles as the name of the case in
        // the trace, so the telling type goes last.
        std::vector<TDistType> Types;
        // In the order of the five questions asked in the loop below; the values in a case are
        // read by position.
        bool Gamma, Invariant, Hetero, Variance, Analytical;
    };
    // The answers are independent of one another. Tamura-Nei admits all five, but adding gdHetero
    // removes the analytical formula alone. HKY and WAG admit invariant sites without gamma rates,
    // while gdCommonSites rules out variance and still admits both kinds of rates.
    const TCase cases[] = {
        {{gdPairwise, gdOneNuc, gdNoOfDiff}, false, false, false, true, true},
        {{gdPairwise, gdOneNuc, gdTamuraNei}, true, true, true, true, true},
        {{gdPairwise, gdOneNuc, gdTamuraNei, gdHetero}, true, true, true, true, false},
        {{gdOneNuc, gdHKY}, false, true, false, true, false},
        {{gdPairwise, gdAmino, gdEqualInput}, true, true, true, true, true},
        {{gdAmino, gdWAG}, false, true, false, true, false},
        {{gdPairwise, gdSynNonSyn, gdNeiGojobori, gdNoOfSynSites},
         false,
         false,
         false,
         false,
         false},
        {{gdOneNuc, gdTamura, gdCommonSites}, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        // A new pack for each case, since AddType adds to what is already there.
        TDistPack p;
        for (const TDistType t : c.Types)
            p.AddType(t);
        SCOPED_TRACE(EnumToName(c.Types.back()));
        EXPECT_EQ(AdmitsGammaRates(p), c.Gamma);
        EXPECT_EQ(AdmitsInvariantSites(p), c.Invariant);
        EXPECT_EQ(AdmitsHeterogeneousPatterns(p), c.Hetero);
        EXPECT_EQ(AdmitsVariance(p), c.Variance);
        EXPECT_EQ(HasAnalyticalFormula(p), c.Analytical);
    }
}

} // namespace

namespace {

TEST_F(PrefRowsTest, OKTakesTheRowsIntoTheOptionPacks) {
    TBuilt b(dtdoNJTree, dkNucleotide);
    // Not the default model, so finding its type in the pack below shows that the choice was
    // carried over.
    b.Choose("Model/Method", "Tamura-Nei model");
    ASSERT_TRUE(b.Rows.AcceptChosenOptions());
    EXPECT_TRUE(b.Rows.DistPack().HasDistType(gdTamuraNei));
    EXPECT_TRUE(b.Rows.TreePack().HasTreeType(ttNJ));
    // Each entry is the row's name and value joined by an equals sign, and the list keeps the row
    // order, so the analysis comes first.
    EXPECT_EQ(b.Rows.NameValueList().front(), "Analysis=Phylogeny Reconstruction");
    EXPECT_TRUE(UI.Dialogs.empty());
}

} // namespace

namespace {

TEST_F(PrefRowsTest, WithTheSwitchOffTreeFileRowsFollowTheTreeChoice) {
    // With the prototyper switch off the file row is expected to be read-only even when a file is
    // wanted; the save test further down runs with it on and finds the same row editable.
    TBuilt ml(dtdoMLTree, dkNucleotide, Env(4, false));
    EXPECT_EQ(ml.Choices("Initial Tree for ML").back(), "Use Topology Editor");
    EXPECT_EQ(ml.Row("Initial Tree File"), Text("Initial Tree File", NA, true, false));
    ml.Choose("Initial Tree for ML", "Use tree from file");
    // The value goes from "Not Applicable" to empty: a file is needed now but none has been named
    // yet.
    EXPECT_EQ(ml.Row("Initial Tree File"), Text("Initial Tree File", ""));
    ml.Choose("Initial Tree for ML", "Make initial tree automatically (BioNJ)");
    EXPECT_EQ(ml.Row("Initial Tree File").Value, NA);

    TBuilt model(dtdoMLModelTest, dkNucleotide, Env(4, false));
    // The model test offers three trees to use and starts without a file; choosing the file entry
    // opens its row in the same way.
    EXPECT_EQ(model.Choices("Tree to Use").size(), 3u);
    EXPECT_EQ(model.Row("User Tree File").Value, NA);
    model.Choose("Tree to Use", "Use tree from file");
    EXPECT_EQ(model.Row("User Tree File"), Text("User Tree File", ""));
}

TEST_F(PrefRowsTest, AssumedClockDecidesTheStringencyType) {
    TBuilt b(dtdoMLComputeUserTreeBLens, dkNucleotide);
    // The stringency row stays in the list while no clock is assumed, marked as not applicable.
    EXPECT_EQ(b.Row("Clock Stringency Type"), Text("Clock Stringency Type", NA, true, false));
    b.Choose("Assume Molecular Clock", "Yes");
    // Global clocks is the one type shown, so the row applies but can't be edited.
    EXPECT_EQ(b.Row("Clock Stringency Type"), Text("Clock Stringency Type", "Global clocks"));
    b.Choose("Assume Molecular Clock", "No");
    EXPECT_EQ(b.Row("Clock Stringency Type").Value, NA);
}

} // namespace

namespace {

TEST_F(PrefRowsTest, ZTestScopeDecidesTheVarianceMethod) {
    TBuilt b(dtdoSelectionZTest, dkCoding);
    // An overall average has no analytical variance here, so the method row, a fixed text,
    // switches to bootstrap and the replication count opens with 500.
    b.Choose("Scope", "Overall Average");
    EXPECT_EQ(b.Row("Variance Estimation Method").Value, "Bootstrap method");
    EXPECT_EQ(b.Row("No. of Bootstrap Replications"), Int("No. of Bootstrap Replications", "500"));
    // Returning to pairs has to undo both rows, not only the method.
    b.Choose("Scope", "In Sequence Pairs");
    EXPECT_EQ(b.Row("Variance Estimation Method").Value, "Analytical method");
    EXPECT_EQ(b.Row("No. of Bootstrap Replications"), IntNA("No. of Bootstrap Replications"));
}

TEST_F(PrefRowsTest, TypedNumbersAreTakenOnlyAsPlainNumbersInTheRowsRange) {
    TBuilt b(dtdoNJTree, dkNucleotide);
    // These three choices make both tested rows applicable: partial deletion opens the cutoff, and
    // gamma rates, which need a model that admits them, open the gamma parameter.
    b.Choose("Gaps/Missing Data Treatment", "Partial deletion");
    b.Choose("Model/Method", "Kimura 2-parameter model");
    b.Choose("Rates among Sites", "Gamma Distributed (G)");
    // Both limits are inclusive: 100 and 0.05 are taken, 4 and 0.04 are not. Blanks around the
    // number and a plus sign are dropped, so "+5" is stored as 5. Whole-number rows refuse a
    // decimal point even in "60.0", and the gamma row refuses a third decimal, a comma, an
    // exponent and "inf". "6O" ends in a letter, and the long run of nines is far above the limit.
    const struct {
        const char* Row;
        const char* Typed;
        const char* Stored; // empty: refused, the row keeps its value
    } cases[] = {
        {"Site Coverage Cutoff (%)", "60", "60"},
        {"Site Coverage Cutoff (%)", " 100 ", "100"},
        {"Site Coverage Cutoff (%)", "+5", "5"},
        {"Site Coverage Cutoff (%)", "4", ""},
        {"Site Coverage Cutoff (%)", "150", ""},
        {"Site Coverage Cutoff (%)", "60.0", ""},
        {"Site Coverage Cutoff (%)", "", ""},
        {"Site Coverage Cutoff (%)", "6O", ""},
        {"Site Coverage Cutoff (%)", "99999999999", ""},
        {"Gamma Parameter", "0.05", "0.05"},
        {"Gamma Parameter", "999", "999.00"},
        {"Gamma Parameter", "2.5", "2.50"},
        {"Gamma Parameter", "2.555", ""},
        {"Gamma Parameter", "0.04", ""},
        {"Gamma Parameter", "1,5", ""},
        {"Gamma Parameter", "1e5", ""},
        {"Gamma Parameter", "-5", ""},
        {"Gamma Parameter", ".", ""},
        {"Gamma Parameter", "inf", ""},
    };
    // The rows aren't rebuilt between cases, so a refused text must leave the value of the last
    // accepted one: after "+5", typing "4" keeps 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + " \"" + c.Typed + "\"");
        const std::size_t i = b.Index(c.Row);
        const std::string before = b.Rows.Setting(i).GetValueText();
        // Asked before the number is set, to show that the question can be put without changing
        // the row and agrees with what SetNumberText then does.
        const std::string problem = b.Rows.NumberProblem(i, c.Typed);
        EXPECT_EQ(b.Rows.SetNumberText(i, c.Typed), *c.Stored != '\0');
        if (*c.Stored != '\0') {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(b.Rows.Setting(i).GetValueText(), c.Stored);
        } else {
            // The message has to name the row in quotes and say that the text was not taken; the
            // exact wording is checked once per number type after the loop.
            EXPECT_NE(problem.find(std::string("\"") + c.Row + "\""), std::string::npos) << problem;
            EXPECT_NE(problem.find(" was not taken."), std::string::npos) << problem;
            EXPECT_EQ(b.Rows.Setting(i).GetValueText(), before);
        }
    }
    // The range in the message comes from the row: 5 to 100 for the cutoff, 0.05 to 999 for gamma,
    // where the limit of two decimals is named too.
    EXPECT_EQ(b.Rows.NumberProblem(b.Index("Site Coverage Cutoff (%)"), "150"),
              "\"Site Coverage Cutoff (%)\" takes a whole number from 5 to 100; \"150\" was not "
              "taken.");
    EXPECT_EQ(b.Rows.NumberProblem(b.Index("Gamma Parameter"), "1,5"),
              "\"Gamma Parameter\" takes a number from 0.05 to 999 with at most 2 decimals; "
              "\"1,5\" was not taken.");
}

TEST_F(PrefRowsTest, NoMoreThreadsThanProcessors) {
    // Six differs from the default of four in Env, so a maximum of 6 has to come from the
    // environment.
    TBuilt b(dtdoMLTree, dkNucleotide, Env(6));
    const auto& threads =
        dynamic_cast<const TIntegerAnalysisSetting&>(b.Rows.Setting(b.Index("Number of Threads")));
    EXPECT_EQ(threads.Max(), 6);
    EXPECT_TRUE(b.Rows.SetNumberText(b.Index("Number of Threads"), "6"));
    // One above the processor count is refused, while 6 itself is accepted just before.
    EXPECT_FALSE(b.Rows.SetNumberText(b.Index("Number of Threads"), "7"));
}

TEST_F(PrefRowsTest, SaveChecksTheCodonPositionsAndTheTreeFile) {
    TBuilt mp(dtdoMPTree, dkCoding);
    EXPECT_EQ(mp.Rows.SaveProblem(), "");

    TBuilt ml(dtdoMLTree, dkNucleotide);
    // The initial tree is made automatically at first, so an empty file row is no obstacle to
    // saving.
    EXPECT_EQ(ml.Rows.SaveProblem(), "");
    ml.Choose("Initial Tree for ML", "Use tree from file");
    // The same empty row as with the switch off, but editable here because Env leaves the
    // prototyper switch on.
    EXPECT_EQ(ml.Row("Initial Tree File"), Text("Initial Tree File", "", false));
    EXPECT_EQ(ml.Rows.SaveProblem(), "You need to specify a Tree file.");
    const std::size_t file = ml.Index("Initial Tree File");
    EXPECT_TRUE(ml.Rows.IsTreeFileRow(file));
    // SetTextValue stores the path without looking at the disk, so the missing file comes to light
    // only when SaveProblem is asked.
    ml.Rows.SetTextValue(file, "/no/such/folder/tree.nwk");
    EXPECT_EQ(ml.Rows.SaveProblem(), "The tree file you specified does not exist.");
    // Leaving the file choice has to drop the bad path as well: the row no longer applies and no
    // longer blocks saving.
    ml.Choose("Initial Tree for ML", "Make initial tree automatically (BioNJ)");
    EXPECT_EQ(ml.Rows.SaveProblem(), "");
    EXPECT_EQ(ml.Row("Initial Tree File").Value, NA);

    TBuilt clock(dtdoMLClockTest, dkNucleotide);
    // The clock test needs a user tree from the start, so it can't be saved straight after
    // activation.
    EXPECT_EQ(clock.Rows.SaveProblem(), "You need to specify a Tree file.");
}

// Save refuses a tree file that is there but is no regular file by saying so,
// and never opens it: a pipe with no writer would block.
TEST_F(PrefRowsTest, SaveSaysATreeFileIsNoRegularFile) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zelk-treefile-XXXXXX").string();
    // The test stops if no folder could be made, since the paths below, and the removal at the
    // end, build on it.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    // A named pipe that nobody writes to: opening it for reading would hang the test, so a
    // regression shows up as a stall here.
    ASSERT_EQ(::mkfifo((root / "pipe.nwk").c_str(), 0600), 0);
    TBuilt ml(dtdoMLTree, dkNucleotide);
    ml.Choose("Initial Tree for ML", "Use tree from file");
    const std::size_t file = ml.Index("Initial Tree File");
    // Three things that exist without being regular files: a pipe, a character device and a
    // directory. Each has to give the same message, and not the one for a missing file.
    for (const fs::path& path : {root / "pipe.nwk", fs::path("/dev/null"), root}) {
        SCOPED_TRACE(path.string());
        ml.Rows.SetTextValue(file, path.string());
        EXPECT_EQ(ml.Rows.SaveProblem(), "The tree file you specified is not a regular file.");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST_F(PrefRowsTest, ATypedTreeFileMustNameAnExistingFile) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zelk-treefile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    std::ofstream(root / "t.nwk") << "((A,B),C);\n";
    TBuilt b(dtdoMLInferAncSeq, dkNucleotide);
    // This analysis has its user tree row open for a path, so the typed texts below can be tried
    // without choosing anything first.
    const std::size_t row = b.Index("User Tree File");

    // A static check that needs no rows. Unlike SaveProblem, its messages name the path that was
    // typed.
    EXPECT_EQ(TAnalysisPrefRows::TreeFileProblem((root / "none.nwk").string()),
              "The tree file \"" + (root / "none.nwk").string() + "\" does not exist.");
    EXPECT_EQ(TAnalysisPrefRows::TreeFileProblem(root.string()),
              Concat({"\"", root.string(), "\" is not a tree file: it is not a regular file."}));
    // A name that is there but cannot be followed is not said to be missing.
    fs::create_symlink(root / "loop.nwk", root / "loop.nwk");
    // The link points to itself, so following it fails with ELOOP. The expected text takes the
    // system's own wording for that error, which differs between platforms.
    EXPECT_EQ(TAnalysisPrefRows::TreeFileProblem((root / "loop.nwk").string()),
              Concat({"The tree file \"", (root / "loop.nwk").string(), "\" cannot be read (",
                      std::generic_category().message(ELOOP), ")."}));
    // Unlike SetTextValue, this setter checks the file first and refuses with false. The row is
    // still empty after both refusals.
    EXPECT_FALSE(b.Rows.SetTreeFileText(row, (root / "loop.nwk").string()));
    EXPECT_FALSE(b.Rows.SetTreeFileText(row, (root / "none.nwk").string()));
    EXPECT_EQ(b.Rows.Setting(row).GetValueText(), "");

    // Blanks around the path go; the row keeps the absolute path.
    EXPECT_TRUE(b.Rows.SetTreeFileText(row, "  " + (root / "t.nwk").string() + " "));
    EXPECT_EQ(b.Rows.Setting(row).GetValueText(), (root / "t.nwk").string());
    // With an existing regular file in the row there is nothing left to complain about.
    EXPECT_EQ(b.Rows.SaveProblem(), "");
    // An empty text leaves the row without a file, which Save refuses.
    EXPECT_TRUE(b.Rows.SetTreeFileText(row, " "));
    // Clearing the row is a valid edit and returns true, but a file is still required when saving.
    EXPECT_EQ(b.Rows.SaveProblem(), "You need to specify a Tree file.");
    // Only the tree-file rows take paths.
    EXPECT_FALSE(b.Rows.SetTreeFileText(b.Index("Model/Method"), (root / "t.nwk").string()));
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST_F(PrefRowsTest, ANewRequestResetsTheOtherControls) {
    TBuilt b(dtdoMPTree, dkCoding);
    // The five values set here all differ from the defaults checked at the end, so a control that
    // isn't reset can't pass.
    b.Rows.SetCodonPosChecked(0, false);
    b.Rows.SetMaxRuntimeChecked(true);
    b.Rows.SetMaxExecutionHours(12);
    b.Rows.SetGapSymbol("~");
    b.Rows.SetMissingSymbol("N");
    // A second showing of the same request keeps them.
    EXPECT_FALSE(b.Rows.Activate());
    // Only a new request resets these controls; showing the dialog again must not lose what the
    // user set.
    EXPECT_FALSE(b.Rows.CodonPosChecked(0));
    EXPECT_EQ(b.Rows.GapSymbol(), "~");
    // Asks for a fresh start without naming an option or data kind again, so the next activation
    // returns true and restores the defaults.
    b.Rows.MarkNewRequest();
    EXPECT_TRUE(b.Rows.Activate());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(b.Rows.CodonPosChecked(i)) << i;
    // The time limit goes back to unchecked with 0 hours.
    EXPECT_FALSE(b.Rows.MaxRuntimeChecked());
    EXPECT_EQ(b.Rows.MaxExecutionHours(), 0);
    EXPECT_EQ(b.Rows.GapSymbol(), "-");
    EXPECT_EQ(b.Rows.MissingSymbol(), "?");
    // Not changed above, so this one just states its default.
    EXPECT_EQ(b.Rows.IdenticalSymbol(), ".");
}

} // namespace

} // namespace zelk
