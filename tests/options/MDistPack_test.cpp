#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/EnumNames.h"
#include "core/MainWindowState.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "options/MDistPack.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

using Rows = std::vector<std::string>;

// Adds the types in the order given, so the position in the braces is the index DistType later
// reads. A type listed twice would be held once, because AddType does not store a duplicate.
TDistPack PackOf(std::initializer_list<TDistType> ATypes) {
    TDistPack p;
    for (const TDistType t : ATypes)
        p.AddType(t);
    return p;
}

// Fixes the seeds SetupFromSettings draws, and remembers the bound asked for.
class FixedSeeds {
public:
    // The lambda captures this to write Below, so an instance has to stay where it was built. Any
    // draw returns AValue whatever bound is asked for; the bound is only noted.
    explicit FixedSeeds(std::int32_t AValue)
        : FSource([this, AValue](std::int32_t ABelow) {
              Below = ABelow;
              return AValue;
          }) {}
    // Stays 0 until the source is called, which is how a test tells that no seed was drawn. A
    // second draw overwrites the first bound.
    std::int32_t Below = 0;

private:
    // Declared before FInstalled on purpose: members are built in this order and destroyed in
    // reverse, so the source exists before it is installed and outlives its time in the port.
    const TRandomSeedSource FSource;
    TPort<const TRandomSeedSource>::TScoped FInstalled{RandomSeedSourcePort(), FSource};
};

TEST(TDistPack, FreshPackDefaults) {
    const TDistPack p;
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.ComputationType(), gdNone);
    EXPECT_EQ(p.BootReps(), 1000);
    EXPECT_EQ(p.RandSeed(), 1);
    EXPECT_EQ(p.InaRValue(), -1.0);
    EXPECT_EQ(p.GammaParameter(), 0.0);
    EXPECT_EQ(p.GeneticCode(), "N/A");
    EXPECT_EQ(p.Cursor(), 0);
    // A pack without types still answers yes for gdNone, because its unused entries read as
    // gdNone. IsValid is the call that tells an empty pack from a filled one.
    EXPECT_TRUE(p.HasDistType(gdNone));
    EXPECT_EQ(p.MethodCitation(), "None");
    EXPECT_EQ(p.PatternAssumption(), "homogeneous");
}

TEST(TDistPack, AddTypeStoresOnceAndFillsUp) {
    TDistPack p;
    EXPECT_TRUE(p.AddType(gdOneNuc));
    // Adding a type already held returns true as well, so the result means the pack has the type,
    // not that an entry was used. The cursor below stays at 1.
    EXPECT_TRUE(p.AddType(gdOneNuc));
    EXPECT_EQ(p.Cursor(), 1);
    EXPECT_TRUE(p.IsValid());

    // Fill every entry with distinct values (gdNone among them counts as held).
    TDistPack full;
    // Casts each integer from 1 up to gdMCLTsTvBias, so the enumerators have to stay in one
    // unbroken run for every value to be a real type.
    for (int v = 1; v <= static_cast<int>(gdMCLTsTvBias); ++v)
        full.AddType(static_cast<TDistType>(v));
    EXPECT_EQ(full.Cursor(), 110);
    // One cursor serves both writing and reading. After the reset NextType returns the entry under
    // the cursor and steps on, so the values 1 and 2 stored first come back as gdOneNuc and
    // gdThreeNuc and leave the cursor at 2.
    full.ResetCursor();
    EXPECT_EQ(full.NextType(), gdOneNuc);
    EXPECT_EQ(full.NextType(), gdThreeNuc);
    EXPECT_EQ(full.Cursor(), 2);
}

