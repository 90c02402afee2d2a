/*
 * Holds a constant table of analysis actions and runs a chosen row of it. Small constexpr builders
 * make the rows, and a caller gets a row by its name or through a span over the table. The handler
 * then takes the row through fixed steps: the ML guard, the check for active data, the row's data
 * test, and last a request filled from the row and dispatched. The window state is asked anew at
 * each check and nothing is kept between runs. What differs between actions lies in the rows, so
 * the handler has no code for a particular action name.
 */
#include "app/options/MAnalysisActions.h"

#include "app/options/MProcessPack.h"
#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Ends in a colon and a space because the handler appends the error's message directly to it.
constexpr std::string_view AnalysisPrefix =
    "Oh no! An error has occurred so that the analysis could not be completed: ";

// A macro can join its arguments to the shared wording as adjacent string literals, which gives a
// single literal at compile time for the views below. Both arguments must therefore be string
// literals themselves.
#define ZELK_ML_RUNNING_TEXT(FIRST_LINE, SECOND_BREAK)                                             \
    FIRST_LINE "\nIn order to avoid thread collisions, only one multithreaded calculation may be " \
               "run at a time.To run " SECOND_BREAK                                                \
               "multiple ML analyses simultaneously, run each analysis using a single thread."

constexpr std::string_view MLRunning = ZELK_ML_RUNNING_TEXT(
    "A multi-threaded Maxmimum Likelihood analysis is already running in ZELK.", "\n");
// A text of its own for the RelTime row, whose second break is a carriage return plus line feed
// where MLRunning has a line feed alone.
constexpr std::string_view RelTimeMLRunning = ZELK_ML_RUNNING_TEXT(
    "A multhithreaded Maxmimum Likelihood analysis is already running in ZELK.", "\r\n");

#undef ZELK_ML_RUNNING_TEXT

// One row; the default prefix, no ML guard and no wizard unless given.
constexpr TAnalysisAction Row(std::string_view AName, std::string_view ACaption,
                              std::array<TProcessType, 3> ATypes, TActionDataTest ATest,
                              std::string_view AMessage, std::string_view AHint,
                              std::string_view APrefix = AnalysisPrefix, bool AMLGuard = false) {
    // The values are matched to the fields of TAnalysisAction by position, so a field added or
    // moved there must be added or moved here too. The first false is RequestsCodingData and the
    // second is UsesCalibrationWizard; the wrappers below switch them on. The row stores views and
    // copies no text, so the arguments must outlive the table, as string literals do.
    return TAnalysisAction{AName,
                           ACaption,
                           ATypes,
                           ATest,
                           false,
                           AMessage,
                           AHint,
                           APrefix,
                           AMLGuard,
                           false,
                           AMLGuard ? MLRunning : std::string_view()};
}

// Works on its own copy of the row and returns it, so it can wrap a Row call inside the table.
// Flag and message are set together because the handler shows the message whenever the flag stops
// a run.
constexpr TAnalysisAction MLGuarded(TAnalysisAction ARow) {
    ARow.MLGuard = true;
    ARow.MLRunningMessage = MLRunning;
    return ARow;
}

// Gives the row a second chance: when its data test fails, the handler asks the host for coding
// data and tests again before it shows the failure message.
constexpr TAnalysisAction CodonTest(TAnalysisAction ARow) {
    ARow.RequestsCodingData = true;
    return ARow;
}

// Sets its own message as well as the flag, so wrapping the result in MLGuarded would replace that
// message with the general one.
constexpr TAnalysisAction RelTimeML(TAnalysisAction ARow) {
    ARow.MLGuard = true;
    ARow.UsesCalibrationWizard = true;
    ARow.MLRunningMessage = RelTimeMLRunning;
    return ARow;
}

// An empty view for the rows with adtNone. That test passes whatever the data is, so their failure
// message is not shown.
constexpr std::string_view NoMessage;

