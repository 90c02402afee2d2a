#include "likelihood/MLTreeNode.h"
#include "core/ZelkUtils_Text.h"

#include <array>
#include <cmath>
#include <cstring>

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
template <int Q>
inline void ChildProduct(const TMLTreeNode& y, std::int32_t a, std::int32_t b, std::int32_t k,
                         std::int32_t K, long double* c) {
    if (y.HasTipShape()) {
        const long double* v = y.TipVec.data() + static_cast<std::size_t>(a) * Q;
        for (int j = 0; j < Q; ++j)
            c[j] = v[j];
        return;
    }
    const long double* p1 = y.L1.data() + (static_cast<std::size_t>(a) * K + k) * Q;
    const long double* p2 = y.L2.data() + (static_cast<std::size_t>(b) * K + k) * Q;
    for (int j = 0; j < Q; ++j)
        c[j] = p1[j] * p2[j];
}

template <int Q>
inline void ThroughBranch(const long double* P, const long double* c, bool identity,
                          long double* out) {
    if (identity) {
        for (int i = 0; i < Q; ++i)
            out[i] = c[i];
        return;
    }
    for (int i = 0; i < Q; ++i) {
        const long double* row = P + i * Q;
        long double sum = 0;
        for (int j = 0; j < Q; ++j)
            sum += row[j] * c[j];
        out[i] = sum;
    }
}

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
// double pairs; each sum runs left to right from 0, as in ThroughBranch.
inline void ThroughBranch4(const double* h, const double* l, long double c0, long double c1,
                           long double c2, long double c3, long double* out) {
    out[0] = PairRow4(h, l, c0, c1, c2, c3);
    out[1] = PairRow4(h + 4, l + 4, c0, c1, c2, c3);
    out[2] = PairRow4(h + 8, l + 8, c0, c1, c2, c3);
    out[3] = PairRow4(h + 12, l + 12, c0, c1, c2, c3);
}

// out = P c for Q states (a multiple of four): four sums at a time, so each
// c[j] is read once per four rows of P; each sum still runs over j in order.
template <int Q>
inline void ThroughBranchSplit(const double* h, const double* l, const long double* c,
                               long double* out) {
    static_assert(Q % 4 == 0);
    for (int i = 0; i < Q; i += 4) {
        const double* h0 = h + i * Q;
        const double* l0 = l + i * Q;
        long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int j = 0; j < Q; ++j) {
            const long double cj = c[j];
            s0 += PairEntry(h0, l0, j) * cj;
            s1 += PairEntry(h0, l0, Q + j) * cj;
            s2 += PairEntry(h0, l0, 2 * Q + j) * cj;
            s3 += PairEntry(h0, l0, 3 * Q + j) * cj;
        }
        out[i] = s0;
        out[i + 1] = s1;
        out[i + 2] = s2;
        out[i + 3] = s3;
    }
}