TEST(TDistPack, ReplaceAndReset) {
    TDistPack p = PackOf({gdOneNuc, gdJukesCantor});
    // A held type is replaced in its own slot: gdJukesCantor was entry 1, and gdKimura2para is
    // found at entry 1 afterwards.
    EXPECT_TRUE(p.ReplaceType(gdJukesCantor, gdKimura2para));
    EXPECT_FALSE(p.HasDistType(gdJukesCantor));
    EXPECT_EQ(p.DistType(1), gdKimura2para);
    EXPECT_FALSE(p.ReplaceType(gdTamura, gdGamma)); // not held: added instead
    EXPECT_TRUE(p.HasDistType(gdGamma));
    // HasDistType would find gdNone in the unused entries, but ReplaceType counts it as not held.
    // The pack has three types by now, so gdHetero is added as entry 3 and the call returns false.
    EXPECT_FALSE(p.ReplaceType(gdNone, gdHetero));
    EXPECT_EQ(p.DistType(3), gdHetero);

    p.SetRandSeed(9);
    p.SetInaRValue(2.5);
    p.SetBootReps(50);
    // Reset is partial. The types go and the replications return to 1000, while the random seed
    // and the Ina R value keep what was set, so a pack that is used again carries these two over.
    p.Reset();
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.BootReps(), 1000);
    EXPECT_EQ(p.RandSeed(), 9);
    EXPECT_EQ(p.InaRValue(), 2.5);
}

// One pack and the four texts derived from it. The texts are compared whole, so a trailing or
// doubled space in the table is part of what callers get and must not be tidied away.
struct NameCase {
    std::vector<TDistType> Types;
    std::string Name;
    std::string Acronym;
    std::string SimpleName;
    std::string Citation;
};

class TDistPackNames : public ::testing::TestWithParam<NameCase> {};

// Adds the types one by one and asks the same pack for all four texts, so a row also shows that
// the texts may differ for one method, as with gdREV.
TEST_P(TDistPackNames, NameAcronymSimpleNameAndCitation) {
    const NameCase& c = GetParam();
    TDistPack p;
    for (const TDistType t : c.Types)
        p.AddType(t);
    EXPECT_EQ(p.Name(), c.Name);
    EXPECT_EQ(p.Acronym(), c.Acronym);
    EXPECT_EQ(p.SimpleName(), c.SimpleName);
    EXPECT_EQ(p.MethodCitation(), c.Citation);
}

// The data kind gives the prefix, then come the model, the parenthesised options and the
// component. In the first row gdPairwise leaves no trace in any text, and gdGamma adds "(Gamma)"
// and the second citation. gdHetero joins gdGamma as "(Gamma,Heterogeneous)", but alone it follows
// two spaces. gdREV is "Data specific" in the name and "General Time Reversible" in the simple
// name. gdDisparityIndex takes the place of gdNoOfDiff and drops the "Nucleotide: " prefix. The
// component also picks the acronym: gdSynOnly gives "dS", gdRatioNonsynSyn "dN/dS" and
// gdCommonSites "L".
INSTANTIATE_TEST_SUITE_P(
    Cases, TDistPackNames,
    ::testing::Values(
        NameCase{{gdOneNuc, gdTamuraNei, gdGamma, gdPairwise},
                 "Nucleotide: Tamura-Nei (Gamma) ",
                 "d",
                 "Tamura-Nei",
                 "Tamura_and_Nei_1993 (Yang_1994)"},
        NameCase{{gdSynNonSyn, gdNeiGojobori, gdPropDist, gdRatioNonsynSyn},
                 "Codon: Nei-Gojobori (p-distance) [nonsyn/syn ratio]",
                 "dN/dS",
                 "Nei-Gojobori",
                 "Nei_and_Gojobori_1986 (Nei_and_Kumar_2000)"},
        NameCase{{gdSynNonSyn, gdLWL, gdSynOnly},
                 "Codon: Li-Wu-Luo [synonymous substitutions]",
                 "dS",
                 "Li-Wu-Luo",
                 "Li_et_al_1985"},
        NameCase{{gdOneNuc, gdKimura2para, gdGamma, gdHetero, gdNucRatioTsTv},
                 "Nucleotide: Kimura 2-parameter (Gamma,Heterogeneous) (transition/transversion)",
                 "R",
                 "Kimura 2-parameter",
                 "Kimura_1980 (Yang_1994,Tamura_and_Kumar_2002)"},
        NameCase{{gdAmino, gdEqualInput, gdHetero},
                 "Amino: Equal Input  (Heterogeneous)",
                 "d",
                 "Equal Input",
                 "Tajima_and_Nei_1984 (Tamura_and_Kumar_2002)"},
        NameCase{{gdAmino, gdCpRevPi, gdCommonSites},
                 "Amino: General Reversible Chloroplast + Freq.",
                 "L",
                 "General Reversible Chloroplast + Freq.",
                 "Adachi_et_al_2000"},
        NameCase{{gdOneNuc, gdREV},
                 "Nucleotide: Data specific ",
                 "d",
                 "General Time Reversible",
                 "Nei_and_Kumar_2000"},
        NameCase{{gdOneNuc, gdNoOfDiff, gdDisparityIndex},
                 "Disparity Index per site ",
                 "ID",
                 "Disparity Index per site",
                 "Kumar_and_Gadagkar_2001"},
        NameCase{{gdOneNuc, gdTestRandom},
                 "Nucleotide: Test Randomness ",
                 "Test Random",
                 "Test Randomness",
                 "Nei_and_Kumar_2000"}));

