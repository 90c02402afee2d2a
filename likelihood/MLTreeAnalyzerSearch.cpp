// The analyzer's side of the tree search: the starting tree, one search run
// in place, and moving the root of a likelihood tree.
#include <algorithm>
#include <vector>

#include "core/IZelkUI.h"
#include "core/TRunOutcome.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearch.h"
#include "trees/MTreeData.h"

namespace zelk {

bool TMLTreeAnalyzer::PrepareSearchTree(bool makeInitialTree) {
    if (makeInitialTree || !InitTree) {
        Initialize(FSettings.InitialTreeOption);
        // A Stop asked while the tree was made ends the run before its
        // lengths are fitted.
        if (StopAsked(OnProgress))
            return false;
    }
    MakeInitialBLens();
    const std::string status = "Optimizing initial tree";
    if (OnProgress && OnProgress(0, status))
        return false;
    MLTree->SetTreeData(*InitTree);
    MLTree->Initialize(true);
    MLTree->NoOfThreads = TreeThreadCount();
    return MLTree->Optimize(OnProgress, status);
}

bool ShowSearchFailure(IZelkUI* ui, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        // An empty message was shown already (or is a quiet stop).
        if (e.Message().empty() || ui == nullptr)
            return false;
        SynchronizeCall([&] { ui->MessageDlg(std::string(), e.Message(), mtError, mbOK, 0); });
        return true;
    } catch (...) {
        return false;
    }
}

bool TMLTreeAnalyzer::SearchMLTree(bool newInitialTree, const TProgressFunc& progress) {
    if (newInitialTree)
        InitTree.reset();
    bool stopped = false;
    const TRunOutcome outcome =
        RecordRun([&] { stopped = !TMLTreeSearch(*this).Run(progress); }, [&] { return stopped; },
                  [this](const std::exception_ptr& e) { return ShowSearchFailure(UI, e); });
    if (outcome.FailureShown())
        throw Exception(std::string()); // shown already
    if (outcome.OutOfMemory()) {
        if (UI != nullptr)
            SynchronizeCall([this] {
                UI->MessageDlg(std::string(), SearchOutOfMemoryMessage, mtError, mbOK, 0);
            });
        return false;
    }
    if (outcome.HasFailure())
        throw Exception(outcome.Failure().Message);
    return !outcome.Stopped();
}

void TMLTreeAnalyzer::UpdateDepth(TMLTreeNode& x) {
    if (x.IsOTU())
        return;
    UpdateDepth(*x.des1);
    UpdateDepth(*x.des2);
    x.depth = 1 + std::max(x.des1->depth, x.des2->depth);
}

// The two root branches form one edge: its standard error is the larger of
// theirs (the first branch, of length 0, carries none of its own, or a copy).
void TMLTreeAnalyzer::ChangeRoot(TMLTreeNode& root, TMLTreeNode& x) {
    if (x.anc == &root) {
        if (root.des2 == &x)
            std::swap(root.des1, root.des2);
        root.des2->blen += x.blen;
        root.des2->vb = std::max(root.des2->vb, x.vb);
        x.blen = 0;
        x.vb = 0;
        return;
    }
    // x's parent first, the root's child last.
    std::vector<TMLTreeNode*> path;
    for (TMLTreeNode* p = x.anc; p != &root; p = p->anc)
        path.push_back(p);
    const std::size_t k = path.size();
    std::vector<long double> len(k);
    std::vector<long double> variance(k);
    std::vector<bool> fixed(k);
    for (std::size_t i = 0; i < k; ++i) {
        len[i] = path[i]->blen;
        variance[i] = path[i]->vb;
        fixed[i] = path[i]->Fixed;
    }
    TMLTreeNode* other = root.des1 == path.back() ? root.des2 : root.des1;
    // The two root branches become one, below the former root child.
    other->blen += len.back();
    other->vb = std::max(other->vb, variance.back());
    other->Fixed = other->Fixed && fixed.back();
    for (std::size_t i = 0; i < k; ++i) {
        TMLTreeNode* lower = i == 0 ? &x : path[i - 1];
        TMLTreeNode* upper = i + 1 < k ? path[i + 1] : other;
        (path[i]->des1 == lower ? path[i]->des1 : path[i]->des2) = upper;
        upper->anc = path[i];
    }
    // Each branch of the path now hangs below the node that was its child.
    for (std::size_t i = 0; i + 1 < k; ++i) {
        path[i + 1]->blen = len[i];
        path[i + 1]->vb = variance[i];
        path[i + 1]->Fixed = fixed[i];
    }
    path[0]->blen = x.blen;
    path[0]->vb = x.vb;
    path[0]->Fixed = x.Fixed;
    path[0]->anc = &root;
    root.des1 = &x;
    root.des2 = path[0];
    x.anc = &root;
    x.blen = 0;
    x.vb = 0;
    UpdateDepth(root);
}

} // namespace zelk
