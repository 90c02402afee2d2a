// The maximum-parsimony launcher: the options, the parsimony site buffers and
// their checks, the user tree, and the hand-over to the search thread (plain
// or bootstrap); the thread's completion hands the trees to the parsimony
// display.
#include "launch/ProcessParsimTreeCmds.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/MD_InputSeqData.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTreeThreads.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplayFrame.h"
#include "launch/ResultDisplays.h"
#include "launch/SeqDistSetup.h"
#include "options/MProcessPack.h"
#include "options/MTreePack.h"
#include "parsimony/ParsimSearchThreads.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Runs a parsimony analysis from its options step to its display. A launch frame owns the analysis
// and the reporter while the options are applied, the site buffers filled and the data checked;
// both then pass by move to a launch function and, for a real search, on to the completion object,
// so one owner at a time has to free them. The launch functions turn the tree pack into a search
// kind and copy the matching settings and codes into the thread. When the thread ends, its trees
// are moved into the analysis, which goes to the plain or the bootstrap display.
const char* const NoInfoSitesMsg = "There are no parsimony informative sites";
const char* const TooFewTaxaMsg = "At least four taxa are needed for parsimony analysis";

const TTreePack& TreePackOf(const TAnalysisInfo& info) {
    if (!info.MyTreePack)
        throw Exception("The analysis holds no tree options");
    return *info.MyTreePack;
}

bool IsAmino(const TAnalysisInfo& info) {
    return info.HasSubsetOption(dsoUseAmino);
}

// The search of a kind (the tree pack's seed with it, so that a run can be
// repeated); each search reads the settings it has.
TParsimSearchSettings SearchSettings(const TAnalysisInfo& info, TParsimSearchKind kind,
                                     bool bootstrap) {
    // SetParsimSearch has to run first: the tree limit, replicates, level and factor copied here
    // are read from the analysis fields it fills, not from the pack.
    TParsimSearchSettings s;
    switch (kind) {
    case TParsimSearchKind::SPR:
        s.Method = TParsimSearchMethod::SPR;
        break;
    case TParsimSearchKind::TBR:
        s.Method = TParsimSearchMethod::TBR;
        break;
    case TParsimSearchKind::BranchBound:
        s.Method = TParsimSearchMethod::BranchAndBound;
        break;
    case TParsimSearchKind::RandomAdditionCNI:
        s.Method = TParsimSearchMethod::RandomAdditionCNI;
        break;
    // Serves MiniMiniCNI. BranchLengths and AncestralStates would land here too, but both launch
    // functions leave before asking for settings of those kinds.
    default:
        s.Method = TParsimSearchMethod::MinMiniCNI;
        break;
    }
    s.MaxNoOfTrees = info.MaxNoOfTrees;
    s.NoOfReps = info.MyNoOfReps;
    s.SearchLevel = info.MySearchLevel;
    s.SearchFactor = info.MySearchFactor;
    s.Bootstrap = bootstrap;
    // A plain search gets 0 even if the analysis still carries a replicate count.
    s.BootReps = bootstrap ? info.BootReps() : 0;
    s.Seed = TreePackOf(info).RandSeed();
    return s;
}

// The analysis' parsimony site buffers as the search's codes.
TParsimData SearchData(const TAnalysisInfo& info) {
    const bool amino = IsAmino(info);
    return {ParsimStateSets(info, !amino), info.NoOfSites(), amino ? 32 : 8};
}

// Every thread alike: the percentage gauge, the completion object, the
// reporter, the start. The trees (and the bootstrap partitions) go into the
// analysis when the run completes.
void StartSearch(std::unique_ptr<TParsimThread> thread, std::unique_ptr<TAnalysisInfo>& analysis,
                 std::unique_ptr<TRuntimeProgress>& progress) {
    thread->UsePercentGauge = true;
    // Empties the caller's two pointers. If the start fails after this, the launch function's
    // handler passes empty pointers to FreeRun, and the completion object is the one holding the
    // run.
    StartRunThread(std::move(thread), std::make_shared<TParsimThreadTerminator>(
                                          std::move(analysis), std::move(progress)));
}

TPartitionList& BootPartitions(TAnalysisInfo& info) {
    if (!info.MyBootPartitionList)
        throw Exception("The bootstrap run has no partition list");
    return *info.MyBootPartitionList;
}

