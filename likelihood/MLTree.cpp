/*
 * Computes the log likelihood of a binary tree of aligned sequences from partial likelihoods kept
 * at its internal nodes. Sites alike within a subtree, outside it or over the whole tree share one
 * row, so the pattern maps are built first and the arrays are sized by them. Initialize runs the
 * steps in the order they depend on: tip data, patterns, branch matrices, child partials from the
 * tips up, then the weighted sum at the root; ComputeLUpAll later adds the outside partials from
 * the root down. The sums share a cached list of site terms and work in fixed blocks of patterns,
 * which can go to threads. SetTreeData and SetModel clear Initialized, which makes Initialize
 * rebuild tips and patterns.
 */
#include "likelihood/MLTree.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>

#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "likelihood/MLModels.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {
// Patterns per block of the sum: each block is summed on its own and the
// blocks in order, so the result does not depend on the threads.
constexpr std::size_t PatternBlock = 64;

void FitchSets(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
               std::vector<std::uint8_t>& out) {
    // The length comes from a, so b must hold at least as many sites.
    out.resize(a.size());
    for (std::size_t s = 0; s < a.size(); ++s)
        out[s] = FitchGapSet(a[s], b[s]);
}

// A value of a row held as extended values or as pairs.
inline long double Val(const long double* p, std::size_t i) {
    return p[i];
}
// Gives pairs the same interface as extended values, so one template serves both kinds of row; the
// pair is joined to an extended value at each read.
inline long double Val(const TPairSlot* p, std::size_t i) {
    return PairValue(p[i]);
}

// Sum over categories and states of f_i x a x b (x u): categories outer,
// states inner, each product left to right.
template <int Q, typename T>
long double PatternSumQ(std::int32_t K, const long double* f, const T* a, const T* b, const T* u) {
    // A row holds K runs of Q values, one run per category. The row pointers step by Q per
    // category while f starts again at its first state, since the frequencies are common to all
    // categories.
    long double sum = 0;
    // A null u means a factor of 1. Testing it once out here keeps the test out of the inner loop.
    if (u == nullptr) {
        for (std::int32_t k = 0; k < K; ++k, a += Q, b += Q)
            for (int i = 0; i < Q; ++i)
                sum += f[i] * Val(a, i) * Val(b, i);
    } else {
        for (std::int32_t k = 0; k < K; ++k, a += Q, b += Q, u += Q)
            for (int i = 0; i < Q; ++i)
                sum += f[i] * Val(a, i) * Val(b, i) * Val(u, i);
    }
    return sum;
}

// Four states: the frequencies stay in registers and each category's four
// products are added pairwise.
template <typename T>
long double PatternSum4(std::int32_t K, const long double* f, const T* a, const T* b, const T* u) {
    // The pairwise grouping fixes the rounding: (t0 + t1) + (t2 + t3) can differ in its last bits
    // from adding the terms in turn. OffsetPatternSum groups its four-state terms in the same way,
    // so a change here has to be made there too.
    const long double f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3];
    long double sum = 0;
    if (u == nullptr) {
        for (std::int32_t k = 0; k < K; ++k, a += 4, b += 4)
            sum += (f0 * Val(a, 0) * Val(b, 0) + f1 * Val(a, 1) * Val(b, 1)) +
                   (f2 * Val(a, 2) * Val(b, 2) + f3 * Val(a, 3) * Val(b, 3));
    } else {
        for (std::int32_t k = 0; k < K; ++k, a += 4, b += 4, u += 4)
            sum +=
                (f0 * Val(a, 0) * Val(b, 0) * Val(u, 0) + f1 * Val(a, 1) * Val(b, 1) * Val(u, 1)) +
                (f2 * Val(a, 2) * Val(b, 2) * Val(u, 2) + f3 * Val(a, 3) * Val(b, 3) * Val(u, 3));
    }
    return sum;
}

// PatternSum with the products f_i x c of the changing partial c taken in
// advance (fc = f_i x c, as the first product of each term is): the same
// products in the same order, for Q = 4 and 20.
template <int Q, typename T>
long double PatternSumFC(std::int32_t K, const T* fc, const T* a, const T* b) {
    // Here b is the factor that may be null. The frequencies are already inside fc, so they must
    // not be multiplied in again; the grouping of the four-state terms is that of PatternSum4.
    long double sum = 0;
    if constexpr (Q == 4) {
        if (b == nullptr) {
            for (std::int32_t k = 0; k < K; ++k, fc += 4, a += 4)
                sum += (Val(fc, 0) * Val(a, 0) + Val(fc, 1) * Val(a, 1)) +
                       (Val(fc, 2) * Val(a, 2) + Val(fc, 3) * Val(a, 3));
        } else {
            for (std::int32_t k = 0; k < K; ++k, fc += 4, a += 4, b += 4)
                sum += (Val(fc, 0) * Val(a, 0) * Val(b, 0) + Val(fc, 1) * Val(a, 1) * Val(b, 1)) +
                       (Val(fc, 2) * Val(a, 2) * Val(b, 2) + Val(fc, 3) * Val(a, 3) * Val(b, 3));
        }
    } else {
        if (b == nullptr) {
            for (std::int32_t k = 0; k < K; ++k, fc += Q, a += Q)
                for (int i = 0; i < Q; ++i)
                    sum += Val(fc, i) * Val(a, i);
        } else {
            for (std::int32_t k = 0; k < K; ++k, fc += Q, a += Q, b += Q)
                for (int i = 0; i < Q; ++i)
                    sum += Val(fc, i) * Val(a, i) * Val(b, i);
        }
    }
    return sum;
}

// Picks the form for the number of states: 4 and 20 have loops of fixed length, other counts take
// the general loop. All three read the same row layout, in which state i of category k is element
// k * Q + i; with Q = 5, state 3 of category 1 is element 8.
template <typename T>
long double PatternSum(std::int32_t Q, std::int32_t K, const long double* f, const T* a, const T* b,
                       const T* u) {
    if (Q == 4)
        return PatternSum4(K, f, a, b, u);
    if (Q == 20)
        return PatternSumQ<20>(K, f, a, b, u);
    long double sum = 0;
    for (std::int32_t k = 0; k < K; ++k)
        for (std::int32_t i = 0; i < Q; ++i) {
            // Unlike the fixed forms, the row pointers stay put here and the element is addressed
            // directly.
            const std::size_t e = static_cast<std::size_t>(k * Q + i);
            sum += u == nullptr ? f[i] * Val(a, e) * Val(b, e)
                                : f[i] * Val(a, e) * Val(b, e) * Val(u, e);
        }
    return sum;
}

// The sum of a pattern whose rows' categories carry offsets (offsets[k]
// powers of two beyond the common ones in category k), term(k, i) being the
// term of category k and state i as the plain sums form it. Each category is
// brought to the offset of the one whose sum is the largest at its true size,
// which lead receives, and the terms are added in the order of the plain
// sums (four states: each category's four pairwise, the categories in turn;
// else every term in turn).
template <typename Term>
long double OffsetPatternSum(std::int32_t Q, std::int32_t K, std::span<const std::int64_t> offsets,
                             std::vector<long double>& sums, std::int64_t& lead, const Term& term) {
    // Works in two passes: the first sums each category at its own scale to find the leading one,
    // the second adds everything at that one scale. Adding straight away would mix numbers that
    // differ by powers of two. The caller must add lead to the powers it already counts for the
    // pattern.
    const auto categories = static_cast<std::size_t>(K);
    sums.resize(categories);
    for (std::int32_t k = 0; k < K; ++k) {
        long double s = 0;
        if (Q == 4) {
            s = (term(k, 0) + term(k, 1)) + (term(k, 2) + term(k, 3));
        } else {
            for (std::int32_t i = 0; i < Q; ++i)
                s += term(k, i);
        }
        sums[static_cast<std::size_t>(k)] = s;
    }
    lead = LeadingOffset(std::span<const long double>(sums.data(), categories), offsets);
    long double sum = 0;
    for (std::int32_t k = 0; k < K; ++k) {
        // A stored category is its common-scale value times 2^offsets[k], so multiplying by
        // 2^(lead - offsets[k]) brings it to the lead's scale. With offsets 0 and 100 and lead 0,
        // the second category is shifted by -100, that is divided by 2^100.
        const auto shift = static_cast<long>(lead - offsets[static_cast<std::size_t>(k)]);
        // With four states the plain sum adds whole category sums, so the ones from the first pass
        // are used again. For other state counts the terms are formed a second time, because the
        // plain sums add them one by one.
        if (Q == 4) {
            const long double s = sums[static_cast<std::size_t>(k)];
            sum += shift == 0 ? s : std::scalbln(s, shift);
        } else if (shift == 0) {
            for (std::int32_t i = 0; i < Q; ++i)
                sum += term(k, i);
        } else {
            for (std::int32_t i = 0; i < Q; ++i)
                sum += std::scalbln(term(k, i), shift);
        }
    }
    return sum;
}

// Whether a term of the rows (f_i x a x b x u; f or u null: left out) has no
// factor of 0: a sum of 0 over such rows has lost its digits.
bool AnyTermWithoutZero(std::int32_t Q, std::int32_t K, const long double* f, const long double* a,
                        const long double* b, const long double* u) {
    // Called when a sum came out as 0. If some term has no zero factor, its product is
    // mathematically not 0 and must have fallen below the number range; if each term has one, the
    // 0 is a real result.
    for (std::int32_t k = 0; k < K; ++k)
        for (std::int32_t i = 0; i < Q; ++i) {
            // A null a is not allowed, as it is the one row read without a test.
            const std::size_t e = static_cast<std::size_t>(k * Q + i);
            if ((f == nullptr || f[i] != 0) && a[e] != 0 && (b == nullptr || b[e] != 0) &&
                (u == nullptr || u[e] != 0))
                return true;
        }
    return false;
}

// Per thread: rows of marked (extended) partial rows read out, for the
// plain forms of the sums, and the offsets and sums of a product's
// categories.
struct TSumRows {
    std::vector<long double> A, B, C;
    std::vector<std::int64_t> Offsets;
    std::vector<long double> Sums;
};
// The buffers of the calling thread, grown to at least row values and not shrunk. The three grow
// together, so testing A is enough. Calls on one thread return the same buffers: whoever holds
// values in A, B or C loses them when code further down on that thread reads into the same one.
TSumRows& SumRows(std::size_t row) {
    thread_local TSumRows rows;
    if (rows.A.size() < row) {
        rows.A.resize(row);
        rows.B.resize(row);
        rows.C.resize(row);
    }
    return rows;
}

// Row r of p as extended values in buf; null for no array.
const long double* ReadInto(const TPartialArray* p, std::size_t r, std::vector<long double>& buf) {
    if (p == nullptr)
        return nullptr;
    // ReadRow gets a bare pointer, so buf must already hold a whole row, which SumRows sees to.
    // The result points into buf and is good until buf is written again.
    p->ReadRow(r, buf.data());
    return buf.data();
}

bool Marked(const TPartialArray* p, std::size_t r) {
    // A missing array counts as unmarked, since its factor of 1 needs no extended read.
    return p != nullptr && p->IsExtendedRow(r);
}