// The order of the rows is the order in which AnalysisActions presents them. Names must be unique,
// since the lookup stops at the first match. The process types are added to the request from left
// to right: PredictLivingSequenceAction fills all three places, ConstructNJTreeAction two and
// MolecularClockTestAction one. A row that leaves out the prefix gets AnalysisPrefix.
const TAnalysisAction Actions[] = {
    Row("PairwiseDistanceAction", "Compute Pairwise Distances...", {ppDistEst, ppPairTaxa},
        adtHasSequenceData, "Distance calculations require sequence data.",
        "Compute pairwise distances."),
    Row("OverallMeanDistanceAction", "Compute Overall Mean Distance...", {ppDistEst, ppOverallMean},
        adtHasSequenceOrDistanceData,
        "Distance computation requires sequence or pairwise distance data.",
        "Compute an overall mean distance."),
    Row("WithinMeanDistanceAction", "Compute Within Group Mean Distance",
        {ppDistEst, ppWithinGpAvg}, adtHasSequenceOrDistanceData,
        "Within Group average requires sequence or pairwise distance data.",
        "Compute the within group mean distance."),
    Row("BetweenMeanAction", "Compute Between Group Mean Distance...", {ppDistEst, ppBetweenGpAvg},
        adtHasSequenceOrDistanceData,
        "Between Group average requires sequence or pairwise distance data.",
        "Compute the between group mean distance."),
    Row("NetMeanAction", "Compute Net Between Group Mean Distances", {ppDistEst, ppNetBetweenGpAvg},
        adtHasSequenceOrDistanceData,
        "Net Between Group average requires sequence or pairwise distance data.",
        "Compute the net between group mean distances."),
    Row("MeanDiversityWithinAction", "Compute Mean Diversity Within Subpopulations",
        {ppDistEst, ppAvgInSubPops}, adtHasSequenceData,
        "Mean Diversity estimation requires sequence data.",
        "Compute the mean diversity within subpopulations."),
    Row("MeanDiversityEntireAction", "Compute Mean Diversity in Entire Population",
        {ppDistEst, ppAvgOverallPops}, adtHasSequenceData,
        "Diversity estimation requires sequence data.",
        "Compute the mean diversity for a whole population."),
    Row("MeanDiversityInterPopAction", "Compute Mean Interpopulation Diversity",
        {ppDistEst, ppInterPopDiversity}, adtHasSequenceData,
        "Diversity estimation requires sequence data.",
        "Compute the diversity across different populations."),
    Row("CoefficientOfDifferentiationAction", "Compute Coefficient of Differentiation",
        {ppDistEst, ppPorportionInterDiversity}, adtHasSequenceData,
        "Diversity estimation requires sequence data.",
        "Compute the coefficient of differentiation."),
    MLGuarded(Row("ConstructMLTreeAction", "Construct/Test Maximum Likelihood Tree...",
                  {ppInfer, ppML}, adtHasSequenceData,
                  "Maximum Likelihood tree construction requires sequence data.",
                  "Construct and test a maximum likelihood tree.")),
    Row("ConstructNJTreeAction", "Construct/Test Neighbor-Joining Tree...", {ppInfer, ppNJ},
        adtNone, NoMessage, "Construct and test a neighbor-joining tree."),
    Row("ConstructMETreeAction", "Construct/Test Minimum-Evolution Tree...", {ppInfer, ppME},
        adtNone, NoMessage, "Construct and test a minimum-evolution tree."),
    Row("ConstructUPGMATreeAction", "Construct/Test UPGMA Tree...", {ppInfer, ppUPGMA}, adtNone,
        NoMessage, "Construct and test a UPGMA tree."),
    Row("ConstructMPTreeAction", "Construct/Test Maximum ParsimonyTree(s)", {ppInfer, ppMP},
        adtHasSequenceData, "Maximum Parsimony Analysis requires sequence data.",
        "Construct and test a maximum parsimony tree."),
    MLGuarded(Row("AnalyzeTreeMLAction", "Analyze User Tree by Maximum Likelihood",
                  {ppAnalyzeUserTree, ppML}, adtHasSequenceData,
                  "Maximum Likelihood tree construction requires sequence data.",
                  "Analyze a user tree by maximum likelihood.")),
    Row("AnalyzeTreeLSAction", "Analyze User Tree by Least Squares",
        {ppAnalyzeUserTree, ppLeastSquares}, adtNone, NoMessage,
        "Analyze a user tree by least squares."),
    Row("AnalyzeTreeMPAction", "Analyze User Tree by Parsimony", {ppAnalyzeUserTree, ppMP},
        adtHasSequenceData, "Maximum Parsimony Analysis requires sequence data.",
        "Analyze a user tree by parsimony."),
    Row("AncestralSeqsMLAction", "Infer Ancestral Sequences (ML)...", {ppAncSeq, ppML},
        adtHasSequenceData,
        "Maximum Likelihood ancestral sequence inference requires sequence data.",
        "Infer ancestral sequences."),
    Row("AncestralSeqsMPAction", "Infer Ancestral Sequences (Parsimony)", {ppAncSeq, ppMP},
        adtHasSequenceData, "Maximum Parsimony Analysis requires sequence data.",
        "Infer ancestral sequences."),
    Row("PredictLivingSequenceAction", "&Predict Living Sequence",
        {ppAncSeq, ppML, ppPredictLivingSeq}, adtHasSequenceData,
        "Predict Living Sequence uses Maximum Likelihood Analysis which requires sequence data.",
        "Predict living sequence using the ML framework",
        "Oh no! Living sequence prediction failed: "),
    Row("FindBestDNAAction", "Find Best DNA/Protein Models (ML)...", {ppModelSelML},
        adtHasSequenceData, "Maximum Likelihood Analysis requires sequence data.",
        "Find the best DNA or Protein models.",
        "Oh no! An error occurred and ZELK could not complete the analysis: "),
    Row("DisparityIndexAction", "Disparity Index Test of Pattern Heterogenity",
        {ppDistTestPatternHomo}, adtHasSequenceData,
        "Disparity index calculations requires nucleotide sequence data.",
        "Perform a disparity index test."),
    Row("SubstitutionMatrixAction", "Estimate Substitution Matrix (ML)...", {ppSubPatternEstML},
        adtHasSequenceData, "Maximum Likelihood tree construction requires sequence data.",
        "Estimate a substitution matrix."),
    Row("TransitionBiasAction", "Estimate Transition/Transversion Bias (ML)...", {ppTsTvML},
        adtIsNucleotideData, "This Maximum Likelihood analysis requires DNA/RNA sequence data.",
        "Estimate a transition or transversion bias."),
    Row("MCLMatrixAction", "Compute MCL Substitution Matrix", {ppSubPatternEstMCL},
        adtIsNucleotideData,
        "MCL substitution matrix calculations require nucleotide sequence data.",
        "Compute a MCL substitution matrix."),
    Row("MCLBiasAction", "Compute MCL Transition/Transversion Bias", {ppTsTvMCL},
        adtIsNucleotideData,
        "Transition/transversion bias calculations require nucleotide sequence data.",
        "Compute a MCL transition or transversion bias."),
    Row("PatternDisparityAction", "Compute Pattern Disparity Index", {ppEstDispIndex},
        adtHasSequenceData, "Disparity index calculations require sequence data.",
        "Compute a pattern disparity index."),
    Row("CompositionDistanceAction", "Compute Composition Distances", {ppEstCompDist},
        adtHasSequenceData, "Composition distance calculations require sequence data.",
        "Compute composition distances."),
    Row("EstimateSelectionForEachCodonAction", "Estimate Selection for each Codon (HyPhy)",
        {ppEstimateSelectionCodons}, adtIsCodingData,
        "Codon-based selection analysis requires coding sequence data.",
        "Estimate a selection for each codon."),
    CodonTest(Row("CodonZTestAction", "Codon-based Z-test of Selection", {ppZtest}, adtIsCodingData,
                  "Codon-based tests of selection require protein-coding DNA sequences.",
                  "Perform a codon-based Z-test.")),
    CodonTest(Row("CodonFisherTestAction", "Codon-based Fisher's Exact Test of Selection",
                  {ppFisherExact}, adtIsCodingData,
                  "Codon-based tests of selection require protein-coding DNA sequences.",
                  "Perform Fisher's test of selection.")),
    Row("TajimaNeutralityTestAction", "Tajima's Test of Neutrality", {ppTajimaNeutrality},
        adtHasSequenceData, "Tajima's test of neutrality require sequence data.",
        "Perform Tajima's test of neutrality."),
    MLGuarded(Row("GammaParameterMLAction", "Estimate Gamma Parameter for Site Rates (ML)...",
                  {ppEstRateVarAmongSitesML}, adtHasSequenceData,
                  "Maximum Likelihood tree construction requires sequence data.",
                  "Estimate a gamma parameter for site rates,")),
    Row("PositionByPositionRatesMLAction", "Estimate Position-by-Position Rates (ML)...",
        {ppEstRateBySite}, adtHasSequenceData,
        "Maximum Likelihood tree construction requires sequence data.",
        "Perform an estimate of position-by-position rates."),
    Row("TajimaRateTestAction", "Tajima's Relative Rate Test", {ppTajimaRelativeRate},
        adtHasSequenceData, "Tajima's relative rate test requires sequence data.",
        "Perform Tajima's relative rate test."),
    Row("MolecularClockTestAction", "Test Molecular Clock (ML)", {ppMLClock}, adtHasSequenceData,
        "Maximum Likelihood Analysis requires sequence data.", "Test a molecular clock.",
        "Oh no! An error occurred and ZELK could not complete the command: "),
    RelTimeML(Row("ComputeTimetreeMLAction", "Compute Timetree (RelTime-ML)", {ppRelTimeML},
                  adtHasSequenceData, "Maximum Likelihood Analysis requires sequence data.",
                  "Compute a timetree.")),
    Row("ComputeTimetreeLSAction", "Compute Timetree (Reltime-&OLS)", {ppRelTimeLS, ppLeastSquares},
        adtNone, NoMessage, "Compute a timetree using OLS branch lengths for the Reltime method"),
};

} // namespace

