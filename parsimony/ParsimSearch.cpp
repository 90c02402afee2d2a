/*
 * Provides the working parts of a parsimony search: site classification, Fitch lengths cached per
 * node, tree surgery, stepwise addition and the list of kept trees. Run classifies the sites into
 * per-node state sets, sets the weighting, calls Search and moves the trees out. A length of -1
 * marks a node as stale; Graft and Prune spread that mark to the ancestors, and TreeLength
 * recomputes just the stale nodes. FNodeStore owns the nodes in index order while FNodes holds
 * their current positions, so the taxon order changes by swapping pointers. Classify must come
 * before any length is asked for, because it lays out the sets.
 */
#include "parsimony/ParsimSearch.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <type_traits>

#include "parsimony/AdditionOrder.h"
#include "parsimony/FitchSets.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {
// Larger than any real length, so the first length compared with it wins.
constexpr std::int64_t Unreached = std::numeric_limits<std::int64_t>::max();
} // namespace

void RequireParsimonyTaxa(std::size_t noOfTaxa) {
    if (noOfTaxa < 3)
        throw Exception("A parsimony search needs at least 3 taxa; the data have " +
                            std::to_string(noOfTaxa) + ".",
                        HC_Not_Enough_Taxa);
}

// FN takes its value from the size of data.Codes, so it has to be initialised before FSeqList
// moves the codes away; the declaration order of the members decides this.
TParsimSearch::TParsimSearch(TParsimData data, const TParsimSearchSettings& settings)
    : MaxNoOfTrees(settings.MaxNoOfTrees), FN(static_cast<std::int32_t>(data.Codes.size())),
      FNoOfSites(data.NoOfSites), FNoOfStateBits(data.StateWidth < 9 ? 8 : 32),
      FSeqList(std::move(data.Codes)) {
    // Fewer taxa have no tree to search; the searches would loop for ever.
    RequireParsimonyTaxa(FSeqList.size());
    // A negative seed leaves the generator in the state it was constructed with.
    if (settings.Seed >= 0)
        SetRandomSeed(Random, settings.Seed);
    // A rooted binary tree of FN taxa has FN - 1 interior nodes. With 5 taxa there are 9 nodes: 0
    // to 4 are the taxa, 5 to 8 the interior nodes, and 8 is the root.
    const std::int32_t nodes = FN > 0 ? 2 * FN - 1 : 0;
    for (std::int32_t i = 0; i < nodes; ++i) {
        FNodeStore.push_back(std::make_unique<TParsNode>());
        FNodeStore.back()->Index = i;
        FNodes.push_back(FNodeStore.back().get());
    }
    FLowerBounds.assign(static_cast<std::size_t>(FN), 0);
}

TParsimSearch::~TParsimSearch() = default;

TParsimSearchResult TParsimSearch::Run(const TProgressFunc& progress) {
    FProgress = progress;
    FStopAsked = false;
    FLastReport = std::chrono::steady_clock::now();
    Classify();
    UpdateWeighting();
    Search();
    FProgress = nullptr;
    return TakeResult();
}

TParsimSearchResult TParsimSearch::TakeResult() {
    TParsimSearchResult result;
    result.Trees = std::move(FTreeList);
    FTreeList = TTreeList();
    return result;
}

// The stop answer is sticky: once the callback has returned true, this keeps returning true until
// Run clears the flag, even if a later callback answers false.
bool TParsimSearch::Report(std::int32_t percent) {
    static const std::string noStatus;
    Progress = percent;
    FLastReport = std::chrono::steady_clock::now();
    if (FProgress && FProgress(percent, noStatus))
        FStopAsked = true;
    return FStopAsked;
}

bool TParsimSearch::PollStop() {
    using namespace std::chrono_literals;
    // Polls come once per candidate taxon, so the callback is reached only when 50 ms have passed
    // since the last report. A stop already asked for is returned at once.
    if (FStopAsked || std::chrono::steady_clock::now() - FLastReport < 50ms)
        return FStopAsked;
    return Report(Progress);
}

