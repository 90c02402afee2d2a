/*
 * Runs the likelihood timetree jobs on a worker thread. Most Search overrides only choose a run
 * kind and go through RunSearch to RunSteps, which prepares the analyzer, fits the user tree,
 * builds the timetree and then moves the table and model figures into the thread's results.
 * FResult owns the tree list and analyzer throughout, and the run object only borrows them.
 * TAnchorMLReltimeTreeThread skips that path and anchors a clock tree directly. IsSuccess turns
 * false on a stop as well as on an exception, but only an exception is rethrown.
 */
#include "divtime/MRelTimeML.h"

#include <memory>
#include <utility>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTime.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {

// These four are defaulted here and not in the header because the header only forward-declares
// TTreeList, and destroying or moving a unique_ptr member needs the complete type.
TRelTimeMLInput::TRelTimeMLInput() = default;
TRelTimeMLInput::~TRelTimeMLInput() = default;
TRelTimeMLInput::TRelTimeMLInput(TRelTimeMLInput&&) noexcept = default;
TRelTimeMLInput& TRelTimeMLInput::operator=(TRelTimeMLInput&&) noexcept = default;

// The base class takes the ML part first. Trees and Analyzer are separate members of the input, so
// they are still intact when the body moves them.
TRelTimeMLThread::TRelTimeMLThread(TRelTimeMLInput input)
    : TMLTreeThread(std::move(input.ML)), FClockLevel(input.ClockLevel) {
    FResult.Trees = std::move(input.Trees);
    FResult.Analyzer = std::move(input.Analyzer);
}

TRelTimeMLThread::~TRelTimeMLThread() = default;

bool TRelTimeMLThread::Initialize() {
    if (FInput.Model.HasOptions)
        SetStatusRow(StatusRow, "Setting model parameters");
    auto model = MakeModel();
    TTreeList* trees = FResult.Trees.get();
    // The first tree is read unconditionally further down, so an empty or absent list has to end
    // here.
    if (trees == nullptr || trees->NoOfTrees() < 1)
        return false;
    if (!FResult.Analyzer) {
        auto tree = std::make_unique<TTreeData>(trees->NoOfOTUs(), false, false, false);
        // The taxon count is compared while FInput.Seqs still holds the sequences, as the
        // analyzer's construction below moves them out. A tree of 10 taxa with 9 sequences gives
        // false, which RunSteps turns into an exception.
        if (tree->NoOfOTUs() != static_cast<std::int32_t>(FInput.Seqs.size()) ||
            !tree->Assign(trees->Items(0)))
            return false;
        TMLAnalyzerSettings settings;
        settings.RandomSeed = FInput.RandomSeed;
        auto analyzer = std::make_unique<TMLTreeAnalyzer>(
            std::move(FInput.Seqs), std::move(tree), std::move(model),
            RelTimeMLAnalyzerSettings(std::move(settings), FInput.Threads, FClockLevel,
                                      FInput.BLenFilter));
        // Names are copied, not moved, because RunSteps passes FInput.Names to BuildTimetree
        // later.
        analyzer->SeqNames = FInput.Names;
        FResult.Analyzer = std::move(analyzer);
    } else {
        ApplyRelTimeMLSettings(*FResult.Analyzer, FInput.Threads, FClockLevel, FInput.BLenFilter);
        // The run's clock bootstrap draws with the run's seed, whatever the
        // analyzer drew before.
        FResult.Analyzer->SetRandomSeed(FInput.RandomSeed);
    }
    FResult.GlobalClock = true;
    trees->Items(0).SetisSE(true);
    if (!trees->isBLen())
        trees->SetisBLen(true);
    return true;
}

void TRelTimeMLThread::SetPercent(std::int32_t percent) {
    // The dialog is updated through Synchronize because this runs on the worker thread; percent is
    // captured by value.
    if (ProgressDlg != nullptr)
        Synchronize([this, percent] { ProgressDlg->UpdatePercent(percent); });
}

void TRelTimeMLThread::Search() {
    RunSearch(TRelTimeMLRun::rkPlain);
}

void TRelTimeMLThread::RunSearch(TRelTimeMLRun::TKind kind, std::vector<long double>* minTimes,
                                 std::vector<long double>* maxTimes) {
    // The flag is set before the rethrow, so IsSuccess is already false when the exception reaches
    // the thread's own handling.
    try {
        RunSteps(kind, minTimes, maxTimes);
    } catch (...) {
        IsSuccess = false;
        throw;
    }
}