TEST(TDistPack, SingleValuedPropertiesFollowTheDataKind) {
    // Holds both gdBootstrapVar and gdAnalyticalVar, and VarType must answer with the bootstrap
    // one. gdExactTest is in the list too, so the gdNone expected for the selection test is not
    // due to a missing type.
    const TDistPack nuc = PackOf({gdOneNuc, gdJukesCantor, gdNucTsOnly, gdBootstrapVar,
                                  gdAnalyticalVar, gdExactTest, gdOverallMean});
    EXPECT_EQ(nuc.BasicAnalysisType(), gdOneNuc);
    EXPECT_EQ(nuc.DistModel(), gdJukesCantor);
    // Outside syn/nonsyn data the model and the correction are the same entry. The codon pack
    // below separates them: gdIna is the model and gdJukesCantor the correction.
    EXPECT_EQ(nuc.DistCorrection(), gdJukesCantor);
    EXPECT_EQ(nuc.DistComponent(), gdNucTsOnly);
    EXPECT_EQ(nuc.VarType(), gdBootstrapVar);
    EXPECT_EQ(nuc.SelectionTestType(), gdNone); // only with syn/nonsyn data
    EXPECT_EQ(nuc.ComputationType(), gdOverallMean);

    const TDistPack codon =
        PackOf({gdThreeNuc, gdSynNonSyn, gdIna, gdJukesCantor, gdZSelectionTest});
    EXPECT_EQ(codon.BasicAnalysisType(), gdThreeNuc);
    EXPECT_EQ(codon.DistModel(), gdIna);
    EXPECT_EQ(codon.DistCorrection(), gdJukesCantor);
    EXPECT_EQ(codon.SelectionTestType(), gdZSelectionTest);
    EXPECT_TRUE(codon.IsDiffSynNonsynTest());
    EXPECT_TRUE(codon.IsInaMethod());

    // With allele frequency data the distance measure itself counts as the component, and it wins
    // over the gdAll that is also held.
    const TDistPack allele = PackOf({gdOneNuc, gdAlleleFreqDist, gdRogersDist, gdAll});
    EXPECT_EQ(allele.DistComponent(), gdRogersDist);
}

// The description joins the name, the scope in square brackets and the variance or test text, with
// the replications and the seed filled in from the fields. The spacing is uneven and pinned as it
// is: two spaces follow "p-distance" but one follows "Poisson correction".
TEST(TDistPack, FullDescriptionWithBootstrapAndMonteCarlo) {
    TDistPack p = PackOf({gdOneNuc, gdPropDist, gdWithinGroupMean, gdBootstrapVar});
    p.SetBootReps(500);
    p.SetRandSeed(7);
    EXPECT_EQ(p.FullDescription(), "Nucleotide: p-distance  [Within group average] Standard Error "
                                   "estimated by bootstrap method (Replications = 500 and random "
                                   "number seed = 7)");
    TDistPack m = PackOf({gdAmino, gdPoisson, gdPairwise, gdMonteCarloTest});
    m.SetBootReps(20);
    m.SetRandSeed(3);
    EXPECT_EQ(m.FullDescription(), "Amino: Poisson correction [Pairwise distances] Monte Carlo "
                                   "Test  (Replications = 20 and random number seed = 3)");
}

