// One node of a likelihood tree: its branch to the ancestor, the clock-tree
// quantities, the transition matrices of its branch per rate category and the
// partial likelihoods of the pruning algorithm, held per site pattern.
//
// Every partial array belongs to one pattern map (M[s] = the first site whose
// pattern equals that of site s in the part of the tree concerned, 0 for an
// excluded site). Values are stored only for the representatives of the map,
// in compact rows: Slot[s] is the row of site s's representative (-1 when s is
// excluded), Reps[r] the representative site of row r. A row holds K x Q
// values (category-major). A tip keeps one vector of Q values per letter class,
// shared by its three maps and by every rate category.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "likelihood/MLExtMatrix.h"
#include "likelihood/MLPartialArray.h"

namespace zelk {

// Gap/residue sets of the gap-set arrays: 1 = some residue, 2 = gap.
inline constexpr std::uint8_t GapSetResidue = 1;
inline constexpr std::uint8_t GapSetGap = 2;
// The Fitch rule: the intersection when it is not empty, else the union.
inline std::uint8_t FitchGapSet(std::uint8_t a, std::uint8_t b) {
    const std::uint8_t both = a & b;
    return both != 0 ? both : static_cast<std::uint8_t>(a | b);
}

// A branch shorter than this passes its child's product through unchanged.
inline constexpr long double ZeroBranchLength = 1e-12L;

// A pattern map with the compact rows of its representatives.
struct TPatternMap {
    std::vector<std::int32_t> Map;  // S+1 sites; Map[0] = 0
    std::vector<std::int32_t> Slot; // S+1 sites; -1 where Map is 0
    std::vector<std::int32_t> Reps; // representative site of each row, ascending