// The branch lengths of a user tree and the ancestral states need no search.
void ShowWithoutSearch(TParsimSearchKind kind, std::unique_ptr<TAnalysisInfo>& analysis,
                       std::unique_ptr<TRuntimeProgress>& progress) {
    TTreeList& trees = ResultTrees(*analysis);
    // Only the branch-length kind clears the flag; ancestral states leave it as the tree was read.
    if (kind == TParsimSearchKind::BranchLengths && trees.isBLen())
        trees.SetisBLen(false);
    ShowParsimonyTrees(std::move(analysis), std::move(progress));
}

// The launcher after its options step; the frame holds the analysis and the
// reporter until the hand-over.
void RunParsimComputation(TLaunchFrame& frame, TDistTreeDlgOption option) {
    // This reference is good only while the run is alive, so nothing may use it after the
    // hand-over at the end.
    TAnalysisInfo& info = frame.Analysis();
    const TTreePack& pack = TreePackOf(info);
    if (pack.HasTreeType(ttBootstrap))
        info.SetBootReps(pack.BootReps());
    frame.ShowPreparingData();
    if (option == dtdoMPInferAncSeqMyVox && info.MyProcessPack != nullptr)
        info.MyVoxSelection = info.MyProcessPack->MyVoxSelection;

    if (!D_InputSeqData)
        throw Exception("No sequence data is active");
    // Has to come before the checks below, which read the site, informative-site and sequence
    // counts passed to it.
    D_InputSeqData->PrepareSubsetBuffers(info.MySubsetOpt, info.MyParsimSeqs, info.MyIncludedOtus,
                                         info.MyNoOfSeqs, info.MyNoOfSites, info.MyNoOfInfoSites,
                                         info.MyConstContribute, info.MyLabelsUsed.get(),
                                         info.MyRecodeScheme, info.SiteCoverage());
    // Tested before the informative sites, so that a subset of 0 sites gets the advice on
    // deletion, while one of 50 sites with none informative gets the other message.
    if (info.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites,
                          std::string("No common sites found.  ") + DeletionAdvice, true);
    if (info.MyNoOfInfoSites < 1)
        RaiseErrorMessage(HC_No_Common_Sites, NoInfoSitesMsg, true);
    frame.Progress().AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites()));
    // Four sequences pass and three are refused. The site count has already been added to the
    // reporter's options by then.
    if (info.NoOfSeqs() < 4)
        RaiseErrorMessage(HC_Not_Enough_Taxa, TooFewTaxaMsg, true);

    const bool userTree = pack.HasTreeType(ttUserTree);
    if (userTree) {
        // This option installs the built-in species tree and never asks for a tree file; a failure
        // to install it is an error, not a quiet return.
        if (option == dtdoMPInferAncSeqMyVox) {
            if (!info.SetBuiltInSpeciesTree())
                throw Exception("The built-in species tree could not be installed");
        } else if (!info.ChooseUserTree(
                       option, info.MyUserTreeFile, &frame.Progress(), nullptr, ttNJ,
                       option == dtdoMPComputeUserTreeBLens || option == dtdoMPInferAncSeq)) {
            // No tree was chosen: the command ends without a message, and the frame still owns the
            // analysis and the reporter.
            return;
        }
    }
    // Made only once a tree has been settled. It holds the user's tree if there is one, and
    // otherwise stays empty until the search's trees replace it.
    info.MyOriTreeList = std::make_unique<TTreeList>();
    if (userTree)
        ReadUserTree(*info.MyOriTreeList, info.MyUserNewickTree, &info.MyOtuNames);

    TRuntimeProgress& progress = frame.Progress();
    if (pack.HasTreeType(ttBootstrap)) {
        // The bootstrap launch raises when this list is missing, so it is made before the
        // hand-over, sized by the sequence count of the prepared subset.
        info.MyBootPartitionList = std::make_unique<TPartitionList>(info.NoOfSeqs(), 0);
        progress.UpdateRunStatusInfo("Status", "Bootstrapping for MP trees");
        // Released in a statement of its own because C++ does not fix the order in which function
        // arguments are evaluated: the reporter leaves the frame first, then the analysis.
        std::unique_ptr<TRuntimeProgress> owned = frame.ReleaseProgress();
        LaunchBootstrapParsimSearch(frame.ReleaseAnalysis(), std::move(owned));
    } else {
        progress.UpdateRunStatusInfo("Status", "Searching for MP trees");
        std::unique_ptr<TRuntimeProgress> owned = frame.ReleaseProgress();
        LaunchParsimSearch(frame.ReleaseAnalysis(), std::move(owned));
    }
}

} // namespace