void TRelTimeMLThread::RunSteps(TRelTimeMLRun::TKind kind, std::vector<long double>* minTimes,
                                std::vector<long double>* maxTimes) {
    if (!Initialize())
        throw Exception(kind == TRelTimeMLRun::rkCalTest ? "Failed to initialize TCaltestThread"
                                                         : "Failed to initialize TReltimeMLThread");
    TMLTreeAnalyzer& a = *FResult.Analyzer;
    TTreeList& trees = *FResult.Trees;
    // run is local and holds references to the analyzer and list, so whatever must outlive this
    // function is moved or copied out of it below.
    TRelTimeMLRun run(a, trees, kind);
    FRelTime.MergeRates = MergeRates;
    FStatus = OptimizingUserTreeStatus;
    const bool fitted = run.FitUserTree(OptimizeWithProgress, ProgressFunc());
    // A false return means the fit was stopped. It ends the run quietly, without an exception, and
    // the result gets no table.
    if (!fitted) {
        IsSuccess = false;
        return;
    }
    SetStatusRow("status", run.TimetreeStatus(FInput.BootReps));
    try {
        run.BuildTimetree(FInput.Names, FInput.BootReps, MergeRates, SamplingTimes, minTimes,
                          maxTimes, ProgressFunc());
    } catch (...) {
        // The flag is passed on even when the build throws, since the analyzer may have reached
        // the point of needing no other copy of the sequences before the failure.
        FRelTime.SequencesReleased = run.SequencesReleased;
        throw;
    }
    FRelTime.SequencesReleased = run.SequencesReleased;
    // A Stop while the timetree was built leaves no timetree to show.
    if (Terminated()) {
        IsSuccess = false;
        return;
    }
    FRelTime.Table = std::move(run.Table);
    FResult.ClockTest = std::move(run.Results);
    // The results are already in place here, so an exception from an override leaves the table
    // filled but IsSuccess false. Callers should test the flag, not the table.
    CheckTrees(trees);
    SetPercent(100);
}

// ---- Anchored by calibrations -------------------------------------------------------

void TAnchoredRelTimeMLThread::Search() {
    // The arrays are handed over by address and dereferenced by the anchored build, so they must
    // be filled before the thread starts.
    RunSearch(TRelTimeMLRun::rkAnchored, &MinTimes, &MaxTimes);
}

// ---- An existing clock tree anchored --------------------------------------------------

void TAnchorMLReltimeTreeThread::Search() {
    // This override does not go through RunSearch, so it has to repeat the rule that a failure
    // clears IsSuccess and is rethrown.
    try {
        FStatus = AnchoringTimetreeStatus;
        SetStatusRow(StatusRow, AnchoringTimetreeStatus);
        SetPercent(1);
        TMLTreeAnalyzer* analyzer = FResult.Analyzer.get();
        if (analyzer == nullptr)
            throw Exception("The timetree to anchor has no analyzer.");
        if (Calibrations == nullptr)
            throw Exception("The timetree has no calibrations to be anchored to.");
        // MinTimes and MaxTimes are prepared here from Calibrations, so values set by the launcher
        // are not what this thread relies on.
        Calibrations->PrepareDivTimeArrays(MinTimes, MaxTimes, analyzer->GetNoOfSeqs(), false);
        IsSuccess = analyzer->AnchorClockTree(Tree.get(), MinTimes, MaxTimes);
        if (!IsSuccess)
            throw Exception(UnableToCalculateDivTimesMsg);
    } catch (...) {
        IsSuccess = false;
        throw;
    }
}

// ---- The calibration test -----------------------------------------------------------

void TCalTestThread::Search() {
    RunSearch(TRelTimeMLRun::rkCalTest);
}

namespace {

// Nodes holds raw pointers into Owned. They survive growth of the vector because only the
// unique_ptrs move, not the nodes. Calling this again destroys the earlier nodes, so old views
// must not be kept.
void MakeNodes(TOwnedSimpleTreeNodes& store, std::int32_t count) {
    store.Owned.clear();
    store.Nodes.clear();
    for (std::int32_t k = 0; k < count; ++k) {
        auto node = std::make_unique<TSimpleTreeNode>();
        node->NodeId = k;
        store.Nodes.push_back(node.get());
        store.Owned.push_back(std::move(node));
    }
}

// The tree's nodes into store when check passes on them, else message.
template <class TCheck>
void StoreNodes(const TTreeData& tree, bool rooted, TCheck check, const char* message,
                TOwnedSimpleTreeNodes& store) {
    // The adapter lives only for this call, so the nodes are cloned into the store. MakeNodes must
    // have filled the store first.
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeData(tree, rooted);
    if (!check(adapter))
        throw Exception(message);
    TSimpleTreeNodeArray nodes;
    adapter.GetNodes(nodes);
    CloneSimpleTreeNodeArray(nodes, store.Nodes);
}

} // namespace

void TCalTestThread::CheckTrees(TTreeList& trees) {
    // A rooted binary tree of N taxa has N - 1 internal nodes, so 4 taxa need 7 nodes.
    const std::int32_t count = 2 * trees.NoOfOTUs() - 1;
    MakeNodes(UserTreeNodes, count);
    MakeNodes(RelTimeTreeNodes, count);
    MakeNodes(MLTreeNodes, count);
    const auto linearized = [](TSimpleTreeDataAdapter& t) { return t.IsLinearized(); };
    // The indices follow from BuildTimetree, which keeps the user tree for this kind and inserts
    // twice at the head: [user] becomes [ML, user], then [timetree, ML, user].
    StoreNodes(trees.Items(2), trees.isRooted, linearized, "User-provided tree is not linearized",
               UserTreeNodes);
    StoreNodes(trees.Items(0), true, linearized, "Divergence times not found in reltime tree",
               RelTimeTreeNodes);
    StoreNodes(
        trees.Items(1), false,
        [](TSimpleTreeDataAdapter& t) { return t.ComputePatristicDistances(); },
        "User tree does not have valid branch lengths. This is a bug", MLTreeNodes);
}

} // namespace zelk