// The internal nodes below and at top, parents before children (des1's
// subtree before des2's).
std::vector<TMLTreeNode*> InternalPreorder(TMLTreeNode* top) {
    // An explicit stack keeps deep trees from using up the call stack. Read backwards, the list
    // gives children before parents, which is how the passes from the tips up use it. A tip as top
    // gives an empty list.
    std::vector<TMLTreeNode*> order;
    std::vector<TMLTreeNode*> stack{top};
    while (!stack.empty()) {
        TMLTreeNode* x = stack.back();
        stack.pop_back();
        if (x->IsOTU())
            continue;
        order.push_back(x);
        // Pushed before des1 so that des1 comes off the stack first.
        stack.push_back(x->des2);
        stack.push_back(x->des1);
    }
    return order;
}

// Values in one row of a partial: 4 categories of 20 states make 80. The product is taken in
// size_t so it cannot overflow a 32-bit integer.
std::size_t RowSize(const TMLTreeNode& x) {
    return static_cast<std::size_t>(x.NoOfRates) * static_cast<std::size_t>(x.NoOfStates);
}

} // namespace

// Marks an empty place in the hash table. As a key it would be the pair (-1, -1), which no pair of
// non-negative site numbers can give.
static constexpr std::uint64_t NoPair = ~std::uint64_t{0};

// M[s] := the first site j whose operand pair equals that of s (j = 0 for an
// excluded site, whose operands are both 0).
void PairMap(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
             std::vector<std::int32_t>& out, TPairTable& table) {
    // Numbers equal pairs through a hash table with linear probing. Sites run from 1 and are taken
    // in rising order, so the first site that brings a pair names it: the pairs (1,1), (1,2),
    // (1,1), (0,0) at sites 1 to 4 give 1, 2, 1, 0. The output is cleared before the operands are
    // read, so it must not be one of them.
    const std::size_t n = a.size();
    out.assign(n, 0);
    int bits = 4;
    // The table gets a power of two of places, at least twice the sites, so it stays at most half
    // full and each probe meets an empty place in the end. For n = 100 this stops at bits = 8,
    // which is 256 places.
    while ((std::size_t{1} << bits) < 2 * n)
        ++bits;
    const std::size_t size = std::size_t{1} << bits;
    table.Keys.assign(size, NoPair);
    table.First.resize(size);
    const std::size_t mask = size - 1;
    for (std::size_t s = 1; s < n; ++s) {
        // Both numbers go into one 64-bit key, a in the upper half. The cast to unsigned 32 bits
        // comes first so that a sign could not spread from b into the half of a.
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a[s])) << 32) |
            static_cast<std::uint32_t>(b[s]);
        // This drops a site when both operands are 0. A pair with a single 0 has a key other than
        // 0 and is kept.
        if (key == 0)
            continue; // excluded: 0
        // Multiplying by a large odd constant spreads the key into the upper bits, and the shift
        // keeps the top ones, giving a place below size. As bits is at least 4, the shift stays
        // below 64.
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
        // The mask wraps the probe from the last place to the first.
        while (table.Keys[h] != NoPair && table.Keys[h] != key)
            h = (h + 1) & mask;
        if (table.Keys[h] == NoPair) {
            table.Keys[h] = key;
            // Keys is cleared on each call but First is not, so an entry of First means something
            // only where Keys holds a pair.
            table.First[h] = static_cast<std::int32_t>(s);
        }
        out[s] = table.First[h];
    }
}

// Keeps pointers to seqs and model rather than copies, so the caller must keep both alive while
// the tree uses them. The checks come before any node is built, and the tree's and the model's
// rely on the sequence and site counts set just above them.
TMLTree::TMLTree(const std::vector<std::string>& seqs, const TTreeData& tree,
                 TGammaRateVariationModel& model, std::int32_t processorCount)
    : Seqs(&seqs), Model(&model), CopyModel(CopySubstitutionModel) {
    if (seqs.size() < 2)
        throw Exception("A likelihood tree needs at least two sequences; " +
                        std::to_string(seqs.size()) + " given.");
    NoOfSeqs = static_cast<std::int32_t>(seqs.size());
    NoOfSites = static_cast<std::int32_t>(seqs[0].size());
    if (NoOfSites < 1)
        throw Exception("The sequences of a likelihood tree hold no sites.");
    for (std::size_t i = 1; i < seqs.size(); ++i)
        if (static_cast<std::int32_t>(seqs[i].size()) != NoOfSites)
            throw Exception("The sequences are not aligned: sequence " + std::to_string(i + 1) +
                            " has " + std::to_string(seqs[i].size()) + " sites, sequence 1 has " +
                            std::to_string(NoOfSites) + ".");
    CheckTreeRecord(tree);
    CheckModel();
    // An unknown processor count (below 1) gives two threads.
    NoOfThreads = processorCount < 1 ? 2 : processorCount;
    const std::int32_t N = NoOfSeqs;
    // One slot more than there are nodes: tips take 0 to N - 1, internal nodes N to 2N - 2, and
    // the last slot stays null. With 4 sequences, 0 to 3 are tips, 4 to 6 internal and 7 is empty.
    // Hence the loops over nodes that stop at i + 1 < Node.size().
    Node.resize(static_cast<std::size_t>(2 * N));
    for (std::int32_t i = 0; i < 2 * N - 1; ++i)
        Node[static_cast<std::size_t>(i)] =
            std::make_unique<TMLTreeNode>(i < N, N, NoOfSites, Model->NoOfRates, Model->NoOfStates);
    Initialized = false;
    SetTreeData(tree);
}

TMLTree::~TMLTree() = default;

TWorkerPool& TMLTree::Pool() {
    // The calling thread takes part in the loops, so one worker fewer keeps
    // the threads at the number asked for (a pool of 1 would run inline).
    const std::int32_t threads =
        std::max<std::int32_t>(1, std::min(NoOfThreads, TWorkerPool::ProcessorCount()));
    // Four threads asked for give 3 workers plus the caller. Two stay at 2, because a pool of 1
    // would do no parallel work.
    const std::int32_t wanted = threads >= 3 ? threads - 1 : threads;
    // A changed thread count or processor count replaces the pool, which ends the life of any
    // reference from an earlier call.
    if (!FPool || FPool->ThreadCount() != wanted) {
        FPool = std::make_unique<TWorkerPool>(wanted);
        // The sweeps hand out short loops one after another.
        FPool->SetSpinTime(std::chrono::microseconds(50));
    }
    return *FPool;
}

void TMLTree::CheckModel() const {
    const TGammaRateVariationModel& m = *Model;
    // Per-site arrays of the model are indexed from site 1 and so have S + 1 entries. Site weights
    // may be missing altogether, but if present they must reach the last site.
    const auto S = static_cast<std::size_t>(NoOfSites);
    if (m.NoOfStates < 1 || m.Freq.size() != static_cast<std::size_t>(m.NoOfStates) ||
        m.NoOfSites != NoOfSites || m.ConstSiteState.size() != S + 1 ||
        static_cast<std::int32_t>(m.Rate.size()) != m.NoOfRates ||
        (!m.SiteWeight.empty() && m.SiteWeight.size() < S + 1))
        throw Exception("The substitution model was not prepared from these " +
                        std::to_string(NoOfSites) + "-site sequences.");
}

// Refuses a record before anything is linked from it, so SetTreeData can index nodes by the
// record's pairs without further tests.
void TMLTree::CheckTreeRecord(const TTreeData& tree) const {
    if (tree.NoOfOTUs() != NoOfSeqs)
        throw Exception("The tree has " + std::to_string(tree.NoOfOTUs()) + " taxa but there are " +
                        std::to_string(NoOfSeqs) + " sequences.");
    if (!tree.IsWellFormed())
        throw Exception("The tree's node pairs do not form one binary tree.");
    // SetTreeData raises negative lengths to 0 with a comparison that a NaN would pass, so lengths
    // that are not finite have to be stopped here.
    if (tree.isBLen())
        for (std::int32_t j = 0; j < 2 * NoOfSeqs - 2; ++j)
            if (!std::isfinite(tree.GetBLen(j)))
                throw Exception("The branch length above node " + std::to_string(j) +
                                " is not a finite number.");
    if (tree.isSE())
        for (std::int32_t j = 0; j < 2 * NoOfSeqs - 2; ++j)
            if (!std::isfinite(tree.GetSE(j)))
                throw Exception("The standard error of the branch above node " + std::to_string(j) +
                                " is not a finite number.");
}

// Clears the links and lengths but leaves maps and partials as they are; Initialize renews those.
// It also sets each node's index to its slot, which work tables and Assign rely on to go from a
// node to its place.
void TMLTree::ResetNodes() {
    for (std::size_t i = 0; i + 1 < Node.size(); ++i) {
        TMLTreeNode& x = *Node[i];
        x.index = static_cast<std::int32_t>(i);
        x.depth = 0;
        x.blen = 0;
        x.anc = x.des1 = x.des2 = nullptr;
        x.Marked = false;
        x.IsOutgroup = false;
    }
}

// Links the nodes anew from the record and leaves the patterns and partials to the next
// Initialize. The record is checked before the reset, so a refused one leaves the present tree as
// it was.
void TMLTree::SetTreeData(const TTreeData& tree) {
    CheckTreeRecord(tree);
    ResetNodes();
    const std::int32_t N = NoOfSeqs;
    for (std::int32_t i = 0; i < N - 1; ++i) {
        // Pair i of the record describes the internal node in slot N + i; its two entries are
        // slots themselves.
        const TNodePair pair = tree.GetNode(i);
        TMLTreeNode& x = *Node[static_cast<std::size_t>(N + i)];
        x.des1 = Node[static_cast<std::size_t>(pair.des1)].get();
        x.des2 = Node[static_cast<std::size_t>(pair.des2)].get();
        x.des1->anc = &x;
        x.des2->anc = &x;
        x.DataCoverage = tree.GetDataCoverage(i);
        for (TMLTreeNode* y : {x.des1, x.des2}) {
            const std::int32_t d = y->index;
            const double len = tree.GetBLen(d);
            // A negative length counts as 0. A branch is fixed below when its length is above 0
            // and its statistic is positive, so a branch raised to 0 is not fixed.
            y->blen = len < 0 ? 0.0L : static_cast<long double>(len);
            if (tree.isSE())
                y->SetBLenSE(tree.GetSE(d));
            y->Fixed = len > 0 && tree.GetStats(d) > 0;
        }
    }
    // The root is the one node without a parent. It is searched for because the record may list
    // its pairs in any order.
    for (std::int32_t i = 0; i < 2 * N - 1; ++i) {
        TMLTreeNode* x = Node[static_cast<std::size_t>(i)].get();
        if (x->anc == nullptr) {
            Root = x;
            break;
        }
    }
    PostOrder(*Root); // depths need the children first, whatever the pair order
    for (std::int32_t k = 0; k < N; ++k)
        Node[static_cast<std::size_t>(k)]->IsOutgroup = tree.IsOutgroup(k);
    TMLTreeNode& a = *Root->des1;
    TMLTreeNode& b = *Root->des2;
    // The two branches at the root act as one, so its whole length is put on des2 and des1 gets 0:
    // lengths 0.1 and 0.3 become 0 and 0.4. Code that changes the root branch can then work on one
    // length.
    b.blen += a.blen;
    a.blen = 0;
    if (tree.isSE()) {
        // Both errors are read from the record, not from the nodes, and are added plainly.
        b.SetBLenSE(tree.GetSE(a.index) + tree.GetSE(b.index));
        a.SetBLenSE(0);
    }
    // The root's UpMap holds the patterns of the whole tree, and each node reaches it through
    // TreeMap. The pointers must be set again whenever the root can have changed.
    for (std::size_t i = 0; i + 1 < Node.size(); ++i)
        Node[i]->TreeMap = &Root->UpMap;
    // The maps and partials still belong to the former links; this makes the next Initialize
    // rebuild them.
    Initialized = false;
}

