/*
 * Pins down the analysis catalogue with tables of expected results. One group checks which actions
 * are enabled and shown for each kind of data and each build switch, another which data tests the
 * active data passes. The route tests ask the catalogue for the same request from two sides, the
 * dispatch and the options step, and allow them to differ only where ExpectedDifference says so.
 * The last test ties each action to its option code and its name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "options/TAnalysisCatalogue.h"

namespace zelk {

namespace {

// ---- Enable rules: data kind x action -----------------------------------------------

// The window's data kinds in the order of the columns below.
constexpr TWindowDataKind Kinds[] = {
    {snNucleotide, false}, // N: non-coding nucleotides
    {snNucleotide, true},  // C: coding nucleotides
    {snProtein, false},    // P: protein
    {snDistance, false},   // D: distance matrix
    {snTree, false},       // T: a tree
};
// Labels for the failure trace, one letter per entry of Kinds. Both must keep the order of the
// columns in the row strings, since all of them are indexed with the same k.
constexpr const char* KindNames = "NCPDT";

// One character per kind: 'Y' set true, 'n' set false, '-' left as it is.
struct EnableRow {
    TAnalysisActionId Id;
    // Five marks, one for each entry of Kinds, read by position. A column added to Kinds needs a
    // further mark in each row, here and in Visible.
    const char* Enabled;
    const char* Visible;
};

// The prototyper layout: switch on, developer mode off.
const EnableRow PrototyperRows[] = {
    {aaPairwiseDistance, "YYYnn", "-----"},
    {aaOverallMeanDistance, "YYYnn", "-----"},
    {aaWithinMeanDistance, "YYYnn", "-----"},
    {aaBetweenMean, "YYYnn", "-----"},
    {aaNetMean, "YYYnn", "-----"},
    {aaMeanDiversityWithin, "YYYnn", "-----"},
    {aaMeanDiversityEntire, "YYYnn", "-----"},
    {aaMeanDiversityInterPop, "YYYnn", "-----"},
    {aaCoefficientOfDifferentiation, "YYYnn", "-----"},
    {aaConstructMLTree, "YYYnn", "-----"},
    {aaConstructNJTree, "YYYYn", "-----"},
    {aaConstructMETree, "YYYYn", "-----"},
    {aaConstructUPGMATree, "YYYYn", "-----"},
    {aaConstructMPTree, "YYYnn", "-----"},
    {aaAnalyzeTreeML, "YYYnY", "-----"},
    {aaAnalyzeTreeLS, "YYYYY", "-----"},
    {aaAnalyzeTreeMP, "YYYnY", "-----"},
    {aaAncestralSeqsML, "YYYnn", "-----"},
    {aaAncestralSeqsMP, "-----", "nnnnn"},
    {aaPredictLivingSequence, "YYYnn", "nnnnn"},
    {aaFindBestDNA, "YYYnn", "-----"},
    {aaDisparityIndex, "YYYnn", "-----"},
    {aaSubstitutionMatrix, "YYYnn", "-----"},
    {aaTransitionBias, "YYnYY", "-----"},
    {aaMCLMatrix, "YYnYY", "-----"},
    {aaMCLBias, "YYnYY", "-----"},
    {aaPatternDisparity, "YYYnn", "-----"},
    {aaCompositionDistance, "YYYnn", "-----"},
    {aaEstimateSelectionForEachCodon, "-----", "nnnnn"},
    {aaCodonZTest, "nYnnn", "-----"},
    {aaCodonFisherTest, "nYnnn", "-----"},
    {aaTajimaNeutralityTest, "-----", "YYYnY"},
    {aaGammaParameterML, "YYYnn", "-----"},
    {aaPositionByPositionRatesML, "YYYnn", "-----"},
    {aaTajimaRateTest, "YYYnn", "-----"},
    {aaMolecularClockTest, "YYYnn", "-----"},
    {aaComputeTimetreeML, "YYYnn", "-----"},
    {aaComputeTimetreeLS, "-----", "-----"},
};

// The mark '-' becomes an empty optional, which is not equal to false. A rule that starts to set a
// state it used to leave alone therefore fails, even if it sets it to false.
std::optional<bool> Expected(char AMark) {
    if (AMark == '-')
        return std::nullopt;
    return AMark == 'Y';
}

// Runs one action through the five data kinds and compares both halves of its state. In ASwitches
// the prototyper switch comes first and developer mode second.
void CheckRow(const EnableRow& ARow, const TBuildSwitches& ASwitches) {
    const TAnalysisAction& action = TAnalysisCatalogue::Action(ARow.Id);
    for (std::size_t k = 0; k < std::size(Kinds); ++k) {
        // Names the action and the column letter in a failure, since the loop would otherwise
        // report the same source line for all kinds.
        SCOPED_TRACE(std::string(action.Name) + " on " + KindNames[k]);
        const TActionState state = AnalysisActionState(action, Kinds[k], ASwitches);
        EXPECT_EQ(state.Enabled, Expected(ARow.Enabled[k]));
        EXPECT_EQ(state.Visible, Expected(ARow.Visible[k]));
    }
}

TEST(AnalysisCatalogueEnableRules, PrototyperLayoutByDataKind) {
    // An action added to the catalogue fails here until it has a row in the table, so its rules
    // cannot go untested unnoticed.
    ASSERT_EQ(std::size(PrototyperRows), AnalysisActionCount);
    for (const EnableRow& row : PrototyperRows)
        CheckRow(row, {true, false});
}

TEST(AnalysisCatalogueEnableRules, TheSwitchesChangeOnlyTheirActions) {
    // With the prototyper switch off these are shown or enabled regardless of
    // the coding flag; everything else keeps the prototyper rows.
    const EnableRow switchOff[] = {
        {aaAncestralSeqsMP, "-----", "YYYnn"},
        {aaEstimateSelectionForEachCodon, "-----", "YYYYY"},
        {aaCodonZTest, "YYnYY", "-----"},
        {aaCodonFisherTest, "YYnYY", "-----"},
        {aaTajimaNeutralityTest, "-----", "YYYYY"},
    };
    // Goes through the full table and swaps in the row from switchOff that has the same Id, if
    // there is one. The swap replaces the whole row, so an entry there must state both columns.
    // For aaCodonZTest, "nYnnn" becomes "YYnYY": non-coding nucleotides are now accepted, protein
    // still is not.
    for (const EnableRow& row : PrototyperRows) {
        const EnableRow* changed = nullptr;
        for (const EnableRow& c : switchOff)
            if (c.Id == row.Id)
                changed = &c;
        CheckRow(changed != nullptr ? *changed : row, {false, false});
    }
    // With both switches on, aaPredictLivingSequence is shown for all five kinds, where the
    // prototyper row hides it. Which kinds enable it stays the same.
    CheckRow({aaPredictLivingSequence, "YYYnn", "YYYYY"}, {true, true});
}

TEST(AnalysisCatalogueEnableRules, CodonTestsFollowTheCodingFlagNotTheDataType) {
    // A distance matrix chosen after the coding example keeps the coding flag.
    const TAnalysisAction& z = TAnalysisCatalogue::Action(aaCodonZTest);
    // Column D of the table has 'n' for this action, but there the coding flag is off. With the
    // flag on, the same distance data enables the test.
    EXPECT_EQ(AnalysisActionState(z, {snDistance, true}, {true, false}).Enabled, true);
    // Protein is refused even with the coding flag set. An optional compared with false must hold
    // a value, so the rule has to set the state and not just leave it.
    EXPECT_EQ(AnalysisActionState(z, {snProtein, true}, {true, false}).Enabled, false);
    EXPECT_EQ(AnalysisActionState(z, {snNoToken, false}, {true, false}).Enabled, false);
}

// ---- Data tests: active data x test --------------------------------------------------

struct DataTestRow {
    const char* Kind;
    // Five flags, which the rows below set for: a data type is present, sequences, distances,
    // nucleotides, coding data.
    TActiveDataFacts Facts;
    // Expected result of CanRunAnalysis, which is separate from the data tests. A data type
    // without data may run although only adtNone passes, and with nothing active adtNone passes
    // although nothing may run.
    bool CanRun;
    // adtNone, adtHasSequenceData, adtHasSequenceOrDistanceData,
    // adtIsNucleotideData, adtIsCodingData
    const char* Passes;
};

const DataTestRow DataTestRows[] = {
    {"nothing", {false, false, false, false, false}, false, "Ynnnn"},
    {"a data type without data", {true, false, false, false, false}, true, "Ynnnn"},
    {"nucleotides", {true, true, false, true, false}, true, "YYYYn"},
    {"coding nucleotides", {true, true, false, true, true}, true, "YYYYY"},
    {"protein", {true, true, false, false, false}, true, "YYYnn"},
    {"distances", {true, false, true, false, false}, true, "YnYnn"},
};

TEST(AnalysisCatalogueDataTests, EachTestOnEachKindOfActiveData) {
    // The order must match the characters of Passes, which are read with the same index. For
    // "distances", "YnYnn" means that only adtNone and adtHasSequenceOrDistanceData pass.
    constexpr TActionDataTest tests[] = {adtNone, adtHasSequenceData, adtHasSequenceOrDistanceData,
                                         adtIsNucleotideData, adtIsCodingData};
    for (const DataTestRow& row : DataTestRows) {
        SCOPED_TRACE(row.Kind);
        EXPECT_EQ(CanRunAnalysis(row.Facts), row.CanRun);
        for (std::size_t t = 0; t < std::size(tests); ++t)
            EXPECT_EQ(PassesDataTest(tests[t], row.Facts), row.Passes[t] == 'Y') << t;
    }
}

// ---- Routes: the dispatch's code beside the options step's --------------------------

std::optional<TDistTreeDlgOption> DispatchCode(const TRouteKey& AKey) {
    // A missing route becomes an empty optional. Two sides that both know no route thus count as
    // agreeing, and the sweep below needs no special case for them.
    const TAnalysisRoute* route = TAnalysisCatalogue::DispatchRoute(AKey);
    return route == nullptr ? std::nullopt : std::optional(route->DispatchCode);
}

std::optional<TDistTreeDlgOption> DialogCode(const TRouteKey& AKey) {
    // The counterpart for the options step. It looks the key up separately and reads the other
    // code field of the route.
    const TAnalysisRoute* route = TAnalysisCatalogue::DialogRoute(AKey);
    return route == nullptr ? std::nullopt : std::optional(route->DialogCode);
}

// The three places where the two sides differ on purpose.
enum class Difference { None, MyVox, UserTreeQuorix, Alignment };

// States the intended exceptions independently of the catalogue. The numeric values of the result
// also serve as indices into the tally of the sweep, so None has to stay first.
Difference ExpectedDifference(const TRouteKey& AKey) {
    // Predicting living sequences is left out because both sides then give the same code, whatever
    // HasMyVox says.
    if (AKey.First == ppAncSeq && (AKey.Second == ppML || AKey.Second == ppMP) && AKey.HasMyVox &&
        AKey.Third != ppPredictLivingSeq)
        return Difference::MyVox;
    if (AKey.First == ppAnalyzeUserTree && AKey.Second != ppMP && AKey.Second != ppML) {
        // Least squares with the Quorix variant; MUSCLE without it; any
        // other method with it.
        const bool quorix = AKey.Third == ppQuorix;
        // For methods other than least squares the inequality acts as an exclusive or. MUSCLE with
        // Quorix gives true != true, so no difference is expected; no method with Quorix gives
        // false != true, so one is.
        if (AKey.Second == ppLeastSquares ? quorix : (AKey.Second == ppMuscle) != quorix)
            return Difference::UserTreeQuorix;
    }
    if (AKey.First == ppAlign || AKey.First == ppMuscle)
        return Difference::Alignment;
    return Difference::None;
}

// Sweeps the pairs of process types from ppNone to ppCalTest with three variants and both MyVox
// settings. Agreement is required where no difference is expected, and a real difference where one
// is, so an exception that no longer applies fails as well.
TEST(AnalysisCatalogueRoutes, TheTwoSidesAgreeBeyondTheThreeIntendedDifferences) {
    // One counter for each value of Difference, in the order of the enum.
    int differences[4] = {0, 0, 0, 0};
    for (int first = ppNone; first <= ppCalTest; ++first)
        for (int second = ppNone; second <= ppCalTest; ++second)
            for (const TProcessType third : {ppNone, ppPredictLivingSeq, ppQuorix})
                for (const bool myVox : {false, true}) {
                    const TRouteKey key{static_cast<TProcessType>(first),
                                        static_cast<TProcessType>(second), third, myVox};
                    const Difference expected = ExpectedDifference(key);
                    ++differences[static_cast<int>(expected)];
                    if (expected == Difference::None)
                        ASSERT_EQ(DispatchCode(key), DialogCode(key))
                            << EnumToName(key.First) << " " << EnumToName(key.Second) << " "
                            << EnumToName(key.Third) << " " << myVox;
                    else
                        ASSERT_NE(DispatchCode(key), DialogCode(key))
                            << EnumToName(key.First) << " " << EnumToName(key.Second) << " "
                            << EnumToName(key.Third) << " " << myVox;
                }
    // Shows that the sweep actually met each kind of exception. Otherwise a condition in
    // ExpectedDifference that never holds would go unnoticed.
    EXPECT_GT(differences[1], 0);
    EXPECT_GT(differences[2], 0);
    EXPECT_GT(differences[3], 0);
}

// The same four-part key is put to both sides, for maximum likelihood and for maximum parsimony.
// The special code comes from the dispatch alone; the options step answers with the ordinary
// ancestral sequence code.
TEST(AnalysisCatalogueRoutes, MyVoxHasItsOwnCodeOnlyInTheDispatch) {
    EXPECT_EQ(DispatchCode({ppAncSeq, ppML, ppNone, true}), dtdoMLInferAncSeqMyVox);
    EXPECT_EQ(DialogCode({ppAncSeq, ppML, ppNone, true}), dtdoMLInferAncSeq);
    EXPECT_EQ(DispatchCode({ppAncSeq, ppMP, ppNone, true}), dtdoMPInferAncSeqMyVox);
    EXPECT_EQ(DialogCode({ppAncSeq, ppMP, ppNone, true}), dtdoMPInferAncSeq);
    // Predicting living sequences wins over the MyVox form on both sides.
    EXPECT_EQ(DispatchCode({ppAncSeq, ppML, ppPredictLivingSeq, true}), dtdoMLPredictLivingSeq);
    EXPECT_EQ(DialogCode({ppAncSeq, ppML, ppPredictLivingSeq, true}), dtdoMLPredictLivingSeq);
}

TEST(AnalysisCatalogueRoutes, UserTreeQuorixDiffersByMethod) {
    // The dispatch keeps least squares on its OLS road; the options step
    // gives the Quorix code.
    const TRouteKey lsQuorix{ppAnalyzeUserTree, ppLeastSquares, ppQuorix};
    // The road is checked beside the code, because the code alone does not show which way the
    // dispatch takes.
    EXPECT_EQ(TAnalysisCatalogue::DispatchRoute(lsQuorix)->Road, drSeqOrDistTree);
    EXPECT_EQ(DispatchCode(lsQuorix), dtdoOLSComputeUserTreeBLens);
    EXPECT_EQ(DialogCode(lsQuorix), dtdoQuorix);
    // With no method the dispatch starts the Quorix query; the options step has no code.
    const TRouteKey quorix{ppAnalyzeUserTree, ppNone, ppQuorix};
    EXPECT_EQ(TAnalysisCatalogue::DispatchRoute(quorix)->Road, drQuorix);
    EXPECT_EQ(DialogCode(quorix), std::nullopt);
    // MUSCLE: the options step reads it as least squares; the dispatch only
    // knows it with the Quorix variant.
    EXPECT_EQ(DialogCode({ppAnalyzeUserTree, ppMuscle}), dtdoOLSComputeUserTreeBLens);
    EXPECT_EQ(DispatchCode({ppAnalyzeUserTree, ppMuscle}), std::nullopt);
    EXPECT_EQ(DialogCode({ppAnalyzeUserTree, ppMuscle, ppQuorix}), dtdoQuorix);
    EXPECT_EQ(DispatchCode({ppAnalyzeUserTree, ppMuscle, ppQuorix}), dtdoQuorix);
}

// Only the first process type is given. The empty dispatch code against dtdoAlign is what
// ExpectedDifference reports as Alignment.
TEST(AnalysisCatalogueRoutes, AlignmentRequestsHaveACodeButNoDispatch) {
    for (const TProcessType first : {ppAlign, ppMuscle}) {
        EXPECT_EQ(DispatchCode({first}), std::nullopt);
        EXPECT_EQ(DialogCode({first}), dtdoAlign);
    }
}

TEST(AnalysisCatalogue, EveryActionHasTheOptionCodeOfItsRequest) {
    for (const TAnalysisAction& action : TAnalysisCatalogue::Actions()) {
        SCOPED_TRACE(action.Name);
        // The MyVox member is left out, so these are the plain requests. Their dispatch code must
        // equal the option code stored with the action, which keeps the two tables in step.
        const TRouteKey key{action.ProcessTypes[0], action.ProcessTypes[1], action.ProcessTypes[2]};
        EXPECT_EQ(DispatchCode(key), action.OptionCode);
        // Compares addresses, so the lookup must return this very entry. Two actions with the same
        // name would fail here, because a name can lead to only one of them.
        EXPECT_EQ(TAnalysisCatalogue::FindAction(action.Name), &action);
    }
    EXPECT_EQ(TAnalysisCatalogue::FindAction("LikelihoodRelTime"),
              &TAnalysisCatalogue::Action(aaComputeTimetreeML));
    // A name that the catalogue does not hold gives a null pointer, so callers have to test the
    // result before using it.
    EXPECT_EQ(TAnalysisCatalogue::FindAction("OpenTreeSessionAction"), nullptr);
}

} // namespace

} // namespace zelk