TEST(TDistPack, UnknownCorrectionIsReportedAndGivesAnEmptyName) {
    // Created before the first lookup so that the dialogs the lookups raise are recorded here and
    // can be counted.
    TRecordingUI ui;
    const TDistPack p = PackOf({gdOneNuc, gdEmbryoWhole});
    // In developer mode the unknown type is raised as an exception, so no text comes back and the
    // dialog checks further down do not apply.
    if (IsDeveloperMode) {
        EXPECT_THROW((void)p.NameWithoutDistComponent(), Exception);
        return;
    }
    // Only the correction part is empty; the prefix from gdOneNuc is still there, and the caller
    // gets a usable string after the dialog.
    EXPECT_EQ(p.NameWithoutDistComponent(), "Nucleotide: ");
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Kind, mtInformation);
    EXPECT_EQ(ui.Dialogs[0].Text,
              "ZELK has encountered an error in retrieving a citation for your caption.\n"
              "Please report this to the authors by the bug report form on our webpage.\n"
              "Technical Info: TDistPack.GetNameWithoutDistComponent.DistCorrectionName; The "
              "value \"gdEmbryoWhole\" : TDistType was not found (missing case?)");
    // The citation lookup fails by itself and reports again, so the count goes from 1 to 2. Its
    // message names GetMethodCitation, which tells the two reports apart.
    EXPECT_EQ(p.MethodCitation(), "None");
    ASSERT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_NE(ui.Dialogs[1].Text.find("TDistPack.GetMethodCitation.DistCorrectionName; The value "
                                      "\"gdEmbryoWhole\""),
              std::string::npos);
}

// Component is what DistComponent must give after the call; for a refused text that is the
// component held before. Name becomes part of the test name, so it has to be unique and made of
// letters, digits or underscores.
struct TComponentCase {
    const char* Name;
    std::vector<TDistType> Pack;
    std::string Text;
    bool Taken;
    TDistType Component;
};
// GoogleTest finds this overload through the namespace of TComponentCase and prints the case name
// in failure messages instead of the raw bytes of the struct.
void PrintTo(const TComponentCase& c, std::ostream* os) {
    *os << c.Name;
}

class DistComponentFromText : public ::testing::TestWithParam<TComponentCase> {};

TEST_P(DistComponentFromText, ReplacesTheComponentOrRefusesTheText) {
    const TComponentCase& c = GetParam();
    TDistPack p;
    for (const TDistType t : c.Pack)
        p.AddType(t);
    // Read before the call, because afterwards the replaced component can no longer be asked for.
    // It is gdNone when the pack held no component.
    const TDistType before = p.DistComponent();
    EXPECT_EQ(p.SetDistComponentFromText(c.Text), c.Taken);
    EXPECT_EQ(p.DistComponent(), c.Component);
    // The former component is gone when it was replaced; the rest stay.
    if (c.Taken && before != gdNone && before != c.Component) {
        // For example gdAll has to be gone once "s: Transitions only" has put gdNucTsOnly in its
        // place.
        EXPECT_FALSE(p.HasDistType(before));
    }
    for (const TDistType t : c.Pack) {
        // Leaves out just the replaced component. When the text was refused, every type of the
        // pack is checked, so a refusal that removed something would fail here.
        if (t != before || !c.Taken) {
            EXPECT_TRUE(p.HasDistType(t)) << EnumToName(t);
        }
    }
}

