#include "likelihood/MLTreeNode.h"
#include "core/ZelkUtils_Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelk {

namespace {

constexpr char AminoOrder[] = "ARNDCQEGHILKMFPSTWYV";

// Letter classes of a tip: nucleotides A, T/U, C, G, then the ambiguity codes,
// amino acids their 20 states; the last class takes every other character.
constexpr std::int32_t NucCatchAll = 14;
constexpr std::int32_t AminoCatchAll = 20;

struct TLetterTables {
    std::array<std::int8_t, 256> NucClass{};
    std::array<std::int8_t, 256> AminoClass{};
    // Observed-state vector of each nucleotide class (A, T, C, G order).
    std::array<std::array<std::uint8_t, 4>, 15> NucVec{};
};

const TLetterTables& LetterTables() {
    static const TLetterTables tables = [] {
        TLetterTables t;
        t.NucClass.fill(NucCatchAll);
        t.AminoClass.fill(AminoCatchAll);
        const char* nucLetters = "ATCGRYMKWSBVDH";
        const std::array<std::array<std::uint8_t, 4>, 14> vec = {{{1, 0, 0, 0},
                                                                  {0, 1, 0, 0},
                                                                  {0, 0, 1, 0},
                                                                  {0, 0, 0, 1},
                                                                  {1, 0, 0, 1},   // R
                                                                  {0, 1, 1, 0},   // Y
                                                                  {1, 0, 1, 0},   // M
                                                                  {0, 1, 0, 1},   // K
                                                                  {1, 1, 0, 0},   // W
                                                                  {0, 0, 1, 1},   // S
                                                                  {0, 1, 1, 1},   // B
                                                                  {1, 0, 1, 1},   // V
                                                                  {1, 1, 0, 1},   // D
                                                                  {1, 1, 1, 0}}}; // H
        for (std::int32_t c = 0; c < 14; ++c) {
            const auto up = static_cast<unsigned char>(nucLetters[c]);
            t.NucClass[up] = static_cast<std::int8_t>(c);
            t.NucClass[static_cast<unsigned char>(LowerChar(up))] = static_cast<std::int8_t>(c);
            t.NucVec[c] = vec[c];
        }
        t.NucClass['U'] = t.NucClass['u'] = 1;
        t.NucVec[NucCatchAll] = {1, 1, 1, 1};
        for (std::int32_t c = 0; c < 20; ++c) {
            const auto up = static_cast<unsigned char>(AminoOrder[c]);
            t.AminoClass[up] = static_cast<std::int8_t>(c);
            t.AminoClass[static_cast<unsigned char>(LowerChar(up))] = static_cast<std::int8_t>(c);
        }
        return t;
    }();
    return tables;
}

// The child's product at one row and category: a tip's vector, or L1 x L2.
bool IsIdentityLength(long double len) {
    return len < ZeroBranchLength; // NaN compares false: not the identity
}

// The matrices of one branch, every entry held as two doubles whose sum is the
// extended entry exactly (a double load costs a fraction of an extended one,
// and the sum is formed in extended precision). Exact is false when an entry
// cannot be held so (out of the double range, or not finite); the extended
// matrices are then used as they are.
struct TSplitMatrices {
    std::vector<double> Hi;
    std::vector<double> Lo;
    bool Exact = false;

