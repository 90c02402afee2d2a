// The maximum-likelihood launcher: the options, the aligned sequence strings,
// the checks, the user tree, and the likelihood thread the tree options name;
// the starters and the completion that hands the result to its display.
#include "launch/ProcessMLTreeCmds.h"

#include <exception>
#include <utility>

#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTreeThreads.h"
#include "launch/MLRunValues.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplays.h"
#include "launch/SeqDistSetup.h"
#include "likelihood/MLBootstrapThread.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearchThread.h"
#include "options/MProcessPack.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// An analysis without a tree pack answers false to every type, so the chains of tests below need
// no null check of their own.
bool PackHas(const TAnalysisInfo& analysis, TTreeType type) {
    return analysis.MyTreePack && analysis.MyTreePack->HasTreeType(type);
}

// The common start: the thread (made with its input) shows its errors and
// moves the percent gauge, the terminator takes the run, and the thread
// starts as a counted likelihood run. From here the thread and the
// terminator own the run.
void StartMLThread(std::unique_ptr<TMLTreeThread> thread, std::unique_ptr<TAnalysisInfo>& analysis,
                   std::unique_ptr<TRuntimeProgress>& progress, bool showWindow) {
    // The references are emptied by Adopt, so a caller must build the thread's input from the
    // analysis before it calls this. The thread's settings are made before StartRunThread, which
    // takes the thread away.
    auto terminator = std::make_shared<TMLThreadTerminator>();
    terminator->Adopt(std::move(analysis), std::move(progress));
    thread->UsePercentGauge = true;
    thread->UI = &ZelkUI();
    StartRunThread(std::move(thread), std::move(terminator),
                   {.ShowWindow = showWindow, .CountLikelihoodRun = true});
}

// The tree pack takes the initial-tree method of a run that builds its own
// initial tree (an invalid method raises).
void RecordInitialTreeMethod(TAnalysisInfo& analysis) {
    // The starters that use this call it before they build the thread, so a method that raises
    // does so while the run is still theirs to free.
    if (analysis.MyTreePack)
        analysis.MyTreePack->SetMLInitialTreesMethod(analysis.MyInitialTreeMethod);
}

// Wraps the body of each starter. The pointers come by reference so that the handler sees their
// present state: a failure before Adopt finds the run here and frees it, while after Adopt they
// are empty and the terminator holds the run. The exception goes on to the caller.
template <class Body>
void Starting(std::unique_ptr<TAnalysisInfo>& analysis, std::unique_ptr<TRuntimeProgress>& progress,
              Body&& body) {
    try {
        body();
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

} // namespace

std::string MLNoCommonSitesMessage() {
    return std::string("No common sites found. \n ") + DeletionAdvice;
}

// ---- Starters -------------------------------------------------------------------------

void LaunchMLAnalyzeUserTreeThread(std::unique_ptr<TAnalysisInfo> analysis,
                                   std::unique_ptr<TRuntimeProgress> progress) {
    // Works on a tree that is already given, so no initial-tree method is recorded; branch lengths
    // and model parameters are both optimized on it.
    Starting(analysis, progress, [&] {
        auto thread = std::make_unique<TMLTreeAnalyzeThread>(MLRunInputOf(*analysis));
        thread->OptimizeBLens = true;
        thread->OptimizeParams = true;
        StartMLThread(std::move(thread), analysis, progress, true);
    });
}

void LaunchModelTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                           std::unique_ptr<TRuntimeProgress> progress) {
    Starting(analysis, progress, [&] {
        // Recorded first because the model test builds its own initial tree.
        RecordInitialTreeMethod(*analysis);
        StartMLThread(std::make_unique<TModelTestThread>(MLRunInputOf(*analysis)), analysis,
                      progress, true);
    });
}

void LaunchMLClockTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                             std::unique_ptr<TRuntimeProgress> progress) {
    // Uses the given tree like the user-tree analysis, but sets only OptimizeParams explicitly and
    // starts without a window.
    Starting(analysis, progress, [&] {
        auto thread = std::make_unique<TMLClockTestThread>(MLRunInputOf(*analysis));
        thread->OptimizeParams = true;
        StartMLThread(std::move(thread), analysis, progress, false);
    });
}

void LaunchMLTreeSearchThread(std::unique_ptr<TAnalysisInfo> analysis,
                              std::unique_ptr<TRuntimeProgress> progress) {
    // Serves more than tree inference: ProcessMLTreeCommand also sends substitution pattern,
    // transition/transversion bias, site rate and gamma requests here. The tree pack decides
    // later, in Display, what is shown.
    Starting(analysis, progress, [&] {
        RecordInitialTreeMethod(*analysis);
        StartMLThread(std::make_unique<TMLTreeSearchThread>(MLRunInputOf(*analysis)), analysis,
                      progress, false);
    });
}

void LaunchBootstrapMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                             std::unique_ptr<TRuntimeProgress> progress) {
    Starting(analysis, progress, [&] {
        // Checked before anything is started; the launcher creates the list just before it calls
        // this function.
        if (!analysis->MyBootPartitionList)
            throw Exception("A bootstrap run needs its partition list");
        RecordInitialTreeMethod(*analysis);
        TMLRunInput input = MLRunInputOf(*analysis);
        // The call to release() leaves the analysis's own list null. PrepareMLBootstrapTree needs
        // a list in the analysis again, so it can only work once the run's result has been
        // recorded.
        StartMLThread(std::make_unique<TBootstrapMLThread>(std::move(input),
                                                           analysis->MyBootPartitionList.release()),
                      analysis, progress, false);
    });
}

// Turns a finished bootstrap run into one tree with a support value per inner node, and must run
// before the analysis is handed to the display. Either missing part raises, which ThreadDone
// catches.
void PrepareMLBootstrapTree(TAnalysisInfo& analysis) {
    if (!analysis.MyMLAnalyzer)
        throw Exception("The analysis holds no likelihood analyzer");
    if (!analysis.MyBootPartitionList)
        throw Exception("The analysis holds no bootstrap partitions");
    if (!analysis.MyOriTreeList)
        analysis.MyOriTreeList = std::make_unique<TTreeList>();
    TTreeList& trees = *analysis.MyOriTreeList;
    const std::int32_t n = analysis.NoOfSeqs();
    // A tree is added only to an empty list; otherwise the first tree is overwritten with the
    // analyzer's result.
    if (trees.NoOfTrees() == 0)
        trees.Add(std::make_unique<TTreeData>(n, true, false, true));
    TTreeData& tree = trees.Items(0);
    tree.SetisStats(true);
    // The tree is filled before the frequencies are asked for, because the partitions are looked
    // up in that very tree.
    analysis.MyMLAnalyzer->GetTreeData(tree);
    TPartitionList& parts = *analysis.MyBootPartitionList;
    std::vector<double> freqs;
    parts.GetFrequencies(tree, &freqs);
    // Nodes below n are the sequences, so frequency k belongs to node n + k: with 5 sequences
    // freqs[0] goes to node 5 and freqs[1] to node 6.
    for (std::size_t k = 0; k < freqs.size(); ++k)
        tree.SetStats(n + static_cast<std::int32_t>(k), freqs[k]);
    analysis.MyValidReps = ValidBootstrapReplicates(parts.TotalFrequency());
}

// ---- The completion object --------------------------------------------------------------

void TMLThreadTerminator::ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) {
    // The run is taken out of the terminator into locals first, so each path below either frees it
    // or passes it on, and a run is not handled twice.
    std::unique_ptr<TAnalysisInfo> analysis;
    std::unique_ptr<TRuntimeProgress> progress;
    TakeRun(analysis, progress);
    // Gives null for a thread of another kind; such a run is freed without a display.
    auto* ml = dynamic_cast<TMLTreeThread*>(&thread);
    // Every end releases the run once (a Stop may have released it already).
    if (ml != nullptr)
        ml->ReleaseMLRun();
    try {
        if (ml == nullptr || !analysis || !progress) {
            FreeRun(analysis, progress);
            return;
        }
        // Done for stopped and failed runs as well as completed ones, before the outcome is looked
        // at, so the summary below can draw on it.
        RecordMLRunResult(*analysis, ml->Result());
        if (outcome.Completed()) {
            progress->UpdateRunStatusInfo("Status", "Preparing display");
            progress->Refresh();
            // Ownership moves to Display, so both locals are empty from here on, even if Display
            // raises.
            Display(std::move(analysis), std::move(progress), thread);
            return;
        }
        // The summary belongs to the analysis and has to be completed before FreeRun.
        if (outcome.HasFailure() && analysis->AnalysisSummary)
            analysis->AnalysisSummary->CompleteSummary(*analysis);
        FreeRun(analysis, progress);
        // The report comes after the run is freed and only if the failure was not shown already. A
        // run that was stopped without a failure ends silently.
        if (outcome.HasFailure() && !outcome.FailureShown()) {
            const TExceptionInfo failure = outcome.Failure();
            ShowErrorReport(failure.ClassName, failure.Message);
        }
    } catch (...) {
        // Nothing is thrown on to the thread that called; the exception is shown as a launcher
        // error once what is left of the run is freed.
        FreeRun(analysis, progress);
        ShowLauncherException(std::current_exception());
    }
}

