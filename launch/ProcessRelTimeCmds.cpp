// The RelTime launchers: the likelihood entry, which only collects the
// options, and the launcher on the branch lengths of a user tree, which has no
// options dialog; the starters of the RelTime threads on given and on
// least-squares branch lengths; and their completion.
#include "launch/ProcessRelTimeCmds.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTime.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "divtime/MRelTimeML.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/LaunchedRun.h"
#include "launch/MLRunValues.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplays.h"
#include "launch/ThreadRun.h"
#include "likelihood/MLSearchThread.h"
#include "options/MProcessPack.h"
#include "trees/MTreeData.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Keeps names that are already set and otherwise reads them from the analysis' tree list.
// ProcessRelTimeBLensCommand stores names itself before a calibrated start, so this then changes
// nothing; on its uncalibrated path the names are filled here.
void FillOtuNamesWhenAbsent(TAnalysisInfo& analysis) {
    if (analysis.MyOtuNames.empty())
        analysis.MyOtuNames = AnalysisTreeList(analysis).GetOTUNameList();
}

// Errors stop the run; warnings are shown and the run goes on.
void ValidateCalibrations(TAnalysisInfo& analysis) {
    // An analysis without calibrations passes silently. A starter that can't run without them asks
    // CalibrationsOf afterwards, which turns their absence into an error.
    if (!analysis.MyCalibrations)
        return;
    TCalibrations& calibrations = *analysis.MyCalibrations;
    std::string messages;
    // True means nothing to report. On false the messages hold the text, and the
    // cfInvalidCalibration flag decides between raising it as an error and showing it as a
    // warning.
    if (calibrations.Validate(messages))
        return;
    if (calibrations.CheckFlags.Contains(cfInvalidCalibration))
        throw Exception("Validation of time constraints failed: " + messages);
    ZelkUI().MessageDlg("", "TimeConstraints validation warning: " + messages, mtWarning, mbOK, 0);
}

// Tells ThreadDone which operations ran as counted likelihood runs, whose count has to be given
// back on the failure and stop paths too.
bool IsLikelihoodOperation(TDistTreeDlgOption operation) {
    return operation == dtdoRelTimeML || operation == dtdoCalTest;
}

// The run's data and result back in the analysis.
void KeepRelTimeRunOf(TAnalysisInfo& analysis, TTreeSearchThread& thread) {
    // The cast is unchecked, so the caller must know the thread's type from the operation.
    // ThreadDone calls this for the branch-length and least-squares operations, which their
    // starters pair with TRelTimeBLenThread and TRelTimeLSThread.
    auto& run = static_cast<TRelTimeThread&>(thread);
    analysis.KeepRelTimeRun(run.TakeData(), run.TakeResult());
}

// The common start: the terminator takes the run, and the thread (made on
// the run's data) starts (StartRunThread).
void StartRelTimeThread(std::unique_ptr<TRelTimeThread> thread, TDistTreeDlgOption operation,
                        std::unique_ptr<TAnalysisInfo>& analysis,
                        std::unique_ptr<TRuntimeProgress>& progress) {
    // The parameters are references to the starter's own pointers: once Adopt has moved from them
    // the run is the terminator's, so a starter must read what it needs from the analysis before
    // this call. The thread itself is already made by then, on data taken from the analysis.
    auto terminator = std::make_shared<TRelTimeTerminator>(operation);
    terminator->Adopt(std::move(analysis), std::move(progress));
    StartRunThread(std::move(thread), std::move(terminator));
}

// The likelihood start: the thread made with its input, with the percent
// gauge and the thread's own error messages, as a counted likelihood run.
void StartRelTimeMLThread(std::unique_ptr<TRelTimeMLThread> thread, TDistTreeDlgOption operation,
                          const char* finalizeError, std::unique_ptr<TAnalysisInfo>& analysis,
                          std::unique_ptr<TRuntimeProgress>& progress) {
    // Checked before Adopt, while the starter still holds the analysis, so that StartingRelTimeML
    // can free it and show this message behind its prefix.
    if (!progress)
        throw Exception("The likelihood RelTime run has no progress reporter");
    auto terminator = std::make_shared<TRelTimeTerminator>(operation, finalizeError);
    terminator->Adopt(std::move(analysis), std::move(progress));
    // The thread's settings go in before StartRunThread, since afterwards the thread is running
    // and no longer reachable through this pointer, which has been moved away.
    thread->UsePercentGauge = true;
    thread->OptimizeWithProgress = true;
    thread->UI = &ZelkUI();
    // The run counted here is the one ThreadDone gives back through ReleaseMLRun, so the two have
    // to stay paired.
    StartRunThread(std::move(thread), std::move(terminator), {.CountLikelihoodRun = true});
}

