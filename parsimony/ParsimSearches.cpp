/*
 * Runs the parsimony searches on one set of tree nodes, measuring each tree and recording the
 * shortest in FTreeList against the shared bar FMinTreeLength. The exact and the bounded search
 * grow a three-taxon tree taxon by taxon and recurse; the interchange search moves subtrees of
 * finished trees. Graft and Prune work as a pair: a move that is not kept must be undone before
 * the next one. Random addition and the bounded search pass their trees to the interchange through
 * FTreeList, and the bootstrap reruns a whole search on resampled site weights.
 */
#include "parsimony/ParsimSearches.h"

#include <algorithm>
#include <cmath>

#include "core/RoundHalfEven.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {
// Reports otherwise come only with each placement of the sixth taxon, and the recursion below one
// can be long, so each 10000th call reports too.
constexpr std::int64_t Heartbeat = 10000;
// Three branches for the fourth taxon, five for the fifth and seven for the sixth: 3 * 5 * 7 =
// 105. With fewer than six taxa the count stays at 0.
constexpr std::int32_t SixTaxonTrees = 105;
} // namespace

// ---- Branch and bound ----------------------------------------------------

TBranchBoundSearch::TBranchBoundSearch(TParsimData data, const TParsimSearchSettings& settings)
    : TParsimSearch(std::move(data), settings) {}

// The tree of a quick addition gives the first upper bound, and the recursion then looks for
// everything at or under it. That first tree is not recorded here, because the recursion keeps
// ties and so meets its length again.
void TBranchBoundSearch::Search() {
    NoOfTreesExamined = 0;
    // Three taxa have a single unrooted tree, so there is nothing to search.
    if (FN < 4) {
        MakeThreeTaxonTree();
        TreeLength();
        SetMinTree();
        return;
    }
    ChooseFirstThree();
    MakeThreeTaxonTree();
    FMinTreeLength = AddByMinMini();
    Report(0);
    MakeThreeTaxonTree();
    OrderByMaxMini();
    // A stopped addition leaves a part of a tree: nothing to search from.
    if (StopAsked())
        return;
    // The bounds are indexed by position in the taxon order, so they come after OrderByMaxMini has
    // settled it.
    ComputeLowerBounds();
    MakeThreeTaxonTree();
    FSixTaxonCount = 0;
    Recurse(3);
    Report(100);
}

// Expects the taxa before t in the tree, and leaves that same tree on return, also after a stop,
// since the prune comes before CheckStop.
void TBranchBoundSearch::Recurse(std::int32_t t) {
    ++FSearchCount;
    if (FSearchCount % Heartbeat == 0)
        Report(FSixTaxonCount * 100 / SixTaxonTrees);
    std::vector<TParsNode*> branches;
    BranchCandidates(t, branches);
    // Every candidate's length first, from the tree as it is; a candidate is
    // grafted only to be recorded or searched further.
    std::vector<std::int64_t> lengths;
    InsertionLengths(t, branches, lengths);
    TParsNode* taxon = Node(t);
    // Each added taxon has its own internal node: taxon 3 takes node FN + 1, and the last taxon,
    // FN - 1, takes 2 * FN - 3.
    TParsNode* spare = Node(FN + t - 2);
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const std::int64_t len = lengths[i];
        if (t == FN - 1) {
            if (len <= FMinTreeLength) {
                Graft(spare, taxon, branches[i]);
                TreeLength();
                if (len < FMinTreeLength)
                    SetMinTree();
                else
                    AddTree();
                Prune(taxon);
            }
            ++NoOfTreesExamined;
        } else if (len <= FMinTreeLength - FLowerBounds[static_cast<std::size_t>(t)]) {
            // The taxa after t still add at least FLowerBounds[t]. With a minimum of 100 and a
            // bound of 7, a length of 93 is searched further and 94 is dropped; equality passes so
            // that ties are found.
            Graft(spare, taxon, branches[i]);
            Recurse(t + 1);
            Prune(taxon);
        }
        // A placement counts whether it was searched or cut. Those below a tree cut earlier are
        // not reached, so the percentage can jump to 100 at the end.
        if (t == 5) {
            ++FSixTaxonCount;
            Report(FSixTaxonCount * 100 / SixTaxonTrees);
        }
        if (CheckStop())
            return;
    }
}

// ---- Close-neighbour interchange -------------------------------------------

TCNISearch::TCNISearch(TParsimData data, const TParsimSearchSettings& settings)
    : TParsimSearch(std::move(data), settings), FCNILevel(2 * settings.SearchLevel) {}