    void Fill(std::span<const TExtendedMatrix> prob, std::int32_t Q) {
        const std::size_t QQ = static_cast<std::size_t>(Q) * static_cast<std::size_t>(Q);
        Hi.resize(prob.size() * QQ);
        Lo.resize(prob.size() * QQ);
        Exact = true;
        for (std::size_t k = 0; k < prob.size() && Exact; ++k)
            Exact = SplitExact(std::span<const long double>(prob[k][0], QQ),
                               std::span<double>(Hi).subspan(k * QQ, QQ),
                               std::span<double>(Lo).subspan(k * QQ, QQ));
    }
};

// One scratch set per thread: the combination steps run on many threads.
TSplitMatrices& SplitScratch(std::span<const TExtendedMatrix> prob, std::int32_t Q) {
    thread_local TSplitMatrices split;
    split.Fill(prob, Q);
    return split;
}

// The extended entry n of a matrix held as double pairs (TSplitMatrices).
inline long double PairEntry(const double* h, const double* l, int n) {
    return static_cast<long double>(h[n]) + l[n];
}

// One row of P (four entries from h, l) times c, summed left to right from 0.
inline long double PairRow4(const double* h, const double* l, long double c0, long double c1,
                            long double c2, long double c3) {
    return 0.0L + PairEntry(h, l, 0) * c0 + PairEntry(h, l, 1) * c1 + PairEntry(h, l, 2) * c2 +
           PairEntry(h, l, 3) * c3;
}

// out = P c for four states, with c in registers and P's entries read as
// double pairs; each sum runs left to right from 0, as in the plain row. The
// results are written as pairs; false when one is not exact.
inline bool ThroughBranch4(const double* h, const double* l, long double c0, long double c1,
                           long double c2, long double c3, TPairSlot* out) {
    bool exact = StorePair(out[0], PairRow4(h, l, c0, c1, c2, c3));
    exact &= StorePair(out[1], PairRow4(h + 4, l + 4, c0, c1, c2, c3));
    exact &= StorePair(out[2], PairRow4(h + 8, l + 8, c0, c1, c2, c3));
    exact &= StorePair(out[3], PairRow4(h + 12, l + 12, c0, c1, c2, c3));
    return exact;
}

// The same at length 0: c itself.
inline bool PassThrough4(long double c0, long double c1, long double c2, long double c3,
                         TPairSlot* out) {
    bool exact = StorePair(out[0], c0);
    exact &= StorePair(out[1], c1);
    exact &= StorePair(out[2], c2);
    exact &= StorePair(out[3], c3);
    return exact;
}

// out = P c for Q states (a multiple of four), c held as pairs: four sums at
// a time, so each c[j] is read once per four rows of P; each sum still runs
// over j in order.
template <int Q>
inline bool ThroughBranchSplit(const double* h, const double* l, const TPairSlot* c,
                               TPairSlot* out) {
    static_assert(Q % 4 == 0);
    bool exact = true;
    for (int i = 0; i < Q; i += 4) {
        const double* h0 = h + i * Q;
        const double* l0 = l + i * Q;
        long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int j = 0; j < Q; ++j) {
            const long double cj = PairValue(c[j]);
            s0 += PairEntry(h0, l0, j) * cj;
            s1 += PairEntry(h0, l0, Q + j) * cj;
            s2 += PairEntry(h0, l0, 2 * Q + j) * cj;
            s3 += PairEntry(h0, l0, 3 * Q + j) * cj;
        }
        exact &= StorePair(out[i], s0);
        exact &= StorePair(out[i + 1], s1);
        exact &= StorePair(out[i + 2], s2);
        exact &= StorePair(out[i + 3], s3);
    }
    return exact;
}

// Per thread: a row of extended values, a child product of Q pairs and the
// offsets of a product's categories.
struct TRowScratch {
    std::vector<long double> A, B, Out, Product;
    std::vector<TPairSlot> C;
    std::vector<std::int64_t> Offsets;
};
TRowScratch& RowScratch(std::size_t row, std::size_t Q) {
    thread_local TRowScratch scratch;
    if (scratch.Out.size() < row) {
        scratch.A.resize(row);
        scratch.B.resize(row);
        scratch.Out.resize(row);
    }
    if (scratch.C.size() < Q) {
        scratch.C.resize(Q);
        scratch.Product.resize(Q);
    }
    return scratch;
}

