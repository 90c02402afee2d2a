// The parallel maximum-likelihood tree search. From the analyzer's optimised
// starting tree it runs passes of local subtree pruning and regrafting: in a
// pass every node is examined by one of the workers, which evaluates the
// regrafts of its sibling's subtree along short walks on its own few local
// nodes (copies of the tree's nodes: a node the walk opens computes its own
// partial likelihoods, the others read the tree node's), the candidates of
// all workers are merged, best first, and the moves that do not touch each
// other are applied together. Passes end when one gains less than the
// analyzer's threshold; the final tree is then fully optimised.
//
// A walk never crosses the root (a node is examined only below the root's
// children), so the passes run with the root on a taxon's branch, where
// there is nothing to cross: before the first pass the root is moved onto
// the branch of the taxon with the longest branch (the first in index
// order), and again before a pass that finds it elsewhere. The searched
// tree keeps that root (the root's first child is the taxon, length 0).
//
// TMLTreeSearch runs on the calling thread; the nodes of a pass go to the
// search states of its workers on a worker pool of the analyzer's thread
// count (with one thread the calling thread examines them itself). Every
// worker has its own model copy, so the result does not depend on the number
// of threads or their timing: candidates of equal gain are ordered by the
// moved node, the kind and the path.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "likelihood/MLTreeAnalyzer.h"

namespace zelk {

class IZelkUI;
class TGammaRateVariationModel;
class TMLTree;
class TMLTreeNode;
class TWorkerPool;

inline constexpr const char* SearchingMLTreeStatus = "Searching ML tree";
inline constexpr const char* OptimizingFinalTreeStatus = "Optimizing final tree";
inline constexpr const char* SearchOutOfMemoryMessage =
    "'ZELK has run out of addressable memory.  This means that the analysis was not able to be "
    "completed.  The analysis may be able to run by adjusting the analysis preferences to "
    "consume less memory.'";

// Shows an Exception's message through ui on the GUI thread and answers
// True; anything else (no ui, an empty message, another object) is left to
// the caller: False.
bool ShowSearchFailure(IZelkUI* ui, const std::exception_ptr& error);

// The search state of one worker: its local nodes, its walk and the
// candidates it found in the current pass.
class TMLTreeSearchOnNodeThread {
public:
    // The analyzer's tree and search settings.
    TMLTreeSearchOnNodeThread(TMLTreeAnalyzer& analyzer, std::int32_t threadIndex);
    ~TMLTreeSearchOnNodeThread();
    TMLTreeSearchOnNodeThread(const TMLTreeSearchOnNodeThread&) = delete;
    TMLTreeSearchOnNodeThread& operator=(const TMLTreeSearchOnNodeThread&) = delete;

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
    bool IsInitialized = false;
    // How many regraft pairs were evaluated at each depth (0 .. SearchLevel + 1).
    std::vector<std::int64_t> EvaluationsAtDepth;
    // Asked between the steps of a node's examination: true once the pass
    // was stopped, and the examination then ends without recording more
    // (empty: never).
    std::function<bool()> PassStopped;

    // The first time, the model copy and the local nodes.
    bool Initialize();
    // Examines node p: every regraft of p's sibling (with p's parent) along
    // the walks from p's place; true when none improved.
    bool SearchOnNode(TMLTreeNode& p);

private:
    TMLTreeNode& L(std::int32_t slot) { return *LocalNode[static_cast<std::size_t>(slot)]; }
    void Mirror(std::int32_t slot, TMLTreeNode& node);
    const TMLTreeNode& Source(const TMLTreeNode& x) const;
    const TPartialArray& ChildSide(const TMLTreeNode& x, bool first);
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

    TPairTable FTable;
    std::vector<long double> FSiteL;
    TSumScratch FScratch;
    // The order of a's children in the tree (p first or s first).
    bool FPFirst = true;
};

class TMLTreeSearch {
public:
    // The search of the analyzer's tree, with its thread count, level,
    // iterations and threshold.
    explicit TMLTreeSearch(TMLTreeAnalyzer& analyzer);
    ~TMLTreeSearch();
    TMLTreeSearch(const TMLTreeSearch&) = delete;
    TMLTreeSearch& operator=(const TMLTreeSearch&) = delete;

    // The whole search on the calling thread: the starting tree (a new one
    // when the analyzer has none), the passes and the final fit (not for
    // site-weighted replicates). Progress goes to progress, which the
    // analyzer's loops also report to meanwhile (its own callback is back
    // afterwards): shown at most every 300 ms, and asked for Stop between
    // reports by a repeat of the last one at most every 50 ms. False when
    // progress asked to stop.
    bool Run(const TProgressFunc& progress);

    // The number of passes run and moves applied (for the tests and the
    // benchmark).
    std::int32_t PassCount = 0;
    std::int32_t MovesApplied = 0;
    // The search state of every worker; made when the passes start. The
    // merge takes the candidates of each.
    std::vector<std::unique_ptr<TMLTreeSearchOnNodeThread>> Workers;

    // The share of non-root nodes examined without a move, in percent.
    std::int32_t SearchProgress() const;
    // Merges the candidates of every worker and applies the moves that do
    // not overlap; returns the number applied.
    std::int32_t MergeAndApply();
    // Makes one recorded move on the tree when all its path nodes are still
    // unchanged (Marked), with its lengths; marks them changed.
    bool ApplyMove(const TSwapData& move);
    // Patterns, matrices, partials both ways and the log likelihood of the
    // whole tree after moves.
    void RecomputeMovedTree();

private:
    // A report of the search: shown when the last one shown is more than
    // 299 ms old (or none was), else a Stop poll. True once a Stop was asked.
    bool Report(std::int32_t percent, const std::string& status);
    // Asks again with the last report shown when the last question is at
    // least 50 ms old, else only asks for Stop.
    bool Poll();
    // Asks for Stop, reporting nothing.
    bool AskStopAlone();
    bool Ask(std::int32_t percent, const std::string& status);
    // Examines every node but the root and its first child on the pool;
    // false when stopped. A worker's exception is raised again once the
    // pass has ended.
    bool RunPass(TWorkerPool& pool);
    // Moves the root onto the branch of the taxon with the longest branch
    // (the first in index order), then recomputes the tree. The
    // likelihood does not depend on where the root sits.
    void RootOnLongestTaxonBranch();
    void RecomputeTree();

    TMLTreeAnalyzer& FAnalyzer;
    const TProgressFunc* FProgress = nullptr;
    std::vector<std::unique_ptr<TSwapData>> CandidateList;
    double FLastReport = 0;
    double FLastAsked = 0;
    std::int32_t FLastPercent = 0;
    std::string FLastStatus;
    bool FStopped = false;
};

} // namespace zelk