void TParsimSearch::Classify() {
    const bool nuc = FNoOfStateBits == 8;
    const std::uint32_t all = nuc ? 0xFu : 0xFFFFFu;
    // The loops below index every sequence up to FNoOfSites without a check. Longer sequences are
    // accepted and their extra sites ignored.
    for (std::size_t i = 0; i < FSeqList.size(); ++i)
        if (static_cast<std::int32_t>(FSeqList[i].size()) < FNoOfSites)
            throw Exception("Sequence " + std::to_string(i + 1) + " has fewer than " +
                            std::to_string(FNoOfSites) + " sites.");
    FNoOfInfoSites = 0;
    FConstContribute = 0;
    std::vector<std::int32_t> kept;
    std::vector<std::uint32_t> site(static_cast<std::size_t>(FN));
    for (std::int32_t s = 0; s < FNoOfSites; ++s) {
        for (std::int32_t t = 0; t < FN; ++t) {
            const std::uint32_t c =
                FSeqList[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
            site[static_cast<std::size_t>(t)] = nuc ? (c & 0xFFu) : c;
        }
        const TParsimSiteClass c =
            ClassifyParsimSite(std::span<const std::uint32_t>(site), all, [](std::int32_t) {});
        // These steps are left out of the lengths the search compares; TotalLength adds them back.
        FConstContribute += c.ConstSteps;
        if (c.Informative)
            kept.push_back(s);
    }
    FNoOfInfoSites = static_cast<std::int32_t>(kept.size());
    const auto m = static_cast<std::size_t>(FNoOfInfoSites);
    // Nucleotide codes of single states and their unions (the gap code as
    // all four) fit four bit planes.
    bool planes = nuc;
    for (std::int32_t t = 0; t < FN && planes; ++t)
        for (const std::int32_t site : kept) {
            const std::uint32_t c =
                FSeqList[static_cast<std::size_t>(t)][static_cast<std::size_t>(site)] & 0xFFu;
            // A single code outside these values switches the whole data set to byte sets. 0xFF is
            // allowed because the planes take just its low four bits, which are all set.
            if (c > 0xF && c != 0xFF) {
                planes = false;
                break;
            }
        }
    // Rounds up to whole words: 130 sites give (130 + 63) / 64 = 3 words, so 12 plane words for
    // each node.
    FWords = static_cast<std::int32_t>((m + 63) / 64);
    const auto perNode = static_cast<std::size_t>(4 * FWords);
    // At most one of the three pools gets storage, and UpdateLength and InsertionLengths pick the
    // representation by which node pointer is not null. The nodes point into the pools, so
    // resizing one means setting those pointers again.
    FPool.assign(nuc ? 0 : FNodes.size() * m, 0);
    FBytePool.assign(nuc && !planes ? FNodes.size() * m : 0, 0);
    // Sites past the last one are full sets: they never cost a step.
    FPlanePool.assign(planes ? FNodes.size() * perNode : 0, ~std::uint64_t{0});
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        TParsNode* x = FNodeStore[i].get();
        x->DownSet = nuc ? nullptr : FPool.data() + i * m;
        x->DownBytes = nuc && !planes ? FBytePool.data() + i * m : nullptr;
        x->Planes = planes ? FPlanePool.data() + i * perNode : nullptr;
        // A taxon's set comes straight from the data and costs nothing; an interior node starts
        // stale.
        x->DownLength = x->Index < FN ? 0 : -1;
    }
    for (std::int32_t t = 0; t < FN; ++t)
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint32_t c =
                FSeqList[static_cast<std::size_t>(t)][static_cast<std::size_t>(kept[k])];
            TParsNode* x = FNodeStore[static_cast<std::size_t>(t)].get();
            if (planes) {
                // Each group of four words covers 64 sites, one word per state bit. Site 70 is bit
                // 6 of the second group, and code 5 sets that bit in planes 0 and 2 and clears it
                // in planes 1 and 3. Clearing is needed because the pool starts with all bits set.
                std::uint64_t* w = x->Planes + 4 * (k / 64);
                const std::uint64_t bit = std::uint64_t{1} << (k % 64);
                for (std::uint32_t p = 0; p < 4; ++p)
                    w[p] = ((c >> p) & 1u) != 0 ? (w[p] | bit) : (w[p] & ~bit);
            } else if (nuc) {
                x->DownBytes[k] = static_cast<std::uint8_t>(c & 0xFFu);
            } else {
                x->DownSet[k] = c;
            }
        }
}

std::int32_t TParsimSearch::NoOfTrees() const {
    return FTreeList.NoOfTrees();
}

std::int64_t TParsimSearch::TotalLength() const {
    return FTreeRecorded ? FMinTreeLength + FConstContribute : 0;
}