// A tie is recorded but answers false, so the caller undoes its move and goes on. True tells the
// caller to leave the nodes as they are.
bool TCNISearch::Evaluate() {
    const std::int64_t len = TreeLength();
    ++NoOfTreesExamined;
    if (len < FMinTreeLength) {
        SetMinTree();
        return true;
    }
    if (len == FMinTreeLength)
        AddTree();
    return false;
}

// The single interchanges around internal node x: its sibling S (with their
// parent) moves onto the branches above x's children.
bool TCNISearch::TrySingle(TParsNode* x) {
    // Pruning S frees A as the spare node and puts X in its place, so A must have a parent of its
    // own.
    TParsNode* a = x->Anc;
    if (a == nullptr || a->Anc == nullptr || x->IsOTU())
        return false;
    TParsNode* s = x->Sibling;
    TParsNode* d1 = x->Des1;
    TParsNode* d2 = x->Des2;
    // From ((D1,D2),S) the two grafts give ((D1,S),D2) and (D1,(D2,S)), the other two arrangements
    // around the branch above X.
    Prune(s);
    for (TParsNode* target : {d1, d2}) {
        Graft(a, s, target);
        if (Evaluate())
            return true;
        Prune(s);
    }
    Graft(a, s, x);
    return false;
}

// Subtree p1 (joined through spare q1) on each of targets1, and for each
// placement p2 (through q2) on each of targets2; each subtree is pruned again
// before its next target. True, with the rearranged tree kept, on the first
// shorter tree.
bool TCNISearch::TryPairs(TParsNode* p1, TParsNode* q1, std::initializer_list<TParsNode*> targets1,
                          TParsNode* p2, TParsNode* q2,
                          std::initializer_list<TParsNode*> targets2) {
    // Both subtrees must come in pruned, with their spares free. As p1 is in place when the inner
    // loop runs, targets2 may name p1 or q1. On false both are off again, and the caller grafts
    // them back.
    for (TParsNode* t1 : targets1) {
        Graft(q1, p1, t1);
        for (TParsNode* t2 : targets2) {
            Graft(q2, p2, t2);
            if (Evaluate())
                return true;
            Prune(p2);
        }
        Prune(p1);
    }
    return false;
}

// The interchanges of two subtrees around internal node x (groups T1 to T4).
bool TCNISearch::TryDouble(TParsNode* x) {
    // T1 moves only X's grandchildren, so A may be the root here; the later groups reach higher
    // and check again.
    TParsNode* a = x->Anc;
    if (a == nullptr || x->IsOTU())
        return false;
    TParsNode* s = x->Sibling;
    TParsNode* d1 = x->Des1;
    TParsNode* d2 = x->Des2;
    if (!d1->IsOTU() && !d2->IsOTU()) {
        TParsNode* da = d1->Des1;
        TParsNode* db = d1->Des2;
        TParsNode* c = d2->Des1;
        TParsNode* d = d2->Des2;
        // Pruning c frees D2 and lifts d to X; pruning d then frees X and leaves D1 in X's place.
        Prune(c);
        Prune(d);
        // At most 2 * 4 + 1 * 2 = 10 candidates. The second call leaves c out of d's targets,
        // since d beside c with D1 is the starting tree.
        if (TryPairs(c, x, {da, db}, d, d2, {da, db, d1, x}) ||
            TryPairs(c, x, {d1}, d, d2, {da, db}))
            return true;
        // X returns above D1 and D2 above c, so both nodes have their old roles again when the
        // next groups use them.
        Graft(x, c, d1);
        Graft(d2, d, c);
    }
    TParsNode* ga = a->Anc;
    // Pruning U frees GA, which therefore needs a parent too.
    if (ga == nullptr || ga->Anc == nullptr)
        return false;
    TParsNode* gga = ga->Anc;
    TParsNode* u = a->Sibling;
    // T2: S and U.
    Prune(s);
    Prune(u);
    if (TryPairs(s, a, {d1, d2}, u, ga, {d1, d2, s, a}) || TryPairs(s, a, {x}, u, ga, {d1, d2}))
        return true;
    Graft(a, s, x);
    Graft(ga, u, a);
    // T3: S and GA's sibling.
    if (gga->Anc != nullptr) {
        TParsNode* u2 = ga->Sibling;
        // Two separate moves are combined: S goes inside X, and GA's sibling goes next to X or U,
        // for 2 * 2 = 4 candidates.
        Prune(s);
        Prune(u2);
        if (TryPairs(s, a, {d1, d2}, u2, gga, {x, u}))
            return true;
        Graft(a, s, x);
        Graft(gga, u2, ga);
    }
    // T4: X onto U's children, then S.
    if (!u->IsOTU()) {
        TParsNode* u1 = u->Des1;
        TParsNode* u2 = u->Des2;
        // S comes off first and frees A, so X then hangs from GA. Pruning X with its children
        // frees GA and leaves U in that place.
        Prune(s);
        Prune(x);
        if (TryPairs(x, ga, {u1, u2}, s, a, {d1, d2}))
            return true;
        Graft(ga, x, u);
        Graft(a, s, x);
    }
    return false;
}

