/*
 * Builds distance trees and tests their branches. RunDistTreeSearch checks the input, then either
 * joins clusters into the last tree of the list or hands the first tree to TMESearch. TMESearch
 * holds the tree as node records, rearranges or measures those, and for its searches writes them
 * back as new list entries, shortest first. The distance matrix is shared: resampling overwrites
 * it, so results for the original data must be computed before the first replicate. The progress
 * callback both shows steps and answers stop requests, which the loops poll between units of work.
 */
#include "trees/DistTreeSearch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "trees/MMinEvolution.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// PairStep skips a change that beats the longest kept tree by less than this, so rounding noise
// does not count as a gain.
constexpr double AcceptGain = 1e-14;

// The list can be modified although data is const, since constness does not reach through the
// pointer.
TTreeList& ListOf(const TDistTreeData& data) {
    if (!data.Trees)
        throw Exception("The distance-tree search has no tree list.");
    return *data.Trees;
}

// The record the joining fills: the last tree of the list.
TTreeData& JoiningTree(const TDistTreeData& data) {
    TTreeList& list = ListOf(data);
    if (list.NoOfTrees() == 0)
        throw Exception("The tree list holds no tree to build.");
    return list.Items(list.NoOfTrees() - 1);
}

// The least-squares code needs 3 taxa: its loops run over the internal nodes n..2n-3, which for n
// = 3 is just node 3, with the root at 4.
TTreeData& FirstTree(TTreeList& list) {
    if (list.NoOfTrees() == 0)
        throw Exception("The tree list holds no tree to start from.");
    if (list.NoOfOTUs() < 3)
        throw Exception("Least-squares trees need at least 3 taxa; the tree has " +
                        std::to_string(list.NoOfOTUs()) + ".");
    return list.Items(0);
}

bool IsJoining(TDistTreeSearch search) {
    return search == TDistTreeSearch::UPGMA || search == TDistTreeSearch::NJ ||
           search == TDistTreeSearch::BootstrapUPGMA || search == TDistTreeSearch::BootstrapNJ;
}

// Meant for searches that IsJoining accepts; anything that is not a UPGMA search comes out as NJ.
TJoinMethod MethodOf(TDistTreeSearch search) {
    return search == TDistTreeSearch::UPGMA || search == TDistTreeSearch::BootstrapUPGMA
               ? TJoinMethod::UPGMA
               : TJoinMethod::NJ;
}

// A call that reports nothing and answers the stop request.
bool Stop(const TProgressFunc& progress) {
    return StopAsked(progress);
}

// A step of a bootstrap run; its answer is the stop request.
bool Step(const TProgressFunc& progress, std::int32_t rep, const char* step) {
    // Without a callback the answer is false, so the run goes on. Callers that ignore the answer
    // rely on a later poll to notice the request.
    return progress && progress(rep, step);
}

// What the resampling is given: Stop, and nothing shown.
TProgressFunc StopOnly(const TProgressFunc& progress) {
    // The returned function refers to progress instead of copying it, so it must not outlive the
    // caller's callback.
    if (!progress)
        return {};
    return [&progress](std::int32_t, const std::string&) { return Stop(progress); };
}

// Trunc((top - base) * done / of) + base; top when of is 0.
std::int32_t PhaseProgress(std::int32_t base, std::int32_t top, std::int32_t done,
                           std::int32_t of) {
    if (of <= 0)
        return top;
    // The fraction is cut off before base is added: base 50, top 75 and 3 of 7 done give 10.7, cut
    // to 10, so 60.
    return static_cast<std::int32_t>(static_cast<double>(top - base) * done / of) + base;
}

// Support counts of the tree's internal branches into its statistics.
void StoreSupport(TPartitionList& list, TTreeData& tree) {
    std::vector<double> freqs;
    list.GetFrequencies(tree, &freqs);
    const std::int32_t n = tree.NoOfOTUs();
    // The frequencies start at the first internal node, so entry i belongs to node n + i.
    for (std::size_t i = 0; i < freqs.size(); ++i)
        tree.SetStats(n + static_cast<std::int32_t>(i), freqs[i]);
}

