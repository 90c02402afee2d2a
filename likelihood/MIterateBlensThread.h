// Parallel passes of branch-length optimisation: every branch but the root's
// first is fitted against one and the same tree, the new lengths are applied
// together, and a pass that lowers the log likelihood is undone. Nodes are
// handed out from slot 2N-2 down (internal nodes first); each worker fits on
// its own model copy and scratch buffers and only reads the tree, so the
// result does not depend on the number of workers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "likelihood/MLTree.h"

namespace zelk {

// One worker's state: its own model copy and the buffers of one branch fit
// (the tree's, kept for the next passes).
struct TIterateBlensChildThread {
    std::int32_t Index = 0;
    std::unique_ptr<TGammaRateVariationModel> Model;
    TBranchWorkBuffers* Buffers = nullptr;
};

class TIterateBlensThread {
public:
    explicit TIterateBlensThread(TMLTree& tree);
    ~TIterateBlensThread();
    TIterateBlensThread(const TIterateBlensThread&) = delete;
    TIterateBlensThread& operator=(const TIterateBlensThread&) = delete;

    // Runs the passes. Returns 0 when they finished normally. A worker's
    // exception stops the hand-out; it is raised again once every worker has
    // stopped, with the tree as it was before the pass.
    std::int32_t Execute();

    long double Step = 0.001L;
    // The passes settle when one gains less than the tree's tolerance or this
    // share of the first pass's gain, whichever is larger.
    long double FirstPassShare = 0.0L;
    // Asked after each pass: once it says true no further pass starts (the
    // run ends as cut off). Empty: never.
    std::function<bool()> Stopped;
    TPassesEnd End = TPassesEnd::Settled; // how the last Execute ended
    std::vector<long double> NewBlen, NewVar, OldBlen, OldVar;

private:
    void FitNode(TIterateBlensChildThread& worker, TMLTreeNode& x);

    TMLTree& Tree;
    std::int32_t NoOfThreads = 1;
    std::vector<std::unique_ptr<TIterateBlensChildThread>> Children;
};

} // namespace zelk