void TMLThreadTerminator::Display(std::unique_ptr<TAnalysisInfo> analysis,
                                  std::unique_ptr<TRuntimeProgress> progress,
                                  TTreeSearchThread& thread) {
    // The reference is valid only until the analysis is moved, so each branch does its tests first
    // and hands over last. The first match wins, and a pack that matches no branch frees the run
    // and shows nothing.
    const TAnalysisInfo& a = *analysis;
    const bool clockRequest =
        a.MyProcessPack != nullptr && a.MyProcessPack->ContainsProcessType(ppMLClock);
    // Must come before the plain ttInferTree test, which a bootstrap pack would also pass and so
    // lose its support values.
    if (PackHas(a, ttInferTree) && PackHas(a, ttBootstrap)) {
        PrepareMLBootstrapTree(*analysis);
        ShowBootstrapLikelihoodTree(std::move(analysis), std::move(progress));
    } else if (PackHas(a, ttInferTree))
        ShowLikelihoodTree(std::move(analysis), std::move(progress));
    else if (PackHas(a, ttClock) && PackHas(a, ttUserTree)) {
        // The same pack can come from a clock test request or from a tree built under a clock;
        // only the process type of the request tells which display is due.
        if (clockRequest)
            ShowMolecularClockTest(std::move(analysis), std::move(progress));
        else
            ShowLikelihoodTree(std::move(analysis), std::move(progress));
    } else if (PackHas(a, ttModelTest))
        ShowModelSelection(std::move(analysis), std::move(progress));
    else if (PackHas(a, ttAncState) || PackHas(a, ttBLens))
        ShowLikelihoodTree(std::move(analysis), std::move(progress));
    else if (PackHas(a, ttClockTest) && a.InitialUsrOperation() == dtdoMLClockTest) {
        // Whether the test succeeded is known only to the thread, which is why Display receives
        // it. Without success the run is freed and no table appears.
        auto* clock = dynamic_cast<TMLClockTestThread*>(&thread);
        if (clock != nullptr && clock->IsSuccess)
            ShowMolecularClockTest(std::move(analysis), std::move(progress));
        else
            FreeRun(analysis, progress);
    } else if (PackHas(a, ttPattern) || PackHas(a, ttTsTvBias) || PackHas(a, ttGamma))
        ShowSubstitutionPattern(std::move(analysis), std::move(progress));
    else if (PackHas(a, ttSiteRates))
        ShowPositionRates(std::move(analysis), std::move(progress));
    else
        FreeRun(analysis, progress);
}

// ---- The launcher ------------------------------------------------------------------------

namespace {

// Supplies the last argument of ChooseUserTree in ProcessMLTreeCommand.
bool IsUserTreeFlagOption(TDistTreeDlgOption option) {
    return option == dtdoMLInferAncSeq || option == dtdoMLComputeUserTreeBLens ||
           option == dtdoMLClockTest;
}

// For any of these three process types the launcher does not ask for a user tree, even if the tree
// pack holds ttUserTree.
bool HasRelTimeRequest(const TProcessPack& request) {
    return request.ContainsProcessType(ppRelTimeML) ||
           request.ContainsProcessType(ppRelTimeBLens) || request.ContainsProcessType(ppRelTimeLS);
}

} // namespace

void PrepareMLSeqStrings(TAnalysisInfo& analysis, TDistTreeDlgOption option,
                         const TProcessPack& request) {
    if (option == dtdoMLInferAncSeqMyVox) {
        // Set before the subset is taken below, so the selection is already in the analysis at
        // that point.
        analysis.IsMyVoxAnalysis = true;
        analysis.MyVoxSelection = request.MyVoxSelection;
    }
    analysis.MySeqStringLists.clear();
    analysis.MySeqStrings = TakeAnalysisSubset(analysis).Seqs;
    // The analysis may have no progress attached; the counts are then not listed, but the checks
    // still run.
    if (TRuntimeProgress* progress = analysis.Progress()) {
        progress->AddAnalysisOptions("No. of Seqs", std::to_string(analysis.NoOfSeqs()));
        progress->AddAnalysisOptions("No. of Sites", std::to_string(analysis.NoOfSites()));
    }
    // The checks go from sites to sequences and the first that fails decides the message: 2
    // sequences without a common site are reported as a lack of sites.
    if (analysis.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites, MLNoCommonSitesMessage());
    if (!AnySiteHoldsData(analysis.MySeqStrings, analysis.isAminoAcid()))
        RaiseErrorMessage(HC_No_Common_Sites, NoSiteWithDataMessage(analysis.isAminoAcid()));
    if (analysis.NoOfSeqs() < 3)
        RaiseErrorMessage(HC_Not_Enough_Taxa, MLTooFewSeqsMsg);
    // Bootstrapping needs one sequence more than other runs: 3 sequences pass the check above but
    // are refused here when ttBootstrap is set.
    if (PackHas(analysis, ttBootstrap) && analysis.NoOfSeqs() < 4)
        RaiseErrorMessage(HC_Not_Enough_Taxa, MLBootstrapTooFewSeqsMsg);
}