// One row of a partial the plain way, for any state count: the product c of
// two rows (a, b; b null for a tip's vector) through the extended matrices,
// each sum from 0 over j in order, or c itself at length 0. The values are
// those of the pair forms; the row is written by WriteScaledRow with the
// powers of two its inputs carry (offsets: each category's own, or empty). A
// category whose product comes to 0 although a state's two values are not 0
// has lost its digits: the row is written as not-a-number.
void PlainRow(std::int32_t K, std::int32_t Q, std::span<const TExtendedMatrix> prob, bool identity,
              const long double* a, const long double* b, bool tip, std::int32_t powers,
              std::span<const std::int64_t> offsets, TRowScratch& s, TPartialArray& out,
              std::size_t r) {
    long double* c = s.Product.data();
    long double* o = s.Out.data();
    bool lost = false;
    for (std::int32_t k = 0; k < K; ++k, o += Q) {
        const std::size_t base = tip ? 0 : static_cast<std::size_t>(k) * Q;
        for (std::int32_t j = 0; j < Q; ++j)
            c[j] = tip ? a[j] : a[base + j] * b[base + j];
        if (!tip && std::all_of(c, c + Q, [](long double v) { return v == 0; }))
            for (std::int32_t j = 0; j < Q; ++j)
                lost |= a[base + j] != 0 && b[base + j] != 0;
        for (std::int32_t i = 0; i < Q; ++i) {
            long double sum = 0;
            for (std::int32_t j = 0; j < Q; ++j)
                sum += prob[static_cast<std::size_t>(k)][i][j] * c[j];
            o[i] = identity ? c[i] : sum;
        }
    }
    if (lost)
        std::fill(s.Out.begin(), s.Out.begin() + static_cast<std::ptrdiff_t>(K) * Q,
                  std::numeric_limits<long double>::quiet_NaN());
    out.WriteScaledRow(r, s.Out.data(), powers, offsets, K);
}

// The pair form of one row: the product c of the child's rows p1 and p2 (a
// tip: its vector v) through the matrices hi, lo (Identity: c itself); false
// when a value is not held by a pair.
template <int Q, bool Tip, bool Identity>
inline bool PairRowQ(std::int32_t K, const double* hi, const double* lo, const long double* v,
                     const TPairSlot* p1, const TPairSlot* p2, TPairSlot* c, TPairSlot* o) {
    constexpr std::size_t QQ = static_cast<std::size_t>(Q) * Q;
    bool exact = true;
    for (std::int32_t k = 0; k < K && exact; ++k, o += Q) {
        const std::size_t m = static_cast<std::size_t>(k) * QQ;
        if constexpr (Q == 4) {
            long double c0, c1, c2, c3;
            if constexpr (Tip) {
                c0 = v[0];
                c1 = v[1];
                c2 = v[2];
                c3 = v[3];
            } else {
                c0 = PairValue(p1[0]) * PairValue(p2[0]);
                c1 = PairValue(p1[1]) * PairValue(p2[1]);
                c2 = PairValue(p1[2]) * PairValue(p2[2]);
                c3 = PairValue(p1[3]) * PairValue(p2[3]);
                p1 += Q;
                p2 += Q;
            }
            if constexpr (Identity)
                exact = PassThrough4(c0, c1, c2, c3, o);
            else
                exact = ThroughBranch4(hi + m, lo + m, c0, c1, c2, c3, o);
        } else {
            for (int j = 0; j < Q && exact; ++j) {
                if constexpr (Tip)
                    exact = StorePair(c[j], v[j]);
                else
                    exact = StorePair(c[j], PairValue(p1[j]) * PairValue(p2[j]));
            }
            if constexpr (!Tip) {
                p1 += Q;
                p2 += Q;
            }
            if (!exact)
                break;
            if constexpr (Identity)
                for (int j = 0; j < Q; ++j)
                    o[j] = c[j];
            else
                exact = ThroughBranchSplit<Q>(hi + m, lo + m, c, o);
        }
    }
    return exact;
}

// The inputs of the rows of one partial: for a child partial the child's
// rows (a tip: its vectors), for an up partial the ancestor's LUp and the
// sibling's partial; sa and sb give each row's input rows by site.
struct TRowInputs {
    const std::vector<long double>* TipVec = nullptr;
    const TPartialArray* A = nullptr;
    const TPartialArray* B = nullptr;
    const std::int32_t* SlotA = nullptr;
    const std::int32_t* SlotB = nullptr;
};