// The letter before the colon does not settle the component: "s: Transitions only" gives
// gdNucTsOnly and "s: Synonymous only" gives gdSynOnly. Case counts, so "s: transitions only" is
// refused. A known model text is refused too, and in both refusals gdAll stays. NoneHeldYet shows
// that a component is added when there is none to replace.
INSTANTIATE_TEST_SUITE_P(
    Texts, DistComponentFromText,
    ::testing::Values(
        TComponentCase{"CommonSites",
                       {gdOneNuc, gdKimura2para, gdAll},
                       "L: No. of Valid Common Sites",
                       true,
                       gdCommonSites},
        TComponentCase{"TransitionsOnly",
                       {gdOneNuc, gdKimura2para, gdAll},
                       "s: Transitions only",
                       true,
                       gdNucTsOnly},
        TComponentCase{"TransversionsOnly",
                       {gdOneNuc, gdKimura2para, gdNucTsOnly},
                       "v: Transversions only",
                       true,
                       gdNucTvOnly},
        TComponentCase{"Ratio", {gdOneNuc, gdKimura2para, gdAll}, "R = s/v", true, gdNucRatioTsTv},
        TComponentCase{"Synonymous",
                       {gdSynNonSyn, gdNeiGojobori, gdNonsynOnly},
                       "s: Synonymous only",
                       true,
                       gdSynOnly},
        TComponentCase{"Nonsynonymous",
                       {gdSynNonSyn, gdNeiGojobori, gdSynOnly},
                       "n: Nonsynonymous only",
                       true,
                       gdNonsynOnly},
        TComponentCase{"FourFold",
                       {gdSynNonSyn, gdNeiGojobori, gdSynOnly},
                       "At 4-fold degenerate sites only",
                       true,
                       gdSyn4Fold},
        TComponentCase{
            "NoneHeldYet", {gdOneNuc, gdKimura2para}, "s: Transitions only", true, gdNucTsOnly},
        TComponentCase{"AModelTextIsNoComponent",
                       {gdOneNuc, gdKimura2para, gdAll},
                       "Tamura-Nei model",
                       false,
                       gdAll},
        TComponentCase{"AnUnknownText",
                       {gdOneNuc, gdKimura2para, gdAll},
                       "s: transitions only",
                       false,
                       gdAll}),
    [](const ::testing::TestParamInfo<TComponentCase>& info) { return info.param.Name; });

TEST(TDistPack, AddTypeFromTextGroups) {
    TDistPack p;
    // The result is false although two types were added, so false does not mean that the pack is
    // unchanged. With true as second argument "Amino acid" brings gdThreeNuc along with gdAmino.
    EXPECT_FALSE(p.AddTypeFromText("Amino acid", true));
    EXPECT_TRUE(p.HasDistType(gdThreeNuc));
    EXPECT_TRUE(p.HasDistType(gdAmino));
    // One text can stand for a method and its correction; both are added by the single call.
    EXPECT_TRUE(p.AddTypeFromText("Nei-Gojobori method (Jukes-Cantor)", false));
    EXPECT_TRUE(p.HasDistType(gdNeiGojobori));
    EXPECT_TRUE(p.HasDistType(gdJukesCantor));
    EXPECT_FALSE(p.AddTypeFromText("p-Distance", false)); // case matters
    EXPECT_FALSE(p.HasDistType(gdPropDist));
    // The two spaces before the > sign belong to the text that is matched. Here too the type is
    // stored while the call returns false.
    EXPECT_FALSE(p.AddTypeFromText("Positive selection (HA: dN  > dS)", false));
    EXPECT_TRUE(p.HasDistType(gdPosSelTest));

    TDistPack q;
    q.AddTypeFromText("Amino acid", false);
    EXPECT_FALSE(q.HasDistType(gdThreeNuc));
}