// A likelihood starter's failure is shown with its prefix and frees the run.
template <class Body>
void StartingRelTimeML(std::unique_ptr<TAnalysisInfo>& analysis,
                       std::unique_ptr<TRuntimeProgress>& progress, const char* prefix,
                       Body&& body) {
    // Everything a likelihood starter does runs inside this body, so a failure ends here and isn't
    // raised to the caller, unlike the branch-length and least-squares starters, which rethrow.
    // The run is freed first and the message shown after that, while the exception is still
    // current.
    try {
        body();
    } catch (...) {
        FreeRun(analysis, progress);
        ZelkUI().ShowMessage(prefix + ExceptionText(std::current_exception()));
    }
}

// Tree 0 with standard errors, and lengths for the list when it has none.
void PrepareCalibratedUserTree(TAnalysisInfo& analysis) {
    // Fails early on an empty list, because tree 0 is used right after. The list's length flag is
    // touched when tree 0 has no branch lengths, so lengths that came with the user's tree stay as
    // they are.
    TTreeList& list = AnalysisTreeList(analysis);
    if (list.NoOfTrees() < 1)
        throw Exception("The analysis holds no user tree");
    list.Items(0).SetisSE(true);
    if (!list.Items(0).isBLen())
        list.SetisBLen(true);
}

// ValidateCalibrations lets a missing set pass, so the starters that go on to read sampling or
// node times come through here and get a clear error instead of a null dereference.
TCalibrations& CalibrationsOf(TAnalysisInfo& analysis) {
    if (!analysis.MyCalibrations)
        throw Exception("The analysis holds no calibrations");
    return *analysis.MyCalibrations;
}

} // namespace

// ---- The completion object ----------------------------------------------------------

TRelTimeTerminator::TRelTimeTerminator(TDistTreeDlgOption operation, const char* finalizeError)
    : FOperation(operation), FFinalizeError(finalizeError) {
    // Rejecting other operations here lets the switch in ThreadDone treat its default branch as
    // the calibration test, the one accepted value without a case of its own.
    if (operation != dtdoRelTimeML && operation != dtdoRelTimeBLens && operation != dtdoRelTimeLS &&
        operation != dtdoCalTest)
        throw Exception("Developer Error: Invalid operation supplied to TRelTimeTerminator");
}

void TRelTimeTerminator::ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) {
    // Whatever happens below, the run is this handler's to hand on or free.
    std::unique_ptr<TAnalysisInfo> analysis;
    std::unique_ptr<TRuntimeProgress> progress;
    // Taken before the try block, so that the catch at the end still has both pointers in scope
    // and can free whatever hasn't been handed to a display by then.
    TakeRun(analysis, progress);
    try {
        // Done before the outcome is looked at, so the result is recorded for stopped and failed
        // likelihood runs as well. Other threads give a null cast and skip it.
        if (auto* ml = dynamic_cast<TRelTimeMLThread*>(&thread); ml != nullptr && analysis)
            RecordRelTimeMLResult(*analysis, *ml);
        // A thread that isn't a counted likelihood run gives null here, which makes release a
        // no-op; the branch-length and least-squares operations therefore need no separate
        // handling.
        auto* counted = dynamic_cast<TCountedMLRun*>(&thread);
        const auto release = [counted] {
            if (counted != nullptr)
                counted->ReleaseMLRun();
        };
        if (FOperation == dtdoCalTest) {
            // The calibration test releases its run and hides the window
            // before it looks at the outcome.
            release();
            if (progress)
                progress->Hide();
        }
        // The run is freed before anything is shown. A failed calibration test arrives here
        // already released at the top, so release runs a second time for it.
        if (outcome.HasFailure()) {
            if (IsLikelihoodOperation(FOperation))
                release();
            FreeRun(analysis, progress);
            // The thread has told the user about this failure already, so a second message is left
            // out.
            if (outcome.FailureShown())
                return;
            const TExceptionInfo failure = outcome.Failure();
            if (outcome.OutOfMemory())
                ShowErrorReport(failure.ClassName, failure.Message);
            else
                ShowErrorMessage(Exception("Error: " + Trim(failure.Message)));
            return;
        }
        // A run that ended without completing, or one with no analysis left, is released and freed
        // without a message.
        if (!outcome.Completed() || !analysis) {
            if (IsLikelihoodOperation(FOperation))
                release();
            FreeRun(analysis, progress);
            return;
        }
        // Set ahead of the switch, so the displays receive an analysis that is already marked with
        // local clocks.
        analysis->ClockType = ctLocal;
        switch (FOperation) {
        case dtdoRelTimeML:
            // The count is given back before the display is built, so a failure while showing the
            // result can't leave the run counted.
            release();
            ShowRelTimeMLResult(std::move(analysis), std::move(progress));
            break;
        case dtdoRelTimeBLens:
            // The thread's data and result must be back in the analysis before the next line moves
            // the analysis away to its display.
            KeepRelTimeRunOf(*analysis, thread);
            ShowRelTimeBLensResult(std::move(analysis), std::move(progress));
            break;
        case dtdoRelTimeLS:
            KeepRelTimeRunOf(*analysis, thread);
            ShowRelTimeLSResult(std::move(analysis), std::move(progress));
            break;
        default: // the calibration test's results have no display
            FreeRun(analysis, progress);
            break;
        }
    } catch (...) {
        // Reached by a failure in recording, keeping or displaying the result. A pointer already
        // moved to a display is empty here, so FreeRun acts on what is left, and the message
        // follows the text given to the constructor.
        FreeRun(analysis, progress);
        ShowErrorMessage(Exception(FFinalizeError + ExceptionText(std::current_exception())));
    }
}