// Rows first..last-1 of out: each in the pair form when its inputs are
// pairs (Pairs: and the matrices are), else, or when a value is not held by
// a pair, the plain way.
template <int Q, bool Tip, bool Identity, bool Pairs>
void RowsQ(std::int32_t K, std::span<const TExtendedMatrix> prob, const TSplitMatrices* split,
           const TRowInputs& in, const std::vector<std::int32_t>& reps, std::size_t first,
           std::size_t last, TPartialArray& out) {
    const std::size_t row = static_cast<std::size_t>(K) * Q;
    TRowScratch& scratch = RowScratch(row, Q);
    const double* hi = Pairs && !Identity ? split->Hi.data() : nullptr;
    const double* lo = Pairs && !Identity ? split->Lo.data() : nullptr;
    for (std::size_t r = first; r < last; ++r) {
        const std::int32_t s = reps[r];
        const auto a = static_cast<std::size_t>(in.SlotA[s]);
        const auto b = static_cast<std::size_t>(in.SlotB[s]);
        if constexpr (Pairs) {
            bool exact;
            if constexpr (Tip)
                exact = PairRowQ<Q, true, Identity>(K, hi, lo, in.TipVec->data() + a * Q, nullptr,
                                                    nullptr, scratch.C.data(), out.Row(r));
            else
                exact = !in.A->IsExtendedRow(a) && !in.B->IsExtendedRow(b) &&
                        PairRowQ<Q, false, Identity>(K, hi, lo, nullptr, in.A->Row(a), in.B->Row(b),
                                                     scratch.C.data(), out.Row(r));
            if (exact) {
                out.MarkPairs(r);
                continue;
            }
        }
        if constexpr (Tip) {
            PlainRow(K, Q, prob, Identity, in.TipVec->data() + a * Q, nullptr, true, 0, {}, scratch,
                     out, r);
        } else {
            in.A->ReadRow(a, scratch.A.data());
            in.B->ReadRow(b, scratch.B.data());
            PlainRow(K, Q, prob, Identity, scratch.A.data(), scratch.B.data(), false,
                     in.A->Powers(a) + in.B->Powers(b),
                     SumOffsets({{in.A, a}, {in.B, b}}, K, scratch.Offsets), scratch, out, r);
        }
    }
}

template <int Q, bool Tip>
void RowsQ(std::int32_t K, std::span<const TExtendedMatrix> prob, long double probLength,
           const TRowInputs& in, const std::vector<std::int32_t>& reps, std::size_t first,
           std::size_t last, TPartialArray& out) {
    if (IsIdentityLength(probLength)) {
        RowsQ<Q, Tip, true, true>(K, prob, nullptr, in, reps, first, last, out);
        return;
    }
    const TSplitMatrices& split = SplitScratch(prob, Q);
    if (split.Exact)
        RowsQ<Q, Tip, false, true>(K, prob, &split, in, reps, first, last, out);
    else
        RowsQ<Q, Tip, false, false>(K, prob, &split, in, reps, first, last, out);
}

// Rows first..last-1 of a partial from its inputs.
template <int Q>
void PartialRowsQ(std::int32_t K, std::span<const TExtendedMatrix> prob, long double probLength,
                  const std::vector<long double>* tipVec, const TPartialArray* pa,
                  const TPartialArray* pb, const std::int32_t* sa, const std::int32_t* sb,
                  const std::vector<std::int32_t>& reps, std::size_t first, std::size_t last,
                  TPartialArray& out) {
    const TRowInputs in{tipVec, pa, pb, sa, sb};
    if (tipVec != nullptr)
        RowsQ<Q, true>(K, prob, probLength, in, reps, first, last, out);
    else
        RowsQ<Q, false>(K, prob, probLength, in, reps, first, last, out);
}

template <int Q>
void ChildPartialQ(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                   long double probLength, const TPatternMap& rows, std::size_t first,
                   std::size_t last, TPartialArray& out) {
    const bool tip = y.HasTipShape();
    PartialRowsQ<Q>(y.NoOfRates, prob, probLength, tip ? &y.TipVec : nullptr, tip ? nullptr : &y.L1,
                    tip ? nullptr : &y.L2, y.Des1Map.Slot.data(), y.Des2Map.Slot.data(), rows.Reps,
                    first, last, out);
}

template <int Q>
void UpPartialQ(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob, long double probLength,
                const TMLTreeNode& p, const TPartialArray& sib, const TPatternMap& sibMap,
                std::size_t first, std::size_t last, TPartialArray& out) {
    PartialRowsQ<Q>(x.NoOfRates, prob, probLength, nullptr, &p.LUp, &sib, p.UpMap.Slot.data(),
                    sibMap.Slot.data(), x.UpMap.Reps, first, last, out);
}