// One set of option rows with everything the pack must hold afterwards. A row that sets nothing
// for a field expects its default: 1000 replications, seed 1, gamma 0.0, no categories and an R
// value of -1.0.
struct SetupCase {
    const char* Label;
    TDistTreeDlgOption Option;
    Rows Settings;
    std::vector<TDistType> Expected; // in the order held
    std::int32_t BootReps;
    std::int32_t RandSeed;
    double GammaParameter;
    std::int32_t GammaCategories;
    double InaRValue;
    std::string GeneticCode;
    std::int32_t SeedBound; // bound asked of the seed source; 0 when none drawn
};

class TDistPackSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(TDistPackSetup, BuildsThePackFromRows) {
    const SetupCase& c = GetParam();
    TStoredMainWindowState state;
    state.SetCodeTableName("Vertebrate Mitochondrial");
    // The value 42 differs from the default seed 1, so RandSeed alone shows whether setup took a
    // drawn seed.
    FixedSeeds seeds(42);
    TDistPack p;
    {
        // The state is needed only during setup. GeneticCode is checked after this scope has
        // ended, so the name must have been stored in the pack by then.
        const auto installed = MainWindowStatePort().Scoped(state);
        p.SetupFromSettings(c.Option, c.Settings, true);
    }
    std::vector<TDistType> held;
    // Collects entries up to the first gdNone. The index limit is needed for a full pack, which
    // has no gdNone to stop at.
    for (std::int32_t i = 0; i < TDistPack::MaxDistTypes && p.DistType(i) != gdNone; ++i)
        held.push_back(p.DistType(i));
    EXPECT_EQ(held, c.Expected) << c.Label;
    EXPECT_EQ(p.BootReps(), c.BootReps) << c.Label;
    EXPECT_EQ(p.RandSeed(), c.RandSeed) << c.Label;
    EXPECT_EQ(p.GammaParameter(), c.GammaParameter) << c.Label;
    EXPECT_EQ(p.NoOfGammaCategories(), c.GammaCategories) << c.Label;
    EXPECT_EQ(p.InaRValue(), c.InaRValue) << c.Label;
    EXPECT_EQ(p.GeneticCode(), c.GeneticCode) << c.Label;
    EXPECT_EQ(seeds.Below, c.SeedBound) << c.Label;
}

// The computation type of the option comes first, and the variance type last even when its row is
// first. In the first case "(G+I)" gives both gdGamma and gdInvar, the seed is drawn below 100,
// and "Not Applicable" as code table falls back to the main window's name. Monte Carlo draws below
// 1000 and "Standard" is kept. With true passed to setup, the amino acid and syn-nonsynonymous
// rows expect gdThreeNuc before their own type. Without gamma rates a gamma text that is no number
// becomes -1 and raises nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, TDistPackSetup,
    ::testing::Values(
        SetupCase{
            "nucleotide gamma+invariant, bootstrap",
            dtdoPairwiseDist,
            {"Variance Estimation Method=Bootstrap method", "No. of Bootstrap Replications=500",
             "Substitutions Type=Nucleotide", "Model/Method=Tamura-Nei model",
             "Substitutions to Include=d: Transitions + "
             "Transversions",
             "Rates among Sites=Gamma Distributed With Invariant Sites (G+I)",
             "Gamma Parameter=0.75", "No of Discrete Gamma Categories=4",
             "Pattern among Lineages=Same (Homogeneous)", "Genetic Code Table=Not Applicable"},
            {gdPairwise, gdOneNuc, gdTamuraNei, gdGamma, gdInvar, gdBootstrapVar},
            500,
            42,
            0.75,
            4,
            -1.0,
            "Vertebrate Mitochondrial",
            100},
        SetupCase{"modified Nei-Gojobori with a ratio, Monte Carlo",
                  dtdoSelectionZTest,
                  {"Scope=Overall Average",
                   "Test Hypothesis (HA: alternative)=Positive "
                   "selection (HA: dN  > dS)",
                   "Substitutions Type=Syn-Nonsynonymous",
                   "Model/Method=Modified Nei-Gojobori method (Jukes-Cantor)",
                   "Fixed Transition/Transversion Ratio=2.5", "No. of Monte Carlo Replications=200",
                   "Genetic Code Table=Standard",
                   "Pattern among Lineages=Different (Heterogeneous)"},
                  {gdZSelectionTest, gdOverallMean, gdPosSelTest, gdThreeNuc, gdSynNonSyn, gdIna,
                   gdJukesCantor, gdHetero, gdMonteCarloTest},
                  200,
                  42,
                  0.0,
                  0,
                  2.5,
                  "Standard",
                  1000},
        SetupCase{"disparity index adds differences; texts not numbers become -1",
                  dtdoDisparityIndex,
                  {"Substitutions Type=Amino acid", "Rates among Sites=Has Invariant Sites (I)",
                   "Gamma Parameter=Not Applicable", "No of Discrete Gamma Categories=four",
                   "Variance Estimation Method=Analytical method"},
                  {gdDisparityIndex, gdNoOfDiff, gdThreeNuc, gdAmino, gdInvar, gdAnalyticalVar},
                  1000,
                  1,
                  -1.0,
                  -1,
                  -1.0,
                  "Vertebrate Mitochondrial",
                  0},
        SetupCase{"option without a computation type, no rows",
                  dtdoNJTree,
                  {},
                  {},
                  1000,
                  1,
                  0.0,
                  0,
                  -1.0,
                  "Vertebrate Mitochondrial",
                  0}));