void TMLTree::PostOrder(TMLTreeNode& x) {
    // Iterative: deep trees must not exhaust the stack.
    std::vector<std::pair<TMLTreeNode*, bool>> stack{{&x, false}};
    while (!stack.empty()) {
        auto [n, expanded] = stack.back();
        stack.pop_back();
        if (n->IsOTU()) {
            n->depth = 0;
            continue;
        }
        // An internal node is met twice: first it goes back on the stack beneath its children,
        // then, with their depths known, it gets its own. A tip has depth 0 and a node over two
        // tips 1.
        if (!expanded) {
            stack.push_back({n, true});
            stack.push_back({n->des2, false});
            stack.push_back({n->des1, false});
        } else {
            n->depth = 1 + std::max(n->des1->depth, n->des2->depth);
        }
    }
}

// Writes the links, lengths, errors and outgroup flags back into a record of the same number of
// taxa; with another number it returns false and leaves the record alone. The root branch goes out
// as it is held, so after SetTreeData its length stands on des2. Extended values are narrowed to
// double.
bool TMLTree::GetTreeData(TTreeData& tree) const {
    const std::int32_t N = NoOfSeqs;
    if (tree.NoOfOTUs() != N)
        return false;
    tree.SetisBLen(true);
    tree.SetisSE(true);
    for (std::int32_t i = 0; i < N - 1; ++i) {
        const TMLTreeNode& x = *Node[static_cast<std::size_t>(N + i)];
        tree.SetNode(i, x.des1->index, x.des2->index);
        tree.SetDataCoverage(i, x.DataCoverage);
        for (const TMLTreeNode* y : {x.des1, x.des2}) {
            tree.SetBLen(y->index, static_cast<double>(y->blen));
            tree.SetSE(y->index, static_cast<double>(y->GetBLenSE()));
        }
    }
    tree.SetValue(static_cast<double>(LogLikelihood));
    for (std::int32_t k = 0; k < N; ++k)
        tree.SetIsOutgroup(k, Node[static_cast<std::size_t>(k)]->IsOutgroup);
    return true;
}

long double TMLTree::SiteWeightOf(std::int32_t s) const {
    return static_cast<long double>(Model->Weight(s));
}

void TMLTree::SetTipLikelihoods(const std::vector<std::string>& seqs) {
    const std::int32_t S = NoOfSites;
    // Entry 0 is unused, as sites count from 1. A site whose weight is 0 or less is flagged as not
    // taking part.
    FUsed.assign(static_cast<std::size_t>(S) + 1, 0);
    for (std::int32_t s = 1; s <= S; ++s)
        FUsed[static_cast<std::size_t>(s)] = Model->Weight(s) > 0;
    const bool isProtein = Model->DataType == TSeqDataType::Protein;
    for (std::int32_t i = 0; i < NoOfSeqs; ++i)
        Node[static_cast<std::size_t>(i)]->SetTipData(seqs[static_cast<std::size_t>(i)], isProtein,
                                                      FUsed);
    // Nothing lies outside the root, so its outside partial is a factor of 1 throughout. Before
    // the first allocation there is nothing to fill, and AllocatePartials sets the same value.
    if (!Root->LUp.empty())
        Root->LUp.Assign(Root->LUp.Rows(), RowSize(*Root), 1.0L);
}

// Finds, for each side of each internal node, which sites share a row. The maps are formed in two
// passes, because the patterns outside a node depend on its parent's, which in turn need the
// finished maps of the subtrees.
void TMLTree::SetSitePatterns(const std::vector<std::string>& seqs) {
    if (FUsed.empty())
        SetTipLikelihoods(seqs);
    // Down pass: children before parents.
    const std::vector<TMLTreeNode*> order = InternalPreorder(Root);
    TPairTable table;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMLTreeNode& x = **it;
        // The subtree under des1 looks the same at two sites when both sides of des1 do, so its
        // map comes from the pair of des1's own maps. This is why children must be done first.
        PairMap(x.des1->Des1Map.Map, x.des1->Des2Map.Map, x.Des1Map.Map, table);
        PairMap(x.des2->Des1Map.Map, x.des2->Des2Map.Map, x.Des2Map.Map, table);
        // After this Slot takes a site to its row, with a negative value for an excluded site, and
        // Reps takes a row to a site that stands for it.
        x.Des1Map.BuildSlots();
        x.Des2Map.BuildSlots();
        FitchSets(x.des1->GapSet, x.des2->GapSet, x.GapSet);
    }
    // Up pass: parents before children.
    for (TMLTreeNode* xp : order) {
        TMLTreeNode& x = *xp;
        TMLTreeNode* p = x.anc;
        if (p == nullptr) {
            // At the root UpMap has another use: it pairs both sides, so its rows are the patterns
            // of the whole tree. At the other nodes UpMap describes what lies outside the node.
            PairMap(x.Des1Map.Map, x.Des2Map.Map, x.UpMap.Map, table);
            x.GapSetUp1 = x.des1->GapSet;
            x.GapSetUp2 = x.des2->GapSet;
        } else {
            const bool first = p->des1 == &x;
            if (p->anc == nullptr) {
                // Below the root the outside is the sibling's subtree alone.
                x.UpMap.Map = first ? p->Des2Map.Map : p->Des1Map.Map;
            } else {
                // Outside x lies all that is outside its parent, plus the sibling's subtree.
                PairMap(p->UpMap.Map, first ? p->Des2Map.Map : p->Des1Map.Map, x.UpMap.Map, table);
            }
            // GapSetUp1 joins side 1 of a node with everything above it, and GapSetUp2 does so for
            // side 2. What lies outside a first child is therefore the parent's GapSetUp2, and
            // outside a second child GapSetUp1. At the root, with nothing above, they are just the
            // two children's sets.
            const std::vector<std::uint8_t>& above = first ? p->GapSetUp2 : p->GapSetUp1;
            FitchSets(x.des1->GapSet, above, x.GapSetUp1);
            FitchSets(x.des2->GapSet, above, x.GapSetUp2);
        }
        x.UpMap.BuildSlots();
    }
    for (std::size_t i = 0; i + 1 < Node.size(); ++i)
        Node[i]->TreeMap = &Root->UpMap;
    AllocatePartials();
}

void TMLTree::AllocatePartials() {
    const std::size_t S1 = static_cast<std::size_t>(NoOfSites) + 1;
    auto allocate = [&](TMLTreeNode& x) {
        const std::size_t row = RowSize(x);
        // One row per pattern of that side rather than per site, so a changed map makes these
        // sizes wrong until this is run again.
        x.L1.Assign(static_cast<std::size_t>(x.Des1Map.NoOfRows()), row, 0.0L);
        x.L2.Assign(static_cast<std::size_t>(x.Des2Map.NoOfRows()), row, 0.0L);
        x.LUp.Assign(static_cast<std::size_t>(x.UpMap.NoOfRows()), row,
                     x.anc == nullptr ? 1.0L : 0.0L);
        // SiteL is indexed by site number, entry 0 included, not by pattern.
        x.SiteL.assign(S1, 0.0L);
    };
    // The internal nodes fill the N - 1 slots from N on; the null slot at the end is left out of
    // the count.
    const auto first = static_cast<std::size_t>(NoOfSeqs);
    const std::size_t count = Node.size() - 1 - first;
    auto run = [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k)
            allocate(*Node[first + static_cast<std::size_t>(k)]);
    };
    // Filling the pages is much of the set-up: on the threads when there are.
    if (TWorkerPool* pool = ParallelPool())
        pool->ParallelForAll(static_cast<std::int64_t>(count), 1, run);
    else
        run(0, static_cast<std::int64_t>(count));
    // The cached terms are compared with the map by its address, and a rebuilt map can sit at the
    // same address. They have to be dropped by hand here.
    FTermsValid = false;
}

void TMLTree::FillProbMatrices(TGammaRateVariationModel& model, std::vector<TExtendedMatrix>& prob,
                               long double t) {
    model.ComputeProbMatrices(prob, t);
}

// Computes the branch's matrices with the tree's own model. ProbLength notes the length they stand
// for and is passed along with them to the partial computations, so the two must be set together.
// The root has no branch above it.
void TMLTree::UpdateProbMatrix(TMLTreeNode& node) {
    if (node.anc == nullptr)
        return;
    FillProbMatrices(*Model, node.Prob, node.blen);
    node.ProbLength = node.blen;
}