    // Fills Slot and Reps from Map.
    void BuildSlots();
    std::int32_t NoOfRows() const { return static_cast<std::int32_t>(Reps.size()); }
};

// An open-addressing table of operand pairs, reused from map to map.
struct TPairTable {
    std::vector<std::uint64_t> Keys;
    std::vector<std::int32_t> First;
};
// out[s] := the first site j whose operand pair (a[j], b[j]) equals that of
// s; 0 for an excluded site (both operands 0). The map of two subtrees joined
// from the maps of each.
void PairMap(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
             std::vector<std::int32_t>& out, TPairTable& table);

// A node mark that the tree search's threads may write and read at once (a
// relaxed atomic), copied and assigned like a bool.
class TNodeFlag {
public:
    TNodeFlag(bool value = false) : FValue(value) {}
    TNodeFlag(const TNodeFlag& other) : FValue(other.FValue.load(std::memory_order_relaxed)) {}
    TNodeFlag& operator=(const TNodeFlag& other) {
        FValue.store(other.FValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
    TNodeFlag& operator=(bool value) {
        FValue.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return FValue.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> FValue;
};

class TMLTreeNode {
public:
    // noOfSeqs is accepted and not used.
    TMLTreeNode(bool isOTU, std::int32_t noOfSeqs, std::int32_t noOfSites, std::int32_t noOfRates,
                std::int32_t noOfStates);

    std::int32_t NoOfSites = 0;
    std::int32_t NoOfStates = 0;
    std::int32_t NoOfRates = 0;
    std::int32_t index = 0;
    std::int32_t depth = 0;
    long double blen = 0;
    long double vb = 0;
    long double rate = 1.0L;
    long double vr = 0;
    long double height = 0;
    long double CalMaxHeight = 0;
    long double CalMinHeight = 0;
    long double MinHeight = 0;
    long double vh = 0;
    double DataCoverage = 0;
    TMLTreeNode* anc = nullptr;
    TMLTreeNode* des1 = nullptr;
    TMLTreeNode* des2 = nullptr;
    // Marked: the tree search's sign that the node's partials are valid;
    // Done: no improving move was found around it when last examined.
    TNodeFlag Marked = false;
    TNodeFlag Done = false;
    bool Fixed = false;
    bool IsOutgroup = false;

    // Transition probabilities of the branch, one Q x Q matrix per rate
    // category (row = from-state, column = to-state), and the length they were
    // computed for (the zero-length test reads it).
    std::vector<TExtendedMatrix> Prob;
    long double ProbLength = 0;

    // Pattern maps. A tip's three maps are its letter-class map.
    TPatternMap UpMap;
    TPatternMap Des1Map;
    TPatternMap Des2Map;
    // The whole-tree map: the root's UpMap (not owned).
    const TPatternMap* TreeMap = nullptr;

    // Partials, rows as in the matching map (internal nodes only). The root's
    // LUp is all ones.
    TPartialArray LUp;
    TPartialArray L1;
    TPartialArray L2;
    // A tip's observed-state vectors, one row of Q values per letter class.
    std::vector<long double> TipVec;

    std::vector<std::uint8_t> GapSet;
    std::vector<std::uint8_t> GapSetUp1;
    std::vector<std::uint8_t> GapSetUp2;
    // Variable-site likelihood of each whole-tree pattern, at its
    // representative site (S+1), times 2 to the powers its partials carry.
    std::vector<long double> SiteL;

    bool IsOTU() const { return des1 == nullptr || des2 == nullptr; }
    bool HasTipShape() const { return FTipShape; }

    // Copies what the tree copy and the branch workers need (links as they
    // are: the caller re-points them), the tip or internal shape included.
    // Not copied: vr, vh, the calibration and minimum heights, DataCoverage,
    // the gap sets and IsOutgroup.
    void Assign(const TMLTreeNode& source);
    // The same without the partials, the tip vector and the site
    // likelihoods: for a copy that reads those from its source or computes
    // them itself (the tree search's local nodes).
    void AssignShape(const TMLTreeNode& source);

    long double GetBLenSE() const;
    void SetBLenSE(long double x) { vb = x * x; }
    long double hse() const;
    void SetHeightSE(long double x) { vh = x * x; }
    long double GetRateSE() const;
    void SetRateSE(long double x) { vr = x * x; }

    // Tip: fills the letter-class map of one sequence, the class vectors and
    // the gap set. used(s) tells whether site s (1-based) takes part.
    void SetTipData(const std::string& seq, bool isProtein, std::span<const std::uint8_t> used);

private:
    bool FTipShape = false;
};

// Splits values into double pairs whose sums are the values exactly (a double
// load costs a fraction of an extended one) in hi and lo, of the same size;
// false when one cannot be held so (out of the double range, or not finite).
bool SplitExact(std::span<const long double> values, std::span<double> hi, std::span<double> lo);

// The combination steps. out, sized by the caller, gets one row per
// representative of the map given; the child's product is taken through the given matrices of
// length probLength (a length below 1e-12 is the identity; NaN is not). Partial of node x from
// child y (the rows of x's Des1Map or Des2Map).
void ComputeChildPartial(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                         long double probLength, const TPatternMap& rows, TPartialArray& out);
// LUp of x from its ancestor p: sibling partial sib with its map sibMap.
void ComputeUpPartial(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                      long double probLength, const TMLTreeNode& p, const TPartialArray& sib,
                      const TPatternMap& sibMap, TPartialArray& out);
// The same for rows first..last-1 only (out is the whole array); a row's
// values do not depend on how the rows are split.
void ComputeChildPartialRows(const TMLTreeNode& y, std::span<const TExtendedMatrix> prob,
                             long double probLength, const TPatternMap& rows, std::size_t first,
                             std::size_t last, TPartialArray& out);
void ComputeUpPartialRows(const TMLTreeNode& x, std::span<const TExtendedMatrix> prob,
                          long double probLength, const TMLTreeNode& p, const TPartialArray& sib,
                          const TPatternMap& sibMap, std::size_t first, std::size_t last,
                          TPartialArray& out);

} // namespace zelk