// Recomputes in post-order, since both children's sets must be current before x's set is built
// from them. A node with a valid length ends the descent, which is right only while Mark keeps
// every ancestor of a stale node stale.
void TParsimSearch::UpdateLength(TParsNode* x) {
    if (x->DownLength >= 0)
        return;
    UpdateLength(x->Des1);
    UpdateLength(x->Des2);
    const auto m = FNoOfInfoSites;
    const std::int32_t* w = FSiteWeights ? FSiteWeights->data() : nullptr;
    const std::int64_t cost =
        x->Planes != nullptr ? PlaneStep(x->Des1->Planes, x->Des2->Planes, x->Planes)
        : x->DownBytes != nullptr
            ? FitchStep(x->Des1->DownBytes, x->Des2->DownBytes, x->DownBytes, m, w, FWeighting)
            : FitchStep(x->Des1->DownSet, x->Des2->DownSet, x->DownSet, m, w, FWeighting);
    x->DownLength = x->Des1->DownLength + x->Des2->DownLength + cost;
}

// One Fitch step on 64 sites at a time: writes the parent's set to d and returns the weighted
// number of sites where the children share no state.
template <typename Sum>
Sum TParsimSearch::PlaneStepSum(const std::uint64_t* a, const std::uint64_t* b,
                                std::uint64_t* d) const {
    Sum cost = 0;
    const std::int32_t* w = FSiteWeights ? FSiteWeights->data() : nullptr;
    for (std::int32_t i = 0; i < FWords; ++i, a += 4, b += 4, d += 4) {
        std::uint64_t x[4], any = 0;
        for (int p = 0; p < 4; ++p) {
            x[p] = a[p] & b[p];
            any |= x[p];
        }
        const std::uint64_t empty = ~any;
        // Where the children share a state the parent keeps the intersection, elsewhere the union.
        // Sets 0011 and 0010 give 0010 at no cost; 0001 and 0010 give 0011 and cost a step.
        for (int p = 0; p < 4; ++p)
            d[p] = x[p] | ((a[p] | b[p]) & empty);
        if (w == nullptr) {
            cost += CountBits(empty);
        } else {
            // Visits the set bits from the lowest up, as e &= e - 1 clears the lowest one. Bit 6
            // of word 1 takes the weight of site 64 + 6 = 70.
            for (std::uint64_t e = empty; e != 0; e &= e - 1)
                cost += w[64 * i + std::countr_zero(e)];
        }
    }
    return cost;
}

std::int64_t TParsimSearch::PlaneStep(const std::uint64_t* a, const std::uint64_t* b,
                                      std::uint64_t* d) const {
    // Without Wide weighting, the cost of one step has to fit 32 bits. The node lengths it is
    // added to are 64-bit either way.
    if (FWeighting == TSiteWeighting::Wide)
        return PlaneStepSum<std::int64_t>(a, b, d);
    return PlaneStepSum<std::int32_t>(a, b, d);
}

namespace {

// The per-site forms of a Fitch step and of a join's cost (summed in Sum).
template <typename T> struct TSetOps {
    static void Step(const T* a, const T* b, T* d, std::int32_t n) { FitchStep(a, b, d, n); }
    template <typename Sum>
    static Sum Join(const T* k, const T* d, const T* u, std::int32_t n, const std::int32_t* w) {
        // Charges a site when the taxon's set k misses the Fitch set of the two ends of the
        // branch. With d = 0011 and u = 0110 that set is 0010, so k = 0001 costs a step and k =
        // 0010 does not.
        Sum cost = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const T x = static_cast<T>(d[i] & u[i]);
            const T e = x != 0 ? x : static_cast<T>(d[i] | u[i]);
            if ((k[i] & e) == 0)
                cost += w != nullptr ? w[i] : 1;
        }
        return cost;
    }
};

} // namespace

