/*
 * Searches for a more likely tree by cutting off subtrees and regrafting them on nearby branches.
 * In each pass, workers copy the surroundings of one node at a time, walk outward from it, refit
 * the local branch lengths for each trial regraft and record those that gain enough. Partials
 * outside the copies are read from the shared tree, so they must be current before a pass, and
 * moves are made only after it. The merge then applies the candidates that do not overlap, best
 * first, and recomputes the tree. Progress calls also carry the question whether to stop.
 */
#include "likelihood/MLTreeSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <tuple>

#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLBranchFit.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLProgressLatch.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeNode.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// Handed to FitBranchLength for each local fit; ten times the 0.001 with which SerialBlens starts.
constexpr long double LocalBranchStep = 0.01L;

// Values in one row of a partial, one for each rate and state: 4 rates and 20 states give 80.
std::size_t RowOf(const TMLTreeNode& x) {
    return static_cast<std::size_t>(x.NoOfRates) * static_cast<std::size_t>(x.NoOfStates);
}

// The pattern map of the subtree below c (a tip's letter-class map).
void SubtreeMap(const TMLTreeNode& c, std::vector<std::int32_t>& out, TPairTable& table) {
    if (c.IsOTU())
        out = c.UpMap.Map;
    else
        PairMap(c.Des1Map.Map, c.Des2Map.Map, out, table);
}

// Replaces child from by to under parent.
void ReplaceChild(TMLTreeNode& parent, const TMLTreeNode* from, TMLTreeNode* to) {
    // from must be a child of parent: whatever is not des1 is taken to be des2.
    if (parent.des1 == from)
        parent.des1 = to;
    else
        parent.des2 = to;
}

// Prunes a (with its child s) from above its other child p, which takes a's
// place, and regrafts it on the branch above target: a's children become s
// and target.
void Regraft(TMLTreeNode& a, TMLTreeNode& s, TMLTreeNode& p, TMLTreeNode& target) {
    TMLTreeNode& from = *a.anc;
    ReplaceChild(from, &a, &p);
    p.anc = &from;
    // Read only after p has moved up. If target is p, its parent is by now the former parent of a,
    // and a simply goes back to its old place.
    TMLTreeNode& to = *target.anc;
    ReplaceChild(to, &target, &a);
    a.anc = &to;
    a.des1 = &s;
    a.des2 = &target;
    target.anc = &a;
}

} // namespace

// ---- TMLTreeSearchOnNodeThread ----

TMLTreeSearchOnNodeThread::TMLTreeSearchOnNodeThread(TMLTreeAnalyzer& analyzer,
                                                     std::int32_t threadIndex)
    : ThreadIndex(threadIndex) {
    MLTree = analyzer.MLTree.get();
    // SearchOnNode opens depth 2 without looking at the level, so at least 1 is needed for slots 4
    // and 5 to exist.
    SearchLevel = std::max<std::int32_t>(1, analyzer.Settings().SearchLevel);
    BLenFilter = analyzer.Settings().BLenFilter;
    DeltaL = analyzer.Settings().DeltaL;
    MaxIter = analyzer.Settings().MaxIter;
}

TMLTreeSearchOnNodeThread::~TMLTreeSearchOnNodeThread() = default;

// Allocates once; later calls return true at once. False means that there is no tree or that the
// model could not be copied.
bool TMLTreeSearchOnNodeThread::Initialize() {
    if (MLTree == nullptr)
        return false;
    if (!IsInitialized) {
        Model = CopySubstitutionModel(MLTree->Model);
        if (!Model)
            return false;
        // The walk reaches depth SearchLevel + 1, and depth d uses slots 2d and 2d + 1. With
        // SearchLevel 3 the last pair is 8 and 9, hence 10 slots.
        const std::size_t slots = 2 * static_cast<std::size_t>(SearchLevel) + 4;
        TreeNode.assign(slots, nullptr);
        LocalNode.clear();
        for (std::size_t i = 0; i < slots; ++i)
            LocalNode.push_back(std::make_unique<TMLTreeNode>(
                false, MLTree->NoOfSeqs, MLTree->NoOfSites, Model->NoOfRates, Model->NoOfStates));
        EvaluationsAtDepth.assign(static_cast<std::size_t>(SearchLevel) + 2, 0);
        IsInitialized = true;
    }
    return true;
}

// Compares addresses, because the child pointers of the top lead to a local node on one side and
// to a tree node on the other.
bool TMLTreeSearchOnNodeThread::IsLocal(const TMLTreeNode* x) const {
    for (const auto& n : LocalNode)
        if (n.get() == x)
            return true;
    return false;
}

