// The steps the result displays share: the reporter's release, the result
// trees and partitions and their labels, and the frame that hands a labelled
// result to a new tree viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/MTreeTypes.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

class TComputeParsimInfo;
class TTreeList;
class TPartitionList;

// The reporter goes: unlinked from the analysis, then freed.
void FreeProgress(TAnalysisInfo* info, std::unique_ptr<TRuntimeProgress>& progress);

// The analysis' result trees and bootstrap partitions; raise when it holds
// none.
TTreeList& ResultTrees(TAnalysisInfo& info);
TPartitionList& BootstrapPartitions(TAnalysisInfo& info);

bool TreePackHas(const TAnalysisInfo& info, TTreeType type);
// The parsimony site buffers (MyParsimSeqs) as the searches and the
// statistics read them: one state set a site, one byte for nucleotides and
// four (little endian) for amino acids.
std::vector<std::vector<std::uint32_t>> ParsimStateSets(const TAnalysisInfo& info, bool isNuc);
// The tree pack's search level halved, halves to the even neighbour.
void HalveSearchLevel(TAnalysisInfo& info);

// The reporter's option lines and the taxon names.
void LabelTrees(TAnalysisInfo& info, TTreeList& trees, const TRuntimeProgress* progress);
// The bootstrap partitions labelled like the trees, with "Bootstrap value"
// as their statistics' name.
void LabelPartitions(TAnalysisInfo& info, TPartitionList& parts, const TTreeList& trees);

// What a tree display does between the labels and the summary; it may make
// parsimony statistics for the viewer.
using TDisplayStep =
    std::function<void(TAnalysisInfo&, TTreeList&, std::unique_ptr<TComputeParsimInfo>&)>;

// The frame of the tree displays: labels, the display's own step, the
// summary, then a new viewer takes the analysis and the reporter goes. An
// error is shown, and the reporter and the analysis are freed.
void ShowInViewer(std::unique_ptr<TAnalysisInfo> info, std::unique_ptr<TRuntimeProgress> progress,
                  const TDisplayStep& step);

// The frame of the displays without a viewer: the work, an error shown, then
// the reporter and the analysis (with its analyzer) go.
void ShowWithoutViewer(std::unique_ptr<TAnalysisInfo> info,
                       std::unique_ptr<TRuntimeProgress> progress,
                       const std::function<void(TAnalysisInfo&)>& work);

} // namespace zelk