// The first matching type wins, so the order of the tests is part of the result: a pack with both
// ttTBR and ttBLens runs the TBR search and never reaches the branch lengths.
TParsimSearchKind SetParsimSearch(TAnalysisInfo& info) {
    const TTreePack& pack = TreePackOf(info);
    info.MyTvWeight = pack.HasTreeType(ttWtParsim) ? pack.TvWeight() : 1;
    info.MaxNoOfTrees = pack.MaxTrees();
    // Rounds down before the conversion: 2.7 gives 2, and -0.5 gives -1 where a bare cast would
    // give 0.
    const auto factor = static_cast<std::int32_t>(std::floor(pack.SearchFactor()));
    const auto randomAddition = [&] {
        info.MyNoOfReps = pack.RandomAddReps();
        info.MySearchFactor = 0;
        info.MySearchLevel = pack.SearchLevel();
    };
    if (pack.HasTreeType(ttSPR)) {
        randomAddition();
        return TParsimSearchKind::SPR;
    }
    if (pack.HasTreeType(ttTBR)) {
        randomAddition();
        return TParsimSearchKind::TBR;
    }
    if (pack.HasTreeType(ttBranchBound))
        return TParsimSearchKind::BranchBound;
    // The pair has to be tested before either type alone; otherwise a pack with both would be
    // taken for random addition and lose its search factor.
    if (pack.HasTreeType(ttDtSearch) && pack.HasTreeType(ttMPMinMini)) {
        info.MyNoOfReps = 0;
        info.MySearchFactor = factor;
        info.MySearchLevel = pack.SearchLevel();
        return TParsimSearchKind::MiniMiniCNI;
    }
    if (pack.HasTreeType(ttDtSearch)) {
        randomAddition();
        return TParsimSearchKind::RandomAdditionCNI;
    }
    if (pack.HasTreeType(ttMPMinMini)) {
        info.MySearchFactor = factor;
        info.MySearchLevel = 0;
        return TParsimSearchKind::MiniMiniCNI;
    }
    if (pack.HasTreeType(ttBLens))
        return TParsimSearchKind::BranchLengths;
    if (pack.HasTreeType(ttAncState))
        return TParsimSearchKind::AncestralStates;
    throw Exception("The tree options name no maximum parsimony search");
}