TMLTreeNode& TMLTreeSearchOnNodeThread::TopChild() {
    TMLTreeNode& top = L(0);
    return IsLocal(top.des1) ? *top.des1 : *top.des2;
}

// TreeNode keeps the original, from which lengths are restored after each trial, while L(slot)
// becomes the working copy. Linking the copy to other slots is left to the caller.
void TMLTreeSearchOnNodeThread::Mirror(std::int32_t slot, TMLTreeNode& node) {
    TreeNode[static_cast<std::size_t>(slot)] = &node;
    L(slot).AssignShape(node);
}

// The tree does not change during a pass, so a local node whose subtree the
// walk has not opened (marked, or a tip) reads its partials from its tree
// node instead of holding a copy; an open node computes its own.
const TMLTreeNode& TMLTreeSearchOnNodeThread::Source(const TMLTreeNode& x) const {
    if (x.Marked || x.IsOTU())
        return *MLTree->Node[static_cast<std::size_t>(x.index)];
    return x;
}

// A partial of x toward a child: the top's partial toward its side outside
// the walk is the tree node's; every other one is computed locally.
const TPartialArray& TMLTreeSearchOnNodeThread::ChildSide(const TMLTreeNode& x, bool first) {
    if (&x == &L(0) && !IsLocal(first ? x.des1 : x.des2))
        return first ? TreeNode[0]->L1 : TreeNode[0]->L2;
    return first ? x.L1 : x.L2;
}

// The node whose LUp and UpMap stand for x's outside: the tree node for the
// top (its outside never changes), x itself below it.
const TMLTreeNode& TMLTreeSearchOnNodeThread::Outside(const TMLTreeNode& x) {
    return &x == &L(0) ? *TreeNode[0] : x;
}

bool TMLTreeSearchOnNodeThread::PathTest() const {
    return PathVariance < 1e-12L || PathLength < BLenFilter * std::sqrt(PathVariance);
}

// Tries to move s, the sibling of p, onto branches reached through p and then onto branches
// reached through their parent a. Returns true when nothing better was found, also for the root
// and its children, where nothing is tried.
bool TMLTreeSearchOnNodeThread::SearchOnNode(TMLTreeNode& p) {
    TMLTreeNode* a = p.anc;
    if (a == nullptr || a->anc == nullptr)
        return true;
    TMLTreeNode& g = *a->anc;
    TMLTreeNode& s = a->des1 == &p ? *a->des2 : *a->des1;
    FPFirst = a->des1 == &p;
    Mirror(0, g);
    Mirror(1, *a);
    Mirror(2, s);
    Mirror(3, p);
    TMLTreeNode& other = g.des1 == a ? *g.des2 : *g.des1;
    ReplaceChild(L(0), a, &L(1));
    L(1).anc = &L(0);
    L(1).des1 = FPFirst ? &L(3) : &L(2);
    L(1).des2 = FPFirst ? &L(2) : &L(3);
    L(2).anc = &L(1);
    L(3).anc = &L(1);
    other.Marked = true;
    L(2).Marked = true;
    L(3).Marked = true;
    L(0).Marked = false;
    L(1).Marked = false;
    Depth = 1;

    bool done = true;
    PathLength = p.blen;
    PathVariance = p.vb;
    if (PathTest() && !p.IsOTU()) {
        Descend(3);
        // Both calls must run whatever the first returns. Joined in one && expression, a gain
        // found here would skip the deeper targets.
        const bool here = EvaluateAtDepth();
        const bool below = ExploreDown();
        done = here && below;
        Undo(3);
    }
    PathLength = a->blen;
    PathVariance = a->vb;
    if (PathTest() && g.anc != nullptr) {
        Ascend(1);
        // The climb is not undone: the next call mirrors slots 0 to 3 afresh and resets Depth and
        // the path.
        const bool up = ExploreUp();
        done = done && up;
    }
    p.Done = done;
    return done;
}

// Opens the node in slot: its children take the next pair of slots, and its own partials are
// computed locally from then on. A tip returns false with nothing changed. Each success needs an
// Undo of the same slot, deepest first.
bool TMLTreeSearchOnNodeThread::Descend(std::int32_t slot) {
    TMLTreeNode& node = *TreeNode[static_cast<std::size_t>(slot)];
    if (node.IsOTU())
        return false;
    ++Depth;
    const std::int32_t d = Depth;
    PathLength += node.blen;
    PathVariance += node.vb;
    Mirror(2 * d, *node.des1);
    Mirror(2 * d + 1, *node.des2);
    L(2 * d).anc = &L(slot);
    L(2 * d + 1).anc = &L(slot);
    L(slot).des1 = &L(2 * d);
    L(slot).des2 = &L(2 * d + 1);
    L(slot).Marked = false;
    L(2 * d).Marked = true;
    L(2 * d + 1).Marked = true;
    return true;
}

