// The catalogue of the analyses, typed once:
// - one row per analysis action of the main window: its object name, texts,
//   process types, data test, guards, option code and the rules that enable
//   and show it by data type;
// - one row per analysis option code: the families it belongs to and the
//   tree-inference entries it sets up;
// - the routes from a request's first process types to its option code, with
//   the dispatch's code and the options step's code side by side where the two
//   differ on purpose.
// The window builds its actions from it, the handler and the dispatch read it,
// and the rule functions below are plain C++ over it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/KeywordConsts.h"
#include "core/MDistTreeDlgOption.h"
#include "core/MProcessTypes.h"
#include "core/MTreeTypes.h"
#include "core/ZelkConsts.h"

namespace zelk {

class IMainWindowState;

// The data test an action makes before it builds its request.
enum TActionDataTest {
    adtNone,
    adtHasSequenceData,
    adtHasSequenceOrDistanceData,
    adtIsNucleotideData,
    adtIsCodingData
};

// The analysis actions, in the order of the tool-bar menus' table.
enum TAnalysisActionId : std::uint8_t {
    aaPairwiseDistance,
    aaOverallMeanDistance,
    aaWithinMeanDistance,
    aaBetweenMean,
    aaNetMean,
    aaMeanDiversityWithin,
    aaMeanDiversityEntire,
    aaMeanDiversityInterPop,
    aaCoefficientOfDifferentiation,
    aaConstructMLTree,
    aaConstructNJTree,
    aaConstructMETree,
    aaConstructUPGMATree,
    aaConstructMPTree,
    aaAnalyzeTreeML,
    aaAnalyzeTreeLS,
    aaAnalyzeTreeMP,
    aaAncestralSeqsML,
    aaAncestralSeqsMP,
    aaPredictLivingSequence,
    aaFindBestDNA,
    aaDisparityIndex,
    aaSubstitutionMatrix,
    aaTransitionBias,
    aaMCLMatrix,
    aaMCLBias,
    aaPatternDisparity,
    aaCompositionDistance,
    aaEstimateSelectionForEachCodon,
    aaCodonZTest,
    aaCodonFisherTest,
    aaTajimaNeutralityTest,
    aaGammaParameterML,
    aaPositionByPositionRatesML,
    aaTajimaRateTest,
    aaMolecularClockTest,
    aaComputeTimetreeML,
    aaComputeTimetreeLS,
};
inline constexpr std::size_t AnalysisActionCount = aaComputeTimetreeLS + 1;

// A condition on the window's data type, coding flag and build switches that
// enables or shows an action (or a menu button).
enum TActionRule : std::uint8_t {
    arUntouched, // the data type does not change it
    arAlways,
    arNotDistanceOrTree,
    arNotDistance,
    arNotTree,
    arNotProtein,
    arCodingUnlessSwitchOff,         // (switch off or coding data) and not protein
    arSwitchOff,                     // only with the prototyper switch off
    arSwitchOffOrNotDistance,        // switch off, or not a distance matrix
    arSwitchOffAndNotDistanceOrTree, // switch off, and neither distances nor a tree
    arDeveloperMode,
};

struct TAnalysisAction {
    TAnalysisActionId Id;
    std::string_view Name;     // the action object's name, e.g. "ConstructNJTreeAction"
    std::string_view Caption;  // exactly as shown
    std::string_view Hint;     // tool tip and status tip
    std::string_view Shortcut; // portable key sequence text; empty when none
    std::array<TProcessType, 3> ProcessTypes; // in order; ppNone after the last
    TActionDataTest DataTest;
    // The codon-based tests ask the window for coding data before a second test.
    bool RequestsCodingData;
    std::string_view FailureMessage;   // shown when the data test fails
    std::string_view ErrorPrefix;      // put before the message of an error of the dispatch
    bool MLGuard;                      // refused while a multi-threaded ML analysis runs
    bool UsesCalibrationWizard;        // the request carries the window's calibration wizard
    std::string_view MLRunningMessage; // shown by the ML guard
    TDistTreeDlgOption OptionCode;     // the option code of its request
    TActionRule EnableRule;
    TActionRule VisibleRule;
};

// The families of option codes that the options step tells apart.
enum TOptionFamily : std::uint16_t {
    ofDistance = 1u << 0,
    ofDistanceTree = 1u << 1,
    ofSelectionTest = 1u << 2,
    ofLikelihood = 1u << 3,
    ofComposition = 1u << 4,
    ofParsimony = 1u << 5,
    ofUserTree = 1u << 6,
    ofAutomaticTree = 1u << 7,
};

struct TOptionCodeInfo {
    TDistTreeDlgOption Code;
    std::uint16_t Families;               // TOptionFamily bits
    TTreeType TreeMethod;                 // the tree-inference method; ttNone: no tree options
    std::array<TTreeType, 2> TreeEntries; // what the tree options do, in order; ttNone: none
};

// How the dispatch starts the analysis of a route: the data it tests and the
// launcher it calls.
enum TDispatchRoad : std::uint8_t {
    drNone,               // not dispatched (an option code only)
    drSeqOrDistTree,      // sequence-tree launcher, else distance-tree launcher, else nothing
    drParsimTreeIfSeq,    // parsimony launcher with sequence data, else nothing
    drParsimTree,         // parsimony launcher, no data test
    drParsimTreeOnSeq,    // parsimony launcher; needs sequence data
    drMLTree,             // likelihood launcher, no data test
    drMLTreeOnSeq,        // likelihood launcher; needs sequence data
    drMLTreeOnNuc,        // likelihood launcher; needs nucleotide data
    drMLTreeOnNucOrAmino, // likelihood launcher with nucleotide or amino-acid data, else nothing
    drMLRelTime,          // likelihood RelTime launcher; needs sequence data
    drRelTimeBLens,       // RelTime from branch lengths, no data test
    drRelTimeLS,          // sequence-tree launcher, else distance-tree; needs sequence data
    drSeqTreeOnSeq,       // sequence-tree launcher; needs sequence data
    drDistanceOnSeq,      // distance launcher; needs sequence data
    drDistanceOnCoding,   // distance launcher; needs coding data
    drGroupMean,          // distance launcher, else the distance window's group means
    drOverallMean,        // distance launcher, else the distance matrix's mean
    drDisparityOnSeq,     // disparity-index launcher; needs sequence data
    drMCLOnNuc,           // composite-likelihood launcher; needs nucleotide data
    drCodonSelection,     // codon selection launcher; needs coding data
    drTajimaNeutrality,   // Tajima's neutrality test; needs sequence data
    drTajimaClock,        // Tajima's relative rate test; needs sequence data
    drQuorix,             // the Quorix query; needs sequence data
};

// What a route asks of the process types after the first two.
enum TRouteVariant : std::uint8_t {
    rvAny,
    rvPredictLivingSeq, // the third entry is ppPredictLivingSeq
    rvMyVox,            // any entry is ppMyVoxAncestInfer
    rvQuorix,           // the third entry is ppQuorix
};

// A row of the routes: the first two process types (AnySecond: any second
// entry) and the variant select it; the dispatch reads DispatchCode and Road,
// the options step DialogCode. dtdoUnknown in a code column: that side has no
// such row and reads on.
inline constexpr TProcessType AnySecond = ppNone;
struct TAnalysisRoute {
    TProcessType First;
    TProcessType Second;
    TRouteVariant Variant;
    TDispatchRoad Road;
    TDistTreeDlgOption DispatchCode;
    TDistTreeDlgOption DialogCode;
};

// What a route lookup reads of a request.
struct TRouteKey {
    TProcessType First = ppNone;
    TProcessType Second = ppNone;
    TProcessType Third = ppNone;
    bool HasMyVox = false; // some entry is ppMyVoxAncestInfer
};

class TAnalysisCatalogue {
public:
    static std::span<const TAnalysisAction> Actions();
    static const TAnalysisAction& Action(TAnalysisActionId AId);
    // The row of an action name; null when no analysis action has that name.
    // "LikelihoodRelTime" names the row of "Compute Timetree (RelTime-ML)" too.
    static const TAnalysisAction* FindAction(std::string_view AName);

