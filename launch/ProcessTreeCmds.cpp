// The distance-tree launchers (sequence data and a distance matrix): the
// data subset or the given matrix, the user tree and its calibrations, the
// checks, the full pairwise matrix, and the hand-over to a tree thread; and
// the placeholder launcher of their unit.
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MSeqDistBase.h"
#include "divtime/MCalibrationData.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTreeThreads.h"
#include "launch/MLaunchFrame.h"
#include "launch/ProcessRelTimeCmds.h"
#include "launch/SeqDistSetup.h"
#include "options/MDistPack.h"
#include "options/MProcessPack.h"
#include "options/MTreePack.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Two blanks after the first full stop, then the advice of the other
// launchers (quoting "n/c" as they do).
std::string NoSitesForDistancesMessage() {
    return std::string("No common sites found for computing distances.  ") + DeletionAdvice;
}
const char* const UserCancelledMsg = "User cancelled the calculation";
const char* const EstimateFailedMsg =
    "Oops! ZELK has encountered an error and cannot continue with this analysis:";

// The user's stop of the estimator: quiet.
struct TDistanceStopped {};

bool TreePackHas(const TAnalysisInfo& info, TTreeType type) {
    return info.MyTreePack && info.MyTreePack->HasTreeType(type);
}

// Steps 1 to 3 of the frame: the analysis, the reporter, linked both ways.
void BuildTreeFrame(TLaunchFrame& frame, TDistTreeDlgOption option, TProcessPack& request) {
    frame.CreateAnalysis(request, option);
    frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
    frame.LinkBothWays();
}

// The request's calibration file, else the analysis' own.
std::string CalibrationFileOf(const TAnalysisInfo& info) {
    if (info.MyProcessPack != nullptr && !info.MyProcessPack->CalibrationFile.empty())
        return info.MyProcessPack->CalibrationFile;
    return info.MyCalibrationFile;
}

std::unique_ptr<TCalibrations>
LoadCalibrations(const TAnalysisInfo& info, const std::string& fileName, const TTreeList* trees) {
    auto calibrations = std::make_unique<TCalibrations>();
    calibrations->SetInfo(info.NoOfSeqs(), trees);
    if (!calibrations->LoadFromFile(fileName))
        throw Exception("Failed to load calibrations: the file \"" + fileName +
                        "\" does not exist.");
    return calibrations;
}

// The user tree read into the list; false when the user cancelled the
// choice (the message has been shown). A tree the list cannot read raises.
bool TakeUserTree(TAnalysisInfo& info, TRuntimeProgress& progress, TDistTreeDlgOption option,
                  bool userTreeRequired, TTreeList& into) {
    if (!info.ChooseUserTree(option, info.MyUserTreeFile, &progress, nullptr, ttNJ,
                             userTreeRequired)) {
        ZelkUI().ShowMessage(UserCancelledMsg);
        return false;
    }
    ReadUserTree(into, info.MyUserNewickTree, &info.MyOtuNames);
    return true;
}

// Step 10's own handler: the distances on the calling thread, with the
// memory and the other failures shown in their own boxes. True when the
// distances took more than 5 whole seconds.
bool ComputeWorkingDistances(TSeqDistBase& estimator, const TDistPack& pack,
                             std::unique_ptr<TRuntimeProgress>& progress,
                             const IProgressClock& clock) {
    const auto start = clock.Now();
    try {
        RunSeqDistEstimator(estimator, pack);
    } catch (const std::bad_alloc&) {
        progress.reset();
        ZelkUI().MessageDlg("", DistanceOutOfMemoryMessage, mtWarning, mbOK, 0);
        throw TDistanceStopped{};
    } catch (const Exception& e) {
        progress.reset();
        // A stop the user asked for is not an error to report.
        if (e.HelpContext() != HC_User_Stopped_Computation && !e.Message().empty())
            ZelkUI().MessageDlg("", EstimateFailedMsg + e.Message(), mtWarning, mbOK, 0);
        throw TDistanceStopped{};
    } catch (const std::exception& e) {
        progress.reset();
        ZelkUI().MessageDlg("", std::string(EstimateFailedMsg) + e.what(), mtWarning, mbOK, 0);
        throw TDistanceStopped{};
    }
    return IsSlowDistanceComputation(clock.Now() - start);
}