// Moves the top one node up. The old top goes into slot 2d and its other child into 2d + 1, so
// that, as after Descend, the newest pair holds the next target branches. At the root it returns
// false with nothing changed.
bool TMLTreeSearchOnNodeThread::Ascend(std::int32_t slot) {
    TMLTreeNode& top = *TreeNode[0];
    if (top.anc == nullptr)
        return false;
    ++Depth;
    const std::int32_t d = Depth;
    TMLTreeNode& below = *TreeNode[static_cast<std::size_t>(slot)];
    PathLength += below.blen;
    PathVariance += below.vb;
    TMLTreeNode& newTop = *top.anc;
    TMLTreeNode& other = top.des1 == &below ? *top.des2 : *top.des1;
    const bool belowFirst = top.des1 == &below;
    Mirror(2 * d, top);
    Mirror(0, newTop);
    Mirror(2 * d + 1, other);
    TMLTreeNode& outside = newTop.des1 == &top ? *newTop.des2 : *newTop.des1;
    ReplaceChild(L(0), &top, &L(2 * d));
    L(2 * d).anc = &L(0);
    L(2 * d).des1 = belowFirst ? &L(slot) : &L(2 * d + 1);
    L(2 * d).des2 = belowFirst ? &L(2 * d + 1) : &L(slot);
    L(slot).anc = &L(2 * d);
    L(2 * d + 1).anc = &L(2 * d);
    outside.Marked = true;
    L(0).Marked = false;
    L(slot).Marked = false;
    L(2 * d).Marked = false;
    L(2 * d + 1).Marked = true;
    return true;
}

// Closes a slot opened by Descend. The parent link is saved around AssignShape so that the slot
// stays hooked to its local parent.
void TMLTreeSearchOnNodeThread::Undo(std::int32_t slot) {
    TMLTreeNode& node = *TreeNode[static_cast<std::size_t>(slot)];
    TMLTreeNode* parent = L(slot).anc;
    L(slot).AssignShape(node);
    L(slot).anc = parent;
    L(slot).Marked = true;
    PathLength -= node.blen;
    PathVariance -= node.vb;
    --Depth;
}

// Depth first through the newest pair of slots. True means that nothing better was found. The
// level is tested before descending, so targets are still evaluated at depth SearchLevel + 1.
bool TMLTreeSearchOnNodeThread::ExploreDown() {
    bool result = true;
    const std::int32_t d = Depth;
    if (d > SearchLevel)
        return result;
    // Deeper levels write only to higher slots, so the second slot of the pair is still valid when
    // its turn comes.
    for (const std::int32_t slot : {2 * d, 2 * d + 1}) {
        if (PathTest() && Descend(slot)) {
            const bool here = EvaluateAtDepth();
            const bool below = ExploreDown();
            result = result && here && below;
            Undo(slot);
        }
    }
    return result;
}

// Looks into the sibling side, slot 2d + 1, and then climbs from slot 2d. The sibling must be
// closed before the climb, because both use the pair 2d + 2 and 2d + 3.
bool TMLTreeSearchOnNodeThread::ExploreUp() {
    bool result = true;
    const std::int32_t d = Depth;
    if (d > SearchLevel)
        return result;
    // At depth 2 the regrafts would put s beside the old top or beside its other child. The same
    // unrooted trees arise when a is the node searched and its own sibling is moved onto p or s,
    // so they are skipped here.
    if (d > 2)
        result = EvaluateAtDepth();
    if (PathTest() && Descend(2 * d + 1)) {
        const bool here = EvaluateAtDepth();
        const bool below = ExploreDown();
        result = result && here && below;
        Undo(2 * d + 1);
    }
    if (PathTest() && Ascend(2 * d)) {
        const bool up = ExploreUp();
        result = result && up;
    }
    return result;
}

// The child's matrices and partials must be up to date first. The array is resized each time
// because its row count follows the pattern map, which changes with the shape.
void TMLTreeSearchOnNodeThread::RecomputeChildSide(TMLTreeNode& x, bool first) {
    TMLTreeNode& c = first ? *x.des1 : *x.des2;
    const TPatternMap& rows = first ? x.Des1Map : x.Des2Map;
    TPartialArray& out = first ? x.L1 : x.L2;
    out.Resize(static_cast<std::size_t>(rows.NoOfRows()), RowOf(x));
    ComputeChildPartial(Source(c), c.Prob, c.ProbLength, rows, out);
}