TEST(TDistPack, SetupFromSettingListUsesNameValuePairs) {
    TAnalysisSettingList settings;
    auto kind = std::make_unique<TPickListAnalysisSetting>(0);
    // The choices are one comma-separated text, and the first of them is the value in force: the
    // name below is built from "Nucleotide" and "Kimura 2-parameter model".
    kind->Setup("Substitutions Type", "Nucleotide,Amino acid");
    settings.push_back(std::move(kind));
    auto model = std::make_unique<TPickListAnalysisSetting>(1);
    model->Setup("Model/Method", "Kimura 2-parameter model,p-distance");
    settings.push_back(std::move(model));
    TDistPack p;
    p.SetupFromSettings(dtdoOverallMean, settings, false);
    EXPECT_EQ(p.Name(), "Nucleotide: Kimura 2-parameter ");
    EXPECT_EQ(p.ComputationType(), gdOverallMean);
}

TEST(TDistPack, AssignCopiesEverything) {
    TStoredMainWindowState state;
    state.SetCodeTableName("Yeast Mitochondrial");
    TDistPack src;
    {
        const auto installed = MainWindowStatePort().Scoped(state);
        // No row asks for bootstrap or Monte Carlo, so no seed is drawn and no seed source is
        // installed here. The pack ends with two entries, the pairwise type and gdGamma, hence the
        // cursor of 2 at the end.
        src.SetupFromSettings(dtdoPairwiseDist,
                              {"Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=1.5",
                               "No of Discrete Gamma Categories=5"},
                              false);
    }
    src.SetInaRValue(3.0);
    TDistPack dst;
    dst.Assign(src);
    // Both sides get the same caption "x", so a difference can only come from the contents of the
    // packs.
    EXPECT_EQ(dst.GetDebugStrings("x"), src.GetDebugStrings("x"));
    EXPECT_EQ(dst.GeneticCode(), "Yeast Mitochondrial");
    EXPECT_EQ(dst.NoOfGammaCategories(), 5);
    EXPECT_EQ(dst.Cursor(), 2);
}

TEST(TDistPack, StreamBlockRoundTrips) {
    TDistPack src = PackOf({gdSynNonSyn, gdNeiGojobori, gdPropDist, gdBootstrapVar});
    src.SetBootReps(250);
    src.SetRandSeed(17);
    src.SetGammaParameter(0.5);
    src.SetInaRValue(1.25);
    std::stringstream s;
    src.WriteToStream(s);
    const std::string bytes = s.str();
    // The block has a fixed size of 233 bytes however many types are held; a change of layout
    // shows up here first.
    ASSERT_EQ(bytes.size(), 4u + 201u + 8u + 8u + 12u);
    // The length 5 is needed because the literal has zero bytes; without it the string would end
    // after the first byte.
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x01\x00\x00\x00\x04", 5)); // version, gdSynNonSyn

    TDistPack dst;
    std::istringstream in(bytes);
    ASSERT_TRUE(dst.ReadFromStream(in));
    EXPECT_EQ(dst.GetDebugStrings("p"), src.GetDebugStrings("p"));
    // Reading puts the cursor behind the last type, so types can be added to a restored pack as to
    // the one that was written.
    EXPECT_EQ(dst.Cursor(), 4);
    EXPECT_EQ(dst.InaRValue(), 1.25);
}