// Builds a separate tree from the current records, so later moves cannot alter it. For 5 taxa
// there are 4 pairs and 8 lengths, for nodes 0..7; the root, node 8, has no branch.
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
    // The total length is kept as the tree's value, which BestValue and AddCandidateTree later
    // compare.
    tree->SetValue(length);
    return tree;
}

// ---- Joining ----------------------------------------------------------------------

void BootstrapJoining(TJoinMethod method, TDistTreeData& data, const TDistTreeSettings& settings,
                      TRandomState& random, const TProgressFunc& progress) {
    TTreeData& tree = JoiningTree(data);
    TSquareMatrix& d = data.D;
    TPartitionList* partitions = data.Partitions.get();
    if (settings.NoOfReps > 0 && (partitions == nullptr || !settings.Resample))
        throw Exception("A bootstrap run needs a partition list and a resampling function.");
    // UPGMA breaks ties at random on the data's tree too; NJ only in the
    // replicates.
    const bool upgma = method == TJoinMethod::UPGMA;
    // The same step is reported before the first join for UPGMA but after it for NJ.
    const auto prepare = [&progress] { Step(progress, NoNewPercent, ReplicatesStartStep); };
    if (upgma) {
        prepare();
        JoinClusters(tree, d, method, true, &random, progress);
    } else {
        JoinClusters(tree, d, method, settings.RandomTieBreak, &random, progress);
        prepare();
    }
    // Each replicate is joined into the same tree record, so the tree of the original data is
    // saved first.
    const auto kept = CopyTreeData(tree);
    const TProgressFunc stopOnly = StopOnly(progress);
    for (std::int32_t rep = 1; rep <= settings.NoOfReps; ++rep) {
        Step(progress, rep, ReplicateStartStep);
        // A failed resampling ends the run only when a stop was asked for; otherwise the replicate
        // is skipped and adds nothing to the partitions.
        if (!settings.Resample(d, stopOnly)) {
            if (Stop(progress))
                break;
            continue;
        }
        Step(progress, rep, ReplicateDistancesStep);
        JoinClusters(tree, d, method, true, &random, progress);
        // A stop at this point drops the replicate just joined, before it is counted.
        if (Step(progress, rep, ReplicateTreeStep))
            break;
        partitions->AddTreeWithFreq(tree, 0);
        Step(progress, rep, ReplicateDoneStep);
    }
    // Reached after a stop as well, so the caller gets the original tree back, with support from
    // the replicates counted so far.
    tree.Assign(*kept);
    if (partitions != nullptr)
        StoreSupport(*partitions, tree);
}

// ---- Least squares ----------------------------------------------------------------

// The least-squares searches on the first tree of a list: the working tree
// of node records and the trees kept.
class TMESearch {
public:
    // FirstTree raises for an empty list or fewer than 3 taxa before FNodes is built. The settings
    // are copied because the searches change them.
    TMESearch(TTreeList& list, TSquareMatrix& d, const TDistTreeSettings& settings,
              TRandomState& random, const TProgressFunc& progress)
        : MaxNoOfTrees(settings.MaxNoOfTrees), MakeInitialTree(settings.MakeInitialTree),
          Tolerance(settings.Tolerance), RandomTieBreak(settings.RandomTieBreak), FList(list),
          FD(d), FRandom(random), FProgress(progress), FTree(&FirstTree(list)), FN(list.NoOfOTUs()),
          FNodes(FN, d) {}

    std::int32_t MaxNoOfTrees;
    bool MakeInitialTree;
    double Tolerance;
    bool RandomTieBreak;
    std::int32_t NoOfTreesExamined = 0;

    // The minimum-evolution search (from a neighbour-joining tree when
    // MakeInitialTree).
    void Search();
    void OLSLengths();
    void LastOTUPlacements();
    void Bootstrap(TPartitionList* partitions, const TDistTreeSettings& settings);
    void InteriorBranchTest(const TDistTreeSettings& settings);

private:
    class TSink;