// Finishes both children before x, since their maps and partials feed those of x. Marked nodes and
// tips need only their matrices.
void TMLTreeSearchOnNodeThread::RecomputeBelow(TMLTreeNode& x) {
    // Matrices are filled again only when the length differs from the one they were made for.
    if (x.ProbLength != x.blen || x.Prob.empty()) {
        TMLTree::FillProbMatrices(*Model, x.Prob, x.blen);
        x.ProbLength = x.blen;
    }
    if (x.Marked || x.IsOTU())
        return;
    RecomputeBelow(*x.des1);
    RecomputeBelow(*x.des2);
    SubtreeMap(*x.des1, x.Des1Map.Map, FTable);
    SubtreeMap(*x.des2, x.Des2Map.Map, FTable);
    x.Des1Map.BuildSlots();
    x.Des2Map.BuildSlots();
    RecomputeChildSide(x, true);
    RecomputeChildSide(x, false);
}

// Joins the outside of the parent with the sibling's side. The parent's own LUp must be current,
// so VisitLocal calls this from the top down.
void TMLTreeSearchOnNodeThread::RecomputeUp(TMLTreeNode& x) {
    const TMLTreeNode& p = *x.anc;
    const bool first = p.des1 == &x;
    const TPatternMap& sibMap = first ? p.Des2Map : p.Des1Map;
    if (p.anc == nullptr)
        x.UpMap.Map = sibMap.Map; // below the root the outside is the sibling alone
    else
        PairMap(p.UpMap.Map, sibMap.Map, x.UpMap.Map, FTable);
    x.UpMap.BuildSlots();
    x.LUp.Resize(static_cast<std::size_t>(x.UpMap.NoOfRows()), RowOf(x));
    ComputeUpPartial(x, x.Prob, x.ProbLength, Outside(p), ChildSide(p, !first), sibMap, x.LUp);
}

// Joins the two child sides of x with its outside; at the root there is no outside and nullptr is
// passed. Below the top, RecomputeUp must have run for x.
long double TMLTreeSearchOnNodeThread::LogLikelihoodAt(TMLTreeNode& x) {
    return MLTree->SumLogLikelihood(x, ChildSide(x, true), ChildSide(x, false),
                                    x.anc == nullptr ? nullptr : &Outside(x).LUp, FSiteL, FScratch);
}

// Full evaluation after a regraft. The move leaves the top's outside and its far child as they
// were, so only the local child and the top's partial toward it are computed again.
long double TMLTreeSearchOnNodeThread::EvaluateLocalTree() {
    TMLTreeNode& top = L(0);
    TMLTreeNode& child = TopChild();
    RecomputeBelow(child);
    RecomputeChildSide(top, top.des1 == &child);
    return LogLikelihoodAt(top);
}

// Fits the branches below x, then the branch of x, handing the log likelihood from one fit to the
// next. des1 comes before des2, whose RecomputeUp reads the parent's partial as the first fits
// left it.
long double TMLTreeSearchOnNodeThread::VisitLocal(TMLTreeNode& x, long double lnL) {
    const bool open = !x.Marked && !x.IsOTU();
    if (open) {
        RecomputeUp(x);
        lnL = VisitLocal(*x.des1, lnL);
        lnL = VisitLocal(*x.des2, lnL);
    }
    TMLTreeNode& p = *x.anc;
    const bool first = p.des1 == &x;
    // Of the parent's partials only the one toward x depends on this length, so a trial costs one
    // matrix fill, one partial and one sum.
    auto evalAt = [&](long double t) {
        TMLTree::FillProbMatrices(*Model, x.Prob, t);
        x.ProbLength = t;
        RecomputeChildSide(p, first);
        return LogLikelihoodAt(p);
    };
    if (x.Fixed) {
        // The length stays; the parent's partial still follows the subtree.
        if (open)
            lnL = evalAt(x.blen);
        return lnL;
    }
    return FitBranchLength(x.blen, x.vb, false, lnL, LocalBranchStep, evalAt);
}

// One round over the local branches. The top's own branch is left out, which is why a recorded
// move holds no length for slot 0.
long double TMLTreeSearchOnNodeThread::OptimizeLocalBranches(long double lnL) {
    return VisitLocal(TopChild(), lnL);
}

