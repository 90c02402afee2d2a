/*
 * Answers what an analysis request runs, which option code it has and when its action can be used,
 * from three constant tables: routes, actions and option codes. They are built at compile time;
 * each action takes its option code from the routes, and static_asserts stop the build when rows
 * and enumerations disagree. A request's process types form a TRouteKey, FindRoute picks the first
 * fitting row for the dispatch or the options step, and the row's code leads to an option-code
 * row. The functions at the end evaluate the rules and data tests stored in an action against
 * facts passed by the caller.
 */
#include "options/TAnalysisCatalogue.h"

#include "core/MainWindowState.h"

namespace zelk {

namespace {

// ---- Routes ---------------------------------------------------------------------------

constexpr TDistTreeDlgOption NoCode = dtdoUnknown;

// A route that the dispatch and the options step share.
constexpr TAnalysisRoute Both(TProcessType AFirst, TProcessType ASecond, TRouteVariant AVariant,
                              TDispatchRoad ARoad, TDistTreeDlgOption ACode) {
    // The code is stored twice, as the dispatch code and as the dialog code, so FindRoute gives
    // the same answer for either side. Rows where the sides differ are written out in braces
    // instead.
    return {AFirst, ASecond, AVariant, ARoad, ACode, ACode};
}
// The short form for analyses that the first process type alone decides. It fits any second type
// and any variant, so a row made with it hides every later row with the same first type.
constexpr TAnalysisRoute Both(TProcessType AFirst, TDispatchRoad ARoad, TDistTreeDlgOption ACode) {
    return Both(AFirst, AnySecond, rvAny, ARoad, ACode);
}

// Rows are read from the top; within a first process type the more specific
// rows come first. Three groups differ between the two sides on purpose:
// - the MyVox form of ancestral inference has a code of its own only in the
//   dispatch (the options step gives the plain ancestral-inference code);
// - a user tree with the Quorix variant: the dispatch starts the Quorix query
//   for any method but least squares (which keeps the OLS road), the options
//   step gives the Quorix code for least squares and MUSCLE only;
// - alignment requests are not dispatched, but have the alignment code.
constexpr TAnalysisRoute RouteRows[] = {
    Both(ppInfer, ppNJ, rvAny, drSeqOrDistTree, dtdoNJTree),
    Both(ppInfer, ppME, rvAny, drSeqOrDistTree, dtdoMETree),
    Both(ppInfer, ppUPGMA, rvAny, drSeqOrDistTree, dtdoUPGMATree),
    Both(ppInfer, ppMP, rvAny, drParsimTreeIfSeq, dtdoMPTree),
    Both(ppInfer, ppML, rvAny, drMLTree, dtdoMLTree),
    Both(ppZtest, drDistanceOnCoding, dtdoSelectionZTest),
    Both(ppFisherExact, drDistanceOnCoding, dtdoSelectionExactTest),
    Both(ppTajimaNeutrality, drTajimaNeutrality, dtdoTajimaNeutralityTest),
    Both(ppEstimateSelectionCodons, drCodonSelection, dtdoMLCodonOmega),
    Both(ppTajimaRelativeRate, drTajimaClock, dtdoTajimaClockTest),
    Both(ppMLClock, drMLTreeOnSeq, dtdoMLClockTest),
    Both(ppMLClockLocal, drMLTreeOnSeq, dtdoMLClockTestLocal),
    Both(ppRelTimeML, drMLRelTime, dtdoRelTimeML),
    Both(ppRelTimeBLens, drRelTimeBLens, dtdoRelTimeBLens),
    Both(ppRelTimeLS, drRelTimeLS, dtdoRelTimeLS),
    Both(ppAncSeq, ppML, rvPredictLivingSeq, drMLTreeOnSeq, dtdoMLPredictLivingSeq),
    {ppAncSeq, ppML, rvMyVox, drMLTreeOnSeq, dtdoMLInferAncSeqMyVox, NoCode},
    Both(ppAncSeq, ppML, rvAny, drMLTreeOnSeq, dtdoMLInferAncSeq),
    Both(ppAncSeq, ppMP, rvPredictLivingSeq, drParsimTreeOnSeq, dtdoMPPredictLivingSeq),
    {ppAncSeq, ppMP, rvMyVox, drParsimTreeOnSeq, dtdoMPInferAncSeqMyVox, NoCode},
    Both(ppAncSeq, ppMP, rvAny, drParsimTreeOnSeq, dtdoMPInferAncSeq),
    Both(ppModelSelML, drMLTreeOnSeq, dtdoMLModelTest),
    Both(ppSubPatternEstML, drMLTreeOnSeq, dtdoMLComputePattern),
    Both(ppTsTvML, drMLTreeOnNuc, dtdoMLTsTvBias),
    Both(ppEstRateVarAmongSitesML, drMLTreeOnNucOrAmino, dtdoMLGammRates),
    Both(ppSubPatternEstMCL, drMCLOnNuc, dtdoMCLComputePattern),
    Both(ppTsTvMCL, drMCLOnNuc, dtdoMCLTsTvBias),
    Both(ppEstRateBySite, drMLTreeOnSeq, dtdoMLInferSiteBySiteRates),
    Both(ppDistTestPatternHomo, drDisparityOnSeq, dtdoDisparityIndexTest),
    Both(ppEstCompDist, drDisparityOnSeq, dtdoCompositionDistance),
    Both(ppEstDispIndex, drDisparityOnSeq, dtdoDisparityIndex),
    Both(ppDistEst, ppPairTaxa, rvAny, drDistanceOnSeq, dtdoPairwiseDist),
    Both(ppDistEst, ppWithinGpAvg, rvAny, drGroupMean, dtdoWithinGroupMean),
    Both(ppDistEst, ppBetweenGpAvg, rvAny, drGroupMean, dtdoBetweenGroupMean),
    Both(ppDistEst, ppNetBetweenGpAvg, rvAny, drGroupMean, dtdoNetGroupMean),
    Both(ppDistEst, ppOverallMean, rvAny, drOverallMean, dtdoOverallMean),
    Both(ppDistEst, ppAvgInSubPops, rvAny, drDistanceOnSeq, dtdoAvgDiversityWithinSubPops),
    Both(ppDistEst, ppAvgOverallPops, rvAny, drDistanceOnSeq, dtdoAvgDiversityForEntirePop),
    Both(ppDistEst, ppInterPopDiversity, rvAny, drDistanceOnSeq, dtdoInterPopDiversity),
    Both(ppDistEst, ppPorportionInterDiversity, rvAny, drDistanceOnSeq,
         dtdoPropOfInterPopDiversity),
    Both(ppAnalyzeUserTree, ppMP, rvAny, drParsimTree, dtdoMPComputeUserTreeBLens),
    Both(ppAnalyzeUserTree, ppML, rvAny, drMLTreeOnSeq, dtdoMLComputeUserTreeBLens),
    {ppAnalyzeUserTree, ppLeastSquares, rvQuorix, drNone, NoCode, dtdoQuorix},
    Both(ppAnalyzeUserTree, ppLeastSquares, rvAny, drSeqOrDistTree, dtdoOLSComputeUserTreeBLens),
    {ppAnalyzeUserTree, ppMuscle, rvQuorix, drNone, NoCode, dtdoQuorix},
    {ppAnalyzeUserTree, ppMuscle, rvAny, drNone, NoCode, dtdoOLSComputeUserTreeBLens},
    {ppAnalyzeUserTree, AnySecond, rvQuorix, drQuorix, dtdoQuorix, NoCode},
    Both(ppOLSInteriorBranchTest, drSeqTreeOnSeq, dtdoOLSInteriorBranchTest),
    {ppAlign, AnySecond, rvAny, drNone, NoCode, dtdoAlign},
    {ppMuscle, AnySecond, rvAny, drNone, NoCode, dtdoAlign},
};

// Tests one row against a key. The first type must be equal, while the second type and the variant
// can be wildcards. It does not look at the codes; leaving out rows that have none for the asking
// side is FindRoute's part.
constexpr bool RouteMatches(const TAnalysisRoute& ARoute, const TRouteKey& AKey) {
    if (ARoute.First != AKey.First)
        return false;
    // AnySecond in the row accepts every second type. For example, {ppRelTimeLS, ppLeastSquares}
    // fits the ppRelTimeLS row although that row names no second type.
    if (ARoute.Second != AnySecond && ARoute.Second != AKey.Second)
        return false;
    switch (ARoute.Variant) {
    // rvAny accepts keys that do carry a variant as well. That is why the rvPredictLivingSeq and
    // rvMyVox rows stand before the rvAny row of the same two types: behind it they would never be
    // reached.
    case rvAny:
        return true;
    case rvPredictLivingSeq:
        return AKey.Third == ppPredictLivingSeq;
    // This variant is read from a flag and not from Third, so it can hold together with a third
    // type. A key with both ppPredictLivingSeq and HasMyVox takes the living-sequence row, which
    // stands first.
    case rvMyVox:
        return AKey.HasMyVox;
    case rvQuorix:
        return AKey.Third == ppQuorix;
    }
    // Reached only for a variant value without a case above. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point here when a variant is added.
    return false;
}

// Returns the first matching row that has a code for the asking side, or nullptr. ADispatch
// selects the side. The result points into RouteRows and so stays valid for the whole run.
constexpr const TAnalysisRoute* FindRoute(const TRouteKey& AKey, bool ADispatch) {
    for (const TAnalysisRoute& route : RouteRows) {
        const TDistTreeDlgOption code = ADispatch ? route.DispatchCode : route.DialogCode;
        // A row without a code for this side is passed over and does not end the search, so a
        // later, more general row can still answer. For {ppAncSeq, ppML} with HasMyVox set, the
        // dispatch stops at the rvMyVox row and gets dtdoMLInferAncSeqMyVox; the options step
        // skips that row, reaches the rvAny row and gets dtdoMLInferAncSeq.
        if (code != NoCode && RouteMatches(route, AKey))
            return &route;
    }
    // No row fits, or the fitting rows have no code for this side. A ppAlign key ends here for the
    // dispatch, while the options step finds dtdoAlign.
    return nullptr;
}

// The options-step code of an action's process types.
constexpr TDistTreeDlgOption DialogCodeOf(const std::array<TProcessType, 3>& ATypes) {
    // The marker type may stand at any of the three positions, so all are scanned before the key
    // is built. The key itself has fixed places only for the first, second and third type.
    bool myVox = false;
    for (const TProcessType t : ATypes)
        myVox = myVox || t == ppMyVoxAncestInfer;
    // False asks for the options-step side. For {ppAncSeq, ppML, ppPredictLivingSeq} the search
    // stops at the rvPredictLivingSeq row and gives dtdoMLPredictLivingSeq; without the third type
    // the same request gives dtdoMLInferAncSeq.
    const TAnalysisRoute* route = FindRoute({ATypes[0], ATypes[1], ATypes[2], myVox}, false);
    // NoCode stands for a missing route here, so the lookup itself cannot fail the build.
    // ActionsInIdOrder turns that value into a compile-time error for the action rows.
    return route == nullptr ? NoCode : route->DialogCode;
}

// ---- Actions ----------------------------------------------------------------------------

constexpr std::string_view AnalysisPrefix =
    "Oh no! An error has occurred so that the analysis could not be completed: ";

// A macro, because adjacent string literals are joined only when the arguments are literals
// themselves; a function could not build this constant so simply. The two messages share the body
// and differ in their first line and in the line break before "multiple".
#define ZELK_ML_RUNNING_TEXT(FIRST_LINE, SECOND_BREAK)                                             \
    FIRST_LINE "\nIn order to avoid thread collisions, only one multithreaded calculation may be " \
               "run at a time.To run " SECOND_BREAK                                                \
               "multiple ML analyses simultaneously, run each analysis using a single thread."

// The guard message that MLGuarded puts into a row. Its second break is a plain "\n", unlike the
// "\r\n" in the RelTime text below, so the two constants cannot be merged without changing what is
// displayed.
constexpr std::string_view MLRunning = ZELK_ML_RUNNING_TEXT(
    "A multi-threaded Maxmimum Likelihood analysis is already running in ZELK.", "\n");
constexpr std::string_view RelTimeMLRunning = ZELK_ML_RUNNING_TEXT(
    "A multhithreaded Maxmimum Likelihood analysis is already running in ZELK.", "\r\n");

#undef ZELK_ML_RUNNING_TEXT

// An empty view for the rows whose data test is adtNone. PassesDataTest always accepts that test,
// so there is no refusal to explain. A default-constructed view also has a null data() pointer, so
// use its size and not a C string.
constexpr std::string_view NoMessage;

// One row: the default prefix, no ML guard, no wizard and a rule that only
// enables unless given.
constexpr TAnalysisAction Row(TAnalysisActionId AId, std::string_view AName,
                              std::string_view ACaption, std::string_view AHint,
                              std::array<TProcessType, 3> ATypes, TActionDataTest ATest,
                              std::string_view AMessage, TActionRule AEnable,
                              TActionRule AVisible = arUntouched,
                              std::string_view APrefix = AnalysisPrefix) {
    // The braces fill TAnalysisAction in the order its members are declared, so adding or moving a
    // member there means changing this list too. The option code is worked out from ATypes and not
    // passed in, which keeps the actions in step with RouteRows. Flags start as false, and the
    // wrappers below switch them on.
    return TAnalysisAction{AId,     AName,    ACaption, AHint, {},    ATypes, ATest,
                           false,   AMessage, APrefix,  false, false, {},     DialogCodeOf(ATypes),
                           AEnable, AVisible};
}

// Takes the finished row by value and returns the changed copy, so it can wrap Row inside the
// constant table. The guard does not follow from the process types: a row that uses ppML has it
// only when it is wrapped here.
constexpr TAnalysisAction MLGuarded(TAnalysisAction ARow) {
    ARow.MLGuard = true;
    ARow.MLRunningMessage = MLRunning;
    return ARow;
}

// Marks the two codon-based tests of selection. The flag is separate from the adtIsCodingData test
// in the same row: the test checks the data, the flag records the request for coding data. The
// codon selection row has the test without the flag.
constexpr TAnalysisAction CodonTest(TAnalysisAction ARow) {
    ARow.RequestsCodingData = true;
    return ARow;
}

// Used in place of MLGuarded, not around it: it sets the guard too, but with the RelTime wording,
// and adds the calibration wizard. Wrapping the result in MLGuarded would overwrite that wording
// with the general one.
constexpr TAnalysisAction RelTimeML(TAnalysisAction ARow) {
    ARow.MLGuard = true;
    ARow.UsesCalibrationWizard = true;
    ARow.MLRunningMessage = RelTimeMLRunning;
    return ARow;
}

constexpr TActionRule NotDistOrTree = arNotDistanceOrTree;

// Rows must follow the order of TAnalysisActionId, since Action() uses the id as the index.
// Process types left out of a row's braces are value-initialised. The data test and the enable
// rule are independent: the first is answered from TActiveDataFacts, the second from the window's
// data type and the build switches, so a change to one does not carry over to the other.
constexpr TAnalysisAction ActionRows[] = {
    Row(aaPairwiseDistance, "PairwiseDistanceAction", "Compute Pairwise Distances...",
        "Compute pairwise distances.", {ppDistEst, ppPairTaxa}, adtHasSequenceData,
        "Distance calculations require sequence data.", NotDistOrTree),
    Row(aaOverallMeanDistance, "OverallMeanDistanceAction", "Compute Overall Mean Distance...",
        "Compute an overall mean distance.", {ppDistEst, ppOverallMean},
        adtHasSequenceOrDistanceData,
        "Distance computation requires sequence or pairwise distance data.", NotDistOrTree),
    Row(aaWithinMeanDistance, "WithinMeanDistanceAction", "Compute Within Group Mean Distance",
        "Compute the within group mean distance.", {ppDistEst, ppWithinGpAvg},
        adtHasSequenceOrDistanceData,
        "Within Group average requires sequence or pairwise distance data.", NotDistOrTree),
    Row(aaBetweenMean, "BetweenMeanAction", "Compute Between Group Mean Distance...",
        "Compute the between group mean distance.", {ppDistEst, ppBetweenGpAvg},
        adtHasSequenceOrDistanceData,
        "Between Group average requires sequence or pairwise distance data.", NotDistOrTree),
    Row(aaNetMean, "NetMeanAction", "Compute Net Between Group Mean Distances",
        "Compute the net between group mean distances.", {ppDistEst, ppNetBetweenGpAvg},
        adtHasSequenceOrDistanceData,
        "Net Between Group average requires sequence or pairwise distance data.", NotDistOrTree),
    Row(aaMeanDiversityWithin, "MeanDiversityWithinAction",
        "Compute Mean Diversity Within Subpopulations",
        "Compute the mean diversity within subpopulations.", {ppDistEst, ppAvgInSubPops},
        adtHasSequenceData, "Mean Diversity estimation requires sequence data.", NotDistOrTree),
    Row(aaMeanDiversityEntire, "MeanDiversityEntireAction",
        "Compute Mean Diversity in Entire Population",
        "Compute the mean diversity for a whole population.", {ppDistEst, ppAvgOverallPops},
        adtHasSequenceData, "Diversity estimation requires sequence data.", NotDistOrTree),
    Row(aaMeanDiversityInterPop, "MeanDiversityInterPopAction",
        "Compute Mean Interpopulation Diversity",
        "Compute the diversity across different populations.", {ppDistEst, ppInterPopDiversity},
        adtHasSequenceData, "Diversity estimation requires sequence data.", NotDistOrTree),
    Row(aaCoefficientOfDifferentiation, "CoefficientOfDifferentiationAction",
        "Compute Coefficient of Differentiation", "Compute the coefficient of differentiation.",
        {ppDistEst, ppPorportionInterDiversity}, adtHasSequenceData,
        "Diversity estimation requires sequence data.", NotDistOrTree),
    MLGuarded(
        Row(aaConstructMLTree, "ConstructMLTreeAction", "Construct/Test Maximum Likelihood Tree...",
            "Construct and test a maximum likelihood tree.", {ppInfer, ppML}, adtHasSequenceData,
            "Maximum Likelihood tree construction requires sequence data.", NotDistOrTree)),
    Row(aaConstructNJTree, "ConstructNJTreeAction", "Construct/Test Neighbor-Joining Tree...",
        "Construct and test a neighbor-joining tree.", {ppInfer, ppNJ}, adtNone, NoMessage,
        arNotTree),
    Row(aaConstructMETree, "ConstructMETreeAction", "Construct/Test Minimum-Evolution Tree...",
        "Construct and test a minimum-evolution tree.", {ppInfer, ppME}, adtNone, NoMessage,
        arNotTree),
    Row(aaConstructUPGMATree, "ConstructUPGMATreeAction", "Construct/Test UPGMA Tree...",
        "Construct and test a UPGMA tree.", {ppInfer, ppUPGMA}, adtNone, NoMessage, arNotTree),
    Row(aaConstructMPTree, "ConstructMPTreeAction", "Construct/Test Maximum ParsimonyTree(s)",
        "Construct and test a maximum parsimony tree.", {ppInfer, ppMP}, adtHasSequenceData,
        "Maximum Parsimony Analysis requires sequence data.", NotDistOrTree),
    MLGuarded(Row(aaAnalyzeTreeML, "AnalyzeTreeMLAction", "Analyze User Tree by Maximum Likelihood",
                  "Analyze a user tree by maximum likelihood.", {ppAnalyzeUserTree, ppML},
                  adtHasSequenceData,
                  "Maximum Likelihood tree construction requires sequence data.", arNotDistance)),
    Row(aaAnalyzeTreeLS, "AnalyzeTreeLSAction", "Analyze User Tree by Least Squares",
        "Analyze a user tree by least squares.", {ppAnalyzeUserTree, ppLeastSquares}, adtNone,
        NoMessage, arAlways),
    Row(aaAnalyzeTreeMP, "AnalyzeTreeMPAction", "Analyze User Tree by Parsimony",
        "Analyze a user tree by parsimony.", {ppAnalyzeUserTree, ppMP}, adtHasSequenceData,
        "Maximum Parsimony Analysis requires sequence data.", arNotDistance),
    Row(aaAncestralSeqsML, "AncestralSeqsMLAction", "Infer Ancestral Sequences (ML)...",
        "Infer ancestral sequences.", {ppAncSeq, ppML}, adtHasSequenceData,
        "Maximum Likelihood ancestral sequence inference requires sequence data.", NotDistOrTree),
    Row(aaAncestralSeqsMP, "AncestralSeqsMPAction", "Infer Ancestral Sequences (Parsimony)",
        "Infer ancestral sequences.", {ppAncSeq, ppMP}, adtHasSequenceData,
        "Maximum Parsimony Analysis requires sequence data.", arUntouched,
        arSwitchOffAndNotDistanceOrTree),
    Row(aaPredictLivingSequence, "PredictLivingSequenceAction", "&Predict Living Sequence",
        "Predict living sequence using the ML framework", {ppAncSeq, ppML, ppPredictLivingSeq},
        adtHasSequenceData,
        "Predict Living Sequence uses Maximum Likelihood Analysis which requires sequence data.",
        NotDistOrTree, arDeveloperMode, "Oh no! Living sequence prediction failed: "),
    Row(aaFindBestDNA, "FindBestDNAAction", "Find Best DNA/Protein Models (ML)...",
        "Find the best DNA or Protein models.", {ppModelSelML}, adtHasSequenceData,
        "Maximum Likelihood Analysis requires sequence data.", NotDistOrTree, arUntouched,
        "Oh no! An error occurred and ZELK could not complete the analysis: "),
    Row(aaDisparityIndex, "DisparityIndexAction", "Disparity Index Test of Pattern Heterogenity",
        "Perform a disparity index test.", {ppDistTestPatternHomo}, adtHasSequenceData,
        "Disparity index calculations requires nucleotide sequence data.", NotDistOrTree),
    Row(aaSubstitutionMatrix, "SubstitutionMatrixAction", "Estimate Substitution Matrix (ML)...",
        "Estimate a substitution matrix.", {ppSubPatternEstML}, adtHasSequenceData,
        "Maximum Likelihood tree construction requires sequence data.", NotDistOrTree),
    Row(aaTransitionBias, "TransitionBiasAction", "Estimate Transition/Transversion Bias (ML)...",
        "Estimate a transition or transversion bias.", {ppTsTvML}, adtIsNucleotideData,
        "This Maximum Likelihood analysis requires DNA/RNA sequence data.", arNotProtein),
    Row(aaMCLMatrix, "MCLMatrixAction", "Compute MCL Substitution Matrix",
        "Compute a MCL substitution matrix.", {ppSubPatternEstMCL}, adtIsNucleotideData,
        "MCL substitution matrix calculations require nucleotide sequence data.", arNotProtein),
    Row(aaMCLBias, "MCLBiasAction", "Compute MCL Transition/Transversion Bias",
        "Compute a MCL transition or transversion bias.", {ppTsTvMCL}, adtIsNucleotideData,
        "Transition/transversion bias calculations require nucleotide sequence data.",
        arNotProtein),
    Row(aaPatternDisparity, "PatternDisparityAction", "Compute Pattern Disparity Index",
        "Compute a pattern disparity index.", {ppEstDispIndex}, adtHasSequenceData,
        "Disparity index calculations require sequence data.", NotDistOrTree),
    Row(aaCompositionDistance, "CompositionDistanceAction", "Compute Composition Distances",
        "Compute composition distances.", {ppEstCompDist}, adtHasSequenceData,
        "Composition distance calculations require sequence data.", NotDistOrTree),
    Row(aaEstimateSelectionForEachCodon, "EstimateSelectionForEachCodonAction",
        "Estimate Selection for each Codon (HyPhy)", "Estimate a selection for each codon.",
        {ppEstimateSelectionCodons}, adtIsCodingData,
        "Codon-based selection analysis requires coding sequence data.", arUntouched, arSwitchOff),
    CodonTest(Row(aaCodonZTest, "CodonZTestAction", "Codon-based Z-test of Selection",
                  "Perform a codon-based Z-test.", {ppZtest}, adtIsCodingData,
                  "Codon-based tests of selection require protein-coding DNA sequences.",
                  arCodingUnlessSwitchOff)),
    CodonTest(Row(aaCodonFisherTest, "CodonFisherTestAction",
                  "Codon-based Fisher's Exact Test of Selection",
                  "Perform Fisher's test of selection.", {ppFisherExact}, adtIsCodingData,
                  "Codon-based tests of selection require protein-coding DNA sequences.",
                  arCodingUnlessSwitchOff)),
    Row(aaTajimaNeutralityTest, "TajimaNeutralityTestAction", "Tajima's Test of Neutrality",
        "Perform Tajima's test of neutrality.", {ppTajimaNeutrality}, adtHasSequenceData,
        "Tajima's test of neutrality require sequence data.", arUntouched,
        arSwitchOffOrNotDistance),
    MLGuarded(Row(aaGammaParameterML, "GammaParameterMLAction",
                  "Estimate Gamma Parameter for Site Rates (ML)...",
                  "Estimate a gamma parameter for site rates,", {ppEstRateVarAmongSitesML},
                  adtHasSequenceData,
                  "Maximum Likelihood tree construction requires sequence data.", NotDistOrTree)),
    Row(aaPositionByPositionRatesML, "PositionByPositionRatesMLAction",
        "Estimate Position-by-Position Rates (ML)...",
        "Perform an estimate of position-by-position rates.", {ppEstRateBySite}, adtHasSequenceData,
        "Maximum Likelihood tree construction requires sequence data.", NotDistOrTree),
    Row(aaTajimaRateTest, "TajimaRateTestAction", "Tajima's Relative Rate Test",
        "Perform Tajima's relative rate test.", {ppTajimaRelativeRate}, adtHasSequenceData,
        "Tajima's relative rate test requires sequence data.", NotDistOrTree),
    Row(aaMolecularClockTest, "MolecularClockTestAction", "Test Molecular Clock (ML)",
        "Test a molecular clock.", {ppMLClock}, adtHasSequenceData,
        "Maximum Likelihood Analysis requires sequence data.", NotDistOrTree, arUntouched,
        "Oh no! An error occurred and ZELK could not complete the command: "),
    RelTimeML(Row(aaComputeTimetreeML, "ComputeTimetreeMLAction", "Compute Timetree (RelTime-ML)",
                  "Compute a timetree.", {ppRelTimeML}, adtHasSequenceData,
                  "Maximum Likelihood Analysis requires sequence data.", NotDistOrTree)),
    // Shown by the build switches at start-up, not by the data type.
    Row(aaComputeTimetreeLS, "ComputeTimetreeLSAction", "Compute Timetree (Reltime-&OLS)",
        "Compute a timetree using OLS branch lengths for the Reltime method",
        {ppRelTimeLS, ppLeastSquares}, adtNone, NoMessage, arUntouched),
};

// Checks at compile time what Action() relies on: row i has id i, and there are as many rows as
// ids. It also demands an option code, so removing a route that an action needs breaks the build
// here instead of giving that action dtdoUnknown.
constexpr bool ActionsInIdOrder() {
    for (std::size_t i = 0; i < std::size(ActionRows); ++i)
        if (static_cast<std::size_t>(ActionRows[i].Id) != i || ActionRows[i].OptionCode == NoCode)
            return false;
    // The loop alone would accept a table that stops early, because its rows would still be in
    // order. Comparing the sizes catches an id added at the end without a row.
    return std::size(ActionRows) == AnalysisActionCount;
}
static_assert(ActionsInIdOrder(), "one row per action, in the order of the ids, with a code");

// ---- Option codes ---------------------------------------------------------------------

constexpr std::uint16_t Dist = ofDistance;
// A row below carries either Dist or DistTree, never both: the first marks analyses that report
// distances or diversity, the second trees built or measured from distances. The plain names keep
// the table's columns short.
constexpr std::uint16_t DistTree = ofDistanceTree;
constexpr std::uint16_t Select = ofSelectionTest;
constexpr std::uint16_t ML = ofLikelihood;
constexpr std::uint16_t Comp = ofComposition;
constexpr std::uint16_t MP = ofParsimony;
constexpr std::uint16_t User = ofUserTree;
// User and Auto never occur together in a row. Auto stands beside ML for the model, pattern, bias,
// gamma and site-rate analyses, and alone for dtdoMLCodonOmega.
constexpr std::uint16_t Auto = ofAutomaticTree;

// The position of a row is its code's value, so a new code goes to the same place here as in the
// enumeration. The first row is dtdoPairwiseDist and dtdoUnknown stands further down, so a
// zero-initialised code means pairwise distances and not "no code". The family mask and the tt
// values are set separately: dtdoMCLTsTvBias has ttMCL but no family, and dtdoRelTimeLS has two
// families but an empty last list.
constexpr TOptionCodeInfo OptionCodeRows[] = {
    {dtdoPairwiseDist, Dist, ttNone, {}},
    {dtdoOverallMean, Dist, ttNone, {}},
    {dtdoWithinGroupMean, Dist, ttNone, {}},
    {dtdoBetweenGroupMean, Dist, ttNone, {}},
    {dtdoNetGroupMean, Dist, ttNone, {}},
    {dtdoMetagenomicDist, 0, ttNone, {}},
    {dtdoAvgDiversityWithinSubPops, Dist, ttNone, {}},
    {dtdoAvgDiversityForEntirePop, Dist, ttNone, {}},
    {dtdoInterPopDiversity, Dist, ttNone, {}},
    {dtdoPropOfInterPopDiversity, Dist, ttNone, {}},
    {dtdoSelectionExactTest, Select, ttNone, {}},
    {dtdoSelectionZGpTest, 0, ttNone, {}},
    {dtdoSelectionZTest, Select, ttNone, {}},
    {dtdoTajimaNeutralityTest, 0, ttNone, {}},
    {dtdoTajimaClockTest, 0, ttNone, {}},
    {dtdoMLClockTest, ML | User, ttML, {ttClockTest}},
    {dtdoMLClockTestLocal, ML | User, ttML, {ttClockTest}},
    {dtdoMLModelTest, ML | Auto, ttML, {ttModelTest}},
    {dtdoCompositionDistance, Comp, ttNone, {}},
    {dtdoDisparityIndex, Comp, ttNone, {}},
    {dtdoDisparityIndexTest, Comp, ttNone, {}},
    {dtdoMCLComputePattern, 0, ttMCL, {ttPattern}},
    {dtdoMCLTsTvBias, 0, ttMCL, {ttTsTvBias}},
    {dtdoNJTree, DistTree, ttNJ, {ttInferTree}},
    {dtdoMETree, DistTree, ttME, {ttInferTree}},
    {dtdoMPTree, MP, ttMP, {ttInferTree}},
    {dtdoUPGMATree, DistTree, ttUPGMA, {ttInferTree}},
    {dtdoMLTree, ML, ttML, {ttInferTree}},
    {dtdoOLSInteriorBranchTest, DistTree | User, ttUseOLS, {ttCPTest}},
    {dtdoMPInferAncSeq, MP | User, ttMP, {ttAncState}},
    {dtdoMLInferAncSeq, ML | User, ttML, {ttAncState}},
    {dtdoMPPredictLivingSeq, User, ttNone, {}},
    {dtdoMLPredictLivingSeq, ML | User, ttML, {ttAncState, ttPredictLivingSeq}},
    {dtdoMLComputePattern, ML | Auto, ttML, {ttPattern}},
    {dtdoMLTsTvBias, ML | Auto, ttML, {ttTsTvBias}},
    {dtdoMLGammRates, ML | Auto, ttML, {ttGamma}},
    {dtdoMLInferSiteBySiteRates, ML | Auto, ttML, {ttSiteRates}},
    {dtdoMLCodonOmega, Auto, ttML, {ttCodonOmega}},
    {dtdoMPComputeUserTreeBLens, MP | User, ttMP, {ttBLens}},
    {dtdoOLSComputeUserTreeBLens, DistTree | User, ttUseOLS, {ttBLens}},
    {dtdoMLComputeUserTreeBLens, ML | User, ttML, {ttBLens}},
    {dtdoRelTimeML, ML | User, ttML, {ttClockTest}},
    {dtdoRelTimeBLens, 0, ttNone, {}},
    {dtdoRelTimeLS, DistTree | User, ttUseOLS, {}},
    {dtdoQuorix, 0, ttUseOLS, {ttBLens}},
    {dtdoOLSComputeUserTreeBLensMetagenomics, 0, ttNone, {}},
    {dtdoAlign, 0, ttNone, {}},
    {dtdoMPInferAncSeqMyVox, MP, ttMP, {ttAncState, ttUserTree}},
    {dtdoMLInferAncSeqMyVox, ML, ttML, {ttAncState, ttUserTree}},
    {dtdoUnknown, 0, ttNone, {}},
    {dtdoGeneDupInference, 0, ttNone, {}},
    {dtdoCalTest, 0, ttNone, {}},
};

// The counterpart of ActionsInIdOrder for the option codes. It lets OptionCode() use the code as
// an index without searching.
constexpr bool OptionCodesInOrder() {
    for (std::size_t i = 0; i < std::size(OptionCodeRows); ++i)
        if (static_cast<std::size_t>(OptionCodeRows[i].Code) != i)
            return false;
    // dtdoCalTest is taken as the last enumerator, so its value plus one is the expected number of
    // rows. A code added after it needs this line changed along with its new row.
    return std::size(OptionCodeRows) == dtdoCalTest + 1;
}
static_assert(OptionCodesInOrder(), "one row per option code, in the order of the enumeration");

} // namespace

// The view covers a constant table in id order, so element i is the action with id i. It stays
// valid for the whole run and callers can keep pointers to its elements.
std::span<const TAnalysisAction> TAnalysisCatalogue::Actions() {
    return ActionRows;
}

// Indexes without a range check, so AId must be a real action id below AnalysisActionCount. The
// static_assert above guarantees that the row found has that same id.
const TAnalysisAction& TAnalysisCatalogue::Action(TAnalysisActionId AId) {
    return ActionRows[AId];
}

// Looks an action up by its exact, case-sensitive name. An unknown or empty name gives nullptr, so
// the result must be checked before use.
const TAnalysisAction* TAnalysisCatalogue::FindAction(std::string_view AName) {
    // A second name for the RelTime-ML action, which the table lists as "ComputeTimetreeMLAction";
    // both names lead to the same row. It is tested before the loop because no row carries it.
    if (AName == "LikelihoodRelTime")
        return &Action(aaComputeTimetreeML);
    for (const TAnalysisAction& action : ActionRows)
        if (action.Name == AName)
            return &action;
    return nullptr;
}

std::span<const TOptionCodeInfo> TAnalysisCatalogue::OptionCodes() {
    return OptionCodeRows;
}

// Unlike Action(), this accepts any value. A code outside the table gets the dtdoUnknown row,
// which has no families, so callers never have to handle a missing row.
const TOptionCodeInfo& TAnalysisCatalogue::OptionCode(TDistTreeDlgOption ACode) {
    // The cast to an unsigned type turns a negative value into a very large one, so the single
    // comparison below covers both ends of the range.
    const auto index = static_cast<std::size_t>(ACode);
    return index < std::size(OptionCodeRows) ? OptionCodeRows[index] : OptionCodeRows[dtdoUnknown];
}

// True when the code's mask shares at least one bit with AFamily. dtdoMLClockTest carries ML |
// User, so it is in ofLikelihood and in ofUserTree. Unknown and out-of-range codes have the mask 0
// and are in no family.
bool TAnalysisCatalogue::InFamily(TDistTreeDlgOption ACode, TOptionFamily AFamily) {
    return (OptionCode(ACode).Families & AFamily) != 0;
}

std::span<const TAnalysisRoute> TAnalysisCatalogue::Routes() {
    return RouteRows;
}

// A route returned here has a dispatch code and a road other than drNone, because the drNone rows
// have no dispatch code and are skipped. The caller must set HasMyVox in the key itself; it is not
// worked out from Third.
const TAnalysisRoute* TAnalysisCatalogue::DispatchRoute(const TRouteKey& AKey) {
    return FindRoute(AKey, true);
}

// Only DialogCode is sure to be set in the result. For an alignment key the row has dtdoAlign
// here, but its dispatch code is dtdoUnknown and its road is drNone, so the row must not be used
// to start the analysis.
const TAnalysisRoute* TAnalysisCatalogue::DialogRoute(const TRouteKey& AKey) {
    return FindRoute(AKey, false);
}

// ---- Enable rules ---------------------------------------------------------------------

bool RuleHolds(TActionRule ARule, const TWindowDataKind& AKind, const TBuildSwitches& ASwitches) {
    const TSnTokenCode dt = AKind.DataType;
    // The rules named after the switch are worded for its off state, so the Prototyper flag is
    // inverted once here. With Prototyper true, arSwitchOff fails.
    const bool switchOff = !ASwitches.Prototyper;
    const bool notDistanceOrTree = dt != snDistance && dt != snTree;
    switch (ARule) {
    // True for arUntouched matters only to direct callers. AnalysisActionState tests for that rule
    // first and then makes no assignment.
    case arUntouched:
    case arAlways:
        return true;
    case arNotDistanceOrTree:
        return notDistanceOrTree;
    case arNotDistance:
        return dt != snDistance;
    case arNotTree:
        return dt != snTree;
    case arNotProtein:
        return dt != snProtein;
    // Protein data fails in every case. With Prototyper false, the coding state is not looked at,
    // so non-coding nucleotide data passes; with Prototyper true, the same data fails until Coding
    // is set.
    case arCodingUnlessSwitchOff:
        return (switchOff || AKind.Coding) && dt != snProtein;
    case arSwitchOff:
        return switchOff;
    // "Or" against the "and" of the next rule: with Prototyper false this one holds even for
    // distance data, while arSwitchOffAndNotDistanceOrTree still refuses distance and tree data.
    // With Prototyper true, this one depends on the data type and the next one always fails.
    case arSwitchOffOrNotDistance:
        return switchOff || dt != snDistance;
    case arSwitchOffAndNotDistanceOrTree:
        return switchOff && notDistanceOrTree;
    case arDeveloperMode:
        return ASwitches.DeveloperMode;
    }
    // A value without a case above counts as a rule that does not hold, so the action would be
    // disabled or hidden.
    return false;
}

// Works out the enabled and visible state separately. A rule of arUntouched leaves its member as
// TActionState initialises it, which is not the same as assigning true. For the neighbor-joining
// action on tree data, Enabled becomes false and Visible is not assigned.
TActionState AnalysisActionState(const TAnalysisAction& AAction, const TWindowDataKind& AKind,
                                 const TBuildSwitches& ASwitches) {
    TActionState state;
    if (AAction.EnableRule != arUntouched)
        state.Enabled = RuleHolds(AAction.EnableRule, AKind, ASwitches);
    // Visibility follows its own rule even when enabling is untouched. The parsimony
    // ancestral-sequence action works this way: with Prototyper true, Visible becomes false and
    // Enabled is never written.
    if (AAction.VisibleRule != arUntouched)
        state.Visible = RuleHolds(AAction.VisibleRule, AKind, ASwitches);
    return state;
}

// ---- Data tests -----------------------------------------------------------------------

TActiveDataFacts ActiveDataFacts(const IMainWindowState& AState) {
    // The braces fill the members by position. All five are booleans, so swapping two of them
    // would still compile and quietly mix up the data tests.
    return {AState.HasActiveData(), AState.HasSequenceData(), AState.HasDistanceData(),
            AState.IsNucleotideData(), AState.IsCodingData()};
}

// Only asks whether there is active data, whatever its kind. It is kept apart from PassesDataTest,
// which does not look at Active.
bool CanRunAnalysis(const TActiveDataFacts& AFacts) {
    return AFacts.Active;
}

// Answers whether the data suits an action's test. When it fails, the action's own message
// describes the data needed. CanRunAnalysis has to be asked as well, since this function does not
// cover the case of no active data.
bool PassesDataTest(TActionDataTest ATest, const TActiveDataFacts& AFacts) {
    switch (ATest) {
    // Passes even when every fact is false, so for actions such as the neighbor-joining tree the
    // check for active data has to come from CanRunAnalysis.
    case adtNone:
        return true;
    case adtHasSequenceData:
        return AFacts.Sequence;
    // Either kind is enough. With Sequence false and Distance true, the overall mean distance
    // passes, while the pairwise distance action, which uses adtHasSequenceData, does not.
    case adtHasSequenceOrDistanceData:
        return AFacts.Sequence || AFacts.Distance;
    case adtIsNucleotideData:
        return AFacts.Nucleotide;
    case adtIsCodingData:
        return AFacts.Coding;
    }
    // A test value without a case above is refused, so an unhandled new test blocks its action
    // instead of letting it run on unsuitable data.
    return false;
}

} // namespace zelk