// A run-time state count for anything but the two the models use.
void PartialRowsAny(std::int32_t K, std::int32_t Q, std::span<const TExtendedMatrix> prob,
                    long double probLength, const std::vector<long double>* tipVec,
                    const TPartialArray* pa, const TPartialArray* pb, const std::int32_t* sa,
                    const std::int32_t* sb, const std::vector<std::int32_t>& reps,
                    std::size_t first, std::size_t last, TPartialArray& out) {
    const bool identity = IsIdentityLength(probLength);
    const std::size_t row = static_cast<std::size_t>(K) * static_cast<std::size_t>(Q);
    TRowScratch& scratch = RowScratch(row, static_cast<std::size_t>(Q));
    for (std::size_t r = first; r < last; ++r) {
        const std::int32_t s = reps[r];
        const auto a = static_cast<std::size_t>(sa[s]);
        const auto b = static_cast<std::size_t>(sb[s]);
        if (tipVec != nullptr) {
            PlainRow(K, Q, prob, identity, tipVec->data() + a * static_cast<std::size_t>(Q),
                     nullptr, true, 0, {}, scratch, out, r);
            continue;
        }
        pa->ReadRow(a, scratch.A.data());
        pb->ReadRow(b, scratch.B.data());
        PlainRow(K, Q, prob, identity, scratch.A.data(), scratch.B.data(), false,
                 pa->Powers(a) + pb->Powers(b), SumOffsets({{pa, a}, {pb, b}}, K, scratch.Offsets),
                 scratch, out, r);
    }
}

} // namespace

bool SplitExact(std::span<const long double> values, std::span<double> hi, std::span<double> lo) {
    for (std::size_t e = 0; e < values.size(); ++e) {
        const long double v = values[e];
        const double h = static_cast<double>(v);
        const double l = static_cast<double>(v - static_cast<long double>(h));
        if (!(static_cast<long double>(h) + static_cast<long double>(l) == v) || !std::isfinite(h))
            return false;
        hi[e] = h;
        lo[e] = l;
    }
    return true;
}

void TPatternMap::BuildSlots() {
    Slot.assign(Map.size(), -1);
    Reps.clear();
    for (std::size_t s = 1; s < Map.size(); ++s) {
        const std::int32_t m = Map[s];
        if (m == 0)
            continue;
        if (m == static_cast<std::int32_t>(s)) {
            Slot[s] = static_cast<std::int32_t>(Reps.size());
            Reps.push_back(m);
        } else {
            Slot[s] = Slot[static_cast<std::size_t>(m)];
        }
    }
}

TMLTreeNode::TMLTreeNode(bool isOTU, std::int32_t /*noOfSeqs*/, std::int32_t noOfSites,
                         std::int32_t noOfRates, std::int32_t noOfStates)
    : NoOfSites(noOfSites), NoOfStates(noOfStates), NoOfRates(noOfRates), FTipShape(isOTU) {
    Prob.assign(static_cast<std::size_t>(noOfRates), TExtendedMatrix(noOfStates));
}

void TMLTreeNode::Assign(const TMLTreeNode& source) {
    AssignShape(source);
    SiteL = source.SiteL;
    if (source.FTipShape) {
        TipVec = source.TipVec;
    } else {
        LUp = source.LUp;
        L1 = source.L1;
        L2 = source.L2;
    }
}

void TMLTreeNode::AssignShape(const TMLTreeNode& source) {
    NoOfSites = source.NoOfSites;
    NoOfStates = source.NoOfStates;
    NoOfRates = source.NoOfRates;
    index = source.index;
    depth = source.depth;
    blen = source.blen;
    vb = source.vb;
    rate = source.rate;
    height = source.height;
    anc = source.anc;
    des1 = source.des1;
    des2 = source.des2;
    Marked = source.Marked;
    Done = source.Done;
    Fixed = source.Fixed;
    TreeMap = source.TreeMap;
    Prob = source.Prob;
    ProbLength = source.ProbLength;
    UpMap = source.UpMap;
    Des1Map = source.Des1Map;
    Des2Map = source.Des2Map;
    // A node takes the shape of what it copies: the tree search's local
    // nodes mirror tips and internal nodes in turn.
    FTipShape = source.FTipShape;
}

long double TMLTreeNode::GetBLenSE() const {
    return std::sqrt(std::fabs(vb));
}
long double TMLTreeNode::hse() const {
    return std::sqrt(std::fabs(vh));
}
long double TMLTreeNode::GetRateSE() const {
    return std::sqrt(std::fabs(vr));
}