void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessMLTreeCommand(option, request, IsPrototyper);
}

// The null pointer means that there is no prepared analysis to fill.
void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper) {
    ProcessMLTreeCommand(option, request, prototyper, nullptr);
}

void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper,
                          std::unique_ptr<TAnalysisInfo> analysisToFill) {
    // Owns the run until the launch step below, so an early return or an exception before that
    // point leaves the cleanup to the frame.
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option, std::move(analysisToFill));
        frame.CreateProgress(MainWindowState().DataFileName(), ActiveDataTitle());
        // Needs both objects, so it follows the two Create calls; PrepareMLSeqStrings later finds
        // the progress through this link.
        frame.LinkBothWays();
        TAnalysisInfo& analysis = frame.Analysis();
        if (!analysis.ApplyAnalysisOptions(option, prototyper))
            return;
        frame.ShowPreparingData();

        // The data are checked before a tree is asked for, so a user is not made to choose one for
        // data that cannot be analysed.
        PrepareMLSeqStrings(analysis, option, request);
        TRuntimeProgress& progress = frame.Progress();

        if (PackHas(analysis, ttUserTree)) {
            if (option == dtdoMLInferAncSeqMyVox) {
                analysis.SetBuiltInSpeciesTree();
            } else if (!HasRelTimeRequest(request)) {
                // A false answer ends the command with nothing started.
                if (!analysis.ChooseUserTree(option, analysis.UserTreeFile(), &progress, nullptr,
                                             ttNJ, IsUserTreeFlagOption(option)))
                    return;
            }
        }

        // From here the locals own the run and the frame does not. An exception in the chain below
        // frees it through them, or through the starter that has taken it.
        auto a = frame.ReleaseAnalysis();
        auto p = frame.ReleaseProgress();
        // Bound before a is moved. It serves to pick the branch and fill in values, and must not
        // be used once a starter has been called, since the run then belongs to the thread and its
        // terminator.
        TAnalysisInfo& info = *a;
        // Tested before plain ttInferTree, as in Display. The two chains have to agree on what a
        // pack means, or a finished run would reach the wrong display.
        if (PackHas(info, ttInferTree) && PackHas(info, ttBootstrap)) {
            info.MyBootReps = info.MyTreePack->BootReps();
            // Made here because LaunchBootstrapMLThread raises without it; it is sized by the
            // sequences left after the subset was taken.
            info.MyBootPartitionList = std::make_unique<TPartitionList>(info.NoOfSeqs(), 0);
            LaunchBootstrapMLThread(std::move(a), std::move(p));
        } else if (PackHas(info, ttInferTree)) {
            LaunchMLTreeSearchThread(std::move(a), std::move(p));
        } else if (PackHas(info, ttModelTest)) {
            LaunchModelTestThread(std::move(a), std::move(p));
        } else if (PackHas(info, ttClockTest)) {
            // A pack with ttClockTest is accepted only under the clock test option; any other
            // option raises, and the run is freed with the locals.
            if (option != dtdoMLClockTest)
                throw Exception("A clock test of the local clock is not available in this "
                                "edition");
            LaunchMLClockTestThread(std::move(a), std::move(p));
        } else if (PackHas(info, ttAncState) || PackHas(info, ttBLens)) {
            LaunchMLAnalyzeUserTreeThread(std::move(a), std::move(p));
        } else if (PackHas(info, ttPattern) || PackHas(info, ttTsTvBias) ||
                   PackHas(info, ttSiteRates) || PackHas(info, ttGamma)) {
            LaunchMLTreeSearchThread(std::move(a), std::move(p));
        } else {
            // Reached when the pack holds none of the types above, or when the analysis has no
            // tree pack at all.
            throw Exception("The tree options name no maximum-likelihood analysis");
        }
    });
}

} // namespace zelk
