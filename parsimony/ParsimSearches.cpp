// The searches on the parsimony thread core: branch and bound, the bounded
// min-mini search, random addition, close-neighbour interchange and their
// bootstrap runs, and the length of a given tree.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/RoundHalfEven.h"
#include "core/mruntimeprogressdlg.h"
#include "parsimony/ParsimSearchThreads.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {
constexpr std::int64_t Heartbeat = 10000;
constexpr std::int32_t SixTaxonTrees = 105;
} // namespace

// ---- Branch and bound ----------------------------------------------------

void TBranchBoundSearchThread::Search() {
    NoOfTreesExamined = 0;
    if (FN < 4) {
        MakeThreeTaxonTree();
        TreeLength();
        SetMinTree();
        return;
    }
    ChooseFirstThree();
    MakeThreeTaxonTree();
    FMinTreeLength = AddByMinMini();
    OnProgress(0);
    MakeThreeTaxonTree();
    OrderByMaxMini();
    ComputeLowerBounds();
    MakeThreeTaxonTree();
    FSixTaxonCount = 0;
    Recurse(3);
    OnProgress(100);
}

void TBranchBoundSearchThread::Recurse(std::int32_t t) {
    ++FSearchCount;
    if (FSearchCount % Heartbeat == 0)
        OnProgress(FSixTaxonCount * 100 / SixTaxonTrees);
    std::vector<TParsNode*> branches;
    BranchCandidates(t, branches);
    // Every candidate's length first, from the tree as it is; a candidate is
    // grafted only to be recorded or searched further.
    std::vector<std::int32_t> lengths;
    InsertionLengths(t, branches, lengths);
    TParsNode* taxon = Node(t);
    TParsNode* spare = Node(FN + t - 2);
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const std::int32_t len = lengths[i];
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
            Graft(spare, taxon, branches[i]);
            Recurse(t + 1);
            Prune(taxon);
        }
        if (t == 5) {
            ++FSixTaxonCount;
            OnProgress(FSixTaxonCount * 100 / SixTaxonTrees);
        }
        if (Terminated())
            return;
    }
}

// ---- Close-neighbour interchange -------------------------------------------

TCNISearchThread::TCNISearchThread(TTreeList* treeList,
                                   std::vector<std::vector<std::uint32_t>> seqList,
                                   std::int32_t noOfSites, std::int32_t stateWidth,
                                   std::int32_t searchLevel)
    : TParsimSearchThread(treeList, std::move(seqList), noOfSites, stateWidth),
      FCNILevel(2 * searchLevel) {}