    bool Stopped() const { return Stop(FProgress); }
    void Report(std::int32_t percent) const {
        if (FProgress)
            FProgress(percent, std::string());
    }
    void JoinInitialTree() {
        JoinClusters(*FTree, FD, TJoinMethod::NJ, RandomTieBreak, &FRandom, FProgress,
                     FMaxProgress);
    }
    // Links the records from the tree's pairs (its root must be the last
    // pair), clears the flags, re-roots on taxon t and builds the clusters,
    // asking stop for Stop while it sums; false when it answered Stop.
    bool SetupNodes(std::int32_t t, const TProgressFunc& stop = {});
    // The tree of the records with length L: the list's only tree.
    void SetBestTree(double length);
    // Keeps the tree of the records when within Tolerance of the best.
    void AddCandidateTree(double length);
    // The shortest length, since AddCandidateTree keeps the list in ascending order; 0 for an
    // empty list.
    double BestValue() const;
    void PairStep(std::int32_t x, std::int32_t y);

    TTreeList& FList;
    TSquareMatrix& FD;
    TRandomState& FRandom;
    const TProgressFunc& FProgress;
    // The tree the search starts from (null once the list no longer has it).
    TTreeData* FTree;
    // Top of the percent range of the current phase, used by the joining and by PhaseProgress.
    std::int32_t FMaxProgress = 100;
    const std::int32_t FN;
    TMEWorkTree FNodes;
};

// Turns the local lengths of a rearrangement into whole-tree lengths. The unchanged part of the
// tree cancels out: with a best of 2.50, a local change from 0.80 to 0.75 gives 2.45.
class TMESearch::TSink : public IMECandidateSink {
public:
    explicit TSink(TMESearch& search) : FSearch(search) {}
    void Accepted(double bestLocal, double newLocal) override {
        FSearch.SetBestTree(FSearch.BestValue() - bestLocal + newLocal);
    }
    void Offered(double bestLocal, double newLocal) override {
        FSearch.AddCandidateTree(FSearch.BestValue() - bestLocal + newLocal);
    }

private:
    TMESearch& FSearch;
};

double TMESearch::BestValue() const {
    return FList.NoOfTrees() > 0 ? FList.Items(0).Value() : 0.0;
}

bool TMESearch::SetupNodes(std::int32_t t, const TProgressFunc& stop) {
    const std::int32_t n = FN;
    // Reads the tree through FTree, so this must run before the list is emptied.
    FNodes.Link(FTree->Nodes());
    // The loops over n..2n-3 count on the root being node 2n-2.
    if (FNodes.FindRoot() != 2 * n - 2)
        throw Exception("The root of the tree is not its last node pair.");
    FNodes.ClearStable();
    FNodes.Reroot(t, 2 * n - 2);
    return FNodes.ComputeCutSums(stop);
}

void TMESearch::SetBestTree(double length) {
    auto tree = TreeOfRecords(FNodes, length);
    // Drops the other kept trees too; the list starts again from the new best.
    FList.DeleteAll();
    FTree = nullptr; // it belonged to the list
    FList.Add(std::move(tree));
}

void TMESearch::AddCandidateTree(double length) {
    // With a tolerance of 0.05 and a best of 2.00 the limit is 2.10: a tree of 2.08 goes on, one
    // of 2.15 is dropped. An empty list takes any length.
    if (FList.NoOfTrees() > 0 && length > (1 + Tolerance) * FList.Items(0).Value())
        return;
    const std::int32_t count = FList.NoOfTrees();
    if (count > 0 && count >= MaxNoOfTrees) {
        // In a full list the longest tree gives way only to a strictly shorter one; on a tie the
        // older tree stays.
        if (FList.Items(count - 1).Value() <= length)
            return;
        FList.Delete(count - 1);
    }
    std::int32_t at = 0;
    // Passing equal lengths puts a newcomer behind them, so the tree at index 0 changes only for a
    // strictly shorter one.
    while (at < FList.NoOfTrees() && FList.Items(at).Value() <= length)
        ++at;
    FList.Insert(at, TreeOfRecords(FNodes, length));
}