// Tries s on the branches above slots 2d (kind 1) and 2d + 1 (kind 2), and returns false if either
// trial was recorded. Links and lengths are restored after each trial, because the walk goes on
// from them.
bool TMLTreeSearchOnNodeThread::EvaluateAtDepth() {
    const auto stopped = [this] { return PassStopped && PassStopped(); };
    if (stopped())
        return true;
    const std::int32_t d = Depth;
    const long double L0 = MLTree->LogLikelihood;
    ++EvaluationsAtDepth[static_cast<std::size_t>(d)];
    TMLTreeNode& a = L(1);
    TMLTreeNode& s = L(2);
    TMLTreeNode& p = L(3);
    bool result = true;
    for (const std::int32_t kind : {1, 2}) {
        if (kind == 2 && stopped())
            break;
        const std::int32_t t = kind == 1 ? 2 * d : 2 * d + 1;
        TMLTreeNode& target = L(t);
        if (kind == 2) {
            L(2 * d).blen = TreeNode[static_cast<std::size_t>(2 * d)]->blen;
            L(2 * d + 1).blen = TreeNode[static_cast<std::size_t>(2 * d + 1)]->blen;
        }
        TMLTreeNode& from = *a.anc;
        Regraft(a, s, p, target);
        // After the regraft a hangs from the former parent of target, which is needed below to put
        // target back.
        TMLTreeNode& to = *a.anc;
        // Starting values for the fit: p now hangs where a did and takes its length, and a takes
        // that of p. Lengths of 0.10 for a and 0.02 for p become 0.02 and 0.10.
        p.blen = TreeNode[1]->blen;
        a.blen = TreeNode[3]->blen;

        long double lnL = EvaluateLocalTree();
        for (std::int32_t k = 1;; ++k) {
            const long double previous = lnL;
            lnL = OptimizeLocalBranches(lnL);
            // Gives up when the last gain, repeated in all remaining rounds, would still not reach
            // L0. With MaxIter 10, k = 2 and a gain of 0.1, eight rounds add 0.8, too little for a
            // gap of 1.
            if ((lnL - previous) * static_cast<long double>(MaxIter - k) < L0 - lnL ||
                std::fabs(lnL - previous) < DeltaL || k >= MaxIter || stopped())
                break;
        }
        // A stopped pass records nothing: its fit may be cut short.
        if (lnL > L0 + DeltaL && !stopped()) {
            RecordCandidate(kind, 2 * d + 1, lnL - L0);
            result = false;
        }
        // Put a back above p.
        ReplaceChild(to, &a, &target);
        target.anc = &to;
        // a returns above p only after it has let go of target, the reverse of Regraft; on the
        // first step down p is itself the former parent of target.
        ReplaceChild(from, &p, &a);
        a.anc = &from;
        a.des1 = FPFirst ? &p : &s;
        a.des2 = FPFirst ? &s : &p;
        p.anc = &a;
        // The refitted values are dropped here, so RecordCandidate must have copied them before.
        for (std::int32_t i = 1; i <= 2 * d + 1; ++i) {
            L(i).blen = TreeNode[static_cast<std::size_t>(i)]->blen;
            L(i).vb = TreeNode[static_cast<std::size_t>(i)]->vb;
        }
    }
    return result;
}

// Drops weaker candidates for the same moved subtree and adds this one; stronger ones already held
// stay beside it. LogL holds the gain over the current tree, not a log likelihood.
void TMLTreeSearchOnNodeThread::RecordCandidate(std::int32_t kind, std::int32_t n,
                                                long double gain) {
    const std::int32_t moved = TreeNode[2]->index;
    std::erase_if(SwapList, [&](const std::unique_ptr<TSwapData>& c) {
        return c->NodeIds[2] == moved && c->LogL < gain;
    });
    auto c = std::make_unique<TSwapData>(n);
    c->Kind = kind;
    c->LogL = gain;
    for (std::int32_t i = 0; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Entries keep their slot numbers, which ApplyMove relies on: 1 is a, 2 the moved node, 3
        // its former sibling, and the last two are the possible targets.
        c->NodeIds[k] = TreeNode[k]->index;
        if (i > 0) {
            c->BLens[k] = L(i).blen;
            c->SEs[k] = L(i).GetBLenSE();
        }
    }
    SwapList.push_back(std::move(c));
}

// ---- TMLTreeSearch ----

namespace {

// Differences of NowAsDays are in days; 24 * 60 * 60 * 1000 turns them into milliseconds.
constexpr double MsPerDay = 86400000.0;
constexpr double PollMs = 50.0;
// How often a pass asks for Stop while its workers examine nodes, and how
// often a lone worker asks between its steps.
constexpr std::chrono::milliseconds PassPollInterval(10);
constexpr std::chrono::milliseconds LoneWorkerAskInterval(2);

} // namespace

TMLTreeSearch::TMLTreeSearch(TMLTreeAnalyzer& analyzer) : FAnalyzer(analyzer) {}

TMLTreeSearch::~TMLTreeSearch() = default;