// Calls visit for each node but the root, cutting the slots into contiguous ranges. Different
// ranges can run at the same time, so visit may write to its own node and to things kept per part,
// but not to shared state.
void TMLTree::ForNodeRanges(std::size_t parts,
                            const std::function<void(std::size_t part, TMLTreeNode& x)>& visit) {
    const std::size_t slots = Node.size() - 1;
    auto range = [&](std::size_t part) {
        // The cuts leave no gap and no overlap: 7 slots in 3 parts give 0-1, 2-3 and 4-6.
        for (std::size_t i = slots * part / parts; i < slots * (part + 1) / parts; ++i) {
            TMLTreeNode& x = *Node[i];
            if (x.anc != nullptr)
                visit(part, x);
        }
    };
    TWorkerPool* pool = ParallelPool();
    if (pool == nullptr || parts <= 1) {
        for (std::size_t part = 0; part < parts; ++part)
            range(part);
        return;
    }
    // A failing range is raised here after the join (the first by range).
    std::vector<std::exception_ptr> errors(parts);
    pool->ParallelForAll(static_cast<std::int64_t>(parts), 1,
                         [&](std::int64_t begin, std::int64_t end) {
                             for (std::int64_t k = begin; k < end; ++k) {
                                 const auto part = static_cast<std::size_t>(k);
                                 try {
                                     range(part);
                                 } catch (...) {
                                     errors[part] = std::current_exception();
                                 }
                             }
                         });
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

// One range for each worker and one for the calling thread, but not more than there are nodes;
// without a pool a single range.
std::size_t TMLTree::NodeRangeCount() {
    TWorkerPool* pool = ParallelPool();
    return pool == nullptr
               ? 1
               : std::min<std::size_t>(Node.size() - 1,
                                       static_cast<std::size_t>(pool->ThreadCount()) + 1);
}

// Lets the caller fill the matrices of each branch, for instance with a trial model. visit may be
// called from several threads at once and must leave in Prob the matrices for the length it was
// given, since that length is then noted as theirs.
void TMLTree::ForEachNonRootNode(const TNodeMatricesVisitor& visit) {
    // Every model parameter trial recomputes all matrices: on the threads.
    ForNodeRanges(NodeRangeCount(), [&](std::size_t, TMLTreeNode& x) {
        visit(x.blen, x.Prob);
        x.ProbLength = x.blen;
    });
}

void TMLTree::UpdateProbMatrices() {
    // Contiguous ranges of nodes on the threads, each with its own copy of the
    // model (computing a matrix may write model state). A model that cannot
    // be copied has its matrices computed here.
    const std::size_t parts = NodeRangeCount();
    std::vector<std::unique_ptr<TGammaRateVariationModel>> copies;
    if (parts > 1 && CopyModel) {
        copies.resize(parts);
        for (auto& c : copies)
            if (!(c = CopyModel(Model))) {
                // One failed copy drops all of them, so the work is either fully on copies or
                // fully on the tree's own model.
                copies.clear();
                break;
            }
    }
    // Reached with a single range, without a copying function or after a failed copy.
    if (copies.empty()) {
        for (std::size_t i = 0; i + 1 < Node.size(); ++i)
            UpdateProbMatrix(*Node[i]);
        return;
    }
    ForNodeRanges(parts, [&](std::size_t part, TMLTreeNode& x) {
        FillProbMatrices(*copies[part], x.Prob, x.blen);
        x.ProbLength = x.blen;
    });
}

// Fills one partial of x: which is 1 for L1, 2 for L2 and 0 for LUp. The rows it is made from must
// be up to date: the child's partials for 1 and 2, the parent's for 0.
void TMLTree::ComputePartial(TMLTreeNode& x, std::int32_t which) {
    TWorkerPool* pool = ParallelPool();
    if (pool == nullptr) {
        const TPatternMap& rows = which == 1 ? x.Des1Map : which == 2 ? x.Des2Map : x.UpMap;
        RunJob({&x, which, 0, rows.Reps.size()});
        return;
    }
    // The jobs cover separate row ranges of the same array, so they can run side by side.
    std::vector<TPartialJob> jobs;
    AddJobs(jobs, x, which, pool->ThreadCount());
    RunJobs(*pool, jobs);
}

void TMLTree::ComputeL1(TMLTreeNode& x) {
    ComputePartial(x, 1);
}

void TMLTree::ComputeL2(TMLTreeNode& x) {
    ComputePartial(x, 2);
}

// x must not be the root, as the outside partial is computed from the parent.
void TMLTree::ComputeLUp(TMLTreeNode& x) {
    ComputePartial(x, 0);
}

// Computes the child partials of the whole tree and sums at the root. The patterns and branch
// matrices must be in place. The result is returned but not stored in LogLikelihood, and the
// outside partials are left as they were.
long double TMLTree::ComputeLogLikelihood() {
    TWorkerPool* pool = ParallelPool();
    if (pool == nullptr) {
        SubtreePartials(*Root);
        return RootLogLikelihood();
    }
    // Whole subtrees on the threads, then the nodes above them one level at
    // a time (children first), each partial shared out in row ranges.
    const TTreeSplit split = SplitTree(pool->ThreadCount());
    pool->ParallelForAll(static_cast<std::int64_t>(split.Subtrees.size()), 1,
                         [&](std::int64_t begin, std::int64_t end) {
                             for (std::int64_t k = begin; k < end; ++k)
                                 SubtreePartials(*split.Subtrees[static_cast<std::size_t>(k)]);
                         });
    // Level 0 comes first. Nodes of one level do not depend on each other, and RunJobs ends before
    // the next level reads their rows.
    for (const auto& level : split.Top) {
        std::vector<TPartialJob> jobs;
        for (TMLTreeNode* x : level) {
            AddJobs(jobs, *x, 1, pool->ThreadCount());
            AddJobs(jobs, *x, 2, pool->ThreadCount());
        }
        RunJobs(*pool, jobs);
    }
    return RootLogLikelihood();
}

void TMLTree::SubtreePartials(TMLTreeNode& top) {
    const std::vector<TMLTreeNode*> order = InternalPreorder(&top);
    // The reversed preorder finishes both children's partials before their parent reads them.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMLTreeNode& x = **it;
        ComputeChildPartial(*x.des1, x.des1->Prob, x.des1->ProbLength, x.Des1Map, x.L1);
        ComputeChildPartial(*x.des2, x.des2->Prob, x.des2->ProbLength, x.Des2Map, x.L2);
    }
}

// Fills the outside partials below and at top, parents first. The child partials of the tree and,
// unless top is the root or a child of it, the outside partial of top's parent must be ready.
void TMLTree::SubtreeUpPartials(TMLTreeNode& top) {
    std::vector<TMLTreeNode*> stack{&top};
    while (!stack.empty()) {
        TMLTreeNode* x = stack.back();
        stack.pop_back();
        if (x->IsOTU())
            continue;
        // The root is passed over because it has no parent to compute from; its outside partial
        // stays at the 1 it was filled with.
        if (x->anc != nullptr)
            RunJob({x, 0, 0, x->UpMap.Reps.size()});
        stack.push_back(x->des2);
        stack.push_back(x->des1);
    }
}

// Cuts the tree into subtrees small enough to share out and the few nodes above them. It starts
// with the whole tree and keeps breaking up the largest piece, moving that piece's top node to the
// upper part, until none exceeds the limit.
TMLTree::TTreeSplit TMLTree::SplitTree(std::int32_t parts) const {
    // Work of a subtree: the rows of its internal nodes' child partials.
    const std::vector<TMLTreeNode*> order = InternalPreorder(Root);
    std::vector<std::int64_t> work(Node.size(), 0);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const TMLTreeNode& x = **it;
        work[static_cast<std::size_t>(x.index)] = x.Des1Map.NoOfRows() + x.Des2Map.NoOfRows() +
                                                  work[static_cast<std::size_t>(x.des1->index)] +
                                                  work[static_cast<std::size_t>(x.des2->index)];
    }
    // About three pieces per worker even out their different sizes. With 1200 rows in all and 4
    // workers, a subtree may hold up to 100 rows.
    const std::int64_t limit =
        work[static_cast<std::size_t>(Root->index)] / (3 * std::max<std::int32_t>(1, parts));
    TTreeSplit split;
    std::vector<TMLTreeNode*> top;
    split.Subtrees.push_back(Root);
    for (;;) {
        auto largest = std::max_element(split.Subtrees.begin(), split.Subtrees.end(),
                                        [&](TMLTreeNode* a, TMLTreeNode* b) {
                                            return work[static_cast<std::size_t>(a->index)] <
                                                   work[static_cast<std::size_t>(b->index)];
                                        });
        if (largest == split.Subtrees.end() ||
            work[static_cast<std::size_t>((*largest)->index)] <= limit)
            break;
        // The node is taken out before erase, which makes the iterator invalid.
        TMLTreeNode* x = *largest;
        split.Subtrees.erase(largest);
        top.push_back(x);
        // Tips have no partials to compute, so they do not become pieces. A node over two tips
        // that is above the limit leaves no subtree behind, only its place in the upper part.
        for (TMLTreeNode* y : {x->des1, x->des2})
            if (!y->IsOTU())
                split.Subtrees.push_back(y);
    }
    // Largest first, so a big piece is not begun when the other threads are already running out of
    // work.
    std::sort(split.Subtrees.begin(), split.Subtrees.end(), [&](TMLTreeNode* a, TMLTreeNode* b) {
        return work[static_cast<std::size_t>(a->index)] > work[static_cast<std::size_t>(b->index)];
    });
    // Levels of the nodes above: a parent always comes after its children
    // (parents were taken before their children).
    std::vector<std::int32_t> level(Node.size(), -1);
    // Tips and subtree tops keep level -1, so a node over nothing else gets 0, and any other gets
    // one more than its higher child. ComputeLogLikelihood walks the levels upwards and
    // ComputeLUpAll downwards.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        TMLTreeNode* x = *it;
        std::int32_t l = 0;
        for (const TMLTreeNode* y : {x->des1, x->des2})
            l = std::max(l, level[static_cast<std::size_t>(y->index)] + 1);
        level[static_cast<std::size_t>(x->index)] = l;
        if (split.Top.size() <= static_cast<std::size_t>(l))
            split.Top.resize(static_cast<std::size_t>(l) + 1);
        split.Top[static_cast<std::size_t>(l)].push_back(x);
    }
    return split;
}

void TMLTree::AddJobs(std::vector<TPartialJob>& jobs, TMLTreeNode& x, std::int32_t which,
                      std::int32_t parts) const {
    const TPatternMap& rows = which == 1 ? x.Des1Map : which == 2 ? x.Des2Map : x.UpMap;
    const std::size_t n = rows.Reps.size();
    // The step is at least 4, so the loop ends; a partial without rows adds no job.
    const std::size_t step = RowsPerJob(x, n, parts);
    for (std::size_t first = 0; first < n; first += step)
        jobs.push_back({&x, which, first, std::min(n, first + step)});
}

// Balances the cost of handing out a job against an even load. Four states in 4 categories make 16
// values of 4 products each, 64 per row, so at least 64 rows go into a job. With 1000 rows and 4
// parts the 12 ranges ask for 84 rows each, which is more and is taken.
std::size_t TMLTree::RowsPerJob(const TMLTreeNode& x, std::size_t rows, std::int32_t parts) {
    // A few ranges per thread, of at least about 2^12 multiplications each.
    const std::size_t work = RowSize(x) * static_cast<std::size_t>(x.NoOfStates);
    const std::size_t least =
        std::max<std::size_t>(4, (std::size_t{1} << 12) / std::max<std::size_t>(1, work));
    const std::size_t ranges = 3 * static_cast<std::size_t>(std::max<std::int32_t>(1, parts));
    return std::max(least, (rows + ranges - 1) / ranges);
}

// Computes one row range of one partial. A child partial takes the child's rows through the
// child's branch; the outside partial takes the parent's outside and the sibling's side through
// the branch of x itself. It writes to those rows alone, so jobs with separate ranges do not meet.
void TMLTree::RunJob(const TPartialJob& job) {
    TMLTreeNode& x = *job.Node;
    if (job.Which == 1) {
        ComputeChildPartialRows(*x.des1, x.des1->Prob, x.des1->ProbLength, x.Des1Map, job.First,
                                job.Last, x.L1);
    } else if (job.Which == 2) {
        ComputeChildPartialRows(*x.des2, x.des2->Prob, x.des2->ProbLength, x.Des2Map, job.First,
                                job.Last, x.L2);
    } else {
        const TMLTreeNode& p = *x.anc;
        // The sibling's side is the one x is not on: the parent's L2 for a first child, its L1 for
        // a second.
        const bool first = p.des1 == &x;
        ComputeUpPartialRows(x, x.Prob, x.ProbLength, p, first ? p.L2 : p.L1,
                             first ? p.Des2Map : p.Des1Map, job.First, job.Last, x.LUp);
    }
}