template <int Q>
void ChildPartialQ(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                   long double probLength, const TPatternMap& rows, std::size_t first,
                   std::size_t last, std::span<long double> out) {
    const std::int32_t K = y.NoOfRates;
    const bool identity = IsIdentityLength(probLength);
    const std::int32_t* s1 = y.Des1Map.Slot.data();
    const std::int32_t* s2 = y.Des2Map.Slot.data();
    long double c[Q];
    long double* o = out.data() + first * static_cast<std::size_t>(K) * Q;
    const TSplitMatrices* split = identity ? nullptr : &SplitScratch(prob, Q);
    const bool pairs = split != nullptr && split->Exact;
    constexpr std::size_t QQ = static_cast<std::size_t>(Q) * Q;
    const double* hi = pairs ? split->Hi.data() : nullptr;
    const double* lo = pairs ? split->Lo.data() : nullptr;
    if (!pairs || Q != 4) {
        for (std::size_t r = first; r < last; ++r) {
            const std::int32_t s = rows.Reps[r];
            const std::int32_t a = s1[s];
            const std::int32_t b = s2[s];
            for (std::int32_t k = 0; k < K; ++k, o += Q) {
                ChildProduct<Q>(y, a, b, k, K, c);
                if (pairs)
                    ThroughBranchSplit<Q>(hi + static_cast<std::size_t>(k) * QQ,
                                          lo + static_cast<std::size_t>(k) * QQ, c, o);
                else
                    ThroughBranch<Q>(prob[static_cast<std::size_t>(k)][0], c, identity, o);
            }
        }
        return;
    }
    if constexpr (Q == 4) {
        // Tips and internal children in separate loops, so each loop keeps its
        // four products in registers.
        if (y.HasTipShape()) {
            for (std::size_t r = first; r < last; ++r) {
                const long double* v =
                    y.TipVec.data() + static_cast<std::size_t>(s1[rows.Reps[r]]) * Q;
                for (std::int32_t k = 0; k < K; ++k, o += Q)
                    ThroughBranch4(hi + static_cast<std::size_t>(k) * QQ,
                                   lo + static_cast<std::size_t>(k) * QQ, v[0], v[1], v[2], v[3],
                                   o);
            }
            return;
        }
        for (std::size_t r = first; r < last; ++r) {
            const std::int32_t s = rows.Reps[r];
            const long double* p1 = y.L1.data() + static_cast<std::size_t>(s1[s]) * K * Q;
            const long double* p2 = y.L2.data() + static_cast<std::size_t>(s2[s]) * K * Q;
            for (std::int32_t k = 0; k < K; ++k, o += Q, p1 += Q, p2 += Q)
                ThroughBranch4(hi + static_cast<std::size_t>(k) * QQ,
                               lo + static_cast<std::size_t>(k) * QQ, p1[0] * p2[0], p1[1] * p2[1],
                               p1[2] * p2[2], p1[3] * p2[3], o);
        }
    }
}

template <int Q>
void UpPartialQ(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob, long double probLength,
                const TMLTreeNode& p, const std::vector<long double>& sib,
                const TPatternMap& sibMap, std::size_t first, std::size_t last,
                std::span<long double> out) {
    const std::int32_t K = x.NoOfRates;
    const bool identity = IsIdentityLength(probLength);
    const std::int32_t* su = p.UpMap.Slot.data();
    const std::int32_t* ss = sibMap.Slot.data();
    long double c[Q];
    long double* o = out.data() + first * static_cast<std::size_t>(K) * Q;
    const TSplitMatrices* split = identity ? nullptr : &SplitScratch(prob, Q);
    if (split == nullptr || !split->Exact) {
        for (std::size_t r = first; r < last; ++r) {
            const std::int32_t s = x.UpMap.Reps[r];
            const std::size_t u = static_cast<std::size_t>(su[s]);
            const std::size_t b = static_cast<std::size_t>(ss[s]);
            for (std::int32_t k = 0; k < K; ++k, o += Q) {
                const long double* pu = p.LUp.data() + (u * K + k) * Q;
                const long double* pb = sib.data() + (b * K + k) * Q;
                for (int j = 0; j < Q; ++j)
                    c[j] = pu[j] * pb[j];
                ThroughBranch<Q>(prob[static_cast<std::size_t>(k)][0], c, identity, o);
            }
        }
        return;
    }
    constexpr std::size_t QQ = static_cast<std::size_t>(Q) * Q;
    const double* hi = split->Hi.data();
    const double* lo = split->Lo.data();
    for (std::size_t r = first; r < last; ++r) {
        const std::int32_t s = x.UpMap.Reps[r];
        const long double* pu = p.LUp.data() + static_cast<std::size_t>(su[s]) * K * Q;
        const long double* pb = sib.data() + static_cast<std::size_t>(ss[s]) * K * Q;
        for (std::int32_t k = 0; k < K; ++k, o += Q, pu += Q, pb += Q) {
            const double* h = hi + static_cast<std::size_t>(k) * QQ;
            const double* l = lo + static_cast<std::size_t>(k) * QQ;
            if constexpr (Q == 4) {
                ThroughBranch4(h, l, pu[0] * pb[0], pu[1] * pb[1], pu[2] * pb[2], pu[3] * pb[3], o);
            } else {
                for (int j = 0; j < Q; ++j)
                    c[j] = pu[j] * pb[j];
                ThroughBranchSplit<Q>(h, l, c, o);
            }
        }
    }
}