// Finds the length of the tree with taxon t added on each given branch, without grafting it. One
// pass from the root gives every node an up set, the Fitch set of the tree outside its subtree.
// The cost of a branch is then the weight of the sites where t shares no state with the join of
// the branch's down and up sets. A tree of length 40 with two missed sites of weight 1 gives 42.
template <typename T, typename Sum>
void TParsimSearch::InsertionLengthsOf(std::int32_t t, const std::vector<TParsNode*>& branches,
                                       std::vector<std::int64_t>& lengths) {
    // Planes: words of four planes; others: one set per site.
    const bool planes = std::is_same_v<T, std::uint64_t>;
    const std::int32_t width = planes ? 4 * FWords : FNoOfInfoSites;
    auto down = [&](const TParsNode* x) -> const T* {
        if constexpr (std::is_same_v<T, std::uint64_t>)
            return x->Planes;
        else if constexpr (std::is_same_v<T, std::uint8_t>)
            return x->DownBytes;
        else
            return x->DownSet;
    };
    std::vector<T>* pool;
    if constexpr (std::is_same_v<T, std::uint64_t>)
        pool = &FUpPlanes;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        pool = &FUpBytes;
    else
        pool = &FUpSets;
    // The up sets are placed by Index, not by position, so a changed taxon order does not matter.
    // Old contents may remain, because the pass below writes each up set before it is read.
    pool->resize(FNodes.size() * static_cast<std::size_t>(width));
    auto up = [&](const TParsNode* x) {
        return pool->data() + static_cast<std::size_t>(x->Index) * static_cast<std::size_t>(width);
    };
    const std::int32_t* w = FSiteWeights ? FSiteWeights->data() : nullptr;
    auto step = [&](const T* a, const T* b, T* d) {
        if constexpr (std::is_same_v<T, std::uint64_t>)
            PlaneStepSum<Sum>(a, b, d);
        else
            TSetOps<T>::Step(a, b, d, FNoOfInfoSites);
    };
    // Besides giving the length, this brings the down sets up to date, and the up pass reads them.
    const std::int64_t total = TreeLength();
    // Up sets, parents before children: the rest of the tree seen from below.
    TParsNode* root = Root();
    // The root's two children are the ends of one branch of the unrooted tree, so each sees the
    // other's down set as the rest. The root itself gets no up set and must not be among the
    // branches.
    std::copy_n(down(root->Des2), width, up(root->Des1));
    std::copy_n(down(root->Des1), width, up(root->Des2));
    FOrder.clear();
    FOrder.push_back(root->Des1);
    FOrder.push_back(root->Des2);
    // FOrder grows while it is walked, hence the index instead of an iterator. A node is appended
    // only after its up set has been written.
    for (std::size_t i = 0; i < FOrder.size(); ++i) {
        TParsNode* x = FOrder[i];
        if (x->IsOTU())
            continue;
        // The rest of the tree as seen from one child is the parent's up set joined with the other
        // child's down set.
        step(up(x), down(x->Des2), up(x->Des1));
        step(up(x), down(x->Des1), up(x->Des2));
        FOrder.push_back(x->Des1);
        FOrder.push_back(x->Des2);
    }
    const T* k = down(Node(t));
    lengths.clear();
    for (const TParsNode* b : branches) {
        Sum cost = 0;
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            const T* d = down(b);
            const T* u = up(b);
            for (std::int32_t i = 0; i < FWords; ++i, d += 4, u += 4) {
                T x[4], any = 0;
                for (int p = 0; p < 4; ++p) {
                    x[p] = d[p] & u[p];
                    any |= x[p];
                }
                // Bits where the taxon shares a state with the join. Padding sites past the last
                // one are full in all three sets, so they count as hits and add no cost.
                T hit = 0;
                for (int p = 0; p < 4; ++p)
                    hit |= k[4 * i + p] & (x[p] | ((d[p] | u[p]) & ~any));
                const T miss = ~hit;
                if (w == nullptr)
                    cost += CountBits(miss);
                else
                    for (T e = miss; e != 0; e &= e - 1)
                        cost += w[64 * i + std::countr_zero(e)];
            }
        } else {
            cost = TSetOps<T>::template Join<Sum>(k, down(b), up(b), FNoOfInfoSites, w);
        }
        // The results line up with branches, one length per entry in the same order.
        lengths.push_back(total + cost);
    }
}

void TParsimSearch::InsertionLengths(std::int32_t t, const std::vector<TParsNode*>& branches,
                                     std::vector<std::int64_t>& lengths) {
    const auto of = [&]<typename T>() {
        if (FWeighting == TSiteWeighting::Wide)
            InsertionLengthsOf<T, std::int64_t>(t, branches, lengths);
        else
            InsertionLengthsOf<T, std::int32_t>(t, branches, lengths);
    };
    // Classify gives every node the same kind of set, so looking at the root is enough.
    if (Root()->Planes != nullptr)
        of.template operator()<std::uint64_t>();
    else if (Root()->DownBytes != nullptr)
        of.template operator()<std::uint8_t>();
    else
        of.template operator()<TParsSet>();
}

std::int64_t TParsimSearch::TreeLength() {
    UpdateLength(Root());
    return Root()->DownLength;
}

// Marks x and its ancestors as stale and stops at the first ancestor already marked, since
// everything above that one is stale too. x itself is not tested: a spare node just joined to the
// tree is often stale while its new parent is not.
void TParsimSearch::Mark(TParsNode* x) {
    x->DownLength = -1;
    for (TParsNode* a = x->Anc; a != nullptr && a->DownLength != -1; a = a->Anc)
        a->DownLength = -1;
}