void TMLTreeNode::SetTipData(const std::string& seq, bool isProtein,
                             std::span<const std::uint8_t> used) {
    const TLetterTables& t = LetterTables();
    const std::int32_t S = NoOfSites;
    const std::int32_t Q = NoOfStates;
    std::array<std::int32_t, 21> first{};
    std::vector<std::int32_t> map(static_cast<std::size_t>(S) + 1, 0);
    GapSet.assign(static_cast<std::size_t>(S) + 1, 0);
    for (std::int32_t s = 1; s <= S; ++s) {
        const auto ch = static_cast<unsigned char>(seq[static_cast<std::size_t>(s - 1)]);
        GapSet[s] = ch == '-' ? GapSetGap : GapSetResidue;
        if (!used[s])
            continue;
        const std::int32_t c = isProtein ? t.AminoClass[ch] : t.NucClass[ch];
        if (first[c] == 0)
            first[c] = s;
        map[s] = first[c];
    }
    Des1Map.Map = map;
    Des1Map.BuildSlots();
    Des2Map = Des1Map;
    UpMap = Des1Map;
    // One vector per letter class, in the order of the rows.
    TipVec.assign(Des1Map.Reps.size() * static_cast<std::size_t>(Q), 0.0L);
    for (std::size_t r = 0; r < Des1Map.Reps.size(); ++r) {
        const auto ch =
            static_cast<unsigned char>(seq[static_cast<std::size_t>(Des1Map.Reps[r] - 1)]);
        long double* v = TipVec.data() + r * Q;
        if (isProtein) {
            const std::int32_t c = t.AminoClass[ch];
            for (std::int32_t i = 0; i < Q; ++i)
                v[i] = (c == AminoCatchAll || c == i) ? 1.0L : 0.0L;
        } else {
            const auto& vec = t.NucVec[static_cast<std::size_t>(t.NucClass[ch])];
            for (std::int32_t i = 0; i < Q && i < 4; ++i)
                v[i] = vec[static_cast<std::size_t>(i)];
        }
    }
}

void ComputeChildPartialRows(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                             long double probLength, const TPatternMap& rows, std::size_t first,
                             std::size_t last, TPartialArray& out) {
    switch (y.NoOfStates) {
    case 4:
        ChildPartialQ<4>(y, prob, probLength, rows, first, last, out);
        break;
    case 20:
        ChildPartialQ<20>(y, prob, probLength, rows, first, last, out);
        break;
    default: {
        const bool tip = y.HasTipShape();
        PartialRowsAny(y.NoOfRates, y.NoOfStates, prob, probLength, tip ? &y.TipVec : nullptr,
                       tip ? nullptr : &y.L1, tip ? nullptr : &y.L2, y.Des1Map.Slot.data(),
                       y.Des2Map.Slot.data(), rows.Reps, first, last, out);
    }
    }
}

void ComputeChildPartial(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                         long double probLength, const TPatternMap& rows, TPartialArray& out) {
    ComputeChildPartialRows(y, prob, probLength, rows, 0, rows.Reps.size(), out);
}

void ComputeUpPartialRows(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                          long double probLength, const TMLTreeNode& p, const TPartialArray& sib,
                          const TPatternMap& sibMap, std::size_t first, std::size_t last,
                          TPartialArray& out) {
    switch (x.NoOfStates) {
    case 4:
        UpPartialQ<4>(x, prob, probLength, p, sib, sibMap, first, last, out);
        break;
    case 20:
        UpPartialQ<20>(x, prob, probLength, p, sib, sibMap, first, last, out);
        break;
    default:
        PartialRowsAny(x.NoOfRates, x.NoOfStates, prob, probLength, nullptr, &p.LUp, &sib,
                       p.UpMap.Slot.data(), sibMap.Slot.data(), x.UpMap.Reps, first, last, out);
    }
}

void ComputeUpPartial(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                      long double probLength, const TMLTreeNode& p, const TPartialArray& sib,
                      const TPatternMap& sibMap, TPartialArray& out) {
    ComputeUpPartialRows(x, prob, probLength, p, sib, sibMap, 0, x.UpMap.Reps.size(), out);
}

} // namespace zelk