    // Every option code, in the order of its enumeration.
    static std::span<const TOptionCodeInfo> OptionCodes();
    static const TOptionCodeInfo& OptionCode(TDistTreeDlgOption ACode);
    static bool InFamily(TDistTreeDlgOption ACode, TOptionFamily AFamily);

    static std::span<const TAnalysisRoute> Routes();
    // The first route with a dispatch code for the key; null when none.
    static const TAnalysisRoute* DispatchRoute(const TRouteKey& AKey);
    // The first route with an options-step code for the key; null when none.
    static const TAnalysisRoute* DialogRoute(const TRouteKey& AKey);
};

// ---- Enable rules --------------------------------------------------------------------

// The window's choice of data: its data type and coding flag.
struct TWindowDataKind {
    TSnTokenCode DataType = snNoToken;
    bool Coding = false;
};

struct TBuildSwitches {
    bool Prototyper = IsPrototyper;
    bool DeveloperMode = IsDeveloperMode;
};

bool RuleHolds(TActionRule ARule, const TWindowDataKind& AKind, const TBuildSwitches& ASwitches);

// What the data type sets on an action; an empty value is left as it is.
struct TActionState {
    std::optional<bool> Enabled;
    std::optional<bool> Visible;
};
TActionState AnalysisActionState(const TAnalysisAction& AAction, const TWindowDataKind& AKind,
                                 const TBuildSwitches& ASwitches = {});

// ---- Data tests ----------------------------------------------------------------------

// The facts about the active data that the handler's tests read.
struct TActiveDataFacts {
    bool Active = false; // a data type is chosen
    bool Sequence = false;
    bool Distance = false;
    bool Nucleotide = false;
    bool Coding = false;
};
TActiveDataFacts ActiveDataFacts(const IMainWindowState& AState);

// Whether an analysis can run: whether data is active (the same answer with
// the prototyper switch off).
bool CanRunAnalysis(const TActiveDataFacts& AFacts);
bool PassesDataTest(TActionDataTest ATest, const TActiveDataFacts& AFacts);

} // namespace zelk