// Puts s in b's place under b's parent and makes a and b its children. a must be detached
// beforehand, because its old links are simply overwritten. A b without a parent is allowed, and s
// is then the top.
void TParsimSearch::Graft(TParsNode* s, TParsNode* a, TParsNode* b) {
    // Read before the relinking below replaces b's own links.
    TParsNode* parent = b->Anc;
    TParsNode* oldSibling = b->Sibling;
    if (parent != nullptr) {
        if (parent->Des1 == b)
            parent->Des1 = s;
        else
            parent->Des2 = s;
    }
    s->Anc = parent;
    s->Sibling = oldSibling;
    if (oldSibling != nullptr)
        oldSibling->Sibling = s;
    s->Des1 = a;
    s->Des2 = b;
    a->Anc = s;
    b->Anc = s;
    a->Sibling = b;
    b->Sibling = a;
    Mark(s);
}

// Undoes a Graft: a and its parent p leave the tree, and a's sibling takes p's slot, so the tree
// gets back the shape it had. p must itself have a parent, so a cannot be a child of the root. a
// and p stay linked to each other.
void TParsimSearch::Prune(TParsNode* a) {
    TParsNode* p = a->Anc;
    TParsNode* sib = a->Sibling;
    TParsNode* g = p->Anc;
    if (g->Des1 == p)
        g->Des1 = sib;
    else
        g->Des2 = sib;
    sib->Anc = g;
    sib->Sibling = p->Sibling;
    if (p->Sibling != nullptr)
        p->Sibling->Sibling = sib;
    p->Anc = nullptr;
    p->Sibling = nullptr;
    // Only the nodes from g upward lost something; the sibling's subtree keeps its sets and
    // lengths.
    Mark(g);
}

void TParsimSearch::CheckLoadable(const TTreeData& tree) const {
    // LoadTree follows the stored child numbers without further checks, so the shape is tested
    // first. For 5 taxa the root has to be node 8.
    if (tree.NoOfOTUs() != FN || !tree.IsWellFormed() || tree.FindRoot() != 2 * FN - 2)
        throw Exception("The tree is not a binary tree of " + std::to_string(FN) +
                        " taxa rooted at its last node.");
}

void TParsimSearch::LoadTree(const TTreeData& tree) {
    CheckLoadable(tree);
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        // The child numbers in the tree data are node indices, so earlier swaps of positions have
        // to be undone before Node can look them up. The root keeps the null links, as it is
        // nobody's child.
        FNodes[i] = FNodeStore[i].get();
        FNodes[i]->Anc = FNodes[i]->Sibling = nullptr;
    }
    for (std::int32_t j = 0; j < FN - 1; ++j) {
        TParsNode* x = Node(FN + j);
        x->Des1 = Node(tree.GetNode(j).des1);
        x->Des2 = Node(tree.GetNode(j).des2);
        x->Des1->Anc = x->Des2->Anc = x;
        x->Des1->Sibling = x->Des2;
        x->Des2->Sibling = x->Des1;
        x->DownLength = -1;
    }
}

void TParsimSearch::AddTree() {
    // A limit of 0 or less means no limit. When the list is full the tree is dropped and nothing
    // is reported.
    if (MaxNoOfTrees > 0 && FTreeList.NoOfTrees() >= MaxNoOfTrees)
        return;
    auto tree = std::make_unique<TTreeData>(FN, false, false, false);
    for (std::int32_t j = 0; j < FN - 1; ++j) {
        const TParsNode* x = Node(FN + j);
        // Stores indices, not positions, so the tree names the right taxa even after the order was
        // permuted.
        tree->SetNode(j, x->Des1->Index, x->Des2->Index);
    }
    tree->SetFreq(1.0);
    // Has to come before TotalLength, which returns 0 until a tree has been recorded.
    FTreeRecorded = true;
    tree->SetValue(TotalLength());
    FTreeList.Add(std::move(tree));
    Report(Progress);
}

void TParsimSearch::SetMinTree() {
    // Takes the cached value as it stands, so the caller must have brought the tree's length up to
    // date.
    FMinTreeLength = Root()->DownLength;
    FTreeList.DeleteAll();
    // The first tree of the new length is always kept.
    const std::int32_t keep = MaxNoOfTrees;
    MaxNoOfTrees = 0;
    AddTree();
    MaxNoOfTrees = keep;
}

// Counts the informative sites whose codes differ, without weights. Overlapping ambiguity codes
// still count as different.
std::int32_t TParsimSearch::Differences(std::int32_t i, std::int32_t j) const {
    const TParsNode* a = FNodes[static_cast<std::size_t>(i)];
    const TParsNode* b = FNodes[static_cast<std::size_t>(j)];
    std::int32_t d = 0;
    for (std::int32_t s = 0; s < FNoOfInfoSites; ++s)
        d += Code(a, s) != Code(b, s);
    return d;
}

