/*
 * Fits least-squares branch lengths to trees and searches for the shortest trees by rearranging
 * one work tree. SetupNodes loads the current Tree into Nodes, after which the list can be emptied
 * and refilled with copies of the work tree, shortest first. Rearrangements found by RunKind come
 * back through TSink, which turns local length changes into total lengths. Tree points into
 * TreeList, so it has to be cleared or set again whenever the list is emptied. The bootstrap
 * repeats the whole search on resampled distances, while the interior-branch test keeps one
 * topology and refits only its lengths.
 */
#include "trees/MMEThreads.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/mruntimeprogressdlg.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// PairStep tries a pair of interchanges only when their summed change lies at least this far below
// the spread of the kept lengths, so rounding noise does not count as room.
constexpr double AcceptGain = 1e-14;

// Called from the constructor's base-class initializer, so an unfit list throws before the base
// class or the work tree is built.
TTreeData& FirstTree(TTreeList& list) {
    if (list.NoOfTrees() == 0)
        throw Exception("The tree list holds no tree to start from.");
    if (list.NoOfOTUs() < 3)
        throw Exception("Least-squares trees need at least 3 taxa; the tree has " +
                        std::to_string(list.NoOfOTUs()) + ".");
    return list.Items(0);
}

// Trunc((top - base) * done / of) + base; top when of is 0.
std::int32_t PhaseProgress(std::int32_t base, std::int32_t top, std::int32_t done,
                           std::int32_t of) {
    // With 3 taxa the searches pass n - 3 = 0 here, which must not reach the division. Otherwise,
    // base 50, top 75 and 3 of 12 done give 6.25 + 50, truncated to 56.
    if (of <= 0)
        return top;
    return static_cast<std::int32_t>(static_cast<double>(top - base) * done / of) + base;
}

void ShowPercent(TRuntimeProgress& progress, std::int32_t rep, std::int32_t noOfReps) {
    progress.UpdatePercent(static_cast<int>(static_cast<double>(rep) / noOfReps * 100));
    progress.Refresh();
}

} // namespace

// RunKind knows only the lengths of the part it rearranges. The total follows by exchanging that
// part in the best length: best 1.50, local 0.40 becoming 0.38, gives 1.48.
class TMETreeSearchThread::TSink : public IMECandidateSink {
public:
    explicit TSink(TMETreeSearchThread& thread) : FThread(thread) {}
    void Accepted(double bestLocal, double newLocal) override {
        FThread.SetBestTree(FThread.BestValue() - bestLocal + newLocal);
    }
    void Offered(double bestLocal, double newLocal) override {
        FThread.AddCandidateTree(FThread.BestValue() - bestLocal + newLocal);
    }

private:
    TMETreeSearchThread& FThread;
};

TMETreeSearchThread::TMETreeSearchThread(TTreeList& treeList, TSquareMatrix& d)
    : TNJTreeSearchThread(FirstTree(treeList), d), TreeList(&treeList),
      NoOfOTUs(treeList.NoOfOTUs()) {
    Nodes = std::make_unique<TMEWorkTree>(NoOfOTUs, d);
}

// The first tree is the shortest because AddCandidateTree inserts in order of length and
// SetBestTree leaves a single tree.
double TMETreeSearchThread::BestValue() const {
    return TreeList->NoOfTrees() > 0 ? TreeList->Items(0).Value() : 0.0;
}

// Tree must still be set and alive here, so callers empty the list only afterwards. The tree is
// rerooted at taxon t, and its root has to be node 2n - 2, the last index.
void TMETreeSearchThread::SetupNodes(std::int32_t t) {
    const std::int32_t n = NoOfOTUs;
    Nodes->Link(Tree->Nodes());
    if (Nodes->FindRoot() != 2 * n - 2)
        throw Exception("The root of the tree is not its last node pair.");
    Nodes->ClearStable();
    Nodes->Reroot(t, 2 * n - 2);
    Nodes->ComputeCutSums();
}