TEST(TDistPack, AGammaShapeThatIsNotAPositiveNumberIsRefused) {
    const FixedSeeds seeds(3);
    // "nan" and "inf" are listed because a number parser may accept them; they must be refused
    // like a text that is no number at all.
    for (const char* shape : {"-1", "0", "abc", "-0.5", "nan", "inf", ""}) {
        TDistPack p;
        try {
            p.SetupFromSettings(dtdoPairwiseDist,
                                {"Substitutions Type=Nucleotide",
                                 "Rates among Sites=Gamma Distributed (G)",
                                 std::string("Gamma Parameter=") + shape},
                                false);
            // Reached only when nothing was raised. It records the failure and lets the loop go
            // on, so each shape that gets through is named.
            ADD_FAILURE() << "\"" << shape << "\" was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("The \"Gamma Parameter\" must be a number above 0, "
                                               "not \"") +
                                       shape + "\".");
        }
    }
    TDistPack good;
    good.SetupFromSettings(dtdoPairwiseDist,
                           {"Substitutions Type=Nucleotide",
                            "Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=0.75"},
                           false);
    EXPECT_EQ(good.GammaParameter(), 0.75);
    // A stored pack with gamma rates and a negative or non-finite shape is
    // damage; 0 (no rate variation) is not.
    for (const double shape : {-1.0, std::nan(""), HUGE_VAL, 0.0, 2.5}) {
        // Settings and stream differ on 0: as a typed value it is refused above, in a stored block
        // it is accepted. The setter takes even NaN, which is how the damaged blocks are made.
        TDistPack src = PackOf({gdOneNuc, gdKimura2para, gdGamma});
        src.SetGammaParameter(shape);
        std::stringstream s;
        src.WriteToStream(s);
        TDistPack dst;
        std::istringstream in(s.str());
        // Both conditions are needed: NaN and -1.0 fail the first one, while HUGE_VAL passes it
        // and is stopped by the finite test.
        EXPECT_EQ(dst.ReadFromStream(in), shape >= 0.0 && std::isfinite(shape)) << shape;
    }
}

TEST(TDistPack, DamagedStreamBlockIsRefusedAndLeavesThePack) {
    TDistPack src = PackOf({gdOneNuc, gdJukesCantor});
    std::stringstream s;
    src.WriteToStream(s);
    const std::string bytes = s.str();
    // Cuts the block to nothing, inside the four version bytes, in the middle, and one byte short
    // of the end.
    for (const std::size_t keep :
         {std::size_t{0}, std::size_t{3}, std::size_t{100}, bytes.size() - 1}) {
        // Starts with a type that the source does not hold, so a read that changed the pack before
        // it failed would show in entry 0.
        TDistPack dst = PackOf({gdAmino});
        std::istringstream in(bytes.substr(0, keep));
        EXPECT_FALSE(dst.ReadFromStream(in)) << keep;
        EXPECT_EQ(dst.DistType(0), gdAmino) << keep;
    }
    std::string bad = bytes;
    // Byte 4 is the first one after the version and holds the first type. The length stays right,
    // so only the check of the value can refuse this block.
    bad[4] = static_cast<char>(200); // no TDistType
    TDistPack dst;
    std::istringstream in(bad);
    EXPECT_FALSE(dst.ReadFromStream(in));
    EXPECT_FALSE(dst.IsValid());
}

} // namespace

} // namespace zelk