// Tries the four combinations of one interchange at x with one at y, and offers those that would
// beat the longest kept tree.
void TMESearch::PairStep(std::int32_t x, std::int32_t y) {
    TMEWorkTree& w = FNodes;
    if (!w.CanInterchange(x) || !w.CanInterchange(y))
        return;
    // The length below is predicted by adding the two separate changes, so nodes this close to
    // each other are left out. The test looks up from a only, which is why it is made both ways.
    const auto near = [&w](std::int32_t a, std::int32_t b) {
        const std::int32_t p = w.Node(a).Anc;
        return b == w.Sib(a) || b == p || b == w.Node(p).Anc || b == w.Sib(p);
    };
    if (near(x, y) || near(y, x))
        return;
    NoOfTreesExamined += 4;
    const auto spread = [this] {
        return FList.Items(FList.NoOfTrees() - 1).Value() - FList.Items(0).Value();
    };
    double room = spread();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double d = w.Node(x).Spare[i] + w.Node(y).Spare[j];
            // With kept trees from 2.00 to 2.10 there is room for 0.10: a change of 0.04 is tried,
            // one of 0.10 is not.
            if (room - d < AcceptGain)
                continue;
            // The interchanges are made for real because AddCandidateTree copies the tree from the
            // records.
            const auto undoX = w.Interchange(x, i);
            const auto undoY = w.Interchange(y, j);
            AddCandidateTree(BestValue() + d);
            // The insertion may have changed the longest kept tree, so the room is measured again.
            room = spread();
            // Undone in reverse order, so each undo finds the records as its interchange left
            // them.
            w.Undo(undoY);
            w.Undo(undoX);
        }
}

// Works in two phases: improve one tree until no node yields a gain, then, if more than one tree
// is wanted, collect near-best trees around it. With an initial joining the percent ranges are
// 0-50, 50-75 and 75-100; without it, 0-50 and 50-100.
void TMESearch::Search() {
    const std::int32_t n = FN;
    std::int32_t base = 0;
    if (!MakeInitialTree) {
        if (MaxNoOfTrees > 1)
            FMaxProgress = 50;
    } else {
        FMaxProgress = 50;
        JoinInitialTree();
        if (Stopped())
            return;
        base = 50;
        if (MaxNoOfTrees > 1)
            FMaxProgress = 75;
    }
    // The records must be linked before DeleteAll, which destroys the tree FTree points to.
    SetupNodes(n - 1);
    FList.DeleteAll();
    FTree = nullptr;
    // The list is empty now, so the starting tree is taken whatever its length.
    AddCandidateTree(FNodes.ComputeAllLengths());
    NoOfTreesExamined = 1;

    TSink sink(*this);
    TMEWorkTree& w = FNodes;
    // The internal nodes without the root; for 5 taxa these are 5..7.
    const std::int32_t first = n, last = 2 * n - 3;
    bool allStable = false;
    // Passes repeat until every node is stable. A node that improved is not marked, so the next
    // pass tries it again.
    while (!Stopped() && !allStable) {
        for (std::int32_t x = first; x <= last && !Stopped(); ++x) {
            if (w.Node(x).Stable)
                continue;
            bool improved = false;
            for (const TMEKind kind : {TMEKind::Kind3First, TMEKind::Kind3Second,
                                       TMEKind::Kind2First, TMEKind::Kind2Second, TMEKind::Kind1}) {
                // RunKind stands left of the || so that it still runs after an earlier kind has
                // improved the tree.
                improved = w.RunKind(kind, x, &sink, false, NoOfTreesExamined) || improved;
                if (Stopped())
                    break;
            }
            if (Stopped())
                break;
            if (!improved)
                w.Node(x).Stable = true;
            std::int32_t stable = 0;
            for (std::int32_t v = first; v <= last; ++v)
                stable += w.Node(v).Stable ? 1 : 0;
            Report(PhaseProgress(base, FMaxProgress, stable, n - 3));
        }
        allStable = true;
        for (std::int32_t v = first; v <= last; ++v)
            allStable = allStable && w.Node(v).Stable;
    }

    base = MakeInitialTree ? 75 : 50;
    FMaxProgress = 100;
    // When only one tree is wanted, the result of the first phase is final.
    if (Stopped() || MaxNoOfTrees <= 1)
        return;
    // Runs the moves again with the flag set to true.
    for (std::int32_t x = first; x <= last; ++x) {
        for (const TMEKind kind : {TMEKind::Kind1, TMEKind::Kind2Second, TMEKind::Kind2First,
                                   TMEKind::Kind3First, TMEKind::Kind3Second})
            w.RunKind(kind, x, &sink, true, NoOfTreesExamined);
        // Taking only y below x visits each pair once, after RunKind has been through both nodes.
        for (std::int32_t y = first; y < x; ++y)
            PairStep(x, y);
        Report(PhaseProgress(base, 100, x - first, n - 3));
        if (Stopped())
            return;
    }
}