// The sequence launcher after its options step (the frame holds the analysis
// and the reporter until the hand-over).
void RunSeqTreeComputation(TLaunchFrame& frame, TDistTreeDlgOption option,
                           const IProgressClock& clock) {
    TAnalysisInfo& info = frame.Analysis();
    if (!info.MyDistPack || !info.MyTreePack)
        throw Exception("The analysis holds no distance or tree options");
    const TDistPack& pack = *info.MyDistPack;
    frame.ShowPreparingData();

    TSeqSubset subset = TakeAnalysisSubset(info);
    info.MySeqStrings = std::move(subset.Seqs);
    if (info.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites, NoSitesForDistancesMessage(), true);
    frame.Progress().AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites()));

    if (TreePackHas(info, ttUserTree)) {
        info.MyOriTreeList = std::make_unique<TTreeList>();
        const bool required =
            option == dtdoOLSComputeUserTreeBLens || option == dtdoOLSInteriorBranchTest;
        if (!TakeUserTree(info, frame.Progress(), option, required, *info.MyOriTreeList))
            return;
        if (const std::string file = CalibrationFileOf(info); !file.empty()) {
            std::unique_ptr<TCalibrations> calibrations =
                LoadCalibrations(info, file, info.MyOriTreeList.get());
            for (std::int32_t i = 0; i < calibrations->Count(); ++i)
                info.MyOriTreeList->ResolveCalibration(calibrations->Calibration(i));
            info.MyCalibrations = std::move(calibrations);
        }
    }

    const bool bootstrap = TreePackHas(info, ttBootstrap);
    const bool interiorTest = TreePackHas(info, ttCPTest);
    if (bootstrap && info.NoOfSeqs() < 4)
        RaiseErrorMessage(HC_Not_Enough_Taxa, "At least four taxa are needed for bootstrapping.",
                          true);
    if (!bootstrap && interiorTest && info.NoOfSeqs() < 4)
        RaiseErrorMessage(HC_Not_Enough_Taxa, "At least four taxa are needed for the CP Test.",
                          true);

    auto trees = std::make_unique<TTreeList>();
    if (TreePackHas(info, ttUserTree))
        ReadUserTree(*trees, info.MyUserNewickTree, nullptr);
    TSquareMatrix working = NewPointerMatrix(info.NoOfSeqs(), true);

    std::unique_ptr<TSeqDistBase> estimator = CreateSeqDistEstimator(pack);
    TRuntimeProgress& progress = frame.Progress();
    SetUpTreeEstimator(*estimator, progress, pack, info.MySeqStrings, working, info.NoOfSites());
    progress.UpdateRunStatusInfo("Status", bootstrap ? "Checking data for bootstrapping"
                                                     : "Computing distances");

    std::unique_ptr<TRuntimeProgress> owned = frame.ReleaseProgress();
    const bool slow = ComputeWorkingDistances(*estimator, pack, owned, clock);
    MirrorLowerTriangle(working);
    info.MyShowD = FullCopy(working);
    if (!bootstrap)
        owned->UpdateRunStatusInfo("Status", "Computing tree");

    if (option == dtdoOLSComputeUserTreeBLens || option == dtdoRelTimeLS ||
        (!bootstrap && !interiorTest)) {
        info.MyOriD = std::move(working);
        if (option != dtdoOLSComputeUserTreeBLens && option != dtdoRelTimeLS)
            info.MyOriTreeList = std::move(trees);
        if (option == dtdoRelTimeLS)
            LaunchRelTimeLSThread(frame.ReleaseAnalysis(), std::move(owned), true);
        else
            LaunchTreeSearchThread(frame.ReleaseAnalysis(), std::move(owned), true);
        return;
    }

    // The bootstrap set-up: the working matrix stays with the tree search,
    // replicates re-run the estimator on re-weighted sites into MyBootD. The
    // estimator of the replicates runs on the worker: it asks the worker's
    // Stop but reports nothing to the window itself (its progress function
    // is the run's, set for each replicate).
    estimator->SetProgress({});
    info.MyBootD = FullCopy(working);
    info.MyOriD = std::move(working);
    info.MySiteFreqs.assign(static_cast<std::size_t>(info.NoOfSites()), 1);
    estimator->FreqTable = info.MySiteFreqs;
    estimator->FNoOfFreqSites = info.NoOfSites();
    if (!info.MyOriTreeList)
        info.MyOriTreeList = std::move(trees);
    if (bootstrap)
        info.MyBootPartitionList = std::make_unique<TPartitionList>(info.NoOfSeqs(), 0);
    estimator->FD = &info.MyBootD;
    info.DistanceEstimator = std::move(estimator);
    info.MyNoOfReps = info.MyTreePack->BootReps();
    if (bootstrap) {
        owned->UpdateRunStatusInfo("Status", "Conducting Bootstrap Test");
        LaunchBootstrapTreeThread(frame.ReleaseAnalysis(), std::move(owned), slow);
    } else {
        owned->UpdateRunStatusInfo("Status", "Conducting Interior-Branch Test");
        LaunchInteriorBranchTestThread(frame.ReleaseAnalysis(), std::move(owned));
    }
}