// The span refers to the static table itself, so it and the rows reached through it stay valid for
// the rest of the run.
std::span<const TAnalysisAction> AnalysisActions() {
    return Actions;
}

const TAnalysisAction* FindAnalysisAction(std::string_view AName) {
    // The second name is turned into the table's own name before the search, so both lead to the
    // same row and the table needs no duplicate.
    if (AName == "LikelihoodRelTime")
        AName = "ComputeTimetreeMLAction";
    // A linear search with an exact, case-sensitive comparison. Iterating by reference matters,
    // because the address returned must be that of the table's row and not of a loop copy.
    for (const TAnalysisAction& action : Actions)
        if (action.Name == AName)
            return &action;
    return nullptr;
}

// The answer is not cached, so it can change between two calls as data is opened or closed.
bool CanRunAnalysis() {
    // The same answer with the prototyper switch off.
    return MainWindowState().HasActiveData();
}

bool PassesDataTest(TActionDataTest ATest) {
    const IMainWindowState& state = MainWindowState();
    // There is no default case, which lets compilers warn when a new enumerator of TActionDataTest
    // is not handled here.
    switch (ATest) {
    case adtNone:
        // Passes without a look at the kind of data; the handler has by then checked that some
        // data is active.
        return true;
    case adtHasSequenceData:
        return state.HasSequenceData();
    case adtHasSequenceOrDistanceData:
        // Either kind is enough, and distance data is asked about only when there is no sequence
        // data.
        return state.HasSequenceData() || state.HasDistanceData();
    case adtIsNucleotideData:
        return state.IsNucleotideData();
    case adtIsCodingData:
        return state.IsCodingData();
    }
    // Reached only by a value outside the enumerators, which counts as a failed test so that no
    // analysis starts on it.
    return false;
}