namespace {

// Copies the work tree into a new list tree. With n taxa there are n - 1 node pairs and 2n - 2
// branches, one for each node but the root: 3 and 6 for four taxa.
std::unique_ptr<TTreeData> TreeOfRecords(const TMEWorkTree& nodes, double length) {
    const std::int32_t n = nodes.NoOfOTUs();
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    std::vector<TNodePair> pairs(static_cast<std::size_t>(n - 1));
    std::vector<double> blen(static_cast<std::size_t>(2 * n - 2));
    nodes.WriteBack(pairs, blen);
    for (std::int32_t p = 0; p < n - 1; ++p)
        tree->SetNode(p, pairs[p]);
    for (std::int32_t i = 0; i < 2 * n - 2; ++i)
        tree->SetBLen(i, blen[i]);
    tree->SetFreq(1);
    tree->SetValue(length);
    return tree;
}

} // namespace

// An improvement discards all kept trees, since they were gathered around the former best. The
// sink has already derived length from that best, so deleting it here is harmless to the value.
void TMETreeSearchThread::SetBestTree(double length) {
    auto tree = TreeOfRecords(*Nodes, length);
    TreeList->DeleteAll();
    Tree = nullptr; // it belonged to the list
    TreeList->Add(std::move(tree));
}

// Keeps the list sorted and at most MaxNoOfTrees long. An empty list takes a tree of whatever
// length. In a full list a tie with the last tree is refused, while a shorter tree pushes the last
// one out; among equal lengths the newcomer goes behind.
void TMETreeSearchThread::AddCandidateTree(double length) {
    if (TreeList->NoOfTrees() > 0 && length > (1 + Tolerance) * TreeList->Items(0).Value())
        return;
    const std::int32_t count = TreeList->NoOfTrees();
    if (count > 0 && count >= MaxNoOfTrees) {
        if (TreeList->Items(count - 1).Value() <= length)
            return;
        TreeList->Delete(count - 1);
    }
    std::int32_t at = 0;
    while (at < TreeList->NoOfTrees() && TreeList->Items(at).Value() <= length)
        ++at;
    TreeList->Insert(at, TreeOfRecords(*Nodes, length));
}

void TMETreeSearchThread::PairStep(std::int32_t x, std::int32_t y) {
    TMEWorkTree& w = *Nodes;
    if (!w.CanInterchange(x) || !w.CanInterchange(y))
        return;
    // The two changes are simply added below, so pairs lying next to each other (sibling, parent,
    // grandparent or parent's sibling, seen from either node) are left out.
    const auto near = [&w](std::int32_t a, std::int32_t b) {
        const std::int32_t p = w.Node(a).Anc;
        return b == w.Sib(a) || b == p || b == w.Node(p).Anc || b == w.Sib(p);
    };
    if (near(x, y) || near(y, x))
        return;
    NoOfTreesExamined += 4;
    const auto spread = [this] {
        return TreeList->Items(TreeList->NoOfTrees() - 1).Value() - TreeList->Items(0).Value();
    };
    // Needs at least one tree in the list. With a single tree the spread is 0, so only
    // combinations that shorten the tree pass.
    double room = spread();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // With kept lengths 1.00 and 1.03 the room is 0.03: a change of 0.01 is offered as
            // 1.01, while 0.03 leaves no room and is skipped.
            const double d = w.Node(x).Spare[i] + w.Node(y).Spare[j];
            if (room - d < AcceptGain)
                continue;
            const auto undoX = w.Interchange(x, i);
            const auto undoY = w.Interchange(y, j);
            AddCandidateTree(BestValue() + d);
            room = spread();
            // The interchanges are undone in reverse order, so that each undo meets the tree its
            // own interchange left behind.
            w.Undo(undoY);
            w.Undo(undoX);
        }
}