void TParsimSearch::SwapPositions(std::int32_t i, std::int32_t j) {
    std::swap(FNodes[static_cast<std::size_t>(i)], FNodes[static_cast<std::size_t>(j)]);
}

// Moves the two most different taxa to positions 0 and 1, then the taxon with the largest summed
// difference from both to position 2. Ties keep the first found, and identical taxa leave the
// order as it is.
void TParsimSearch::ChooseFirstThree() {
    std::int32_t bi = 0, bj = 1, most = 0;
    for (std::int32_t i = 0; i < FN; ++i)
        for (std::int32_t j = i + 1; j < FN; ++j) {
            const std::int32_t d = Differences(i, j);
            if (d > most) {
                most = d;
                bi = i;
                bj = j;
            }
        }
    // bj is greater than bi, so it is neither 0 nor bi and this swap cannot move the taxon it
    // refers to.
    SwapPositions(0, bi);
    SwapPositions(1, bj);
    // Two counts of up to every informative site: summed in 64 bits.
    std::int32_t bk = 2;
    std::int64_t sum = -1;
    for (std::int32_t k = 2; k < FN; ++k) {
        const std::int64_t d = std::int64_t{Differences(0, k)} + Differences(1, k);
        if (d > sum) {
            sum = d;
            bk = k;
        }
    }
    SwapPositions(2, bk);
}

// Builds the only unrooted tree of the taxa at positions 0 to 2: the root holds taxon 0 and an
// interior node that holds the other two. Taxon 0 stays directly below the root through later
// additions, because BranchCandidates leaves it out.
void TParsimSearch::MakeThreeTaxonTree() {
    TParsNode* root = Root();
    TParsNode* first = Node(FN);
    // Every interior node is made stale, including those not yet in use, so no length from an
    // earlier tree survives.
    for (TParsNode* x : FNodes)
        if (x->Index >= FN)
            x->DownLength = -1;
    root->Anc = root->Sibling = nullptr;
    root->Des1 = Node(0);
    root->Des2 = first;
    Node(0)->Anc = first->Anc = root;
    Node(0)->Sibling = first;
    first->Sibling = Node(0);
    first->Des1 = Node(1);
    first->Des2 = Node(2);
    Node(1)->Anc = Node(2)->Anc = first;
    Node(1)->Sibling = Node(2);
    Node(2)->Sibling = Node(1);
}

// Per site, the states that some taxon holds alone (a single-state code);
// entry t counts those contained in a code at positions 0..t. A state first
// contained at a later position needs a step there, so the remaining entries
// never exceed the steps still to come, gaps and ambiguity codes included.
void TParsimSearch::ComputeLowerBounds() {
    // The entries depend on the current positions and site weights, so they hold only until either
    // changes.
    std::fill(FLowerBounds.begin(), FLowerBounds.end(), 0);
    if (FN == 0)
        return;
    for (std::int32_t s = 0; s < FNoOfInfoSites; ++s) {
        TParsSet singles = 0;
        for (std::int32_t t = 0; t < FN; ++t) {
            const TParsSet c = Code(Node(t), s);
            if (std::popcount(c) == 1)
                singles |= c;
        }
        const std::int64_t w = FSiteWeights ? (*FSiteWeights)[static_cast<std::size_t>(s)] : 1;
        TParsSet seen = 0;
        for (std::int32_t t = 0; t < FN; ++t) {
            seen |= Code(Node(t), s) & singles;
            FLowerBounds[static_cast<std::size_t>(t)] += w * std::popcount(seen);
        }
    }
    // Turns the counts into what is still to come. One site of weight 1 with the states A, A, C, G
    // counts 1, 1, 2, 3 and leaves 2, 2, 1, 0.
    const std::int64_t last = FLowerBounds.back();
    for (std::int64_t& b : FLowerBounds)
        b = last - b;
}

// Lists the branches of the tree of the first t taxa, each as the node at its lower end. Position
// 0 is missing because its branch is the same as that of the root's other child. For t = 5 there
// are 4 taxa and 3 interior nodes, the 2t - 3 = 7 branches of an unrooted tree.
void TParsimSearch::BranchCandidates(std::int32_t t, std::vector<TParsNode*>& out) {
    out.clear();
    for (std::int32_t j = 1; j < t; ++j)
        out.push_back(Node(j));
    for (std::int32_t j = FN; j <= FN + t - 3; ++j)
        out.push_back(Node(j));
}