// Each job is handed out singly. Jobs in one list must not read rows that another job of the list
// writes.
void TMLTree::RunJobs(TWorkerPool& pool, const std::vector<TPartialJob>& jobs) {
    pool.ParallelForAll(static_cast<std::int64_t>(jobs.size()), 1,
                        [&](std::int64_t begin, std::int64_t end) {
                            for (std::int64_t j = begin; j < end; ++j)
                                RunJob(jobs[static_cast<std::size_t>(j)]);
                        });
}

// Null tells the callers to work on the calling thread. That is the case when one thread is asked
// for and also when the machine's processor count brings the pool down to one.
TWorkerPool* TMLTree::ParallelPool() {
    if (NoOfThreads <= 1)
        return nullptr;
    TWorkerPool& pool = Pool();
    return pool.ThreadCount() > 1 ? &pool : nullptr;
}

namespace {

// Products of site likelihoods stay normal between these bounds, so a log is
// taken only when a product leaves them (the extended exponent reaches about
// 10^-4931).
constexpr long double ProductFloor = 1e-4000L;
constexpr long double ProductCeiling = 1e4000L;
// The factor bounds leave room for one more product: a running product of at least 1e-4000 times a
// factor of at least 1e-900 is at least 1e-4900, still a normal extended value. The same holds at
// the upper end with 1e4900. Widening one pair of bounds means narrowing the other.
constexpr long double FactorFloor = 1e-900L;
constexpr long double FactorCeiling = 1e900L;
// Bounds within the double range, inside the factor bounds: a value between
// them needs no comparison with the extended bounds (a double constant loads
// at a fraction of the cost of an extended one).
constexpr double DoubleFloor = 0x1p-1022;
constexpr double DoubleCeiling = 0x1p1023;
// Terms of weight 1..this share a running product per weight.
constexpr std::size_t ProductWeights = 8;

} // namespace

// Gathers the sites into terms, one per pair of whole-tree pattern and constant state, so that the
// sums take each likelihood once with the added weight of its sites. The list is kept until the
// weights, the constant states or the map change.
void TMLTree::UpdateSiteTerms() {
    const TGammaRateVariationModel& m = *Model;
    const bool invar = m.UseInvar && m.NoOfConstSites > 0;
    const std::span<const std::int32_t> states =
        invar ? std::span<const std::int32_t>(m.ConstSiteState) : std::span<const std::int32_t>();
    // Weights and states are compared by value, because the model can alter them without telling
    // the tree. The map is compared by address alone, so rebuilding it must clear FTermsValid.
    const TTermsKey& old = FTermsKey;
    if (FTermsValid && old.Invar == invar && old.Map == &Root->UpMap &&
        std::ranges::equal(old.Weights, m.SiteWeight) &&
        std::ranges::equal(old.ConstStates, states))
        return;
    FTermsKey.Weights.assign(m.SiteWeight.begin(), m.SiteWeight.end());
    FTermsKey.ConstStates.assign(states.begin(), states.end());
    FTermsKey.Invar = invar;
    FTermsKey.Map = &Root->UpMap;
    const TTermsKey& key = FTermsKey;
    const TPatternMap& tree = Root->UpMap;
    FTerms.clear();
    // The terms of one pattern are chained from its first (one per state
    // seen, usually a single one).
    std::vector<std::int32_t> firstTerm(tree.Reps.size(), -1);
    std::vector<std::int32_t> nextTerm;
    for (std::int32_t s = 1; s <= NoOfSites; ++s) {
        const std::int32_t gs = tree.Slot[static_cast<std::size_t>(s)];
        // An excluded site has no pattern and gives no term.
        if (gs < 0)
            continue;
        // State -1 stands for a site that gets no invariant share, either because the class is not
        // in use or because the site has no constant state.
        const std::int32_t u = key.Invar ? m.ConstSiteState[static_cast<std::size_t>(s)] : -1;
        const std::int32_t state = u >= 0 ? u : -1;
        // Follows the pattern's chain to the term with this state, remembering the last one passed
        // so that a new term can be hung on behind it.
        std::int32_t t = firstTerm[static_cast<std::size_t>(gs)];
        std::int32_t last = -1;
        while (t >= 0 && FTerms[static_cast<std::size_t>(t)].State != state) {
            last = t;
            t = nextTerm[static_cast<std::size_t>(t)];
        }
        if (t < 0) {
            t = static_cast<std::int32_t>(FTerms.size());
            FTerms.push_back({gs, state, 0, 0.0L});
            nextTerm.push_back(-1);
            if (last < 0)
                firstTerm[static_cast<std::size_t>(gs)] = t;
            else
                nextTerm[static_cast<std::size_t>(last)] = t;
        }
        // Sites and weight are counted apart: the weight multiplies the log, while the penalty for
        // a likelihood of 0 goes by the number of sites.
        TSiteTerm& term = FTerms[static_cast<std::size_t>(t)];
        ++term.Sites;
        term.Weight += SiteWeightOf(s);
    }
    // Whole weights from 1 to 8 get a running product in SumTerms, at index weight - 1. Three
    // sites of weight 1 with the same pattern make one term of weight 3, which uses index 2. A
    // weight such as 2.5 or 9 is given none.
    for (TSiteTerm& term : FTerms) {
        const long double w = term.Weight;
        if (w >= 1 && w <= static_cast<long double>(ProductWeights) && w == std::floor(w))
            term.Product = static_cast<std::int32_t>(w) - 1;
    }
    // In pattern order, so each block of patterns has its run of terms.
    std::stable_sort(FTerms.begin(), FTerms.end(),
                     [](const TSiteTerm& a, const TSiteTerm& b) { return a.Pattern < b.Pattern; });
    const std::size_t blocks = (tree.Reps.size() + PatternBlock - 1) / PatternBlock;
    // Block b owns the terms from FTermStart[b] up to FTermStart[b + 1]; the extra entry closes
    // the last block. 130 patterns make 3 blocks and 4 entries.
    FTermStart.assign(blocks + 1, FTerms.size());
    // Running backwards leaves the lowest term of each block in its entry.
    for (std::size_t t = FTerms.size(); t-- > 0;)
        FTermStart[static_cast<std::size_t>(FTerms[t].Pattern) / PatternBlock] = t;
    // A block without terms takes the start of the next, which makes its run empty.
    for (std::size_t b = blocks; b-- > 0;)
        FTermStart[b] = std::min(FTermStart[b], FTermStart[b + 1]);
    FTermsValid = true;
}

// The terms are brought up to date here on the calling thread, because the summing threads go on
// to read them without a lock. The outside of the root is a factor of 1 and is passed as null.
long double TMLTree::RootLogLikelihood() {
    UpdateSiteTerms();
    return SumLogLikelihood(*Root, Root->L1, Root->L2, nullptr, Root->SiteL, FSum, ParallelPool());
}

// The same sum taken at x instead of the root. L1, L2 and, away from the root, LUp of x must be up
// to date. It uses FSum as working space, as the root's sum does, so two such calls must not
// overlap.
long double TMLTree::NodeLogLikelihood(TMLTreeNode& x) {
    UpdateSiteTerms();
    return SumLogLikelihood(x, x.L1, x.L2, x.anc == nullptr ? nullptr : &x.LUp, x.SiteL, FSum,
                            ParallelPool());
}

namespace {

// Runs f over [0, n) in a few ranges per thread of the pool (at least least
// items each), or at once without one.
template <typename F>
void ShareOut(TWorkerPool* pool, std::size_t n, std::size_t least, const F& f) {
    if (pool == nullptr || n <= least) {
        f(std::size_t{0}, n);
        return;
    }
    // Several ranges per worker even out slow ones. 100 items on 4 workers aim at 24 ranges, so
    // the step is 5 and there are 20. The upper end is cut to n because the last range can be
    // short.
    const std::size_t ranges = 6 * static_cast<std::size_t>(pool->ThreadCount());
    const std::size_t step = std::max(least, (n + ranges - 1) / ranges);
    pool->ParallelForAll(static_cast<std::int64_t>((n + step - 1) / step), 1,
                         [&](std::int64_t begin, std::int64_t end) {
                             f(static_cast<std::size_t>(begin) * step,
                               std::min(n, static_cast<std::size_t>(end) * step));
                         });
}

// Records the powers p of pattern g of the block first..last-1: once a
// pattern of the block carries any, every pattern's entry is written (0 for
// those before it and those read as pairs). Returns whether the block carries
// powers.
bool RecordPowers(std::int64_t* powers, std::size_t first, std::size_t last, std::size_t g,
                  std::int64_t p, bool scaled) {
    // The fill also wipes what an earlier sum left in this part of the array. Patterns read as
    // pairs do not come here, so without it their old entries would count. The caller must pass
    // the returned flag back in with the next pattern of the block.
    if (p != 0 && !scaled) {
        std::fill(powers + first, powers + last, 0);
        scaled = true;
    }
    if (scaled)
        powers[g] = p;
    return scaled;
}

} // namespace