// Subtree p1 (through spare q1) on each of targets1, and for each placement
// the pairs of p2 and p3 as TryPairs does.
bool TCNISearch::TryTriples(TParsNode* p1, TParsNode* q1,
                            std::initializer_list<TParsNode*> targets1, TParsNode* p2,
                            TParsNode* q2, std::initializer_list<TParsNode*> targets2,
                            TParsNode* p3, TParsNode* q3,
                            std::initializer_list<TParsNode*> targets3) {
    // A failed TryPairs has already taken p2 and p3 off, so only p1 remains to be pruned.
    for (TParsNode* t1 : targets1) {
        Graft(q1, p1, t1);
        if (TryPairs(p2, q2, targets2, p3, q3, targets3))
            return true;
        Prune(p1);
    }
    return false;
}

// The interchanges of three subtrees around internal node x (groups H1 to H3).
bool TCNISearch::TryTriple(TParsNode* x) {
    TParsNode* a = x->Anc;
    if (a == nullptr || x->IsOTU())
        return false;
    TParsNode* s = x->Sibling;
    TParsNode* d1 = x->Des1;
    TParsNode* d2 = x->Des2;
    TParsNode* ga = a->Anc;
    // All three groups move S and so free A, which needs a parent even for H3.
    if (ga != nullptr) {
        TParsNode* gga = ga->Anc;
        TParsNode* u = a->Sibling;
        // H1: GA's sibling, A's sibling and S.
        if (gga != nullptr && gga->Anc != nullptr) {
            TParsNode* u2 = ga->Sibling;
            // Working downwards, the prunes free GGA, GA and A in turn and leave X in GGA's place.
            // The grafts after a failure run in the opposite order.
            Prune(u2);
            Prune(u);
            Prune(s);
            // Each graft adds two branches, so the lists grow from five targets to seven. The
            // calls try at most 2 * 5 * 7 = 70 and 1 * 2 * 2 = 4 trees.
            if (TryTriples(u2, gga, {d1, d2}, u, ga, {d1, d2, x, u2, gga}, s, a,
                           {d1, d2, x, u2, gga, u, ga}) ||
                TryTriples(u2, gga, {x}, u, ga, {d1, d2}, s, a, {u2, gga}))
                return true;
            Graft(a, s, x);
            Graft(ga, u, a);
            Graft(gga, u2, ga);
        }
        // H2: U's children and S.
        if (gga != nullptr && !u->IsOTU()) {
            TParsNode* u1 = u->Des1;
            TParsNode* u2 = u->Des2;
            // In this group u2 is U's second child, not GA's sibling as in H1. The prunes free U,
            // GA and A in that order.
            Prune(u1);
            Prune(u2);
            Prune(s);
            if (TryTriples(u1, ga, {d1, d2}, u2, u, {d1, d2, x, ga}, s, a,
                           {d1, d2, x, ga, u1, u2, u}) ||
                TryTriples(u1, ga, {x}, u2, u, {d1, d2}, s, a, {d1, d2, x, ga, u1, u2, u}) ||
                TryTriples(u1, ga, {d1, d2}, u2, u, {u1}, s, a, {u1, u2}))
                return true;
            Graft(a, s, x);
            Graft(ga, u2, a);
            Graft(u, u1, u2);
        }
        // H3: S and D2's children.
        if (!d1->IsOTU() && !d2->IsOTU()) {
            TParsNode* da = d1->Des1;
            TParsNode* db = d1->Des2;
            TParsNode* c = d2->Des1;
            TParsNode* d = d2->Des2;
            // The prunes free A, D2 and X in turn, leaving D1 where A stood.
            Prune(s);
            Prune(c);
            Prune(d);
            // The last step keeps S above D1 while c and d move.
            if (TryTriples(s, a, {da, db}, c, x, {da, db, d1, s, a}, d, d2,
                           {da, db, d1, s, a, x}) ||
                TryTriples(s, a, {d1}, c, x, {da, db}, d, d2, {s, a}) ||
                TryTriples(s, a, {d1}, c, x, {s, a}, d, d2, {da, db}))
                return true;
            // X is a free node until c rejoins D1 through it, so S can go back above X only as the
            // last step.
            Graft(x, c, d1);
            Graft(d2, d, c);
            Graft(a, s, x);
        }
    }
    return false;
}