// The three smallest lengths seen (a later equal length moves the earlier
// ones down).
struct TThreeBest {
    std::int64_t L1 = Unreached, L2 = Unreached, L3 = Unreached;
    void Add(std::int64_t len) {
        // Adding 7, 5, 5 ends with L1 = 5, L2 = 5, L3 = 7, so equal lengths fill separate places.
        if (len <= L1) {
            L3 = L2;
            L2 = L1;
            L1 = len;
        } else if (len <= L2) {
            L3 = L2;
            L2 = len;
        } else if (len < L3) {
            L3 = len;
        }
    }
};

// Grafts the taxon at position k on each branch in turn, measures the tree and takes it off again,
// so the tree is unchanged on return. best must arrive with nothing added, or no branch may be
// chosen.
TParsNode* TParsimSearch::BestPlacement(std::int32_t k, const std::vector<TParsNode*>& branches,
                                        TThreeBest& best) {
    TParsNode* taxon = Node(k);
    // Nodes FN to FN + t - 3 are in the tree while t taxa are, and k is at least t, so this one is
    // free; the root's number is never reached.
    TParsNode* spare = Node(FN + k - 2);
    TParsNode* bestBranch = nullptr;
    for (TParsNode* b : branches) {
        Graft(spare, taxon, b);
        const std::int64_t len = TreeLength();
        Prune(taxon);
        // Among equal lengths the last branch wins, in step with Add, which also lets an equal
        // length take first place.
        if (len <= best.L1)
            bestBranch = b;
        best.Add(len);
    }
    return bestBranch;
}

// Extends the three-taxon tree greedily: each round tries every remaining taxon on every branch
// and adds the one with the smallest best length. Ties go to the larger second length, then the
// larger third, which favours the taxon whose best place is most distinct. After a stop the tree
// is incomplete and the returned length is that of the part built.
std::int64_t TParsimSearch::AddByMinMini(std::vector<std::int64_t>* bounds,
                                         std::int32_t searchFactor) {
    std::vector<TParsNode*> branches;
    for (std::int32_t t = 3; t < FN && !StopAsked(); ++t) {
        BranchCandidates(t, branches);
        std::int32_t chosen = -1;
        TThreeBest chosenBest;
        TParsNode* chosenBranch = nullptr;
        // The first candidate is tried without polling, so there is a choice to graft even when a
        // stop arrives in this round.
        for (std::int32_t k = t; k < FN && (k == t || !PollStop()); ++k) {
            TThreeBest best;
            TParsNode* const bestBranch = BestPlacement(k, branches, best);
            const bool better = chosen < 0 || best.L1 < chosenBest.L1 ||
                                (best.L1 == chosenBest.L1 &&
                                 (best.L2 > chosenBest.L2 ||
                                  (best.L2 == chosenBest.L2 && best.L3 > chosenBest.L3)));
            if (better) {
                // A tie-break changes the taxon but not L1, so the bound needs writing only when
                // L1 drops.
                if (bounds != nullptr && (chosen < 0 || best.L1 < chosenBest.L1))
                    (*bounds)[static_cast<std::size_t>(t)] = searchFactor + best.L1;
                chosen = k;
                chosenBest = best;
                chosenBranch = bestBranch;
            }
        }
        // The displaced taxon moves to the chosen one's old position and is tried again in later
        // rounds. chosenBranch is a pointer, so the swap does not affect it.
        SwapPositions(t, chosen);
        Graft(Node(FN + t - 2), Node(t), chosenBranch);
    }
    return TreeLength();
}

// Works like AddByMinMini with the choice reversed: the taxon whose best placement is longest goes
// in first, which tends to raise the partial lengths early.
void TParsimSearch::OrderByMaxMini() {
    std::vector<TParsNode*> branches;
    for (std::int32_t t = 3; t < FN && !StopAsked(); ++t) {
        BranchCandidates(t, branches);
        std::int32_t chosen = -1;
        TThreeBest chosenBest;
        // From zeros, a candidate with three lengths of 0 does not win the comparison; the
        // fallback after the loop covers the case where none does.
        chosenBest.L1 = chosenBest.L2 = chosenBest.L3 = 0;
        TParsNode* chosenBranch = nullptr;
        for (std::int32_t k = t; k < FN && (k == t || !PollStop()); ++k) {
            TThreeBest best;
            TParsNode* const bestBranch = BestPlacement(k, branches, best);
            const bool beats = best.L1 > chosenBest.L1 ||
                               (best.L1 == chosenBest.L1 &&
                                (best.L2 > chosenBest.L2 ||
                                 (best.L2 == chosenBest.L2 && best.L3 > chosenBest.L3)));
            if (beats) {
                chosen = k;
                chosenBest = best;
                chosenBranch = bestBranch;
            }
        }
        // Every length 0: the first candidate on its first branch.
        if (chosen < 0) {
            chosen = t;
            chosenBranch = branches.front();
        }
        SwapPositions(t, chosen);
        Graft(Node(FN + t - 2), Node(t), chosenBranch);
    }
}