// Forms the likelihood of each whole-tree pattern at x and adds up the weighted logs.
// UpdateSiteTerms must have run. The method is const and keeps its working data in siteL and
// scratch, so calls at the same time need one of each of their own.
long double TMLTree::SumLogLikelihood(const TMLTreeNode& x, const TPartialArray& l1,
                                      const TPartialArray& l2, const TPartialArray* lup,
                                      std::vector<long double>& siteL, TSumScratch& scratch,
                                      TWorkerPool* pool) const {
    const TGammaRateVariationModel& m = *Model;
    const std::int32_t K = x.NoOfRates;
    const std::int32_t Q = x.NoOfStates;
    const std::size_t row = RowSize(x);
    const TPatternMap& tree = *x.TreeMap;
    const std::size_t G = tree.Reps.size();
    scratch.Freq.resize(static_cast<std::size_t>(Q));
    for (std::int32_t i = 0; i < Q; ++i)
        scratch.Freq[static_cast<std::size_t>(i)] = m.GetFreq(i);
    // The categories are equally likely and share what the invariant class leaves: with Invar =
    // 0.2 and 4 categories each weighs 0.2. The invariant share itself is added per term in
    // SumTerms.
    const long double scale = (1.0L - m.Invar) / static_cast<long double>(K);
    if (siteL.size() < tree.Map.size())
        siteL.resize(tree.Map.size());
    const long double* f = scratch.Freq.data();
    scratch.Powers.resize(G);
    std::int64_t* powers = scratch.Powers.data();
    // The patterns of one block; true when one carries powers of two, and
    // then powers holds each pattern's.
    auto patterns = [&](std::size_t first, std::size_t last) {
        bool scaled = false;
        for (std::size_t g = first; g < last; ++g) {
            // The representative site finds the right row in each partial, as each has its own,
            // coarser numbering of patterns.
            const std::int32_t s = tree.Reps[g];
            const auto ra = static_cast<std::size_t>(x.Des1Map.Slot[s]);
            const auto rb = static_cast<std::size_t>(x.Des2Map.Slot[s]);
            const std::size_t ru = lup == nullptr ? 0 : static_cast<std::size_t>(x.UpMap.Slot[s]);
            long double v;
            // The usual case: all rows hold pairs and carry no powers, so they are read in place.
            // One marked row sends the pattern through extended copies of all of them.
            if (!Marked(&l1, ra) && !Marked(&l2, rb) && !Marked(lup, ru)) {
                v = PatternSum(Q, K, f, l1.Row(ra), l2.Row(rb),
                               lup == nullptr ? nullptr : lup->Row(ru));
            } else {
                TSumRows& rows = SumRows(row);
                const long double* va = ReadInto(&l1, ra, rows.A);
                const long double* vb = ReadInto(&l2, rb, rows.B);
                const long double* vu = ReadInto(lup, ru, rows.C);
                const std::span<const std::int64_t> offsets =
                    SumOffsets({{&l1, ra}, {&l2, rb}, {lup, ru}}, K, rows.Offsets);
                std::int64_t lead = 0;
                if (offsets.empty())
                    v = PatternSum(Q, K, f, va, vb, vu);
                else
                    v = OffsetPatternSum(
                        Q, K, offsets, rows.Sums, lead, [&](std::int32_t k, std::int32_t i) {
                            const std::size_t e = static_cast<std::size_t>(k * Q + i);
                            return vu == nullptr ? f[i] * va[e] * vb[e]
                                                 : f[i] * va[e] * vb[e] * vu[e];
                        });
                // A sum of 0 that lost its digits is turned into NaN. Left at 0, it would be taken
                // in SumTerms for a site the tree cannot produce and would just get the penalty.
                if (v == 0 && AnyTermWithoutZero(Q, K, f, va, vb, vu))
                    v = std::numeric_limits<long double>::quiet_NaN();
                // Multiplying rows adds their powers: rows scaled by 2^100 and 2^50 give a product
                // scaled by 2^150. The category offsets contribute lead on top.
                const std::int64_t p = std::int64_t{l1.Powers(ra)} + l2.Powers(rb) +
                                       (lup == nullptr ? 0 : lup->Powers(ru)) + lead;
                scaled = RecordPowers(powers, first, last, g, p, scaled);
            }
            // Written at the representative site alone; other sites of the pattern keep what they
            // had. The value still carries its powers of two and lacks the invariant share.
            siteL[static_cast<std::size_t>(s)] = scale * v;
        }
        return scaled;
    };
    const std::size_t blocks = (G + PatternBlock - 1) / PatternBlock;
    scratch.Blocks.resize(blocks);
    ShareOut(pool, blocks, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const bool scaled = patterns(k * PatternBlock, std::min(G, (k + 1) * PatternBlock));
            // Each block is summed by the thread that formed its values. Powers are passed on just
            // for a block that wrote them, as the array is not cleared between sums.
            scratch.Blocks[k] =
                SumTerms(k, siteL.data(), tree.Reps.data(), scaled ? powers : nullptr);
        }
    });
    const long double total = SumBlocks(scratch.Blocks);
    // Raised on the calling thread once the blocks are done.
    if (std::isnan(total))
        ThrowUnrepresentableSite(siteL.data(), tree.Reps.data());
    return total;
}

// Adding in block order keeps the rounding the same for any number of threads. A NaN from one
// block carries through to the total.
long double TMLTree::SumBlocks(const std::vector<long double>& blocks) {
    long double total = 0;
    for (const long double v : blocks)
        total += v;
    return total;
}

// Adds weight times log likelihood over the terms of one block. Values are read by pattern number,
// or through index when they are stored by site. A NaN result tells the caller that some value
// could not be represented.
long double TMLTree::SumTerms(std::size_t block, const long double* values,
                              const std::int32_t* index, const std::int64_t* powers) const {
    const TGammaRateVariationModel& m = *Model;
    // ln(L) x W summed term by term; terms of a small integer weight multiply
    // their likelihoods first and take one log per product.
    long double total = 0;
    // The powers of two times the weight of the terms whose values carry
    // them (whole numbers, exact), taken off as ln 2 each at the end.
    long double carried = 0;
    // The running product of weight 1 (nearly every term, as most patterns
    // occur once) is kept apart, so it can stay in a register.
    long double single = 1.0L;
    std::array<long double, ProductWeights> product;
    product.fill(1.0L);
    const auto first = FTerms.begin() + static_cast<std::ptrdiff_t>(FTermStart[block]);
    const auto last = FTerms.begin() + static_cast<std::ptrdiff_t>(FTermStart[block + 1]);
    for (auto it = first; it != last; ++it) {
        const TSiteTerm& term = *it;
        const auto g = static_cast<std::size_t>(term.Pattern);
        const long double v = values[index == nullptr ? g : static_cast<std::size_t>(index[g])];
        std::int64_t p = powers == nullptr ? 0 : powers[g];
        long double value;
        if (p == 0) {
            // Without powers the value is at its true size, and the invariant share can be added
            // directly.
            value = term.State >= 0 ? v + m.GetFreq(term.State) * m.Invar : v;
        } else {
            // Beside an invariant class the variable part takes its true
            // size (far below the class's share); alone it keeps its powers.
            const long double invariant = term.State >= 0 ? m.GetFreq(term.State) * m.Invar : 0;
            value = v;
            if (invariant > 0) {
                // Here the powers must come off before the addition, since the invariant share is
                // not scaled. If the variable part vanishes in doing so, the invariant share still
                // keeps the value above 0. With p set to 0, nothing more is taken off at the end.
                value = std::scalbln(v, -p) + invariant;
                p = 0;
            }
        }
        // Written as a negation so that a NaN comes in here too. A plain 0 costs a fixed penalty
        // per site, which keeps the total finite.
        if (!(value > 0)) {
            if (std::isnan(value))
                return std::numeric_limits<long double>::quiet_NaN();
            total -= UnderflowSitePenalty * static_cast<long double>(term.Sites);
            continue;
        }
        const long double w = term.Weight;
        // The value is 2^p times too large, so its log is too large by p x ln 2. A term with p =
        // 200 and weight 3 adds 600 to be taken off.
        if (p != 0)
            carried += static_cast<long double>(p) * w;
        // The value joins its running product, which is first logged when it
        // would leave the bounds.
        auto join = [&](long double& running) {
            // The product is tried first; if it leaves the bounds, the old one is logged and the
            // value starts a new one. The inner p hides the powers of the same name, which are
            // already accounted for.
            const long double p = running * value;
            if (p < ProductFloor || (p > DoubleCeiling && p > ProductCeiling)) {
                total += std::log(running) * w;
                running = value;
            } else {
                running = p;
            }
        };
        // Values that have no running product for their weight or that would endanger one are
        // logged alone. The comparison with the double bound comes first and settles nearly all
        // values cheaply.
        if (term.Product < 0 || (value < DoubleFloor && value < FactorFloor) ||
            (value > DoubleCeiling && value > FactorCeiling)) {
            // A value below the normal range has lost its digits.
            if (value < LDBL_MIN)
                return std::numeric_limits<long double>::quiet_NaN();
            total += std::log(value) * w;
        } else if (term.Product == 0)
            join(single);
        else
            join(product[static_cast<std::size_t>(term.Product)]);
    }
    product[0] = single;
    // Entry k holds terms of weight k + 1. Likelihoods 0.1 and 0.2 of weight 2 share the product
    // 0.02 and add 2 x ln 0.02, about -7.82. An entry still at 1 would add 0 and is skipped.
    for (std::size_t k = 0; k < ProductWeights; ++k)
        if (product[k] != 1.0L)
            total += std::log(product[k]) * static_cast<long double>(k + 1);
    if (carried != 0)
        total -= carried * std::numbers::ln2_v<long double>;
    return total;
}

// Does not return: it goes over the terms again to name a site for the message. Searching here,
// after a sum has failed, keeps the record of sites out of the summing loop. The first matching
// term in pattern order is reported.
void TMLTree::ThrowUnrepresentableSite(const long double* values, const std::int32_t* index) const {
    const TGammaRateVariationModel& m = *Model;
    for (const TSiteTerm& term : FTerms) {
        const auto g = static_cast<std::size_t>(term.Pattern);
        const long double v = values[index == nullptr ? g : static_cast<std::size_t>(index[g])];
        const long double invariant = term.State >= 0 ? m.GetFreq(term.State) * m.Invar : 0;
        const long double value = v + invariant;
        if (std::isnan(value) || (value > 0 && value < LDBL_MIN))
            throw Exception("The likelihood of site " + std::to_string(FTermsKey.Map->Reps[g]) +
                            " cannot be represented: its partial likelihoods are not numbers or "
                            "fell below the extended range even when scaled.");
    }
    throw Exception("The log likelihood of the tree is not a number.");
}

// Sets up repeated sums at x in which one partial changes: changing is 1 for L1, 2 for L2 and 0
// for LUp. The other two become A and B, and the row of each pattern in all three is looked up
// once. The pointers and copied frequencies go stale when the partials are moved or the model's
// frequencies change, and sum must then be prepared again.
void TMLTree::PrepareBranchSum(const TMLTreeNode& x, std::int32_t changing, TBranchSum& sum) const {
    const TGammaRateVariationModel& m = *Model;
    const std::int32_t Q = x.NoOfStates;
    const TPatternMap& tree = *x.TreeMap;
    const std::size_t G = tree.Reps.size();
    sum.ARow.resize(G);
    sum.BRow.resize(G);
    sum.Row.resize(G);
    sum.Values.resize(G);
    sum.Scratch.Freq.resize(static_cast<std::size_t>(Q));
    for (std::int32_t i = 0; i < Q; ++i)
        sum.Scratch.Freq[static_cast<std::size_t>(i)] = m.GetFreq(i);
    const TPatternMap* aMap = nullptr;
    const TPatternMap* bMap = nullptr;
    const TPatternMap* cMap = nullptr;
    // B stays null when a child partial changes at the root, where the outside is a factor of 1.
    sum.B = nullptr;
    if (changing == 0) {
        sum.A = &x.L1;
        aMap = &x.Des1Map;
        sum.B = &x.L2;
        bMap = &x.Des2Map;
        cMap = &x.UpMap;
    } else {
        sum.A = changing == 1 ? &x.L2 : &x.L1;
        aMap = changing == 1 ? &x.Des2Map : &x.Des1Map;
        cMap = changing == 1 ? &x.Des1Map : &x.Des2Map;
        if (x.anc != nullptr) {
            sum.B = &x.LUp;
            bMap = &x.UpMap;
        }
    }
    for (std::size_t g = 0; g < G; ++g) {
        const std::int32_t s = tree.Reps[g];
        sum.Row[g] = cMap->Slot[s];
        sum.ARow[g] = aMap->Slot[s];
        // Without B the 0 just fills the place; BranchLogLikelihood tests B before it uses the
        // row.
        sum.BRow[g] = bMap == nullptr ? 0 : bMap->Slot[s];
    }
    // An empty JointRow means no joint rows, so it is cleared before any early return; sum may
    // still hold those of another branch.
    sum.JointRow.clear();
    sum.JointC.clear();
    sum.JointA.clear();
    if (changing == 0 || x.anc == nullptr)
        return;
    // The node's own patterns are the pairs of its two sides' rows.
    const TPatternMap& own = x.anc->des1 == &x ? x.anc->Des1Map : x.anc->Des2Map;
    const std::size_t J = own.Reps.size();
    // Joint products pay when each is read by at least four patterns on average. With 1000
    // patterns, 250 pairs are used and 251 are not.
    if (4 * J > G)
        return;
    sum.JointC.resize(J);
    sum.JointA.resize(J);
    for (std::size_t j = 0; j < J; ++j) {
        sum.JointC[j] = cMap->Slot[own.Reps[j]];
        sum.JointA[j] = aMap->Slot[own.Reps[j]];
    }
    sum.JointRow.resize(G);
    for (std::size_t g = 0; g < G; ++g) {
        const std::int32_t j = own.Slot[tree.Reps[g]];
        // Confirms for each pattern that its joint row really stands for its two rows, as a wrong
        // match would give a wrong likelihood without any sign.
        if (j < 0 || sum.JointC[static_cast<std::size_t>(j)] != sum.Row[g] ||
            sum.JointA[static_cast<std::size_t>(j)] != sum.ARow[g]) {
            sum.JointRow.clear(); // not the pairs' map: every pattern on its own
            return;
        }
        sum.JointRow[g] = j;
    }
}