void LaunchParsimSearch(std::unique_ptr<TAnalysisInfo> analysis,
                        std::unique_ptr<TRuntimeProgress> progress) {
    try {
        const TParsimSearchKind kind = SetParsimSearch(*analysis);
        // Leaves before any search codes are built, since these two kinds have no thread to feed.
        if (kind == TParsimSearchKind::BranchLengths ||
            kind == TParsimSearchKind::AncestralStates) {
            ShowWithoutSearch(kind, analysis, progress);
            return;
        }
        TAnalysisInfo& info = *analysis;
        // The returned list is not used here; ThreadDone asks for the same list to store the
        // trees.
        ResultTrees(info);
        TParsimData data = SearchData(info);
        // The settings are an argument, so they are read from the analysis before StartSearch
        // moves it away.
        StartSearch(MakeParsimSearchThread(std::move(data), SearchSettings(info, kind, false)),
                    analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchBootstrapParsimSearch(std::unique_ptr<TAnalysisInfo> analysis,
                                 std::unique_ptr<TRuntimeProgress> progress) {
    // Declared outside the try so that the handler can read it. It stays false until the kind is
    // known, so earlier failures are raised again.
    bool nucleotideRBA = false;
    try {
        TAnalysisInfo& info = *analysis;
        const TParsimSearchKind kind = SetParsimSearch(info);
        progress->SetRefreshThrottle(true);
        if (kind == TParsimSearchKind::BranchLengths ||
            kind == TParsimSearchKind::AncestralStates) {
            // Nothing to bootstrap: nothing is started and the run goes.
            FreeRun(analysis, progress);
            return;
        }
        ResultTrees(info);
        // Called for its check alone: a missing partition list raises here, before a thread is
        // made, and not after the whole search has run.
        BootPartitions(info);
        TParsimData data = SearchData(info);
        const TParsimSearchSettings settings = SearchSettings(info, kind, true);
        // Set after the codes and settings are built, so only a failure in making or starting the
        // thread is shown as a message; the caller then sees a normal return.
        nucleotideRBA = kind == TParsimSearchKind::RandomAdditionCNI && !IsAmino(info);
        StartSearch(MakeParsimSearchThread(std::move(data), settings), analysis, progress);
    } catch (...) {
        // The half-built thread is gone; the run goes too.
        FreeRun(analysis, progress);
        if (!nucleotideRBA)
            throw;
        ZelkUI().ShowMessage("BootstrapHeuristicDtSearchDNA exception : " +
                             ExceptionText(std::current_exception()));
    }
}

void TParsimThreadTerminator::ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) {
    std::unique_ptr<TAnalysisInfo> analysis;
    std::unique_ptr<TRuntimeProgress> progress;
    // From here the locals own the run, and each way out either frees it or hands it to a display.
    TakeRun(analysis, progress);
    try {
        if (!analysis || !progress) {
            FreeRun(analysis, progress);
            return;
        }
        // Tested before the stop, so a run that both failed and was stopped is reported as failed.
        if (outcome.HasFailure()) {
            // Has to precede FreeRun, as the summary is completed from the analysis.
            if (analysis->AnalysisSummary)
                analysis->AnalysisSummary->CompleteSummary(*analysis);
            FreeRun(analysis, progress);
            // The searches show nothing themselves: the report says what
            // failed (for a run out of memory, that the memory ran out).
            if (!outcome.FailureShown()) {
                const TExceptionInfo failure = outcome.Failure();
                ShowErrorReport(failure.ClassName, failure.Message);
            }
            return;
        }
        if (outcome.Stopped()) {
            FreeRun(analysis, progress);
            return;
        }
        // The pointer form of the cast gives null for another thread class; the error raised then
        // is caught below, where the run is freed and the message shown.
        auto* search = dynamic_cast<TParsimThread*>(&thread);
        if (search == nullptr)
            throw Exception("The parsimony run ended without a parsimony search");
        TParsimSearchResult result = search->TakeResult();
        ResultTrees(*analysis) = std::move(result.Trees);
        // Replaced only when the search delivers partitions; otherwise the analysis keeps the list
        // it had.
        if (result.BootPartitions)
            analysis->MyBootPartitionList = std::move(result.BootPartitions);
        progress->UpdateRunStatusInfo("Status", "Preparing display");
        progress->Refresh();
        if (TreePackHas(*analysis, ttBootstrap)) {
            // Counted before the analysis is moved to the display, from the partitions just
            // stored.
            analysis->MyValidReps =
                ValidBootstrapReplicates(BootPartitions(*analysis).TotalFrequency());
            ShowBootstrapParsimonyTree(std::move(analysis), std::move(progress));
        } else {
            ShowParsimonyTrees(std::move(analysis), std::move(progress));
        }
    } catch (...) {
        // The pointers may already be empty if the display raised after taking them. The error is
        // shown here and goes no further.
        FreeRun(analysis, progress);
        ShowLauncherException(std::current_exception());
    }
}

void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper) {
    // Lives outside the lambda, so it outlasts the launcher's run and still owns whatever was not
    // handed over.
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option);
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.LinkBothWays();
        if (option == dtdoMPInferAncSeqMyVox)
            frame.Analysis().IsMyVoxAnalysis = true;
        // The dispatcher asks for no data here: parsimony lengths are those
        // of sequences.
        if (option == dtdoMPComputeUserTreeBLens && !D_InputSeqData)
            throw Exception("Parsimony branch lengths of a user tree need sequence data: no "
                            "sequence data is active");
        if (!frame.Analysis().ApplyAnalysisOptions(option, prototyper))
            return;
        RunParsimComputation(frame, option);
    });
}

void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessParsimTreeCommand(option, request, IsPrototyper);
}

} // namespace zelk