// Climbs from each start tree by taking the first shorter neighbour found and scanning again,
// until a full pass over the internal nodes finds none.
void TCNISearch::Search() {
    NoOfTreesExamined = 0;
    FCollectedTrees = std::make_unique<TPartitionList>(FN, 1000);
    FStartTrees = TakeTrees();
    const std::int32_t starts = FStartTrees->NoOfTrees();
    for (std::int32_t i = 0; i < starts && !StopAsked(); ++i) {
        LoadTree(FStartTrees->Items(i));
        const std::int64_t len = TreeLength();
        if (i == 0) {
            FMinTreeLength = len;
            AddTree();
        } else if (len < FMinTreeLength) {
            // A shorter start outdates what the earlier ones gave. A longer start is not recorded
            // but is still climbed, as it may lead to a shorter tree.
            SetMinTree();
            FCollectedTrees->Clear();
        } else if (len == FMinTreeLength) {
            AddTree();
        }
        ++NoOfTreesExamined;
        bool improved = true;
        while (improved && !StopAsked()) {
            improved = false;
            for (std::int32_t xi = FN; xi <= 2 * FN - 3 && !StopAsked(); ++xi) {
                TParsNode* x = Node(xi);
                bool better = false;
                // FCNILevel is twice the setting: level 1 gives 2 and runs the single moves, level
                // 2 gives 4 and adds the double ones, level 3 gives 6 and adds the triple ones.
                if (FCNILevel > 1)
                    better = TrySingle(x);
                if (!better && FCNILevel > 3)
                    better = TryDouble(x);
                if (!better && FCNILevel > 5)
                    better = TryTriple(x);
                if (better) {
                    // Trees collected from earlier starts are now too long. The scan restarts
                    // because the move has changed the neighbours of the nodes.
                    FCollectedTrees->Clear();
                    improved = true;
                    break;
                }
                // With 4 starts and 13 taxa, node 18 of the second start gives 1 + 5 / 10 = 1.5,
                // reported as 38 percent. The figure falls back when an improvement restarts the
                // scan.
                const double part = i + static_cast<double>(xi - FN) / std::max(FN - 3, 1);
                Report(RoundHalfEven(100.0 * part / starts));
            }
        }
        if (StopAsked())
            break;
        // Set aside so that the next start records into an empty list.
        FCollectedTrees->AddTreeList(FTreeList, true);
        FTreeList.DeleteAll();
    }
    if (!StopAsked()) {
        FCollectedTrees->GetTreeList(FTreeList);
        FTreeList.SetisStats(false);
        for (std::int32_t i = 0; i < FTreeList.NoOfTrees(); ++i)
            FTreeList.Items(i).SetFreq(1.0);
    }
    FStartTrees.reset();
    FCollectedTrees.reset();
}

// ---- Random addition -------------------------------------------------------

TRBA_CNISearch::TRBA_CNISearch(TParsimData data, const TParsimSearchSettings& settings)
    : TCNISearch(std::move(data), settings), NoOfReps(settings.NoOfReps),
      InterleavedOrder(settings.InterleavedOrder) {}

// The collected list exists only during the interchange, so the count is 0 while the additions
// run.
std::int32_t TRBA_CNISearch::NoOfTrees() const {
    return FCollectedTrees ? FCollectedTrees->NoOfTrees() : 0;
}

// Keeps the best tree of the replicates, then lets the interchange start from it unless the level
// is 0.
void TRBA_CNISearch::Search() {
    FTreeList.DeleteAll();
    for (std::int32_t r = 0; r < NoOfReps && !PollStop(); ++r) {
        RepIndex = r;
        FMinTreeLength =
            InterleavedOrder ? MakeInterleavedAdditionTree(r, NoOfReps) : MakeRandomAdditionTree();
        if (StopAsked())
            break; // the tree may be unfinished
        // Only a strictly shorter replicate replaces the kept tree; a tie leaves it. The
        // comparison uses the whole length, which is what Value holds, and not FMinTreeLength.
        if (FTreeList.NoOfTrees() == 0)
            AddTree();
        else if (TotalLength() < std::llround(FTreeList.Items(0).Value()))
            SetMinTree();
        // Counts replicates at this stage; the interchange sets it back to 0 and counts candidate
        // trees.
        NoOfTreesExamined = r + 1;
    }
    TPartitionList unique(FN, std::max(NoOfReps, 1));
    unique.AddTreeList(FTreeList, true);
    unique.GetTreeList(FTreeList);
    if (FCNILevel > 0 && !StopAsked())
        TCNISearch::Search();
}