void TMESearch::OLSLengths() {
    // A Stop while the sums are made leaves the list as it was.
    if (!SetupNodes(FN - 1, FProgress))
        return;
    // Reached only with complete sums, so the old tree is given up once its replacement can be
    // measured.
    FList.DeleteAll();
    FTree = nullptr;
    AddCandidateTree(FNodes.ComputeAllLengths());
    NoOfTreesExamined = 1;
    FMaxProgress = 100;
}

void TMESearch::LastOTUPlacements() {
    const std::int32_t n = FN;
    // The limit becomes 1001 times the shortest length, wide enough to keep practically every
    // placement.
    Tolerance = 1000;
    // The number of branches in an unrooted tree of the other n - 1 taxa, 2(n - 1) - 3. For 5 taxa
    // that is 5 places.
    MaxNoOfTrees = 2 * n - 5;
    FMaxProgress = 100;
    // Rooted on taxon n - 2, because taxon n - 1 is the one to be moved.
    SetupNodes(n - 2);
    FList.DeleteAll();
    FTree = nullptr;
    TMEWorkTree& w = FNodes;
    const std::int32_t taxon = n - 1;
    const std::int32_t parent = w.Node(taxon).Anc;
    // Polls the stop request between placements.
    for (std::int32_t u = 0; u <= 2 * n - 2 && !Stopped(); ++u) {
        if (u == taxon || u == n - 2 || u == parent || u == w.Root())
            continue;
        w.MovePiece(taxon, u);
        // A move changes which taxa lie on either side of a branch, so the sums are made anew
        // before the lengths.
        w.ComputeCutSums();
        AddCandidateTree(w.ComputeAllLengths());
    }
}

void TMESearch::Bootstrap(TPartitionList* partitions, const TDistTreeSettings& settings) {
    if (settings.NoOfReps > 0 && (partitions == nullptr || !settings.Resample))
        throw Exception("A bootstrap run needs a partition list and a resampling function.");
    const std::int32_t n = FN;
    Search();
    std::vector<std::unique_ptr<TTreeData>> kept;
    // The replicate searches empty the list, so the trees found for the original distances are
    // moved out first, in their order.
    while (FList.NoOfTrees() > 0)
        kept.push_back(FList.RemoveTree(0));
    FTree = nullptr;
    // A blank tree for the joining of the first replicate to fill.
    FList.Add(std::make_unique<TTreeData>(n, true, false, false));
    const std::int32_t savedMax = MaxNoOfTrees;
    // Each replicate looks for a single tree, starting from a fresh neighbour-joining tree with
    // ties broken at random.
    MaxNoOfTrees = 1;
    MakeInitialTree = true;
    RandomTieBreak = true;
    const TProgressFunc stopOnly = StopOnly(FProgress);
    for (std::int32_t rep = 1; rep <= settings.NoOfReps; ++rep) {
        if (!settings.Resample(FD, stopOnly)) {
            if (Stopped())
                break;
            continue;
        }
        // Search clears FTree when it empties the list, so it is pointed at the list's tree again
        // before each replicate.
        FTree = &FList.Items(0);
        Search();
        if (Step(FProgress, rep, ReplicateTreeStep))
            break;
        partitions->AddTreeWithFreq(FList.Items(0), 0);
        Step(FProgress, rep, ReplicateDoneStep);
    }
    if (partitions != nullptr)
        partitions->SortTreesByFreq();
    FList.DeleteAll();
    FTree = nullptr;
    for (auto& tree : kept)
        FList.Add(std::move(tree));
    // Trees made by TreeOfRecords carry no statistics, so these are switched on before the support
    // is stored.
    FList.SetisStats(true);
    if (partitions != nullptr)
        for (std::int32_t t = 0; t < FList.NoOfTrees(); ++t) {
            TTreeData& tree = FList.Items(t);
            std::vector<double> freqs;
            partitions->GetFrequencies(tree, &freqs);
            for (std::size_t i = 0; i < freqs.size(); ++i)
                tree.SetStats(n + static_cast<std::int32_t>(i), freqs[i]);
        }
    MaxNoOfTrees = savedMax;
    if (FList.NoOfTrees() > 0)
        FTree = &FList.Items(0);
}