void TMETreeSearchThread::Search() {
    const std::int32_t n = NoOfOTUs;
    std::int32_t base = 0;
    // When several trees are kept, the gauge is split: 0-50 joining, 50-75 improving and 75-100
    // collecting, or 0-50 and 50-100 when no initial tree is built.
    if (!MakeInitialTree) {
        if (MaxNoOfTrees > 1)
            MaxProgress = 50;
    } else {
        MaxProgress = 50;
        TNJTreeSearchThread::Search();
        if (Terminated())
            return;
        base = 50;
        if (MaxNoOfTrees > 1)
            MaxProgress = 75;
    }
    // The work tree is loaded before its source is deleted. Emptying the list then lets the fitted
    // start tree in unconditionally, and its least-squares length becomes the best value that
    // later changes are measured from.
    SetupNodes(n - 1);
    TreeList->DeleteAll();
    Tree = nullptr;
    AddCandidateTree(Nodes->ComputeAllLengths());
    NoOfTreesExamined = 1;

    TSink sink(*this);
    TMEWorkTree& w = *Nodes;
    const std::int32_t first = n, last = 2 * n - 3;
    bool allStable = false;
    while (!Terminated() && !allStable) {
        for (std::int32_t x = first; x <= last && !Terminated(); ++x) {
            if (w.Node(x).Stable)
                continue;
            bool improved = false;
            for (const TMEKind kind : {TMEKind::Kind3First, TMEKind::Kind3Second,
                                       TMEKind::Kind2First, TMEKind::Kind2Second, TMEKind::Kind1}) {
                // RunKind stands left of the || so that it still runs after an earlier kind has
                // improved the tree.
                improved = w.RunKind(kind, x, &sink, false, NoOfTreesExamined) || improved;
                if (Terminated())
                    break;
            }
            if (Terminated())
                break;
            // A node is skipped in later passes once no kind improves it. Nothing in this loop
            // clears the mark; the passes end when all internal nodes below the root carry it.
            if (!improved)
                w.Node(x).Stable = true;
            std::int32_t stable = 0;
            for (std::int32_t v = first; v <= last; ++v)
                stable += w.Node(v).Stable ? 1 : 0;
            OnProgress(PhaseProgress(base, MaxProgress, stable, n - 3));
        }
        allStable = true;
        for (std::int32_t v = first; v <= last; ++v)
            allStable = allStable && w.Node(v).Stable;
    }

    base = MakeInitialTree ? 75 : 50;
    MaxProgress = 100;
    if (Terminated() || MaxNoOfTrees <= 1)
        return;
    for (std::int32_t x = first; x <= last; ++x) {
        for (const TMEKind kind : {TMEKind::Kind1, TMEKind::Kind2Second, TMEKind::Kind2First,
                                   TMEKind::Kind3First, TMEKind::Kind3Second})
            w.RunKind(kind, x, &sink, true, NoOfTreesExamined);
        // Taking only y below x visits each pair once, after both nodes have been through the
        // kinds above.
        for (std::int32_t y = first; y < x; ++y)
            PairStep(x, y);
        OnProgress(PhaseProgress(base, 100, x - first, n - 3));
        if (Terminated())
            return;
    }
}

TOLSBLenThread::TOLSBLenThread(TTreeList& treeList, TSquareMatrix& d)
    : TMETreeSearchThread(treeList, d) {
    MakeInitialTree = false;
}

// Refits the lengths without changing the topology; the emptied list accepts the result whatever
// its length.
void TOLSBLenThread::Search() {
    SetupNodes(NoOfOTUs - 1);
    TreeList->DeleteAll();
    Tree = nullptr;
    AddCandidateTree(Nodes->ComputeAllLengths());
    NoOfTreesExamined = 1;
    MaxProgress = 100;
}

TOLSSearchLastOTUPositionThread::TOLSSearchLastOTUPositionThread(TTreeList& treeList,
                                                                 TSquareMatrix& d)
    : TMETreeSearchThread(treeList, d) {
    MakeInitialTree = false;
}