// ---- The length of a given tree ----------------------------------------------

TAnalyzeUserTree::TAnalyzeUserTree(TParsimData data, const TTreeData& userTree)
    : TParsimSearch(std::move(data)), FUserTree(userTree) {
    // Checks the member that Search loads later, so a refusal comes from the constructor.
    CheckLoadable(FUserTree);
}

void TAnalyzeUserTree::Search() {
    NoOfTreesExamined = 0;
    FTreeList.DeleteAll();
    LoadTree(FUserTree);
    TreeLength();
    SetMinTree();
    NoOfTreesExamined = 1;
    Report(100);
}

// ---- Bounded min-mini search -----------------------------------------------

TMiniMini_CNISearch::TMiniMini_CNISearch(TParsimData data, const TParsimSearchSettings& settings)
    : TCNISearch(std::move(data), settings), SearchFactor(settings.SearchFactor) {}

std::int32_t TMiniMini_CNISearch::NoOfTrees() const {
    return FCollectedTrees ? FCollectedTrees->NoOfTrees() : FTreeList.NoOfTrees();
}

// Lowers each limit to what the current minimum still allows and never raises one. With a minimum
// of 100 and a lower bound of 12, a limit of 90 becomes 88, while 85 stays.
void TMiniMini_CNISearch::TightenBounds() {
    for (std::int32_t t = 3; t < FN; ++t) {
        const std::int64_t b = FMinTreeLength - FLowerBounds[static_cast<std::size_t>(t)];
        if (b < FPositionBounds[static_cast<std::size_t>(t)])
            FPositionBounds[static_cast<std::size_t>(t)] = b;
    }
}

void TMiniMini_CNISearch::Search() {
    FPositionBounds.assign(static_cast<std::size_t>(FN), 0);
    NoOfTreesExamined = 0;
    if (FN < 4) {
        MakeThreeTaxonTree();
        TreeLength();
        SetMinTree();
        return;
    }
    ChooseFirstThree();
    MakeThreeTaxonTree();
    // The taxa are not reordered after this, unlike in branch and bound, so position t means the
    // same taxon in these limits and in the recursion.
    FMinTreeLength = AddByMinMini(&FPositionBounds, SearchFactor);
    if (StopAsked()) {
        FPositionBounds.clear(); // the tree may be unfinished
        return;
    }
    ComputeLowerBounds();
    TightenBounds();
    // The addition's tree must be recorded before MakeThreeTaxonTree takes the nodes apart.
    AddTree();
    Report(0);
    MakeThreeTaxonTree();
    FSixTaxonCount = 0;
    Recurse(3);
    Report(100);
    FPositionBounds.clear();
    if (FCNILevel > 0 && !StopAsked())
        TCNISearch::Search();
}

// Like the branch and bound recursion, but cut by FPositionBounds, which are at least as strict as
// the exact limits. A shortest tree can therefore be missed when one of its partial trees is over
// the limit.
void TMiniMini_CNISearch::Recurse(std::int32_t t) {
    ++FSearchCount;
    if (FSearchCount % Heartbeat == 0)
        Report(Progress);
    std::vector<TParsNode*> branches;
    BranchCandidates(t, branches);
    TParsNode* taxon = Node(t);
    TParsNode* spare = Node(FN + t - 2);
    for (TParsNode* b : branches) {
        Graft(spare, taxon, b);
        const std::int64_t len = TreeLength();
        if (t == FN - 1) {
            if (len < FMinTreeLength) {
                // Set first, because TightenBounds derives the new limits from it.
                FMinTreeLength = len;
                TightenBounds();
                SetMinTree();
            } else if (len == FMinTreeLength) {
                AddTree();
            }
            ++NoOfTreesExamined;
        } else if (len <= FPositionBounds[static_cast<std::size_t>(t)]) {
            Recurse(t + 1);
        }
        Prune(taxon);
        if (t == 5) {
            ++FSixTaxonCount;
            Report(FSixTaxonCount * 100 / SixTaxonTrees);
        }
        if (CheckStop())
            return;
    }
}

