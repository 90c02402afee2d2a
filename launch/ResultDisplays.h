// The result displays: once an analysis has finished, its completion hands
// the analysis and its progress reporter to one of these, which labels the
// result trees, computes what the display needs, completes the summary and
// hands the analysis to a new tree viewer, which owns it from then on. The
// reporter is freed here. Where no viewer is made, the analysis (with its
// analyzer) is freed once the display is done. Errors are shown; nothing is
// raised to the caller.
#pragma once

#include <memory>

#include "core/MRuntimeProgressDlg.h"
#include "options/MAnalysisInfo.h"
#include "parsimony/MComputeParsimInfo.h"

namespace zelk {

// A neighbour-joining, minimum-evolution or UPGMA tree, with its interior
// branch test ("CP value", 0..100) when the tree pack asks for one.
void ShowDistanceTree(std::unique_ptr<TAnalysisInfo> info,
                      std::unique_ptr<TRuntimeProgress> progress);
// The bootstrap result of a distance method.
void ShowBootstrapDistanceTree(std::unique_ptr<TAnalysisInfo> info,
                               std::unique_ptr<TRuntimeProgress> progress);

// The most parsimonious trees with their indices; the bootstrap result of a
// parsimony search. The viewer also takes the parsimony statistics.
void ShowParsimonyTrees(std::unique_ptr<TAnalysisInfo> info,
                        std::unique_ptr<TRuntimeProgress> progress);
void ShowBootstrapParsimonyTree(std::unique_ptr<TAnalysisInfo> info,
                                std::unique_ptr<TRuntimeProgress> progress);

// The parsimony statistics of tree 0 in the summary and the information
// lines: the tree length and the six indices, each with its note. The
// bootstrap form writes the length as it stands and the indices with six
// decimals, and "CI = " and "RI = " without a note. Raises "A calculated value
// is NAN (Not a Number)" for an index that is not a number.
void AddParsimonyStatistics(TAnalysisSummary& summary, std::vector<std::string>& information,
                            const TParsimIndices& indices, double treeLength, bool bootstrap);

// The likelihood results; each reads the analysis' likelihood analyzer.
// The maximum-likelihood tree: the tree list holds the analyzer's tree (lnL
// as its value, "LogL"); no viewer, the analysis and its analyzer go. An error
// is shown as "Oh no! An error occurred when displaying the tree: " and its
// message.
void ShowLikelihoodTree(std::unique_ptr<TAnalysisInfo> info,
                        std::unique_ptr<TRuntimeProgress> progress);
// The bootstrap result of a likelihood search, to a viewer; the summary gets
// the model's description and the analyzer goes.
void ShowBootstrapLikelihoodTree(std::unique_ptr<TAnalysisInfo> info,
                                 std::unique_ptr<TRuntimeProgress> progress);
// As ShowLikelihoodTree, but an error is raised to the caller (quietly) as
// "Unable to write position by position rates: " and its message, after the
// analysis and the reporter are freed.
void ShowPositionRates(std::unique_ptr<TAnalysisInfo> info,
                       std::unique_ptr<TRuntimeProgress> progress);
// The clock test of models 0 (without the clock) and 1 (with it): their
// caption values and the summary's two model descriptions.
void ShowMolecularClockTest(std::unique_ptr<TAnalysisInfo> info,
                            std::unique_ptr<TRuntimeProgress> progress);
// The substitution pattern of the analyzer's model: its caption (from the
// first "NOTE" line for the pattern option; every line when none holds it),
// the pattern export and the summary.
void ShowSubstitutionPattern(std::unique_ptr<TAnalysisInfo> info,
                             std::unique_ptr<TRuntimeProgress> progress);
// The model-selection table of the analyzer's models by ascending BIC: the
// caption and the export sheets. Errors are shown.
void ShowModelSelection(std::unique_ptr<TAnalysisInfo> info,
                        std::unique_ptr<TRuntimeProgress> progress);

// RelTime timetrees: the information lines, then the reporter and the
// analysis go.
void ShowRelTimeMLResult(std::unique_ptr<TAnalysisInfo> info,
                         std::unique_ptr<TRuntimeProgress> progress);
void ShowRelTimeBLensResult(std::unique_ptr<TAnalysisInfo> info,
                            std::unique_ptr<TRuntimeProgress> progress);
void ShowRelTimeLSResult(std::unique_ptr<TAnalysisInfo> info,
                         std::unique_ptr<TRuntimeProgress> progress);

} // namespace zelk