void TOLSSearchLastOTUPositionThread::Search() {
    const std::int32_t n = NoOfOTUs;
    // Practically no placement is rejected for its length: the limit is 1001 times the best. The
    // list has room for 2n - 5 trees, the number of branches in an unrooted tree of the other n -
    // 1 taxa.
    Tolerance = 1000;
    MaxNoOfTrees = 2 * n - 5;
    MaxProgress = 100;
    SetupNodes(n - 2);
    TreeList->DeleteAll();
    Tree = nullptr;
    TMEWorkTree& w = *Nodes;
    const std::int32_t taxon = n - 1;
    const std::int32_t parent = w.Node(taxon).Anc;
    // Polls the stop request between placements.
    for (std::int32_t u = 0; u <= 2 * n - 2 && !Terminated(); ++u) {
        // Of the 2n - 1 nodes these four are no separate targets, which leaves 2n - 5 placements:
        // 5 for five taxa. Moves are not undone; each starts from the previous placement, so the
        // cut sums are computed anew.
        if (u == taxon || u == n - 2 || u == parent || u == w.Root())
            continue;
        w.MovePiece(taxon, u);
        w.ComputeCutSums();
        AddCandidateTree(w.ComputeAllLengths());
    }
}

void TBootstrapMEThread::Search() {
    if (NoOfReps > 0 && (PartitionList == nullptr || !ResampleFunc))
        throw Exception("A bootstrap run needs a partition list and a resampling function.");
    const std::int32_t n = NoOfOTUs;
    UsePercentGauge = false;
    TMETreeSearchThread::Search();
    // The trees found from the original distances are set aside, because each replicate's search
    // empties the list.
    std::vector<std::unique_ptr<TTreeData>> kept;
    while (TreeList->NoOfTrees() > 0)
        kept.push_back(TreeList->RemoveTree(0));
    Tree = nullptr;
    // A blank tree gives the first replicate's joining something to fill; later replicates reuse
    // the tree left by the one before.
    TreeList->Add(std::make_unique<TTreeData>(n, true, false, false));
    const std::int32_t savedMax = MaxNoOfTrees;
    MaxNoOfTrees = 1;
    MakeInitialTree = true;
    RandomTieBreak = true;
    for (std::int32_t rep = 1; rep <= NoOfReps; ++rep) {
        if (!ResampleFunc(ProgressDlg))
            continue;
        // The previous search cleared Tree, and the joining needs it set again.
        Tree = &TreeList->Items(0);
        TMETreeSearchThread::Search();
        if (Terminated())
            break;
        PartitionList->AddTreeWithFreq(TreeList->Items(0), 0);
        Progress = rep;
        if (ProgressDlg != nullptr)
            Synchronize([this] { ShowPercent(*ProgressDlg, Progress, NoOfReps); });
    }
    if (PartitionList != nullptr)
        PartitionList->SortTreesByFreq();
    TreeList->DeleteAll();
    Tree = nullptr;
    for (auto& tree : kept)
        TreeList->Add(std::move(tree));
    TreeList->SetisStats(true);
    if (PartitionList != nullptr)
        for (std::int32_t t = 0; t < TreeList->NoOfTrees(); ++t) {
            TTreeData& tree = TreeList->Items(t);
            std::vector<double> freqs;
            PartitionList->GetFrequencies(tree, &freqs);
            // Frequencies are stored by internal node, whose indexes start at n: with 10 taxa
            // freqs[0] goes to node 10.
            for (std::size_t i = 0; i < freqs.size(); ++i)
                tree.SetStats(n + static_cast<std::int32_t>(i), freqs[i]);
        }
    MaxNoOfTrees = savedMax;
    if (TreeList->NoOfTrees() > 0)
        Tree = &TreeList->Items(0);
}