// ---- Bootstrap -------------------------------------------------------------

template <typename TSearchBase>
TParsimBootstrap<TSearchBase>::TParsimBootstrap(TParsimData data,
                                                const TParsimSearchSettings& settings)
    : TSearchBase(std::move(data), settings), BootReps(settings.BootReps) {}

// The qualified calls run the plain search; an unqualified one would come back to this override.
// Members of the base need this-> because the base depends on the template parameter.
template <typename TSearchBase> void TParsimBootstrap<TSearchBase>::Search() {
    TSearchBase::Search();
    FBootPartitions = std::make_unique<TPartitionList>(this->FN, 0);
    // Installed after the first search, so that one runs on the data as given. The weights start
    // at zero and are there for Resample to fill before each replicate's search.
    this->SetSiteWeights(std::make_unique<std::vector<std::int32_t>>(
        static_cast<std::size_t>(this->FNoOfInfoSites)));
    // The data's own trees are kept apart while the replicates use FTreeList, and return after the
    // loop, also when it was stopped.
    std::unique_ptr<TTreeList> data = this->TakeTrees();
    for (std::int32_t r = 1; r <= BootReps && !this->StopAsked(); ++r) {
        this->Resample();
        TSearchBase::Search();
        if (this->StopAsked())
            break;
        // Scales the replicate's trees to a total of 1, so one with many ties weighs no more than
        // one with a single tree.
        this->FTreeList.SetTotalFrequency(1.0);
        FBootPartitions->AddTreeList(this->FTreeList, false);
        this->FTreeList.DeleteAll();
        // Set before the report, which shows it. Of 200 replicates the first gives 0.5, rounded to
        // 0, and the third 1.5, rounded to 2.
        this->FBootstrapsDone = r;
        this->Report(RoundHalfEven(100.0 * r / BootReps));
    }
    FBootPartitions->SortTreesByFreq();
    this->PutTrees(std::move(data));
    this->FTreeList.SetisStats(true);
    std::vector<double> freqs;
    for (std::int32_t i = 0; i < this->FTreeList.NoOfTrees(); ++i) {
        TTreeData& tree = this->FTreeList.Items(i);
        // Entry k belongs to internal node FN + k: with 10 taxa, freqs[2] goes to node 12.
        FBootPartitions->GetFrequencies(tree, &freqs);
        for (std::size_t k = 0; k < freqs.size(); ++k)
            tree.SetStats(this->FN + static_cast<std::int32_t>(k), freqs[k]);
    }
    this->SetSiteWeights(nullptr);
}

// Moves the partitions out, so a second call would find none.
template <typename TSearchBase> TParsimSearchResult TParsimBootstrap<TSearchBase>::TakeResult() {
    TParsimSearchResult result = TSearchBase::TakeResult();
    result.BootPartitions = std::move(FBootPartitions);
    return result;
}

// The template's bodies are in this source file, so other units can link only to the kinds
// instantiated here.
template class TParsimBootstrap<TBranchBoundSearch>;
template class TParsimBootstrap<TRBA_CNISearch>;
template class TParsimBootstrap<TMiniMini_CNISearch>;

std::unique_ptr<TParsimSearch> MakeParsimSearch(TParsimData data,
                                                const TParsimSearchSettings& settings) {
    // A single branch runs, so data is moved once. The two types cannot be deduced from arguments,
    // hence the explicit operator() calls below.
    auto make = [&]<typename TPlain, typename TBoot>() -> std::unique_ptr<TParsimSearch> {
        if (settings.Bootstrap)
            return std::make_unique<TBoot>(std::move(data), settings);
        return std::make_unique<TPlain>(std::move(data), settings);
    };
    switch (settings.Method) {
    case TParsimSearchMethod::BranchAndBound:
        return make.template operator()<TBranchBoundSearch, TBootstrapBranchBoundSearch>();
    case TParsimSearchMethod::MinMiniCNI:
        return make.template operator()<TMiniMini_CNISearch, TBootstrapMiniMini_CNISearch>();
    case TParsimSearchMethod::RandomAdditionCNI:
        return make.template operator()<TRBA_CNISearch, TBootstrapRBA_CNISearch>();
    case TParsimSearchMethod::SPR:
    case TParsimSearchMethod::TBR:
        break;
    }
    throw Exception("The heuristic parsimony search is no search of the parsimony core");
}

} // namespace zelk