// The log likelihood with partial in place of the changing one; its rows must follow the map
// chosen in PrepareBranchSum, and sum must have been prepared for x. The site terms are used as
// they stand, so they must be up to date. Products, values and block sums are written to sum, so
// parallel calls need separate ones. siteL may be null.
long double TMLTree::BranchLogLikelihood(const TMLTreeNode& x, const TPartialArray& partial,
                                         TBranchSum& sum, std::vector<long double>* siteL,
                                         TWorkerPool* pool) const {
    const TGammaRateVariationModel& m = *Model;
    const std::int32_t K = x.NoOfRates;
    const std::int32_t Q = x.NoOfStates;
    const std::size_t row = RowSize(x);
    const TPatternMap& tree = *x.TreeMap;
    const std::size_t G = tree.Reps.size();
    const long double scale = (1.0L - m.Invar) / static_cast<long double>(K);
    if (siteL != nullptr && siteL->size() < tree.Map.size())
        siteL->resize(tree.Map.size());
    const std::size_t blocks = (G + PatternBlock - 1) / PatternBlock;
    sum.Scratch.Blocks.resize(blocks);
    const long double* f = sum.Scratch.Freq.data();
    const TPartialArray* pa = sum.A;
    const TPartialArray* pb = sum.B;
    // The first product of every term, f_i x c, is taken once per element
    // of a changing partial of few rows (a tip's letter classes, a small
    // subtree's patterns) rather than once per pattern that reads it; with
    // joint rows the second one too, f_i x c x a, once per pair of rows.
    // (Storing a value costs several products: a partial of many rows is
    // read as it is.)
    const bool joint = !sum.JointRow.empty() && pb != nullptr && (Q == 4 || Q == 20);
    // The products are formed in advance when the changing partial has at most a quarter of the
    // values that the patterns would read from it. Joint rows go first when both would apply.
    const bool fcForm = (Q == 4 || Q == 20) && partial.size() * 4 <= G * row;
    TPartialArray& fcs = sum.Scratch.FC;
    // The row is put together in A while fillRow reads its operands into B and C. All three belong
    // to the calling thread, and the filling is over before the pattern loop uses A again.
    std::vector<long double>& plain = SumRows(row).A;
    // One row of the products: from pairs when both rows hold pairs and
    // every product is one, else the plain way.
    auto fillRow = [&](std::size_t r, std::size_t c, const TPartialArray* a, std::size_t ar) {
        TPairSlot* out = fcs.Row(r);
        bool exact = !partial.IsExtendedRow(c) && !Marked(a, ar);
        if (exact) {
            const TPairSlot* pc = partial.Row(c);
            const TPairSlot* pr = a == nullptr ? nullptr : a->Row(ar);
            for (std::size_t e = 0; e < row && exact; e += static_cast<std::size_t>(Q))
                for (std::int32_t i = 0; i < Q && exact; ++i) {
                    const std::size_t n = e + static_cast<std::size_t>(i);
                    // StorePair returning false ends both loops, and the whole row is then formed
                    // anew from extended values; the pairs already written are replaced by
                    // WriteRow.
                    exact = StorePair(out[n], pr == nullptr
                                                  ? f[i] * PairValue(pc[n])
                                                  : f[i] * PairValue(pc[n]) * PairValue(pr[n]));
                }
        }
        if (exact) {
            // The row may have been an extended one in an earlier call, so it has to be marked as
            // pairs.
            fcs.MarkPairs(r);
            return;
        }
        TSumRows& rows = SumRows(row);
        const long double* vc = ReadInto(&partial, c, rows.B);
        const long double* va = ReadInto(a, ar, rows.C);
        for (std::size_t e = 0; e < row; e += static_cast<std::size_t>(Q))
            for (std::int32_t i = 0; i < Q; ++i) {
                const std::size_t n = e + static_cast<std::size_t>(i);
                plain[n] = va == nullptr ? f[i] * vc[n] : f[i] * vc[n] * va[n];
            }
        // The product row carries the powers of both operands added together, and their category
        // offsets go with it, so the sums below can treat it like any other partial row.
        fcs.WriteRow(r, plain.data(), partial.Powers(c) + (a == nullptr ? 0 : a->Powers(ar)),
                     SumOffsets({{&partial, c}, {a, ar}}, K, rows.Offsets), K);
    };
    if (joint) {
        // Row j of the products belongs to the pair j of PrepareBranchSum, not to a row of the
        // changing partial.
        const std::size_t J = sum.JointC.size();
        fcs.Resize(J, row);
        for (std::size_t j = 0; j < J; ++j)
            fillRow(j, static_cast<std::size_t>(sum.JointC[j]), pa,
                    static_cast<std::size_t>(sum.JointA[j]));
    } else if (fcForm) {
        fcs.Resize(partial.Rows(), row);
        for (std::size_t r = 0; r < partial.Rows(); ++r)
            fillRow(r, r, nullptr, 0);
    }
    sum.Scratch.Powers.resize(G);
    std::int64_t* powers = sum.Scratch.Powers.data();
    ShareOut(pool, blocks, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t begin = k * PatternBlock;
            const std::size_t end = std::min(G, (k + 1) * PatternBlock);
            bool scaled = false;
            for (std::size_t g = begin; g < end; ++g) {
                const auto br = pb == nullptr ? 0 : static_cast<std::size_t>(sum.BRow[g]);
                const TPairSlot* b = pb == nullptr ? nullptr : pb->Row(br);
                long double v;
                if (joint) {
                    // (f_i x c x a) x b, in the order of the terms below.
                    const auto jr = static_cast<std::size_t>(sum.JointRow[g]);
                    if (!fcs.IsExtendedRow(jr) && !Marked(pb, br)) {
                        const TPairSlot* fca = fcs.Row(jr);
                        // With f, c and a already multiplied, b takes the place of the second
                        // factor and the third is left out.
                        v = scale * (Q == 4 ? PatternSumFC<4, TPairSlot>(K, fca, b, nullptr)
                                            : PatternSumFC<20, TPairSlot>(K, fca, b, nullptr));
                    } else {
                        TSumRows& rows = SumRows(row);
                        const long double* fca = ReadInto(&fcs, jr, rows.A);
                        const long double* vb = ReadInto(pb, br, rows.B);
                        const std::span<const std::int64_t> offsets =
                            SumOffsets({{&fcs, jr}, {pb, br}}, K, rows.Offsets);
                        std::int64_t lead = 0;
                        if (offsets.empty())
                            v = Q == 4 ? PatternSumFC<4, long double>(K, fca, vb, nullptr)
                                       : PatternSumFC<20, long double>(K, fca, vb, nullptr);
                        else
                            v = OffsetPatternSum(Q, K, offsets, rows.Sums, lead,
                                                 [&](std::int32_t k, std::int32_t i) {
                                                     const auto e =
                                                         static_cast<std::size_t>(k * Q + i);
                                                     return fca[e] * vb[e];
                                                 });
                        // The frequencies are within fca, so a zero frequency shows up there as a
                        // zero factor and f is passed as null.
                        if (v == 0 && AnyTermWithoutZero(Q, K, nullptr, fca, vb, nullptr))
                            v = std::numeric_limits<long double>::quiet_NaN();
                        v = scale * v;
                        const std::int64_t p = std::int64_t{fcs.Powers(jr)} + pb->Powers(br) + lead;
                        scaled = RecordPowers(powers, begin, end, g, p, scaled);
                    }
                } else {
                    const auto c = static_cast<std::size_t>(sum.Row[g]);
                    const auto ar = static_cast<std::size_t>(sum.ARow[g]);
                    // From here on cs is either the partial itself or its products with the
                    // frequencies. Both use the same row numbers, so the lookups below serve
                    // either; fcForm decides whether f still has to be multiplied in.
                    const TPartialArray& cs = fcForm ? fcs : partial;
                    if (!cs.IsExtendedRow(c) && !Marked(pa, ar) && !Marked(pb, br)) {
                        const TPairSlot* a = pa->Row(ar);
                        v = scale * (!fcForm  ? PatternSum(Q, K, f, partial.Row(c), a, b)
                                     : Q == 4 ? PatternSumFC<4>(K, fcs.Row(c), a, b)
                                              : PatternSumFC<20>(K, fcs.Row(c), a, b));
                    } else {
                        TSumRows& rows = SumRows(row);
                        const long double* vc = ReadInto(&cs, c, rows.A);
                        const long double* va = ReadInto(pa, ar, rows.B);
                        const long double* vb = ReadInto(pb, br, rows.C);
                        const std::span<const std::int64_t> offsets =
                            SumOffsets({{&cs, c}, {pa, ar}, {pb, br}}, K, rows.Offsets);
                        std::int64_t lead = 0;
                        if (offsets.empty())
                            v = !fcForm  ? PatternSum(Q, K, f, vc, va, vb)
                                : Q == 4 ? PatternSumFC<4>(K, vc, va, vb)
                                         : PatternSumFC<20>(K, vc, va, vb);
                        else
                            v = OffsetPatternSum(
                                Q, K, offsets, rows.Sums, lead,
                                [&](std::int32_t k, std::int32_t i) {
                                    const auto e = static_cast<std::size_t>(k * Q + i);
                                    const long double first = fcForm ? vc[e] : f[i] * vc[e];
                                    return vb == nullptr ? first * va[e] : first * va[e] * vb[e];
                                });
                        if (v == 0 && AnyTermWithoutZero(Q, K, fcForm ? nullptr : f, vc, va, vb))
                            v = std::numeric_limits<long double>::quiet_NaN();
                        v = scale * v;
                        const std::int64_t p = std::int64_t{cs.Powers(c)} + pa->Powers(ar) +
                                               (pb == nullptr ? 0 : pb->Powers(br)) + lead;
                        scaled = RecordPowers(powers, begin, end, g, p, scaled);
                    }
                }
                // Kept by pattern number, unlike siteL, which is indexed by the representative
                // site. That is why SumTerms gets no index here.
                sum.Values[g] = v;
                if (siteL != nullptr)
                    (*siteL)[static_cast<std::size_t>(tree.Reps[g])] = v;
            }
            sum.Scratch.Blocks[k] =
                SumTerms(k, sum.Values.data(), nullptr, scaled ? powers : nullptr);
        }
    });
    const long double total = SumBlocks(sum.Scratch.Blocks);
    if (std::isnan(total))
        ThrowUnrepresentableSite(sum.Values.data(), nullptr);
    return total;
}