bool TCNISearchThread::Evaluate() {
    const std::int32_t len = TreeLength();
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
bool TCNISearchThread::TrySingle(TParsNode* x) {
    TParsNode* a = x->Anc;
    if (a == nullptr || a->Anc == nullptr || x->IsOTU())
        return false;
    TParsNode* s = x->Sibling;
    TParsNode* d1 = x->Des1;
    TParsNode* d2 = x->Des2;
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
bool TCNISearchThread::TryPairs(TParsNode* p1, TParsNode* q1,
                                std::initializer_list<TParsNode*> targets1, TParsNode* p2,
                                TParsNode* q2, std::initializer_list<TParsNode*> targets2) {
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
bool TCNISearchThread::TryDouble(TParsNode* x) {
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
        Prune(c);
        Prune(d);
        if (TryPairs(c, x, {da, db}, d, d2, {da, db, d1, x}) ||
            TryPairs(c, x, {d1}, d, d2, {da, db}))
            return true;
        Graft(x, c, d1);
        Graft(d2, d, c);
    }
    TParsNode* ga = a->Anc;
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
bool TCNISearchThread::TryTriples(TParsNode* p1, TParsNode* q1,
                                  std::initializer_list<TParsNode*> targets1, TParsNode* p2,
                                  TParsNode* q2, std::initializer_list<TParsNode*> targets2,
                                  TParsNode* p3, TParsNode* q3,
                                  std::initializer_list<TParsNode*> targets3) {
    for (TParsNode* t1 : targets1) {
        Graft(q1, p1, t1);
        if (TryPairs(p2, q2, targets2, p3, q3, targets3))
            return true;
        Prune(p1);
    }
    return false;
}

// The interchanges of three subtrees around internal node x (groups H1 to H3).
bool TCNISearchThread::TryTriple(TParsNode* x) {
    TParsNode* a = x->Anc;
    if (a == nullptr || x->IsOTU())
        return false;
    TParsNode* s = x->Sibling;
    TParsNode* d1 = x->Des1;
    TParsNode* d2 = x->Des2;
    TParsNode* ga = a->Anc;
    if (ga != nullptr) {
        TParsNode* gga = ga->Anc;
        TParsNode* u = a->Sibling;
        // H1: GA's sibling, A's sibling and S.
        if (gga != nullptr && gga->Anc != nullptr) {
            TParsNode* u2 = ga->Sibling;
            Prune(u2);
            Prune(u);
            Prune(s);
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
            Prune(s);
            Prune(c);
            Prune(d);
            // The last step keeps S above D1 while c and d move.
            if (TryTriples(s, a, {da, db}, c, x, {da, db, d1, s, a}, d, d2,
                           {da, db, d1, s, a, x}) ||
                TryTriples(s, a, {d1}, c, x, {da, db}, d, d2, {s, a}) ||
                TryTriples(s, a, {d1}, c, x, {s, a}, d, d2, {da, db}))
                return true;
            Graft(x, c, d1);
            Graft(d2, d, c);
            Graft(a, s, x);
        }
    }
    return false;
}

void TCNISearchThread::Search() {
    NoOfTreesExamined = 0;
    FCollectedTrees = std::make_unique<TPartitionList>(FN, 1000);
    FStartTrees = TakeTrees();
    const std::int32_t starts = FStartTrees->NoOfTrees();
    for (std::int32_t i = 0; i < starts && !Terminated(); ++i) {
        LoadTree(FStartTrees->Items(i));
        const std::int32_t len = TreeLength();
        if (i == 0) {
            FMinTreeLength = len;
            AddTree();
        } else if (len < FMinTreeLength) {
            SetMinTree();
            FCollectedTrees->Clear();
        } else if (len == FMinTreeLength) {
            AddTree();
        }
        ++NoOfTreesExamined;
        bool improved = true;
        while (improved && !Terminated()) {
            improved = false;
            for (std::int32_t xi = FN; xi <= 2 * FN - 3 && !Terminated(); ++xi) {
                TParsNode* x = Node(xi);
                bool better = false;
                if (FCNILevel > 1)
                    better = TrySingle(x);
                if (!better && FCNILevel > 3)
                    better = TryDouble(x);
                if (!better && FCNILevel > 5)
                    better = TryTriple(x);
                if (better) {
                    FCollectedTrees->Clear();
                    improved = true;
                    break;
                }
                const double part = i + static_cast<double>(xi - FN) / std::max(FN - 3, 1);
                OnProgress(RoundHalfEven(100.0 * part / starts));
            }
        }
        if (Terminated())
            break;
        FCollectedTrees->AddTreeList(*FTreeList, true);
        FTreeList->DeleteAll();
    }
    if (!Terminated()) {
        FCollectedTrees->GetTreeList(*FTreeList);
        FTreeList->SetisStats(false);
        for (std::int32_t i = 0; i < FTreeList->NoOfTrees(); ++i)
            FTreeList->Items(i).SetFreq(1.0);
    }
    FStartTrees.reset();
    FCollectedTrees.reset();
}

// ---- Random addition -------------------------------------------------------

TRBA_CNISearchThread::TRBA_CNISearchThread(TTreeList* treeList,
                                           std::vector<std::vector<std::uint32_t>> seqList,
                                           std::int32_t noOfSites, std::int32_t stateWidth,
                                           std::int32_t searchLevel, std::int32_t noOfReps)
    : TCNISearchThread(treeList, std::move(seqList), noOfSites, stateWidth, searchLevel),
      NoOfReps(noOfReps) {}

std::int32_t TRBA_CNISearchThread::NoOfTrees() const {
    return FCollectedTrees ? FCollectedTrees->NoOfTrees() : 0;
}

void TRBA_CNISearchThread::Search() {
    FTreeList->DeleteAll();
    for (std::int32_t r = 0; r < NoOfReps && !Terminated(); ++r) {
        RepIndex = r;
        FMinTreeLength =
            InterleavedOrder ? MakeInterleavedAdditionTree(r, NoOfReps) : MakeRandomAdditionTree();
        if (FTreeList->NoOfTrees() == 0)
            AddTree();
        else if (TotalLength() < std::lround(FTreeList->Items(0).Value()))
            SetMinTree();
        NoOfTreesExamined = r + 1;
    }
    TPartitionList unique(FN, std::max(NoOfReps, 1));
    unique.AddTreeList(*FTreeList, true);
    unique.GetTreeList(*FTreeList);
    if (FCNILevel > 0 && !Terminated())
        TCNISearchThread::Search();
}

// ---- The length of a given tree ----------------------------------------------

TAnalyzeUserTreeThread::TAnalyzeUserTreeThread(TTreeList* treeList,
                                               std::vector<std::vector<std::uint32_t>> seqList,
                                               std::int32_t noOfSites, std::int32_t stateWidth,
                                               const TTreeData& userTree)
    : TParsimSearchThread(treeList, std::move(seqList), noOfSites, stateWidth),
      FUserTree(userTree) {
    CheckLoadable(FUserTree);
}

void TAnalyzeUserTreeThread::Search() {
    NoOfTreesExamined = 0;
    FTreeList->DeleteAll();
    LoadTree(FUserTree);
    TreeLength();
    SetMinTree();
    NoOfTreesExamined = 1;
    OnProgress(100);
}

// ---- Bounded min-mini search -----------------------------------------------

TMiniMini_CNISearchThread::TMiniMini_CNISearchThread(
    TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList, std::int32_t noOfSites,
    std::int32_t stateWidth, std::int32_t searchLevel, std::int32_t searchFactor)
    : TCNISearchThread(treeList, std::move(seqList), noOfSites, stateWidth, searchLevel),
      SearchFactor(searchFactor) {}

std::int32_t TMiniMini_CNISearchThread::NoOfTrees() const {
    return FCollectedTrees ? FCollectedTrees->NoOfTrees() : FTreeList->NoOfTrees();
}

void TMiniMini_CNISearchThread::TightenBounds() {
    for (std::int32_t t = 3; t < FN; ++t) {
        const std::int32_t b = FMinTreeLength - FLowerBounds[static_cast<std::size_t>(t)];
        if (b < FPositionBounds[static_cast<std::size_t>(t)])
            FPositionBounds[static_cast<std::size_t>(t)] = b;
    }
}

void TMiniMini_CNISearchThread::Search() {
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
    FMinTreeLength = AddByMinMini(&FPositionBounds, SearchFactor);
    ComputeLowerBounds();
    TightenBounds();
    AddTree();
    OnProgress(0);
    MakeThreeTaxonTree();
    FSixTaxonCount = 0;
    Recurse(3);
    OnProgress(100);
    FPositionBounds.clear();
    if (FCNILevel > 0 && !Terminated())
        TCNISearchThread::Search();
}

void TMiniMini_CNISearchThread::Recurse(std::int32_t t) {
    ++FSearchCount;
    if (FSearchCount % Heartbeat == 0)
        OnProgress(Progress);
    std::vector<TParsNode*> branches;
    BranchCandidates(t, branches);
    TParsNode* taxon = Node(t);
    TParsNode* spare = Node(FN + t - 2);
    for (TParsNode* b : branches) {
        Graft(spare, taxon, b);
        const std::int32_t len = TreeLength();
        if (t == FN - 1) {
            if (len < FMinTreeLength) {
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
            OnProgress(FSixTaxonCount * 100 / SixTaxonTrees);
        }
        if (Terminated())
            return;
    }
}

// ---- Bootstrap -------------------------------------------------------------

template <typename TSearchBase> void TParsimBootstrap<TSearchBase>::ShowBootstrap() {
    TRuntimeProgress* dlg = this->ProgressDlg;
    if (dlg == nullptr || BootReps <= 0)
        return;
    dlg->UpdatePercent(RoundHalfEven(100.0 * this->Progress / BootReps));
    if constexpr (std::is_base_of_v<TRBA_CNISearchThread, TSearchBase>) {
        dlg->UpdateRunStatusInfo("Bootstraps Completed",
                                 std::to_string(this->Progress) + " / " + std::to_string(BootReps));
        dlg->UpdateRunStatusInfo("Trees Examined", std::to_string(this->NoOfTreesExamined));
    }
    dlg->Refresh();
}

template <typename TSearchBase> void TParsimBootstrap<TSearchBase>::Search() {
    this->UsePercentGauge = false;
    TSearchBase::Search();
    this->SetSiteWeights(std::make_unique<std::vector<std::int32_t>>(
        static_cast<std::size_t>(this->FNoOfInfoSites)));
    std::unique_ptr<TTreeList> data = this->TakeTrees();
    for (std::int32_t r = 1; r <= BootReps && BootPartitionList != nullptr; ++r) {
        this->Resample();
        TSearchBase::Search();
        if (this->Terminated())
            break;
        this->FTreeList->SetTotalFrequency(1.0);
        BootPartitionList->AddTreeList(*this->FTreeList, false);
        this->FTreeList->DeleteAll();
        this->Progress = r;
        if (this->ProgressDlg != nullptr)
            this->Synchronize([this] { ShowBootstrap(); });
    }
    if (BootPartitionList != nullptr)
        BootPartitionList->SortTreesByFreq();
    this->PutTrees(std::move(data));
    this->FTreeList->SetisStats(true);
    if (BootPartitionList != nullptr) {
        std::vector<double> freqs;
        for (std::int32_t i = 0; i < this->FTreeList->NoOfTrees(); ++i) {
            TTreeData& tree = this->FTreeList->Items(i);
            BootPartitionList->GetFrequencies(tree, &freqs);
            for (std::size_t k = 0; k < freqs.size(); ++k)
                tree.SetStats(this->FN + static_cast<std::int32_t>(k), freqs[k]);
        }
    }
    this->SetSiteWeights(nullptr);
}

template class TParsimBootstrap<TBranchBoundSearchThread>;
template class TParsimBootstrap<TRBA_CNISearchThread>;
template class TParsimBootstrap<TMiniMini_CNISearchThread>;

TBootstrapBranchBoundSearchThread::TBootstrapBranchBoundSearchThread(
    TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList, std::int32_t noOfSites,
    std::int32_t stateWidth, std::int32_t bootReps)
    : TParsimBootstrap(treeList, std::move(seqList), noOfSites, stateWidth) {
    BootReps = bootReps;
}

TBootstrapRBA_CNISearchThread::TBootstrapRBA_CNISearchThread(
    TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList, std::int32_t noOfSites,
    std::int32_t stateWidth, std::int32_t searchLevel, std::int32_t noOfReps, std::int32_t bootReps)
    : TParsimBootstrap(treeList, std::move(seqList), noOfSites, stateWidth, searchLevel, noOfReps) {
    BootReps = bootReps;
}

TBootstrapMiniMini_CNISearchThread::TBootstrapMiniMini_CNISearchThread(
    TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList, std::int32_t noOfSites,
    std::int32_t stateWidth, std::int32_t searchLevel, std::int32_t searchFactor,
    std::int32_t bootReps)
    : TParsimBootstrap(treeList, std::move(seqList), noOfSites, stateWidth, searchLevel,
                       searchFactor) {
    BootReps = bootReps;
}

} // namespace zelk