// The order of the checks decides what the user sees: a guarded row reports a running ML analysis
// even when no data is active, and a missing data set ends the action before a data message could
// appear.
void ExecuteAnalysisAction(const TAnalysisAction& AAction, const std::string& ASenderCaption,
                           IAnalysisActionHost& AHost) {
    // For a row without the guard the window state is not asked at all, so such an action may
    // start while a multi-threaded ML analysis runs.
    if (AAction.MLGuard && MainWindowState().MultithreadedMLIsRunning()) {
        ZelkUI().MessageDlg("", std::string(AAction.MLRunningMessage), mtInformation, mbOK, 0);
        return;
    }
    // Ends without a message, unlike the guard above and the data test below.
    if (!CanRunAnalysis())
        return;
    if (!PassesDataTest(AAction.DataTest)) {
        bool passes = false;
        // Without this flag a failed test is final. EstimateSelectionForEachCodonAction makes the
        // same adtIsCodingData test as CodonZTestAction, yet only the latter reaches the host's
        // request.
        if (AAction.RequestsCodingData) {
            AHost.RequestCodingData();
            // The host may leave the data as it was, so the result of the request has to be read
            // from the window state again.
            passes = PassesDataTest(AAction.DataTest);
        }
        if (!passes) {
            // Shown once, after the second test where there is one, so a user who has just made
            // the data coding does not see it.
            ZelkUI().ShowMessage(std::string(AAction.FailureMessage));
            return;
        }
    }
    // Covers fetching the wizard, filling the request and the dispatch; an exception from the
    // checks above goes to the caller. The request is local to this block, so it is already
    // destroyed when the handler below shows its message.
    try {
        TProcessPack request; // freed on every path
        // The host makes the wizard on first use, so it is asked only for a row that needs one.
        // The window keeps the wizard, and the request merely refers to it.
        if (AAction.UsesCalibrationWizard)
            request.CalibrationWizard = AHost.CalibrationWizard();
        // Places that a row leaves out are zero-initialised, so ppNone has to be the zero
        // enumerator for them to be skipped. For {ppInfer, ppNJ} the loop adds two types and
        // passes over the third place.
        for (const TProcessType t : AAction.ProcessTypes)
            if (t != ppNone)
                request.AddProcessType(t);
        // Takes the caption of the object that ran and not the row's Caption, since two action
        // names can share a row. It must be set before the dispatch, which works from the finished
        // request.
        request.CommonName = ASenderCaption;
        request.PerformAnalysis();
    } catch (const Exception& e) {
        // An empty message is the way for the dispatch to stop without telling the user anything,
        // so the prefix must not be shown alone.
        if (e.Message().empty())
            return;
        // With the message "no tree" the row PredictLivingSequenceAction would show "Oh no! Living
        // sequence prediction failed: no tree".
        ZelkUI().ShowMessage(std::string(AAction.ErrorPrefix) + e.Message());
    }
}

} // namespace zelk