// Counts the nodes that SearchOnNode left with nothing better to find. N taxa give 2N - 3
// branches, so 5 done nodes with 10 taxa are 5 of 17, cut to 29 percent.
std::int32_t TMLTreeSearch::SearchProgress() const {
    const TMLTree& tree = *FAnalyzer.MLTree;
    std::int32_t done = 0;
    for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
        if (tree.Node[i]->anc != nullptr && tree.Node[i]->Done)
            ++done;
    const double branches = 2.0 * tree.NoOfSeqs - 3.0;
    return static_cast<std::int32_t>(done / branches * 100.0);
}

// Callers check that the callback is set. FStopped stays raised until the next Run, so a single
// yes ends the whole search.
bool TMLTreeSearch::Ask(std::int32_t percent, const std::string& status) {
    FLastAsked = NowAsDays();
    if ((*FProgress)(percent, status))
        FStopped = true;
    return FStopped;
}

// Leaves FLastAsked alone, so these questions do not put off the full report that Poll repeats.
bool TMLTreeSearch::AskStopAlone() {
    if (FStopped || FProgress == nullptr || !*FProgress)
        return FStopped;
    if (StopAsked(*FProgress))
        FStopped = true;
    return FStopped;
}

// Within 50 ms of the last full call only the Stop question is put; after that the last percent
// and status are sent again.
bool TMLTreeSearch::Poll() {
    if (FStopped || FProgress == nullptr || !*FProgress)
        return FStopped;
    if ((NowAsDays() - FLastAsked) * MsPerDay < PollMs)
        return AskStopAlone();
    return Ask(FLastPercent, FLastStatus);
}

// Lets a new percentage through about every 300 ms. A call that comes too early still asks for
// Stop through Poll, but its percent and status are dropped.
bool TMLTreeSearch::Report(std::int32_t percent, const std::string& status) {
    if (FProgress == nullptr || !*FProgress)
        return FStopped;
    // A question of the analyzer's loops is passed on as one: it is not a
    // report to show again.
    if (IsStopQuestion(percent, status))
        return AskStopAlone();
    const double now = NowAsDays();
    if ((now - FLastReport) * MsPerDay <= 299.0)
        return Poll();
    FLastReport = now;
    FLastPercent = percent;
    FLastStatus = status;
    return Ask(percent, status);
}

// Leaves the candidates in the workers' lists and does not change the topology. Returns false on a
// Stop, and a worker's exception is raised again here.
bool TMLTreeSearch::RunPass(TWorkerPool& pool) {
    const TMLTree& tree = *FAnalyzer.MLTree;
    // Slots 0 .. 2N-2 in order (the last slot is spare).
    std::vector<TMLTreeNode*> nodes;
    for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i) {
        TMLTreeNode* x = tree.Node[i].get();
        // The root has no branch, and des1 carries the zero-length part of the root's branch.
        if (x != tree.Root && x != tree.Root->des1)
            nodes.push_back(x);
    }
    std::mutex lock;
    std::vector<TMLTreeSearchOnNodeThread*> idle;
    for (auto& w : Workers) {
        w->SwapList.clear();
        idle.push_back(w.get());
    }
    // Items keep their failures; the first in node order is raised.
    std::vector<std::exception_ptr> failures(nodes.size());
    std::atomic<bool> failed{false};
    // The workers learn of a Stop between their steps: from the poll when
    // they run beside this thread, by asking themselves (now and then) when
    // the pool runs them on it.
    std::atomic<bool> stopped{false};
    using TClock = std::chrono::steady_clock;
    TClock::time_point lastAsked = TClock::now();
    const auto askAlone = [&] {
        if (FStopped)
            return true;
        const TClock::time_point now = TClock::now();
        if (now - lastAsked < LoneWorkerAskInterval)
            return false;
        lastAsked = now;
        return AskStopAlone();
    };
    for (auto& w : Workers) {
        if (pool.ThreadCount() > 1)
            w->PassStopped = [&stopped] { return stopped.load(std::memory_order_relaxed); };
        else
            w->PassStopped = askAlone;
    }
    const bool completed = pool.ParallelFor(
        static_cast<std::int64_t>(nodes.size()), 1,
        [&](std::int64_t begin, std::int64_t end) {
            TMLTreeSearchOnNodeThread* w;
            {
                std::lock_guard guard(lock);
                // idle must not be empty here: Run creates as many workers as it gives the pool
                // threads.
                w = idle.back();
                idle.pop_back();
            }
            for (std::int64_t item = begin; item < end && !failed.load(); ++item) {
                try {
                    w->SearchOnNode(*nodes[static_cast<std::size_t>(item)]);
                } catch (...) {
                    // Caught here so that the worker still goes back to idle; the exception is
                    // raised again once the pool has finished.
                    failures[static_cast<std::size_t>(item)] = std::current_exception();
                    failed.store(true);
                }
            }
            std::lock_guard guard(lock);
            idle.push_back(w);
        },
        [&](std::int64_t) {
            // A failure takes nothing more: the pass ends.
            if (failed.load() || Report(SearchProgress(), SearchingMLTreeStatus)) {
                stopped.store(true, std::memory_order_relaxed);
                return true;
            }
            return false;
        },
        PassPollInterval);
    // These functions refer to locals of this call, so they are cleared before it ends, ahead of
    // the rethrow too.
    for (auto& w : Workers)
        w->PassStopped = {};
    for (const std::exception_ptr& e : failures)
        if (e)
            std::rethrow_exception(e);
    return completed && !FStopped;
}