void TMESearch::InteriorBranchTest(const TDistTreeSettings& settings) {
    if (settings.NoOfReps > 0 && !settings.Resample)
        throw Exception("The interior-branch test needs a resampling function.");
    const std::int32_t n = FN;
    // Method 0 tests the tree as given, 1 joins a neighbour-joining tree first, and other values
    // run the full search from such a tree.
    if (settings.InitialTreeMethod != 0) {
        if (settings.InitialTreeMethod == 1) {
            JoinInitialTree();
        } else {
            MakeInitialTree = true;
            Search();
        }
        if (Stopped())
            return;
    }
    TTreeData& tree = FList.Items(0);
    FTree = &tree;
    tree.SetisSE(true);
    tree.SetisStats(true);

    TMEWorkTree& w = FNodes;
    w.Link(tree.Nodes());
    const std::int32_t root = w.FindRoot();
    // Tells for each branch of the original tree which record holds its length after re-rooting.
    // It is filled before Reroot, which changes the ancestors it reads.
    std::vector<std::int32_t> map(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t i = 0; i < 2 * n - 1; ++i)
        map[i] = i;
    // Re-rooting turns round the path from taxon n - 1 to the root, so a branch on it moves to its
    // former ancestor. With the path 4, 6, 8 and root 8, map[4] is 6 and map[6] is 8.
    if (w.Node(n - 1).Anc != root)
        for (std::int32_t x = n - 1; x != root; x = w.Node(x).Anc)
            map[x] = w.Node(x).Anc;
    w.ClearStable();
    w.Reroot(n - 1, root);
    const std::int32_t branches = 2 * n - 2;
    // Measures the fixed tree against the current distances. A branch mapped to the root keeps
    // length 0, since the root has no branch of its own.
    const auto lengths = [&] {
        w.ComputeCutSums();
        w.ComputeAllLengths();
        std::vector<double> b(static_cast<std::size_t>(branches), 0.0);
        for (std::int32_t i = 0; i < branches; ++i)
            if (map[i] != root)
                b[i] = w.Node(map[i]).BLen;
        return b;
    };
    // Must come before the first Resample, which overwrites the distances.
    const std::vector<double> b0 = lengths();
    std::vector<double> sum(b0.size(), 0.0), sumSq(b0.size(), 0.0);
    std::int32_t valid = 0;
    const TProgressFunc stopOnly = StopOnly(FProgress);
    for (std::int32_t rep = 1; rep <= settings.NoOfReps; ++rep) {
        // A replicate that could not be resampled is left out of both the sums and the count.
        if (settings.Resample(FD, stopOnly)) {
            const std::vector<double> bk = lengths();
            for (std::int32_t i = 0; i < branches; ++i) {
                sum[i] += bk[i];
                sumSq[i] += bk[i] * bk[i];
            }
            ++valid;
        }
        if (Step(FProgress, rep, ReplicateTreeStep))
            break;
        Step(FProgress, rep, ReplicateDoneStep);
    }
    // Moments over the replicates whose distances could be computed.
    for (std::int32_t i = 0; i < branches; ++i) {
        const double mean = valid > 0 ? sum[i] / valid : 0.0;
        const double second = valid > 0 ? sumSq[i] / valid : 0.0;
        const double v = second - mean * mean;
        double se = 0, cp = 0;
        // A spread needs two replicates, and rounding can make v zero or slightly negative, which
        // must not reach the square root.
        if (valid >= 2 && v > 0) {
            // Scales the variance from division by valid to valid - 1: lengths 1, 2 and 3 give v =
            // 2/3 and a standard error of 1.
            se = std::sqrt(v * valid / (valid - 1));
            if (b0[i] > 0)
                cp = se > 1e-13 ? 100 - 200 * StatTableProb(b0[i] / se) : 99.99;
        } else {
            // Without a spread, a branch gets 99.99 if any replicate gave it a length other than
            // zero, and 0 otherwise.
            cp = second > 0 ? 99.99 : 0;
        }
        tree.SetBLen(i, b0[i]);
        tree.SetSE(i, se);
        tree.SetStats(i, cp);
    }
    const TNodePair top = tree.GetNode(root - n);
    // The two branches at the root are one branch of the unrooted tree, so both get the larger of
    // the two values.
    const double se = std::max(tree.GetSE(top.des1), tree.GetSE(top.des2));
    const double cp = std::max(tree.GetStats(top.des1), tree.GetStats(top.des2));
    for (const std::int32_t c : {top.des1, top.des2}) {
        tree.SetSE(c, se);
        tree.SetStats(c, cp);
    }
}

} // namespace