// A run-time state count for anything but the two the models use.
void ChildPartialAny(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                     long double probLength, const TPatternMap& rows, std::size_t first,
                     std::size_t last, std::span<long double> out) {
    const std::int32_t K = y.NoOfRates;
    const std::int32_t Q = y.NoOfStates;
    const bool identity = IsIdentityLength(probLength);
    std::vector<long double> c(static_cast<std::size_t>(Q));
    long double* o = out.data() + first * static_cast<std::size_t>(K) * static_cast<std::size_t>(Q);
    for (std::size_t r = first; r < last; ++r) {
        const std::int32_t s = rows.Reps[r];
        const std::int32_t a = y.Des1Map.Slot[s];
        const std::int32_t b = y.Des2Map.Slot[s];
        for (std::int32_t k = 0; k < K; ++k, o += Q) {
            for (std::int32_t j = 0; j < Q; ++j)
                c[j] = y.HasTipShape() ? y.TipVec[static_cast<std::size_t>(a) * Q + j]
                                       : y.L1[(static_cast<std::size_t>(a) * K + k) * Q + j] *
                                             y.L2[(static_cast<std::size_t>(b) * K + k) * Q + j];
            for (std::int32_t i = 0; i < Q; ++i) {
                long double sum = 0;
                for (std::int32_t j = 0; j < Q; ++j)
                    sum += prob[static_cast<std::size_t>(k)][i][j] * c[j];
                o[i] = identity ? c[i] : sum;
            }
        }
    }
}

void UpPartialAny(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                  long double probLength, const TMLTreeNode& p, const std::vector<long double>& sib,
                  const TPatternMap& sibMap, std::size_t first, std::size_t last,
                  std::span<long double> out) {
    const std::int32_t K = x.NoOfRates;
    const std::int32_t Q = x.NoOfStates;
    const bool identity = IsIdentityLength(probLength);
    std::vector<long double> c(static_cast<std::size_t>(Q));
    long double* o = out.data() + first * static_cast<std::size_t>(K) * static_cast<std::size_t>(Q);
    for (std::size_t r = first; r < last; ++r) {
        const std::int32_t s = x.UpMap.Reps[r];
        const std::size_t u = static_cast<std::size_t>(p.UpMap.Slot[s]);
        const std::size_t b = static_cast<std::size_t>(sibMap.Slot[s]);
        for (std::int32_t k = 0; k < K; ++k, o += Q) {
            for (std::int32_t j = 0; j < Q; ++j)
                c[j] = p.LUp[(u * K + k) * Q + j] * sib[(b * K + k) * Q + j];
            for (std::int32_t i = 0; i < Q; ++i) {
                long double sum = 0;
                for (std::int32_t j = 0; j < Q; ++j)
                    sum += prob[static_cast<std::size_t>(k)][i][j] * c[j];
                o[i] = identity ? c[i] : sum;
            }
        }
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
                             std::size_t last, std::span<long double> out) {
    switch (y.NoOfStates) {
    case 4:
        ChildPartialQ<4>(y, prob, probLength, rows, first, last, out);
        break;
    case 20:
        ChildPartialQ<20>(y, prob, probLength, rows, first, last, out);
        break;
    default:
        ChildPartialAny(y, prob, probLength, rows, first, last, out);
    }
}

void ComputeChildPartial(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                         long double probLength, const TPatternMap& rows,
                         std::span<long double> out) {
    ComputeChildPartialRows(y, prob, probLength, rows, 0, rows.Reps.size(), out);
}

void ComputeUpPartialRows(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                          long double probLength, const TMLTreeNode& p,
                          const std::vector<long double>& sib, const TPatternMap& sibMap,
                          std::size_t first, std::size_t last, std::span<long double> out) {
    switch (x.NoOfStates) {
    case 4:
        UpPartialQ<4>(x, prob, probLength, p, sib, sibMap, first, last, out);
        break;
    case 20:
        UpPartialQ<20>(x, prob, probLength, p, sib, sibMap, first, last, out);
        break;
    default:
        UpPartialAny(x, prob, probLength, p, sib, sibMap, first, last, out);
    }
}

void ComputeUpPartial(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                      long double probLength, const TMLTreeNode& p,
                      const std::vector<long double>& sib, const TPatternMap& sibMap,
                      std::span<long double> out) {
    ComputeUpPartialRows(x, prob, probLength, p, sib, sibMap, 0, x.UpMap.Reps.size(), out);
}

} // namespace zelk