// The matrix launcher after its options step.
void RunDistTreeComputation(TLaunchFrame& frame, TDistTreeDlgOption option) {
    TAnalysisInfo& info = frame.Analysis();
    if (!info.MyTreePack)
        throw Exception("The analysis holds no tree options");
    frame.ShowPreparingData();
    auto trees = std::make_unique<TTreeList>();
    if (TreePackHas(info, ttUserTree)) {
        if (!TakeUserTree(info, frame.Progress(), option, option == dtdoOLSComputeUserTreeBLens,
                          *trees))
            return;
        if (const std::string file = CalibrationFileOf(info); !file.empty()) {
            std::unique_ptr<TCalibrations> calibrations = LoadCalibrations(info, file, trees.get());
            trees->ResolveCalibrations(*calibrations);
            info.MyCalibrations = std::move(calibrations);
        }
    }

    if (!D_InputDistData)
        throw Exception("No distance data is active");
    info.MyNoOfSeqs = static_cast<std::int32_t>(info.MyIncludedOtus.size());
    const std::int32_t n = info.NoOfSeqs();
    TSquareMatrix working = NewPointerMatrix(n, true);
    std::vector<double*> rows(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        rows[static_cast<std::size_t>(i)] = working[i];
        std::fill_n(working[i], n, 0.0);
    }
    D_InputDistData->GetDistances(rows, info.MyIncludedOtus);
    // A negative or not-a-number distance cannot be used: both are refused.
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            if (!std::isfinite(working[i][j]) || working[i][j] < 0.0)
                RaiseErrorMessage(HC_Missing_Or_Invalid_Distances,
                                  "Missing data or invalid distances in the marix", true);
    frame.Progress().AddAnalysisOptions("No. of Taxa", std::to_string(n));
    MirrorLowerTriangle(working);
    info.MyShowD = FullCopy(working);
    frame.Progress().UpdateRunStatusInfo("Status", "Computing tree");
    info.MyOriD = std::move(working);
    info.MyOriTreeList = std::move(trees);
    std::unique_ptr<TRuntimeProgress> progress = frame.ReleaseProgress();
    if (option == dtdoRelTimeLS)
        LaunchRelTimeLSThread(frame.ReleaseAnalysis(), std::move(progress), true);
    else
        LaunchTreeSearchThread(frame.ReleaseAnalysis(), std::move(progress), true);
}

} // namespace

void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper,
                           const IProgressClock& clock) {
    TLaunchFrame frame;
    try {
        BuildTreeFrame(frame, option, request);
        if (!frame.Analysis().ApplyAnalysisOptions(option, prototyper))
            return;
        RunSeqTreeComputation(frame, option, clock);
    } catch (const TDistanceStopped&) {
        // Shown (or quiet) already; the frame frees what it still holds.
    } catch (...) {
        ShowLauncherException(std::current_exception());
    }
}

void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper) {
    TLaunchFrame frame;
    RunLauncher([&] {
        BuildTreeFrame(frame, option, request);
        if (!frame.Analysis().ApplyAnalysisOptions(option, prototyper))
            return;
        RunDistTreeComputation(frame, option);
    });
}

void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessSeqTreeCommand(option, request, IsPrototyper, SystemProgressClock());
}

void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessDistTreeCommand(option, request, IsPrototyper);
}

void ProcessNotImplementedTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        BuildTreeFrame(frame, option, request);
        ZelkUI().ShowMessage("Not implemented");
    });
}

} // namespace zelk