// Returns false when no tree could be prepared or a Stop was asked. Moves applied before the Stop
// stay in the tree.
bool TMLTreeSearch::Run(const TProgressFunc& progress) {
    FProgress = &progress;
    FLastReport = 0;
    FLastAsked = 0;
    FStopped = false;
    TMLTreeAnalyzer& analyzer = FAnalyzer;
    // During the run the analyzer's own reports also pass through Report, which thins them out and
    // notes a Stop.
    const TScopedProgress scoped(
        analyzer.OnProgress, [this](std::int32_t p, const std::string& s) { return Report(p, s); });
    const std::int32_t threads = std::max<std::int32_t>(1, analyzer.GetNoOfThreads());
    if (!analyzer.PrepareSearchTree(!analyzer.HasInitTree()))
        return false;
    TMLTree& tree = *analyzer.MLTree;
    Workers.clear();
    for (std::int32_t k = 0; k < threads; ++k) {
        Workers.push_back(std::make_unique<TMLTreeSearchOnNodeThread>(analyzer, k));
        if (!Workers.back()->Initialize())
            throw Exception("Failed to initialize MLTreeSearchOnNodeThread");
    }
    // Zero makes the next Report overdue, so it goes out whatever was shown just before.
    FLastReport = 0;
    if (Report(0, SearchingMLTreeStatus))
        return false;
    PassCount = 0;
    MovesApplied = 0;
    // A pass moves nothing across the root, so the root goes onto a taxon's
    // branch, where nothing is to be crossed. The merge leaves the tree's
    // partials current for the next pass.
    RootOnLongestTaxonBranch();
    {
        TWorkerPool pool(threads);
        for (;;) {
            const long double previous = tree.LogLikelihood;
            // Applied moves can leave inner nodes on both sides of the root.
            if (!tree.Root->des1->IsOTU() && !tree.Root->des2->IsOTU())
                RootOnLongestTaxonBranch();
            // The candidates of a stopped pass are not merged.
            if (!RunPass(pool))
                break;
            const std::int32_t applied = MergeAndApply();
            MovesApplied += applied;
            ++PassCount;
            // Poll stands first so that a Stop is noticed even when another condition would end
            // the loop anyway.
            if (Poll() || applied == 0 ||
                std::fabs(tree.LogLikelihood - previous) < analyzer.Settings().DeltaL ||
                PassCount == analyzer.Settings().MaxIter)
                break;
        }
    }
    if (FStopped)
        return false;
    FLastReport = 0;
    Report(100, SearchingMLTreeStatus);
    // With site weights set, the final fit of lengths and model parameters is left out.
    if (tree.Model->SiteWeight.empty()) {
        if (!tree.Optimize(analyzer.OnProgress, OptimizingFinalTreeStatus))
            return false;
    }
    RecomputeTree();
    // Both root branches form one branch of the unrooted tree and only des2 is fitted, so des1
    // takes over its variance.
    tree.Root->des1->vb = tree.Root->des2->vb;
    return !FStopped;
}

// Nodes 0 to NoOfSeqs - 1 are the taxa. Among equally long branches the lowest index wins.
void TMLTreeSearch::RootOnLongestTaxonBranch() {
    TMLTree& tree = *FAnalyzer.MLTree;
    const TMLTreeNode& root = *tree.Root;
    // A root child's branch is both root branches.
    const auto branch = [&](const TMLTreeNode& x) {
        return x.anc == &root ? root.des1->blen + root.des2->blen : x.blen;
    };
    TMLTreeNode* longest = tree.Node[0].get();
    for (std::int32_t k = 1; k < tree.NoOfSeqs; ++k) {
        TMLTreeNode* x = tree.Node[static_cast<std::size_t>(k)].get();
        if (branch(*x) > branch(*longest))
            longest = x;
    }
    TMLTreeAnalyzer::ChangeRoot(*tree.Root, *longest);
    RecomputeMovedTree();
}

