// The parallel maximum-likelihood tree search. From the analyzer's optimised
// starting tree it runs passes of local subtree pruning and regrafting: in a
// pass every node is examined by one of the search threads, which evaluates
// the regrafts of its sibling's subtree along short walks on its own few
// local nodes (copies of the tree's nodes: a node the walk opens computes its own
// partial likelihoods, the others read the tree node's), the
// candidates of all threads are merged, best first, and the moves that do not
// touch each other are applied together. Passes end when one gains less than
// the analyzer's threshold; the final tree is then fully optimised.
//
// TMLTreeSearchThread is the analysis thread: it hands out the nodes, also
// searches as worker 0 and merges. Workers 1 .. n-1 run on their own threads
// and wait between passes on a condition variable. Every thread works with
// its own model copy, so the result does not depend on the number of threads
// or their timing: candidates of equal gain are ordered by the moved node,
// the kind and the path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"

namespace zelk {

class TGammaRateVariationModel;
class TMLTree;
class TMLTreeNode;
class TMLTreeSearchThread;

inline constexpr const char* SearchingMLTreeStatus = "Searching ML tree";
inline constexpr const char* OptimizingFinalTreeStatus = "Optimizing final tree";
inline constexpr const char* SearchOutOfMemoryMessage =
    "'ZELK has run out of addressable memory.  This means that the analysis was not able to be "
    "completed.  The analysis may be able to run by adjusting the analysis preferences to "
    "consume less memory.'";

// The search state of one thread: its local nodes, its walk and the
// candidates it found in the current pass.
class TMLTreeSearchOnNodeThread {
public:
    TMLTreeSearchOnNodeThread(TMLTreeSearchThread& mainThread, std::int32_t threadIndex,
                              TMLTreeAnalyzer& analyzer);
    ~TMLTreeSearchOnNodeThread();
    TMLTreeSearchOnNodeThread(const TMLTreeSearchOnNodeThread&) = delete;
    TMLTreeSearchOnNodeThread& operator=(const TMLTreeSearchOnNodeThread&) = delete;

    TMLTreeSearchThread* MainThread = nullptr;
    std::int32_t ThreadIndex = 0;
    TMLTree* MLTree = nullptr;
    // Walks take a further step only from depths up to SearchLevel.
    std::int32_t SearchLevel = 1;
    long double BLenFilter = 3.5L;
    long double DeltaL = 1e-4L;
    std::int32_t MaxIter = 20;
    std::unique_ptr<TGammaRateVariationModel> Model;
    std::vector<std::unique_ptr<TSwapData>> SwapList;
    // The tree nodes mirrored by the slots (slot 0: the current top) and the
    // thread's own node of each slot: 2 x SearchLevel + 4 of each.
    std::vector<TMLTreeNode*> TreeNode;
    std::vector<std::unique_ptr<TMLTreeNode>> LocalNode;
    std::int32_t Depth = 0;
    long double PathLength = 0;
    long double PathVariance = 0;
    std::atomic<bool> IsIdle{true};
    bool IsInitialized = false;
    // How many regraft pairs were evaluated at each depth (0 .. SearchLevel + 1).
    std::vector<std::int64_t> EvaluationsAtDepth;

    // Copies the analyzer's settings; the first time, the model copy and
    // the local nodes.
    bool Initialize();
    // Examines the nodes handed out until none is left.
    void Search();
    // Examines node p: every regraft of p's sibling (with p's parent) along
    // the walks from p's place; true when none improved.
    bool SearchOnNode(TMLTreeNode& p);

    // The worker's own thread (workers 1 and up): one Search per pass.
    void StartThread();
    void StopThread();
    // Hands out the next pass.
    void StartPass();
    // The exception that ended this worker's last pass, if any.
    std::exception_ptr Failure;

private:
    TMLTreeNode& L(std::int32_t slot) { return *LocalNode[static_cast<std::size_t>(slot)]; }
    void Mirror(std::int32_t slot, TMLTreeNode& node);
    const TMLTreeNode& Source(const TMLTreeNode& x) const;
    const std::vector<long double>& ChildSide(const TMLTreeNode& x, bool first);
    const TMLTreeNode& Outside(const TMLTreeNode& x);
    bool PathTest() const;
    bool Descend(std::int32_t slot);
    bool Ascend(std::int32_t slot);
    void Undo(std::int32_t slot);
    bool ExploreDown();
    bool ExploreUp();
    bool EvaluateAtDepth();
    // Partials and maps of the local tree below the top, and the log
    // likelihood at the top.
    long double EvaluateLocalTree();
    void RecomputeBelow(TMLTreeNode& x);
    void RecomputeChildSide(TMLTreeNode& x, bool first);
    void RecomputeUp(TMLTreeNode& x);
    long double LogLikelihoodAt(TMLTreeNode& x);
    long double OptimizeLocalBranches(long double lnL);
    long double VisitLocal(TMLTreeNode& x, long double lnL);
    bool IsLocal(const TMLTreeNode* x) const;
    TMLTreeNode& TopChild();
    void RecordCandidate(std::int32_t kind, std::int32_t n, long double gain);
    void WorkerLoop();

    TPairTable FTable;
    std::vector<long double> FSiteL;
    TSumScratch FScratch;
    // The order of a's children in the tree (p first or s first).
    bool FPFirst = true;

    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::uint64_t FPass = 0;
    bool FQuit = false;
};

class TMLTreeSearchThread : public TMLTreeThread {
public:
    explicit TMLTreeSearchThread(TMLTreeAnalyzer* analyzer);
    ~TMLTreeSearchThread() override;

    // Set for bootstrap replicates: no model status row.
    bool FIsReplicate = false;
    // The progress callback does nothing.
    bool FQuietProgress = false;
    // False: the full set-up runs even with an analyzer.
    bool IsInitialized = false;

    std::int32_t NoOfThreads = 1;
    bool MakeInitialTree = false;
    // The number of passes run and moves applied (for the tests and the
    // benchmark).
    std::int32_t PassCount = 0;
    std::int32_t MovesApplied = 0;

    // The next node to examine this pass; null when all are taken or the
    // search was stopped.
    TMLTreeNode* GetNextNode();
    bool AllWorkersIdle() const;
    // The share of non-root nodes examined without a move, in percent.
    std::int32_t SearchProgress() const;
    // The throttled callback of the search (also worker 0's).
    bool SearchProgressCallback(std::int32_t progress, const std::string& status);
    // Wakes the main thread when a worker's pass ended.
    void WorkerIdle();

    // The search state of every thread, entry 0 the main thread's own; made
    // when the passes start. The merge takes the candidates of each.
    std::vector<std::unique_ptr<TMLTreeSearchOnNodeThread>> Workers;

    // Merges the candidates of every thread and applies the moves that do
    // not overlap; returns the number applied.
    std::int32_t MergeAndApply();
    // Makes one recorded move on the tree when all its path nodes are still
    // unchanged (Marked), with its lengths; marks them changed.
    bool ApplyMove(const TSwapData& move);
    // Patterns, matrices, partials both ways and the log likelihood of the
    // whole tree after moves.
    void RecomputeMovedTree();

protected:
    void Search() override;
    bool Initialize() override;

private:
    void RunPass();
    void EndWorkers();
    void RecomputeTree();

    std::vector<std::unique_ptr<TSwapData>> CandidateList;
    std::vector<bool> NodeTaken;
    std::mutex FLock;
    std::mutex FIdleLock;
    std::condition_variable FIdle;
    bool WorkersStarted = false;
    bool FSetUpDone = false;
    double FLastReport = 0;
};

} // namespace zelk
