/*
 * Frames the display of a finished analysis: each frame owns the analysis and its reporter during
 * the call and settles where both end up. With a viewer, the trees are labelled, the caller's step
 * runs, the summary is completed and the analysis moves to the viewer. Without one, both are freed
 * after the work. The reporter is unlinked from the analysis before it is freed.
 */
#include "launch/ResultDisplayFrame.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/MDataWindows.h"
#include "core/RoundHalfEven.h"
#include "launch/MLaunchFrame.h"
#include "parsimony/MComputeParsimInfo.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

void FreeProgress(TAnalysisInfo* info, std::unique_ptr<TRuntimeProgress>& progress) {
    // Both links are cut before the reset, so neither object keeps a pointer to the other. Either
    // argument may be null; without a reporter the analysis' link is still cleared.
    if (progress)
        progress->SetAnalysisInfo(nullptr);
    if (info != nullptr)
        info->SetProgress(nullptr);
    progress.reset();
}

TTreeList& ResultTrees(TAnalysisInfo& info) {
    if (!info.MyOriTreeList)
        throw Exception("The analysis holds no result trees");
    return *info.MyOriTreeList;
}

TPartitionList& BootstrapPartitions(TAnalysisInfo& info) {
    if (!info.MyBootPartitionList)
        throw Exception("The analysis holds no bootstrap partitions");
    return *info.MyBootPartitionList;
}

bool TreePackHas(const TAnalysisInfo& info, TTreeType type) {
    return info.MyTreePack && info.MyTreePack->HasTreeType(type);
}

std::vector<std::vector<std::uint32_t>> ParsimStateSets(const TAnalysisInfo& info, bool isNuc) {
    const auto sites = static_cast<std::size_t>(std::max(info.NoOfSites(), 0));
    std::vector<std::vector<std::uint32_t>> seqs;
    seqs.reserve(info.MyParsimSeqs.size());
    for (const std::unique_ptr<char[]>& buffer : info.MyParsimSeqs) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
        std::vector<std::uint32_t>& row = seqs.emplace_back(sites);
        for (std::size_t s = 0; s < sites; ++s) {
            if (isNuc) {
                row[s] = bytes[s];
                continue;
            }
            // The row starts as zeros, so the bytes can be OR-ed in, lowest first: 1, 2, 0, 0 give
            // 1 + 2 * 256 = 513. The cast precedes the shift to keep the arithmetic unsigned.
            for (std::size_t b = 0; b < 4; ++b)
                row[s] |= static_cast<std::uint32_t>(bytes[s * 4 + b]) << (8 * b);
        }
    }
    return seqs;
}

// Dividing by 2.0 keeps the half for the rounding: level 5 gives 2.5 and becomes 2, level 7 gives
// 3.5 and becomes 4.
void HalveSearchLevel(TAnalysisInfo& info) {
    if (info.MyTreePack)
        info.MyTreePack->SetSearchLevel(RoundHalfEven(info.MyTreePack->SearchLevel() / 2.0));
}

// Replaces the information lines, so a step that appends its own must run afterwards. Without a
// reporter the lines end up empty.
void LabelTrees(TAnalysisInfo& info, TTreeList& trees, const TRuntimeProgress* progress) {
    trees.Information =
        progress != nullptr ? progress->AnalysisOptions() : std::vector<std::string>();
    const auto n = static_cast<std::int32_t>(info.MyOtuNames.size());
    for (std::int32_t i = 0; i < n; ++i)
        trees.SetOTUName(i, info.MyOtuNames[static_cast<std::size_t>(i)]);
}

void LabelPartitions(TAnalysisInfo& info, TPartitionList& parts, const TTreeList& trees) {
    // Copies the lines as they stand now; those added to the trees later do not reach the
    // partitions.
    parts.Information = trees.Information;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(info.MyOtuNames.size()); ++i)
        parts.SetOTUName(i, info.MyOtuNames[static_cast<std::size_t>(i)]);
    parts.SetStatsName("Bootstrap value");
}

void ShowInViewer(std::unique_ptr<TAnalysisInfo> info, std::unique_ptr<TRuntimeProgress> progress,
                  const TDisplayStep& step) {
    try {
        TTreeList& trees = ResultTrees(*info);
        LabelTrees(*info, trees, progress.get());
        std::unique_ptr<TComputeParsimInfo> parsim;
        step(*info, trees, parsim);
        info->AnalysisSummary->CompleteSummary(*info);
        ITreeViewForm* viewer = DataWindowFactory().CreateTreeViewForm();
        // Must precede the move below, because it needs info to clear the link.
        FreeProgress(info.get(), progress);
        viewer->SetAnalysisInfo(TLateOwned<TAnalysisInfo>(std::move(info)));
        if (parsim)
            viewer->ParsimInfo = TLateOwned<TComputeParsimInfo>(std::move(parsim));
        viewer->ShowResults();
    } catch (...) {
        ShowLauncherException(std::current_exception());
        // If the failure came after the handover, both pointers are already null and this does
        // nothing.
        FreeProgress(info.get(), progress);
        info.reset();
    }
}

void ShowWithoutViewer(std::unique_ptr<TAnalysisInfo> info,
                       std::unique_ptr<TRuntimeProgress> progress,
                       const std::function<void(TAnalysisInfo&)>& work) {
    try {
        work(*info);
    } catch (...) {
        ShowLauncherException(std::current_exception());
    }
    FreeProgress(info.get(), progress);
    info.reset();
}

} // namespace zelk