void TBootstrapUserTreeDistThread::Search() {
    if (NoOfReps > 0 && !ResampleFunc)
        throw Exception("The interior-branch test needs a resampling function.");
    const std::int32_t n = NoOfOTUs;
    if (InitialTreeMethod != 0) {
        UsePercentGauge = false;
        if (InitialTreeMethod == 1) {
            TNJTreeSearchThread::Search();
        } else {
            MakeInitialTree = true;
            TMETreeSearchThread::Search();
        }
        if (Terminated())
            return;
    }
    TTreeData& tree = TreeList->Items(0);
    Tree = &tree;
    tree.SetisSE(true);
    tree.SetisStats(true);

    TMEWorkTree& w = *Nodes;
    w.Link(tree.Nodes());
    const std::int32_t root = w.FindRoot();
    // Rerooting at the last taxon reverses the path from it to the old root, so a branch on that
    // path is afterwards held by the node's former parent. The map must be filled before Reroot
    // changes the Anc links. With four taxa and the path 3, 5, 6 (root), map[3] is 5 and map[5] is
    // 6.
    std::vector<std::int32_t> map(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t i = 0; i < 2 * n - 1; ++i)
        map[i] = i;
    if (w.Node(n - 1).Anc != root)
        for (std::int32_t x = n - 1; x != root; x = w.Node(x).Anc)
            map[x] = w.Node(x).Anc;
    w.ClearStable();
    w.Reroot(n - 1, root);
    const std::int32_t branches = 2 * n - 2;
    // Returns lengths in the original node numbering. A node mapped to the root gets 0, because
    // the two branches at the root are one unrooted branch and its sibling carries the length.
    const auto lengths = [&] {
        w.ComputeCutSums();
        w.ComputeAllLengths();
        std::vector<double> b(static_cast<std::size_t>(branches), 0.0);
        for (std::int32_t i = 0; i < branches; ++i)
            if (map[i] != root)
                b[i] = w.Node(map[i]).BLen;
        return b;
    };
    // Must be taken before the first replicate overwrites the distances.
    const std::vector<double> b0 = lengths();
    std::vector<double> sum(b0.size(), 0.0), sumSq(b0.size(), 0.0);
    std::int32_t valid = 0;
    for (std::int32_t rep = 1; rep <= NoOfReps; ++rep) {
        if (ResampleFunc(ProgressDlg)) {
            const std::vector<double> bk = lengths();
            for (std::int32_t i = 0; i < branches; ++i) {
                sum[i] += bk[i];
                sumSq[i] += bk[i] * bk[i];
            }
            ++valid;
        }
        if (Terminated())
            break;
        Progress = rep;
        if (ProgressDlg != nullptr)
            Synchronize([this] { ShowPercent(*ProgressDlg, Progress, NoOfReps); });
    }
    // Moments over the replicates whose distances could be computed.
    for (std::int32_t i = 0; i < branches; ++i) {
        const double mean = valid > 0 ? sum[i] / valid : 0.0;
        const double second = valid > 0 ? sumSq[i] / valid : 0.0;
        // This variance divides by valid; the factor valid / (valid - 1) below turns it into the
        // sample variance. Lengths 0.1 and 0.3 give mean 0.2, v 0.01 and se about 0.141.
        const double v = second - mean * mean;
        double se = 0, cp = 0;
        if (valid >= 2 && v > 0) {
            se = std::sqrt(v * valid / (valid - 1));
            // A tail probability of 0.025 gives 100 - 200 * 0.025 = 95. A vanishing error would
            // blow up the ratio, so 99.99 is used instead; a branch of zero or negative length
            // keeps 0.
            if (b0[i] > 0)
                cp = se > 1e-13 ? 100 - 200 * StatTableProb(b0[i] / se) : 99.99;
        } else {
            // Without a usable spread, 99.99 is given if some replicate had a nonzero length, and
            // 0 otherwise, also when no replicate was valid.
            cp = second > 0 ? 99.99 : 0;
        }
        tree.SetBLen(i, b0[i]);
        tree.SetSE(i, se);
        tree.SetStats(i, cp);
    }
    const TNodePair top = tree.GetNode(root - n);
    // Both children of the root share one unrooted branch, and one of them may have been given
    // zeros through the map, so both receive the larger values.
    const double se = std::max(tree.GetSE(top.des1), tree.GetSE(top.des2));
    const double cp = std::max(tree.GetStats(top.des1), tree.GetStats(top.des2));
    for (const std::int32_t c : {top.des1, top.des2}) {
        tree.SetSE(c, se);
        tree.SetStats(c, cp);
    }
}

} // namespace zelk