// ---- Starters -------------------------------------------------------------------------

bool RelTimeOutgroupDefined(const TAnalysisInfo& analysis) {
    // The flags count when at least one is true: a group file that marks no taxon leaves a vector
    // of false values, which is the same as having no outgroup.
    return analysis.OutgroupDefined() ||
           std::any_of(analysis.OutgroupMembers.begin(), analysis.OutgroupMembers.end(),
                       [](bool member) { return member; });
}

void RootUserTreeOnOutgroup(TAnalysisInfo& analysis) {
    // The tree is copied into the adapter's node form, rooted there and written back over the same
    // list item. Outgroup flags must be on the list before this call, as
    // ProcessRelTimeBLensCommand arranges.
    TTreeData& tree = AnalysisTreeList(analysis).Items(0);
    auto adapter = std::make_unique<TFpNodeTreeDataAdapter>(); // freed on every way out
    adapter->SetTreeData(tree);
    adapter->RootOnOutgroup();
    adapter->GetTreeData(tree);
}

void LaunchRelTimeBLenThread(std::unique_ptr<TAnalysisInfo> analysis,
                             std::unique_ptr<TRuntimeProgress> progress) {
    // The outgroup is tested before the data are taken from the analysis and before a thread
    // exists. A failure frees the run and goes on to the caller, which has given up its pointers
    // and can't free anything itself.
    try {
        FillOtuNamesWhenAbsent(*analysis);
        if (!RelTimeOutgroupDefined(*analysis))
            throw Exception(RelTimeNoOutgroupMsg);
        StartRelTimeThread(std::make_unique<TRelTimeBLenThread>(analysis->TakeRelTimeData()),
                           dtdoRelTimeBLens, analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchCalibratedRelTimeBLenThread(std::unique_ptr<TAnalysisInfo> analysis,
                                       std::unique_ptr<TRuntimeProgress> progress) {
    // Calibrations are validated first, so an invalid set stops the run before names are filled or
    // data taken. The outgroup isn't tested here, unlike in the uncalibrated starter.
    try {
        ValidateCalibrations(*analysis);
        FillOtuNamesWhenAbsent(*analysis);
        StartRelTimeThread(std::make_unique<TRelTimeBLenThread>(analysis->TakeRelTimeData()),
                           dtdoRelTimeBLens, analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchRelTimeLSThread(std::unique_ptr<TAnalysisInfo> analysis,
                           std::unique_ptr<TRuntimeProgress> progress, bool /*percentGauge*/) {
    try {
        FillOtuNamesWhenAbsent(*analysis);
        TTreeList& list = AnalysisTreeList(*analysis);
        // The length flag is set while the list still belongs to the analysis; TakeRelTimeData
        // comes after it, so the thread's data are taken with the flag in place. An empty list is
        // left alone.
        if (list.NoOfTrees() > 0 && !list.Items(0).isBLen())
            list.SetisBLen(true);
        auto thread = std::make_unique<TRelTimeLSThread>(analysis->TakeRelTimeData());
        thread->UI = &ZelkUI();
        StartRelTimeThread(std::move(thread), dtdoRelTimeLS, analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchRelTimeMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                           std::unique_ptr<TRuntimeProgress> progress) {
    StartingRelTimeML(analysis, progress, RelTimeMLLaunchErrorMsg, [&] {
        // Without an outgroup there is nothing to root on, so this comes ahead of
        // RootUserTreeOnOutgroup and ends as a shown message, not as a raised exception.
        if (!RelTimeOutgroupDefined(*analysis))
            throw Exception(RelTimeMLNoOutgroupMsg);
        RootUserTreeOnOutgroup(*analysis);
        auto thread = std::make_unique<TRelTimeMLThread>(RelTimeMLInputOf(*analysis, true));
        thread->MergeRates = analysis->MergeRates;
        // InitialUsrOperation is read while the arguments are evaluated, before the body of
        // StartRelTimeMLThread moves the analysis into the terminator.
        StartRelTimeMLThread(std::move(thread), analysis->InitialUsrOperation(),
                             RelTimeFinalizeErrorMsg, analysis, progress);
    });
}

void LaunchCalibratedRelTimeMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                                     std::unique_ptr<TRuntimeProgress> progress,
                                     TDivTimesArray& samplingTimes) {
    StartingRelTimeML(analysis, progress, CalibratedRelTimeMLLaunchErrorMsg, [&] {
        // Rooting comes first, so the validation, the sampling times and the thread's input are
        // all worked out against the rooted tree. The times are looked up with MyOtuNames, which
        // this starter doesn't fill.
        RootUserTreeOnOutgroup(*analysis);
        ValidateCalibrations(*analysis);
        CalibrationsOf(*analysis).GetSamplingTimes(samplingTimes, analysis->MyOtuNames);
        PrepareCalibratedUserTree(*analysis);
        auto thread = std::make_unique<TRelTimeMLThread>(RelTimeMLInputOf(*analysis, false));
        thread->MergeRates = analysis->MergeRates;
        thread->SamplingTimes = samplingTimes;
        StartRelTimeMLThread(std::move(thread), analysis->InitialUsrOperation(),
                             RelTimeFinalizeErrorMsg, analysis, progress);
    });
}

void LaunchAnchoredRelTimeMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                                   std::unique_ptr<TRuntimeProgress> progress,
                                   TDivTimesArray& minTimes, TDivTimesArray& maxTimes) {
    StartingRelTimeML(analysis, progress, AnchoredRelTimeMLLaunchErrorMsg, [&] {
        // The tree is used with the root it has: this starter neither tests for an outgroup nor
        // re-roots. The minimum and maximum times are written to the caller's arrays first and
        // then assigned to the thread.
        PrepareCalibratedUserTree(*analysis);
        ValidateCalibrations(*analysis);
        CalibrationsOf(*analysis).PrepareDivTimeArrays(minTimes, maxTimes, analysis->NoOfSeqs(),
                                                       false);
        auto thread =
            std::make_unique<TAnchoredRelTimeMLThread>(RelTimeMLInputOf(*analysis, false));
        thread->MergeRates = analysis->MergeRates;
        thread->MinTimes = minTimes;
        thread->MaxTimes = maxTimes;
        StartRelTimeMLThread(std::move(thread), analysis->InitialUsrOperation(),
                             RelTimeFinalizeErrorMsg, analysis, progress);
    });
}

void LaunchCalTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                         std::unique_ptr<TRuntimeProgress> progress) {
    StartingRelTimeML(analysis, progress, RelTimeMLLaunchErrorMsg, [&] {
        // A rooted list needs no outgroup and keeps its root. An unrooted one needs an outgroup
        // and is rooted on it, so an unrooted list without one stops here with the no-outgroup
        // message.
        const bool rooted = AnalysisTreeList(*analysis).isRooted;
        if (!RelTimeOutgroupDefined(*analysis) && !rooted)
            throw Exception(RelTimeMLNoOutgroupMsg);
        if (!rooted)
            RootUserTreeOnOutgroup(*analysis);
        auto thread = std::make_unique<TCalTestThread>(RelTimeMLInputOf(*analysis, false));
        thread->MergeRates = analysis->MergeRates;
        // The operation is fixed here instead of read from InitialUsrOperation, because the
        // terminator needs dtdoCalTest to release early, hide the window and skip the display.
        StartRelTimeMLThread(std::move(thread), dtdoCalTest, CalTestFinalizeErrorMsg, analysis,
                             progress);
    });
}

// ---- Launchers ---------------------------------------------------------------------------

void ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option);
        // The likelihood RelTime run itself is set up by the calibration
        // wizard; this entry only collects the options.
        frame.Analysis().ApplyAnalysisOptions(dtdoRelTimeML);
    });
}

void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessRelTimeBLensCommand(option, request, nullptr);
}