// The order matters: partials need matrices for the present lengths, and the outside partials
// build on the child partials. Workers read both from the tree.
void TMLTreeSearch::RecomputeTree() {
    TMLTree& tree = *FAnalyzer.MLTree;
    tree.UpdateProbMatrices();
    tree.LogLikelihood = tree.ComputeLogLikelihood();
    tree.ComputeLUpAll();
}

// Marked means untouched in this merge. A move is refused if an earlier one used any of its nodes
// 1 to n, and an accepted move unmarks its own. Entry 0 is not tested, so two moves may share
// their top.
bool TMLTreeSearch::ApplyMove(const TSwapData& move) {
    TMLTree& tree = *FAnalyzer.MLTree;
    const std::int32_t n = move.Size;
    auto node = [&](std::int32_t i) -> TMLTreeNode& {
        return *tree.Node[static_cast<std::size_t>(move.NodeIds[static_cast<std::size_t>(i)])];
    };
    for (std::int32_t i = 1; i <= n; ++i)
        if (!node(i).Marked)
            return false;
    TMLTreeNode& a = node(1);
    TMLTreeNode& s = node(2);
    // The last two entries are the targets: with n = 5, kind 1 takes entry 4 and kind 2 entry 5.
    TMLTreeNode& target = node(move.Kind == 1 ? n - 1 : n);
    // A move whose places no longer hold as recorded is not made.
    if (a.anc == nullptr || s.anc != &a || &target == &a || target.anc == nullptr)
        return false;
    // The target must lie outside the moved subtree.
    for (const TMLTreeNode* x = &target; x != nullptr; x = x->anc)
        if (x == &s)
            return false;
    Regraft(a, s, a.des1 == &s ? *a.des2 : *a.des1, target);
    for (std::int32_t i = 1; i <= n; ++i) {
        TMLTreeNode& x = node(i);
        x.blen = move.BLens[static_cast<std::size_t>(i)];
        x.SetBLenSE(move.SEs[static_cast<std::size_t>(i)]);
        x.Marked = false;
    }
    return true;
}

// The patterns of the subtrees follow the shape of the tree, so they are rebuilt before the
// partials laid out by them.
void TMLTreeSearch::RecomputeMovedTree() {
    TMLTree& tree = *FAnalyzer.MLTree;
    tree.SetSitePatterns(*tree.Seqs);
    TMLTreeAnalyzer::UpdateDepth(*tree.Root);
    RecomputeTree();
}

// Returns the number of moves made; 0 ends the search.
std::int32_t TMLTreeSearch::MergeAndApply() {
    CandidateList.clear();
    for (auto& w : Workers)
        for (auto it = w->SwapList.rbegin(); it != w->SwapList.rend(); ++it)
            CandidateList.push_back(std::move(*it));
    // The entries are null after the move, and RecordCandidate would read through them.
    for (auto& w : Workers)
        w->SwapList.clear();
    if (CandidateList.empty())
        return 0;
    // Best first; equal gains by moved node, kind and path, so that the order
    // never depends on which thread found a candidate.
    std::sort(CandidateList.begin(), CandidateList.end(),
              [](const std::unique_ptr<TSwapData>& x, const std::unique_ptr<TSwapData>& y) {
                  if (x->LogL != y->LogL)
                      return x->LogL > y->LogL;
                  return std::tie(x->NodeIds[2], x->Kind, x->NodeIds) <
                         std::tie(y->NodeIds[2], y->Kind, y->NodeIds);
              });
    TMLTree& tree = *FAnalyzer.MLTree;
    TTreeData saved(tree.NoOfSeqs, true, true, false);
    tree.GetTreeData(saved);
    const long double Lold = tree.LogLikelihood;
    auto markAll = [&] {
        for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
            tree.Node[i]->Marked = true;
    };
    markAll();
    std::int32_t applied = 0;
    for (auto& c : CandidateList) {
        c->Applied = ApplyMove(*c);
        if (c->Applied)
            ++applied;
    }
    RecomputeMovedTree();
    // Each gain was measured with its move alone, so moves made together can lower the total. Then
    // the saved tree comes back and only the best move is made: of gains 3.1 and 2.0, the one with
    // 3.1.
    if (tree.LogLikelihood < Lold) {
        tree.SetTreeData(saved);
        tree.Initialize(false);
        // The first attempt cleared marks, and ApplyMove refuses a move with an unmarked node.
        markAll();
        CandidateList.front()->Applied = ApplyMove(*CandidateList.front());
        RecomputeMovedTree();
        applied = 1;
    }
    CandidateList.clear();
    return applied;
}

} // namespace zelk
