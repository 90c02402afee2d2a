#include "launch/ResultDisplays.h"

#include <exception>
#include <string>

#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
#include "launch/MLaunchFrame.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The reporter goes: unlinked from the analysis, then freed.
void FreeProgress(TAnalysisInfo* info, std::unique_ptr<TRuntimeProgress>& progress) {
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

// Step 1 and 2 of every tree display: the reporter's option lines and the
// taxon names.
void LabelTrees(TAnalysisInfo& info, TTreeList& trees, const TRuntimeProgress* progress) {
    trees.Information =
        progress != nullptr ? progress->AnalysisOptions() : std::vector<std::string>();
    const auto n = static_cast<std::int32_t>(info.MyOtuNames.size());
    for (std::int32_t i = 0; i < n; ++i)
        trees.SetOTUName(i, info.MyOtuNames[static_cast<std::size_t>(i)]);
}

// The frame of the tree displays: labels, the display's own step, the
// summary, then the viewer takes the analysis and the reporter goes. An
// error is shown, and the reporter and the analysis are freed.
template <class Step>
void ShowInViewer(std::unique_ptr<TAnalysisInfo> info, std::unique_ptr<TRuntimeProgress> progress,
                  Step step) {
    try {
        TTreeList& trees = ResultTrees(*info);
        LabelTrees(*info, trees, progress.get());
        step(*info, trees);
        info->AnalysisSummary->CompleteSummary(*info);
        ITreeViewForm* viewer = DataWindowFactory().CreateTreeViewForm();
        FreeProgress(info.get(), progress);
        viewer->SetAnalysisInfo(TLateOwned<TAnalysisInfo>(std::move(info)));
        viewer->ShowResults();
    } catch (...) {
        ShowLauncherException(std::current_exception());
        FreeProgress(info.get(), progress);
        info.reset();
    }
}

// The RelTime displays: the information lines; no viewer.
void ShowRelTimeResult(std::unique_ptr<TAnalysisInfo> info,
                       std::unique_ptr<TRuntimeProgress> progress) {
    try {
        if (info->MyOriTreeList)
            info->MyOriTreeList->Information =
                progress ? progress->AnalysisOptions() : std::vector<std::string>();
    } catch (...) {
        ShowLauncherException(std::current_exception());
    }
    FreeProgress(info.get(), progress);
    // With no viewer to take it, the analysis and its analyzer go here.
    info.reset();
}

} // namespace

void ShowDistanceTree(std::unique_ptr<TAnalysisInfo> info,
                      std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(std::move(info), std::move(progress), [](TAnalysisInfo& a, TTreeList& trees) {
        if (TreePackHas(a, ttCPTest)) {
            trees.StatsName = "CP value";
            trees.MaxStats = 100;
        }
        trees.isRooted = TreePackHas(a, ttUPGMA);
    });
}

void ShowBootstrapDistanceTree(std::unique_ptr<TAnalysisInfo> info,
                               std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(std::move(info), std::move(progress), [](TAnalysisInfo& a, TTreeList& trees) {
        TPartitionList& parts = BootstrapPartitions(a);
        trees.Information.push_back("No Of Bootstrap Reps = " + std::to_string(a.MyNoOfReps));
        trees.StatsName = "Bootstrap value";
        trees.MaxStats = parts.MaxStats();
        trees.isRooted = TreePackHas(a, ttUPGMA);
        parts.Information = trees.Information;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(a.MyOtuNames.size()); ++i)
            parts.SetOTUName(i, a.MyOtuNames[static_cast<std::size_t>(i)]);
        parts.FreqName = "Frequency";
        parts.SetStatsName("Bootstrap value");
    });
}

void ShowRelTimeMLResult(std::unique_ptr<TAnalysisInfo> info,
                         std::unique_ptr<TRuntimeProgress> progress) {
    ShowRelTimeResult(std::move(info), std::move(progress));
}

void ShowRelTimeBLensResult(std::unique_ptr<TAnalysisInfo> info,
                            std::unique_ptr<TRuntimeProgress> progress) {
    ShowRelTimeResult(std::move(info), std::move(progress));
}

void ShowRelTimeLSResult(std::unique_ptr<TAnalysisInfo> info,
                         std::unique_ptr<TRuntimeProgress> progress) {
    ShowRelTimeResult(std::move(info), std::move(progress));
}

} // namespace zelk