// Fills the outside partials of all nodes but the root and stores the log likelihood. The child
// partials must be up to date, since each outside partial reads the sibling's side at the parent.
void TMLTree::ComputeLUpAll() {
    TWorkerPool* pool = ParallelPool();
    if (pool == nullptr) {
        SubtreeUpPartials(*Root);
    } else {
        // The nodes above the subtrees first, parents before children, then
        // each subtree whole on one thread.
        const TTreeSplit split = SplitTree(pool->ThreadCount());
        // Levels are walked from the highest down, so a parent's outside partial is complete
        // before its children read it. The jobs of one level have no parent and child among them.
        for (auto it = split.Top.rbegin(); it != split.Top.rend(); ++it) {
            std::vector<TPartialJob> jobs;
            for (TMLTreeNode* x : *it)
                if (x->anc != nullptr)
                    AddJobs(jobs, *x, 0, pool->ThreadCount());
            RunJobs(*pool, jobs);
        }
        pool->ParallelForAll(static_cast<std::int64_t>(split.Subtrees.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                                 for (std::int64_t k = begin; k < end; ++k)
                                     SubtreeUpPartials(
                                         *split.Subtrees[static_cast<std::size_t>(k)]);
                             });
    }
    LogLikelihood = RootLogLikelihood();
}

// Brings the tree to a state in which its likelihood is known. Tips and patterns are redone just
// when the tree was not initialized; matrices and child partials are computed each time. The
// outside partials are not, so ComputeLUpAll has to follow before they are read.
void TMLTree::Initialize(bool optimizeGamma) {
    CheckModel();
    if (!Initialized) {
        SetTipLikelihoods(*Seqs);
        SetSitePatterns(*Seqs);
    }
    // Starting values are sought when the model has something to vary: several rate categories or
    // an invariant class.
    if (optimizeGamma && (Model->NoOfRates > 1 || Model->UseInvar))
        Model->InitGammaFromSeqs(*Seqs);
    FTermsValid = false;
    // The partials are products with these matrices, so the matrices come first. Initialized is
    // set after the last step: if one of them throws on a tree not yet initialized, the next call
    // starts from the tips again.
    UpdateProbMatrices();
    LogLikelihood = ComputeLogLikelihood();
    Initialized = true;
}

void TMLTree::OptimizeModelParameters() {
    Model->OptimizeParameters(*this);
}

// Marks each outgroup tip and all its ancestors. A node left unmarked has no outgroup tip beneath
// it; with no outgroup nothing is marked, else the root is.
void TMLTree::MarkOutgroupLineages() {
    for (std::size_t i = 0; i + 1 < Node.size(); ++i)
        Node[i]->Marked = false;
    for (std::int32_t k = 0; k < NoOfSeqs; ++k) {
        TMLTreeNode* x = Node[static_cast<std::size_t>(k)].get();
        if (!x->IsOutgroup)
            continue;
        for (; x != nullptr; x = x->anc)
            x->Marked = true;
    }
}

// Makes this tree a full copy with its own sequences, model and nodes. The model is copied first,
// as that can fail, and until then nothing here has been changed. The thread pool is not copied;
// Pool makes one when it is needed.
void TMLTree::Assign(const TMLTree& source) {
    std::unique_ptr<TGammaRateVariationModel> model;
    if (source.Model != nullptr) {
        model = source.CopyModel(source.Model);
        if (!model)
            throw Exception("The substitution model of the likelihood tree cannot be copied.");
    }
    if (source.Seqs != nullptr) {
        FOwnedSeqs = std::make_unique<std::vector<std::string>>(*source.Seqs);
        Seqs = FOwnedSeqs.get();
    }
    if (model) {
        FOwnedModel = std::move(model);
        Model = FOwnedModel.get();
    }
    CopyModel = source.CopyModel;
    NoOfSeqs = source.NoOfSeqs;
    NoOfSites = source.NoOfSites;
    LogLikelihood = source.LogLikelihood;
    NoOfThreads = source.NoOfThreads;
    MaxIter = source.MaxIter;
    deltaL = source.deltaL;
    TimeFactor = source.TimeFactor;
    TimeOffset = source.TimeOffset;
    HasTimeScale = source.HasTimeScale;
    Initialized = source.Initialized;
    FUsed = source.FUsed;
    // The cached terms belong to the former nodes and map.
    FTermsValid = false;
    Node.clear();
    Node.resize(source.Node.size());
    for (std::size_t i = 0; i < source.Node.size(); ++i) {
        const TMLTreeNode* s = source.Node[i].get();
        // The empty last slot stays empty in the copy.
        if (s == nullptr)
            continue;
        Node[i] = std::make_unique<TMLTreeNode>(s->HasTipShape(), NoOfSeqs, s->NoOfSites,
                                                s->NoOfRates, s->NoOfStates);
        Node[i]->Assign(*s);
    }
    // Finds this tree's counterpart of a node by its index, which equals its slot. Without this
    // step the links could lead into the source's nodes, which may be gone before the copy is.
    auto mine = [this](const TMLTreeNode* n) -> TMLTreeNode* {
        return n == nullptr ? nullptr : Node[static_cast<std::size_t>(n->index)].get();
    };
    for (std::size_t i = 0; i < Node.size(); ++i) {
        if (!Node[i])
            continue;
        TMLTreeNode& x = *Node[i];
        x.anc = mine(x.anc);
        x.des1 = mine(x.des1);
        x.des2 = mine(x.des2);
        const TMLTreeNode& s = *source.Node[i];
        x.DataCoverage = s.DataCoverage;
        x.IsOutgroup = s.IsOutgroup;
        x.GapSet = s.GapSet;
        x.GapSetUp1 = s.GapSetUp1;
        x.GapSetUp2 = s.GapSetUp2;
    }
    Root = mine(source.Root);
    // Points each node at the copy's own whole-tree patterns. The root has to be set first.
    for (auto& n : Node)
        if (n)
            n->TreeMap = &Root->UpMap;
}

} // namespace zelk

namespace zelk {

// Makes the tree use outside sequences and an outside model and frees any it owned, so the
// arguments must not be those very objects. The caller must keep both alive. Partials, patterns
// and Initialized stay as they are, and the model is not checked here.
void TMLTree::Rebind(const std::vector<std::string>& seqs, TGammaRateVariationModel& model) {
    Seqs = &seqs;
    Model = &model;
    FOwnedSeqs.reset();
    FOwnedModel.reset();
}

void TMLTree::SetModel(std::unique_ptr<TGammaRateVariationModel> model) {
    if (!model)
        throw Exception("The likelihood tree needs a substitution model.");
    // The nodes' rows and matrices were sized for these counts when the tree was built, so a model
    // of another shape would not fit them.
    if (model->NoOfStates != Model->NoOfStates || model->NoOfRates != Model->NoOfRates)
        throw Exception("The new substitution model has " + std::to_string(model->NoOfStates) +
                        " states and " + std::to_string(model->NoOfRates) +
                        " rate categories; the likelihood tree was built for " +
                        std::to_string(Model->NoOfStates) + " and " +
                        std::to_string(Model->NoOfRates) + ".");
    TGammaRateVariationModel* previous = Model;
    // CheckModel looks at Model, so the new one is put in place for the test and the former one
    // restored if it is refused. Ownership changes hands just after the test.
    Model = model.get();
    try {
        CheckModel();
    } catch (...) {
        Model = previous;
        throw;
    }
    FOwnedModel = std::move(model); // frees a model the tree owned
    // The new model's site weights decide which sites take part.
    Initialized = false;
    Initialize(false);
}

// Writes the tree's settings and results as key=value lines. The comment line is left out when the
// comment is empty; the log likelihoods are narrowed to double for the formatter.
std::vector<std::string> TMLTree::StateToStringList(const std::string& comment) const {
    std::vector<std::string> lines{"TMLTree=MyName"};
    if (!comment.empty())
        lines.push_back("TMLTree.Comment=" + comment);
    lines.push_back("TMLTree.NoOfSites=" + std::to_string(NoOfSites));
    lines.push_back("TMLTree.NoOfSeqs=" + std::to_string(NoOfSeqs));
    lines.push_back("TMLTree.MaxIter=" + std::to_string(MaxIter));
    lines.push_back("TMLTree.NoOfThreads=" + std::to_string(NoOfThreads));
    lines.push_back("TMLTree.LogLikelihood=" +
                    FloatToStrWidth(static_cast<double>(LogLikelihood), 0, 5));
    lines.push_back("TMLTree.deltaL=" + FloatToStrWidth(static_cast<double>(deltaL), 0, 5));
    lines.push_back("TMLTree.TGammaRateVariationModel=need StateToStringList for model");
    lines.push_back("TMLTree.Seqs=need StateToStringList for sequences");
    return lines;
}

// The same figures as StateToStringList in a single text; the last line has no line break.
std::string TMLTree::ToString() const {
    std::string text = "[TMLTree.ToString()] \n";
    text += "[NoOfSites] " + std::to_string(NoOfSites) + "\n";
    text += "[NoOfSeqs] " + std::to_string(NoOfSeqs) + "\n";
    text += "[MaxIter] " + std::to_string(MaxIter) + "\n";
    text += "[NoOfThreads] " + std::to_string(NoOfThreads) + "\n";
    text += "[LogLikelihood] " + FloatToStrWidth(static_cast<double>(LogLikelihood), 0, 5) + "\n";
    text += "[deltaL] " + FloatToStrWidth(static_cast<double>(deltaL), 0, 5) + "\n";
    text += "[TGammaRateVariationModel] need toString for model\n";
    text += "[Seqs] need toString sequences";
    return text;
}

// One tab-separated line per node in slot order, after a heading line. The 11 columns must follow
// the order of the heading. A missing link, such as the root's parent, is shown as "-".
std::vector<std::string> TMLTree::NodeTable() const {
    std::vector<std::string> lines{
        "index\tanc\tdes1\tdes2\tdepth\tblen\trate\tvh\thse\tvb\theight"};
    auto id = [](const TMLTreeNode* n) {
        return n == nullptr ? std::string("-") : std::to_string(n->index);
    };
    auto number = [](long double v) { return FloatToStrShortest(static_cast<double>(v)); };
    for (std::size_t i = 0; i + 1 < Node.size(); ++i) {
        const TMLTreeNode& x = *Node[i];
        lines.push_back(std::to_string(x.index) + "\t" + id(x.anc) + "\t" + id(x.des1) + "\t" +
                        id(x.des2) + "\t" + std::to_string(x.depth) + "\t" + number(x.blen) + "\t" +
                        number(x.rate) + "\t" + number(x.vh) + "\t" + number(x.hse()) + "\t" +
                        number(x.vb) + "\t" + number(x.height));
    }
    return lines;
}

} // namespace zelk