void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request,
                                std::unique_ptr<TAnalysisInfo> analysisToFill) {
    // The frame lives outside the body, so on an early return it still owns the analysis and
    // reporter and ends them; after ReleaseAnalysis and ReleaseProgress they belong to the started
    // run instead.
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option, std::move(analysisToFill));
        TAnalysisInfo& analysis = frame.Analysis();
        analysis.MyTreePack = std::make_unique<TTreePack>();
        frame.CreateProgress(ActiveDataFileName(), "User-supplied phylogeny");
        frame.LinkBothWays();
        TRuntimeProgress& progress = frame.Progress();
        progress.AddAnalysisOptions("Analysis", "Estimate Relative Divergence Times (RelTime)");
        progress.AddAnalysisOptions("Method",
                                    "Compute divergence times from user-supplied branch lengths");
        progress.AddAnalysisOptions("Optimization", "None");
        progress.MeasureAnalysisOptions();
        progress.AddRunStatusInfo("Status", "Parsing newick file");
        progress.Show();

        TTreeList& list = AnalysisTreeList(analysis);
        // A file that parses but holds no tree is treated like one that can't be parsed, since
        // everything below works on tree 0.
        if (!list.ImportFromNewickFile(request.TreeFileName, nullptr) || list.NoOfTrees() < 1) {
            ZelkUI().MessageDlg("", RelTimeNewickImportMsg, mtError, mbOK, 0);
            return;
        }
        // Taken once from the imported list and used for the group file, the calibrations and
        // MyOtuNames, so all three share one taxon order and count.
        const std::vector<std::string> names = list.GetOTUNameList();
        if (!list.Items(0).isBLen()) {
            ZelkUI().MessageDlg("", RelTimeNoBLensMsg, mtError, mbOK, 0);
            return;
        }
        progress.UpdateRunStatusInfo("Status", "Launching RelTime calculation thread");
        list.Items(0).SetisStats(true);
        if (!analysis.LoadGroupsFile(request.GroupsFile, names))
            throw Exception("Failed to load group information. Please check the format of the " +
                            request.GroupsFile + " file");
        // The flags read from the group file have to reach the list before the rooting on the next
        // line, which works on the list's tree.
        list.SetOutgroupFlags(analysis.OutgroupMembers);
        RootUserTreeOnOutgroup(analysis);

        // A calibration file named in the request wins over the one stored in the analysis; when
        // both are empty the uncalibrated starter is used.
        const std::string calibrationFile =
            !request.CalibrationFile.empty() ? request.CalibrationFile : analysis.MyCalibrationFile;
        if (calibrationFile.empty()) {
            LaunchRelTimeBLenThread(frame.ReleaseAnalysis(), frame.ReleaseProgress());
            return;
        }
        auto calibrations = std::make_unique<TCalibrations>();
        // The taxon count and the list are given before the file is loaded, and the calibrations
        // are resolved after that, first against the list and then against the nodes of tree 0.
        // The tree was rooted earlier, so the resolved nodes are those of the rooted tree.
        calibrations->SetInfo(static_cast<std::int32_t>(names.size()), &list);
        if (!calibrations->LoadFromFile(calibrationFile))
            throw Exception("Failed to load calibration file \"" + calibrationFile +
                            "\": the file does not exist.");
        list.ResolveCalibrations(*calibrations);
        list.Items(0).ResolveCalibrationNodes(*calibrations);
        analysis.MyOtuNames = names;
        // Moved into the analysis before the launch, because the calibrated starter validates what
        // it finds there.
        analysis.MyCalibrations = std::move(calibrations);
        LaunchCalibratedRelTimeBLenThread(frame.ReleaseAnalysis(), frame.ReleaseProgress());
    });
}

} // namespace zelk