TDistTreeData::TDistTreeData() = default;
TDistTreeData::~TDistTreeData() = default;
TDistTreeData::TDistTreeData(TDistTreeData&&) noexcept = default;
TDistTreeData& TDistTreeData::operator=(TDistTreeData&&) noexcept = default;

// Raises before anything is changed; the settings play no part in the check.
void CheckDistTreeData(TDistTreeSearch search, const TDistTreeData& data,
                       const TDistTreeSettings& /*settings*/) {
    if (IsJoining(search))
        JoiningTree(data);
    else
        FirstTree(ListOf(data));
}

std::int32_t ReplicatePercent(std::int32_t rep, std::int32_t noOfReps) {
    // Dividing as double keeps the fraction: 1 of 3 gives 33, where whole numbers would give 0.
    // noOfReps must not be 0.
    return static_cast<std::int32_t>(static_cast<double>(rep) / noOfReps * 100);
}

TDistTreeSearchEnd RunDistTreeSearch(TDistTreeSearch search, TDistTreeData& data,
                                     const TDistTreeSettings& settings, TRandomState& random,
                                     const TProgressFunc& progress) {
    CheckDistTreeData(search, data, settings);
    TDistTreeSearchEnd end;
    switch (search) {
    case TDistTreeSearch::UPGMA:
    case TDistTreeSearch::NJ:
        JoinClusters(JoiningTree(data), data.D, MethodOf(search), settings.RandomTieBreak, &random,
                     progress);
        break;
    case TDistTreeSearch::BootstrapUPGMA:
    case TDistTreeSearch::BootstrapNJ:
        BootstrapJoining(MethodOf(search), data, settings, random, progress);
        break;
    default: {
        TMESearch me(*data.Trees, data.D, settings, random, progress);
        switch (search) {
        case TDistTreeSearch::ME:
            me.Search();
            break;
        case TDistTreeSearch::OLSLengths:
            me.OLSLengths();
            break;
        case TDistTreeSearch::LastOTUPlacements:
            me.LastOTUPlacements();
            break;
        case TDistTreeSearch::BootstrapME:
            me.Bootstrap(data.Partitions.get(), settings);
            break;
        // Any search without a case of its own ends up in the interior-branch test, so a new kind
        // needs its own case above.
        default:
            me.InteriorBranchTest(settings);
            break;
        }
        end.NoOfTreesExamined = me.NoOfTreesExamined;
        break;
    }
    }
    // Asks the callback once more instead of remembering an earlier answer, so it must keep
    // answering true once a stop is wanted.
    end.Stopped = Stop(progress);
    return end;
}

} // namespace zelk