std::int64_t TParsimSearch::MakeRandomAdditionTree() {
    // A Fisher-Yates shuffle of the taxon positions; the interior nodes stay in place. The new
    // order remains in FNodes afterwards.
    for (std::int32_t j = FN - 1; j >= 1; --j)
        SwapPositions(j, RandomIndex(Random, j + 1));
    return AddInPositionOrder();
}

std::int64_t TParsimSearch::MakeInterleavedAdditionTree(std::int32_t rep, std::int32_t reps) {
    // 20 taxa and 5 replicates give a stride of 4, and replicate 1 starts with taxa 1, 5, 9. More
    // replicates than taxa give a stride of 1.
    const std::int32_t stride = std::max(1, FN / std::max(reps, 1));
    const std::vector<std::int32_t> order = InterleavedOrder(FN, std::max(rep, 0) % stride, stride);
    for (std::int32_t t = 0; t < FN; ++t)
        FNodes[static_cast<std::size_t>(t)] =
            FNodeStore[static_cast<std::size_t>(order[static_cast<std::size_t>(t)])].get();
    const std::int64_t length = AddInPositionOrder();
    // Puts the positions back in index order. The finished tree is not disturbed, because its
    // links are node pointers.
    for (std::int32_t t = 0; t < FN; ++t)
        FNodes[static_cast<std::size_t>(t)] = FNodeStore[static_cast<std::size_t>(t)].get();
    return length;
}

// Adds the taxa in their current order, each on the branch that gives the shortest tree.
std::int64_t TParsimSearch::AddInPositionOrder() {
    MakeThreeTaxonTree();
    std::vector<TParsNode*> branches;
    // Polled between taxa, so a stop leaves a consistent but smaller tree, whose length is
    // returned like a full one.
    for (std::int32_t t = 3; t < FN && !PollStop(); ++t) {
        BranchCandidates(t, branches);
        TParsNode* taxon = Node(t);
        TParsNode* spare = Node(FN + t - 2);
        std::int64_t best = Unreached;
        TParsNode* bestBranch = nullptr;
        for (TParsNode* b : branches) {
            Graft(spare, taxon, b);
            const std::int64_t len = TreeLength();
            Prune(taxon);
            // A strict comparison: the first of several equally short branches is kept, whereas
            // BestPlacement keeps the last.
            if (len < best) {
                best = len;
                bestBranch = b;
            }
        }
        Graft(spare, taxon, bestBranch);
    }
    return TreeLength();
}

// Draws a bootstrap sample of the informative sites as weights. With 4 sites, the draws 2, 0, 2, 3
// give the weights 1, 0, 2, 1. Lengths cached under the old weights are not marked here; LoadTree
// and MakeThreeTaxonTree do that for all interior nodes.
void TParsimSearch::Resample() {
    // FNoOfInfoSites draws of one each: their total fits 32 bits.
    FWeighting = TSiteWeighting::Narrow;
    if (!FSiteWeights)
        FSiteWeights = std::make_unique<std::vector<std::int32_t>>();
    FSiteWeights->assign(static_cast<std::size_t>(FNoOfInfoSites), 0);
    for (std::int32_t i = 0; i < FNoOfInfoSites; ++i)
        ++(*FSiteWeights)[static_cast<std::size_t>(RandomIndex(Random, FNoOfInfoSites))];
}

std::unique_ptr<TTreeList> TParsimSearch::TakeTrees() {
    auto trees = std::make_unique<TTreeList>();
    // Removing from the front keeps the trees in order; the search's own list ends up empty.
    while (FTreeList.NoOfTrees() > 0)
        trees->Add(FTreeList.RemoveTree(0));
    return trees;
}

// Replaces the kept trees with the given ones, in their order. The recorded minimum length is left
// as it is.
void TParsimSearch::PutTrees(std::unique_ptr<TTreeList> trees) {
    FTreeList.DeleteAll();
    while (trees->NoOfTrees() > 0)
        FTreeList.Add(trees->RemoveTree(0));
}

} // namespace zelk
