// Queries on a fitted likelihood tree at one site: the posterior weight of
// each rate category and of the invariant class, the most likely category and
// its rate, and the marginal probability of each state at a node. Each is the
// fitted model's posterior: every state's term carries its equilibrium
// frequency, each category its share (1 - I) / K, and the invariant class
// pi_u x I at a constant site of state u.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTree.h"

namespace zelk {

namespace {

const char* StateLetters(std::int32_t states) {
    return states == 4 ? NucStateOrder : AminoStateOrder;
}

// One row of a partial array, read by element (null where a map leaves the
// site out).
class TRowOf {
public:
    TRowOf() = default;
    TRowOf(const TPartialArray& a, std::size_t row) : FArray(&a), FBase(row * a.RowSize()) {}
    bool operator==(std::nullptr_t) const { return FArray == nullptr; }
    long double operator[](std::size_t e) const { return (*FArray)[FBase + e]; }
    // The powers of two common to the row's categories.
    std::int32_t Powers() const { return FArray->Powers(FBase / FArray->RowSize()); }
    // The powers of two category k carries beyond them.
    std::int64_t Offset(std::size_t k) const {
        return FArray->Offset(FBase / FArray->RowSize(), k);
    }
    // The row as a product names it.
    TRowRef Ref() const { return {FArray, FArray == nullptr ? 0 : FBase / FArray->RowSize()}; }

private:
    const TPartialArray* FArray = nullptr;
    std::size_t FBase = 0;
};

// The node's three partial rows at site s.
struct TRows {
    TRowOf Up;
    TRowOf L1;
    TRowOf L2;
};

TRows RowsAt(const TMLTreeNode& x, std::int32_t s) {
    auto at = [&](const TPartialArray& v, const TPatternMap& m) {
        const std::int32_t slot = m.Slot[static_cast<std::size_t>(s)];
        return slot < 0 ? TRowOf() : TRowOf(v, static_cast<std::size_t>(slot));
    };
    return {at(x.LUp, x.UpMap), at(x.L1, x.Des1Map), at(x.L2, x.Des2Map)};
}

// The powers of two common to the categories of a product of the three rows.
std::int64_t PowersOf(const TRows& r) {
    return std::int64_t{r.Up.Powers()} + r.L1.Powers() + r.L2.Powers();
}

// The offsets of the categories of a product of rows, each beyond the
// common powers (empty when none has any).
std::vector<std::int64_t> OffsetsOf(std::initializer_list<TRowRef> rows, std::int32_t K) {
    std::vector<std::int64_t> out;
    SumOffsets(rows, K, out);
    return out;
}

// The offset a product's categories are brought to where they are summed
// (LeadingOffset), each category's size the sum over states j of term(j, e),
// e its element; 0 when no category carries an offset.
template <typename Term>
std::int64_t LeadOf(std::span<const std::int64_t> offsets, std::int32_t K, std::int32_t Q,
                    const Term& term) {
    if (offsets.empty())
        return 0;
    std::vector<long double> sizes(static_cast<std::size_t>(K), 0.0L);
    for (std::int32_t k = 0; k < K; ++k)
        for (std::int32_t j = 0; j < Q; ++j)
            sizes[static_cast<std::size_t>(k)] += term(j, static_cast<std::size_t>(k * Q + j));
    return LeadingOffset(sizes, offsets);
}

// The sum over states of the first category's values of the three rows, at
// their true size (a row carrying powers counts for its value over 2^powers).
long double FirstCategorySum(const TRows& r, std::int32_t Q) {
    if (PowersOf(r) + r.Up.Offset(0) + r.L1.Offset(0) + r.L2.Offset(0) == 0) {
        long double first = 0;
        for (std::int32_t j = 0; j < Q; ++j)
            first += r.Up[static_cast<std::size_t>(j)] + r.L1[static_cast<std::size_t>(j)] +
                     r.L2[static_cast<std::size_t>(j)];
        return first;
    }
    long double first = 0;
    for (const TRowOf* row : {&r.Up, &r.L1, &r.L2}) {
        long double sum = 0;
        for (std::int32_t j = 0; j < Q; ++j)
            sum += (*row)[static_cast<std::size_t>(j)];
        first += std::scalbln(sum, static_cast<long>(-(row->Powers() + row->Offset(0))));
    }
    return first;
}

// Raises a clear error for a node, site or record count outside the tree.
void CheckQuery(const TMLTree& tree, std::int32_t nodeIndex, std::int32_t site, std::size_t records,
                std::size_t needed) {
    if (nodeIndex < 0 || nodeIndex > 2 * tree.NoOfSeqs - 2)
        throw Exception("There is no node " + std::to_string(nodeIndex) + " in a tree of " +
                        std::to_string(2 * tree.NoOfSeqs - 1) + " nodes.");
    if (site < 1 || site > tree.NoOfSites)
        throw Exception("There is no site " + std::to_string(site) + "; the alignment has " +
                        std::to_string(tree.NoOfSites) + ".");
    if (records < needed)
        throw Exception("The query needs " + std::to_string(needed) + " entries; " +
                        std::to_string(records) + " given.");
}

} // namespace

bool TMLTree::GetRateCategoryProbs(std::int32_t site, std::span<long double> prob) {
    const std::int32_t K = Model->NoOfRates;
    const std::int32_t Q = Model->NoOfStates;
    CheckQuery(*this, NoOfSeqs, site, prob.size(), static_cast<std::size_t>(K) + 1);
    std::fill(prob.begin(), prob.begin() + K + 1, 0.0L);
    const std::int32_t u = Model->ConstSiteState[static_cast<std::size_t>(site)];
    if (u == -2)
        return false;
    // The first internal node with data at the site (the sum at any node is
    // the same when the partials are current).
    for (std::int32_t i = NoOfSeqs; i < 2 * NoOfSeqs - 1; ++i) {
        const TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
        const TRows r = RowsAt(x, site);
        if (r.Up == nullptr || r.L1 == nullptr || r.L2 == nullptr)
            return false;
        if (FirstCategorySum(r, Q) >= Q)
            continue;
        const long double share = (1.0L - Model->Invar) / K;
        for (std::int32_t k = 0; k < K; ++k) {
            long double sum = 0;
            for (std::int32_t j = 0; j < Q; ++j) {
                const std::size_t e = static_cast<std::size_t>(k * Q + j);
                sum += Model->GetFreq(j) * r.Up[e] * r.L1[e] * r.L2[e];
            }
            prob[static_cast<std::size_t>(k)] = share * sum;
        }
        if (Model->UseInvar && u >= 0)
            prob[static_cast<std::size_t>(K)] = Model->GetFreq(u) * Model->Invar;
        // The categories' weights carry the rows' powers of two: their own
        // are brought to the largest weight's, and the common ones cancel
        // among them; beside the invariant class they take their true size.
        const std::vector<std::int64_t> offsets =
            OffsetsOf({r.Up.Ref(), r.L1.Ref(), r.L2.Ref()}, K);
        std::int64_t lead = 0;
        if (!offsets.empty()) {
            lead = LeadingOffset(
                std::span<const long double>(prob.data(), static_cast<std::size_t>(K)), offsets);
            for (std::int32_t k = 0; k < K; ++k)
                prob[static_cast<std::size_t>(k)] =
                    std::scalbln(prob[static_cast<std::size_t>(k)],
                                 static_cast<long>(lead - offsets[static_cast<std::size_t>(k)]));
        }
        const std::int64_t powers = PowersOf(r) + lead;
        if (powers != 0 && prob[static_cast<std::size_t>(K)] > 0)
            for (std::int32_t k = 0; k < K; ++k)
                prob[static_cast<std::size_t>(k)] =
                    std::scalbln(prob[static_cast<std::size_t>(k)], -powers);
        break;
    }
    long double total = 0;
    for (std::int32_t k = 0; k <= K; ++k)
        total += prob[static_cast<std::size_t>(k)];
    if (!(total > 0)) {
        std::fill(prob.begin(), prob.begin() + K + 1, 0.0L);
        return false;
    }
    for (std::int32_t k = 0; k <= K; ++k)
        prob[static_cast<std::size_t>(k)] /= total;
    return true;
}

std::int32_t TMLTree::GetMostLikelyRateCategory(std::int32_t site) {
    const std::int32_t K = Model->NoOfRates;
    std::vector<long double> prob(static_cast<std::size_t>(K) + 1, 0.0L);
    GetRateCategoryProbs(site, prob);
    std::int32_t best = 0;
    for (std::int32_t k = 1; k <= K; ++k)
        if (prob[static_cast<std::size_t>(k)] > prob[static_cast<std::size_t>(best)])
            best = k;
    return best;
}

long double TMLTree::GetSiteRate(std::int32_t site) {
    const std::int32_t k = GetMostLikelyRateCategory(site);
    return k == Model->NoOfRates ? 0.0L : Model->GetRate(k);
}

bool TMLTree::GetAncStateProbs(std::int32_t nodeIndex, std::int32_t site,
                               std::span<TAncStateRec> states) {
    const std::int32_t Q = Model->NoOfStates;
    const std::int32_t K = Model->NoOfRates;
    CheckQuery(*this, nodeIndex, site, states.size(), static_cast<std::size_t>(Q));
    const TMLTreeNode& x = *Node[static_cast<std::size_t>(nodeIndex)];
    if (x.anc == nullptr)
        return false;
    std::vector<long double> w(static_cast<std::size_t>(Q), 0.0L);
    bool hasData = false;
    const auto s = static_cast<std::size_t>(site);
    if (x.IsOTU()) {
        const std::int32_t slot = x.Des1Map.Slot[s];
        if (slot >= 0) {
            const long double* v = x.TipVec.data() + static_cast<std::size_t>(slot * Q);
            long double total = 0;
            for (std::int32_t j = 0; j < Q; ++j)
                total += v[j];
            // L1 + L2 of a tip are its vector twice: data when fewer than
            // half the states are allowed.
            hasData = 2 * total < Q;
            for (std::int32_t j = 0; j < Q; ++j)
                w[static_cast<std::size_t>(j)] = total > 0 ? v[j] / total : 0.0L;
        }
    } else {
        const TRows r = RowsAt(x, site);
        if (r.Up != nullptr && r.L1 != nullptr && r.L2 != nullptr) {
            const long double share = (1.0L - Model->Invar) / K;
            const std::int32_t u = Model->ConstSiteState[s];
            // The states' weights carry the rows' powers of two: the
            // categories' own are brought to the offset of the largest
            // category, and the common ones cancel among the states; beside
            // the invariant class they take their true size.
            const std::vector<std::int64_t> offsets =
                OffsetsOf({r.Up.Ref(), r.L1.Ref(), r.L2.Ref()}, K);
            const std::int64_t lead = LeadOf(offsets, K, Q, [&](std::int32_t j, std::size_t e) {
                return Model->GetFreq(j) * r.Up[e] * r.L1[e] * r.L2[e];
            });
            const std::int64_t powers =
                Model->UseInvar && u >= 0 && Model->GetFreq(u) * Model->Invar > 0
                    ? PowersOf(r) + lead
                    : 0;
            long double total = 0;
            for (std::int32_t j = 0; j < Q; ++j) {
                long double sum = 0;
                for (std::int32_t k = 0; k < K; ++k) {
                    const std::size_t e = static_cast<std::size_t>(k * Q + j);
                    const long double term = r.Up[e] * r.L1[e] * r.L2[e];
                    sum +=
                        offsets.empty()
                            ? term
                            : std::scalbln(term, static_cast<long>(
                                                     lead - offsets[static_cast<std::size_t>(k)]));
                }
                long double v = share * Model->GetFreq(j) * sum;
                if (powers != 0)
                    v = std::scalbln(v, -powers);
                if (Model->UseInvar && u == j)
                    v += Model->GetFreq(u) * Model->Invar;
                w[static_cast<std::size_t>(j)] = v;
                total += v;
            }
            for (long double& v : w)
                v = total > 0 ? v / total : 0.0L;
            std::uint8_t gaps = x.GapSet[s] & x.GapSetUp1[s] & x.GapSetUp2[s];
            if (gaps == 0)
                gaps = x.GapSet[s] | x.GapSetUp1[s] | x.GapSetUp2[s];
            hasData = gaps != GapSetGap;
        }
    }
    const char* letters = StateLetters(Q);
    for (std::int32_t j = 0; j < Q; ++j) {
        TAncStateRec& rec = states[static_cast<std::size_t>(j)];
        rec.Name = std::string(1, letters[j]);
        rec.Prob = hasData ? static_cast<double>(w[static_cast<std::size_t>(j)]) : 0.0;
    }
    return hasData;
}

bool TMLTree::GetPredictedStateProbs(std::int32_t nodeIndex, std::int32_t site,
                                     std::span<TAncStateRec> states) {
    const std::int32_t Q = Model->NoOfStates;
    const std::int32_t K = Model->NoOfRates;
    CheckQuery(*this, nodeIndex, site, states.size(), static_cast<std::size_t>(Q));
    const TMLTreeNode& x = *Node[static_cast<std::size_t>(nodeIndex)];
    if (x.anc == nullptr)
        return false;
    if (!x.IsOTU()) {
        GetAncStateProbs(nodeIndex, site, states);
    } else {
        // The rest of the tree seen from the tip: the parent's outside and
        // the sibling's partial, through the tip's branch.
        const TMLTreeNode& p = *x.anc;
        const bool first = p.des1 == &x;
        const TRows r = RowsAt(p, site);
        const TRowOf sib = first ? r.L2 : r.L1;
        std::vector<long double> w(static_cast<std::size_t>(Q), 0.0L);
        long double total = 0;
        if (r.Up != nullptr && sib != nullptr) {
            // The categories' own powers of two are brought to the offset of
            // the largest category; the common ones cancel among the states.
            const std::vector<std::int64_t> offsets = OffsetsOf({r.Up.Ref(), sib.Ref()}, K);
            const std::int64_t lead = LeadOf(
                offsets, K, Q, [&](std::int32_t, std::size_t e) { return r.Up[e] * sib[e]; });
            for (std::int32_t i = 0; i < Q; ++i) {
                long double v = 0;
                for (std::int32_t k = 0; k < K; ++k) {
                    const TExtendedMatrix& P = x.Prob[static_cast<std::size_t>(k)];
                    const bool identity = x.ProbLength < ZeroBranchLength;
                    const auto shift = static_cast<long>(
                        offsets.empty() ? 0 : lead - offsets[static_cast<std::size_t>(k)]);
                    for (std::int32_t j = 0; j < Q; ++j) {
                        const std::size_t e = static_cast<std::size_t>(k * Q + j);
                        const long double pij = identity ? (i == j ? 1.0L : 0.0L) : P[i][j];
                        const long double term = pij * r.Up[e] * sib[e];
                        v += shift == 0 ? term : std::scalbln(term, shift);
                    }
                }
                v *= Model->GetFreq(i);
                w[static_cast<std::size_t>(i)] = v;
                total += v;
            }
        }
        const char* letters = StateLetters(Q);
        const std::int32_t slot = x.Des1Map.Slot[static_cast<std::size_t>(site)];
        for (std::int32_t i = 0; i < Q; ++i) {
            TAncStateRec& rec = states[static_cast<std::size_t>(i)];
            const bool observed =
                slot >= 0 && x.TipVec[static_cast<std::size_t>(slot * Q + i)] > 0.99999999999L;
            rec.Name = std::string(1, letters[i]) + (observed ? "*" : "");
            rec.Prob =
                total > 0 ? static_cast<double>(w[static_cast<std::size_t>(i)] / total) : 0.0;
        }
    }
    return true;
}

} // namespace zelk
