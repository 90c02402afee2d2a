/*
 * Execute repeats passes over the branches: the pool's threads call FitNode for them, then the
 * calling thread alone applies the results, compares the likelihood and undoes a pass that made it
 * worse. FitNode writes only to its worker's buffers and to its own node's slots in NewBlen and
 * NewVar, so the fits themselves take no lock; the mutex guards just the idle list and the
 * recorded error. The return value is 0 for each ending, and End tells them apart.
 */
#include "likelihood/MIterateBlensThread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLBranchFit.h"
#include "likelihood/MLModels.h"

namespace zelk {

TIterateBlensThread::TIterateBlensThread(TMLTree& tree) : Tree(tree) {
    // The pool's workers and the calling thread.
    NoOfThreads = tree.Pool().ThreadCount() + 1;
    // The last entry of Node gets no slot: with 4 taxa and 2N = 8 entries, the slots are 0 to 6.
    const std::size_t slots = tree.Node.size() - 1;
    NewBlen.assign(slots, 0);
    NewVar.assign(slots, 0);
    OldBlen.assign(slots, 0);
    OldVar.assign(slots, 0);
}

TIterateBlensThread::~TIterateBlensThread() = default;

// Tries lengths on the worker's own matrices and partials, so x keeps its old length and matrices
// while other workers read the tree.
void TIterateBlensThread::FitNode(TIterateBlensChildThread& w, TMLTreeNode& x) {
    const TMLTreeNode& a = *x.anc;
    const bool first = a.des1 == &x;
    const TPatternMap& rows = first ? a.Des1Map : a.Des2Map;
    TBranchWorkBuffers& b = *w.Buffers;
    b.Partial.Resize(static_cast<std::size_t>(rows.NoOfRows()),
                     static_cast<std::size_t>(x.NoOfRates) *
                         static_cast<std::size_t>(x.NoOfStates));
    if (b.Prob.size() != x.Prob.size() ||
        (!b.Prob.empty() && b.Prob.front().Size() != x.NoOfStates))
        b.Prob.assign(x.Prob.size(), TExtendedMatrix(x.NoOfStates));
    // b.Branch is filled for a free branch only, so evalAt has a meaning only when x is not fixed.
    if (!x.Fixed)
        Tree.PrepareBranchSum(a, first ? 1 : 2, b.Branch);
    auto evalAt = [&](long double t) {
        TMLTree::FillProbMatrices(*w.Model, b.Prob, t);
        ComputeChildPartial(x, b.Prob, t, rows, b.Partial);
        return Tree.BranchLogLikelihood(a, b.Partial, b.Branch);
    };
    long double blen = x.blen;
    long double vb = x.vb;
    // Only the new length is kept: an undone step needs no new evaluation.
    FitBranchLength(blen, vb, x.Fixed, Tree.LogLikelihood, Step, evalAt, false);
    NewBlen[static_cast<std::size_t>(x.index)] = blen;
    NewVar[static_cast<std::size_t>(x.index)] = vb;
}

std::int32_t TIterateBlensThread::Execute() {
    TWorkerPool& pool = Tree.Pool();
    Children.clear();
    // The buffers are resized before the workers take pointers into them, because growing the
    // vector can move its elements.
    if (Tree.BranchWorkers.size() < static_cast<std::size_t>(NoOfThreads))
        Tree.BranchWorkers.resize(static_cast<std::size_t>(NoOfThreads));
    for (std::int32_t k = 0; k < NoOfThreads; ++k) {
        auto w = std::make_unique<TIterateBlensChildThread>();
        w->Index = k;
        w->Buffers = &Tree.BranchWorkers[static_cast<std::size_t>(k)];
        w->Model = Tree.CopyModel(Tree.Model);
        if (!w->Model)
            throw Exception(
                "The substitution model cannot be copied for the branch-length workers.");
        Children.push_back(std::move(w));
    }
    // Hand-out order: slots 2N-2 down to 0 without the root and its first child.
    std::vector<TMLTreeNode*> order;
    for (std::size_t i = Tree.Node.size() - 1; i-- > 0;) {
        TMLTreeNode* x = Tree.Node[i].get();
        if (x != Tree.Root && x != Tree.Root->des1)
            order.push_back(x);
    }
    // At most NoOfThreads ranges run at once, the pool's workers and the caller, so a range finds
    // an idle worker whenever it starts.
    std::mutex freeLock;
    std::vector<TIterateBlensChildThread*> idle;
    for (auto& w : Children)
        idle.push_back(w.get());
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::int64_t errorItem = -1;

    Step = 0.001L;
    std::int32_t n = 0;
    long double tolerance = Tree.deltaL;
    do {
        const long double L0 = Tree.LogLikelihood;
        Tree.ComputeLUpAll();
        pool.ParallelForAll(
            static_cast<std::int64_t>(order.size()), 1, [&](std::int64_t begin, std::int64_t end) {
                TIterateBlensChildThread* w;
                {
                    std::lock_guard lock(freeLock);
                    w = idle.back();
                    idle.pop_back();
                }
                for (std::int64_t item = begin; item < end && !failed.load(); ++item) {
                    try {
                        FitNode(*w, *order[static_cast<std::size_t>(item)]);
                    } catch (...) {
                        std::lock_guard lock(freeLock);
                        // Of several recorded failures the one with the lowest item wins: if items
                        // 7 and 4 both fail, item 4's exception is raised.
                        if (errorItem < 0 || item < errorItem) {
                            error = std::current_exception();
                            errorItem = item;
                        }
                        failed.store(true);
                    }
                }
                std::lock_guard lock(freeLock);
                idle.push_back(w);
            });
        // Raised before any new length is applied, which leaves the tree's lengths as they were.
        if (error)
            std::rethrow_exception(error);
        for (TMLTreeNode* x : order) {
            const std::size_t i = static_cast<std::size_t>(x->index);
            OldBlen[i] = x->blen;
            OldVar[i] = x->vb;
            x->blen = NewBlen[i];
            x->vb = NewVar[i];
            Tree.UpdateProbMatrix(*x);
        }
        Tree.LogLikelihood = Tree.ComputeLogLikelihood();
        // Each length was fitted with the others unchanged, so all of them applied together can
        // lower the likelihood.
        if (Tree.LogLikelihood < L0) {
            for (TMLTreeNode* x : order) {
                const std::size_t i = static_cast<std::size_t>(x->index);
                x->blen = OldBlen[i];
                x->vb = OldVar[i];
                Tree.UpdateProbMatrix(*x);
            }
            // Computed again so that the tree's likelihood matches the restored lengths and
            // matrices.
            Tree.LogLikelihood = Tree.ComputeLogLikelihood();
            End = TPassesEnd::Undone;
            return 0;
        }
        const long double gain = std::fabs(Tree.LogLikelihood - L0);
        // Fixed once, by the first pass: with deltaL 0.01, a share of 0.05 and a first gain of 2,
        // the tolerance is 0.1, and a later gain of 0.08 settles the run.
        if (n == 0)
            tolerance = std::max(Tree.deltaL, FirstPassShare * gain);
        ++n;
        if (gain < tolerance) {
            End = TPassesEnd::Settled;
            return 0;
        }
        if (Stopped && Stopped())
            break;
    } while (n != Tree.MaxIter);
    // Reached by a Stop or by MaxIter; the lengths of the last pass stay applied.
    End = TPassesEnd::Cut;
    return 0;
}

} // namespace zelk
