// Ordinary-least-squares branch lengths and the minimum-evolution local search
// on a linked copy of a tree's node pairs.
//
// The working tree is rooted on the pendant branch of the last taxon: the root
// record's first child is taxon N-1 (length 0) and the whole of that pendant
// edge sits on the root's other child. Each record keeps the taxa below it and
// its cut sum (the sum of D[x][y] over x inside and y outside its cluster),
// from which the OLS length of its edge follows in closed form, so a local
// rearrangement refits only the few edges it touches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "trees/MTreeData.h"

namespace zelk {

class TTreeData;

struct TMENode {
    std::int32_t Index = 0;
    double BLen = 0;
    double CutSum = 0;
    // The length increases of the two nearest-neighbour interchanges at this
    // record, as the last kind 1 evaluation found them (search threads).
    double Spare[2] = {0, 0};
    std::int32_t Anc = -1;
    std::int32_t Des1 = -1;
    std::int32_t Des2 = -1;
    bool Stable = false;
    bool IsOTU = false;
    std::vector<std::int32_t> Members; // the taxa below the record
};

// What a rearrangement kind does with its candidates beyond improving the
// tree. Each call is made while the candidate is in place, with the lengths of
// its affected records already refitted.
class IMECandidateSink {
public:
    virtual ~IMECandidateSink() = default;
    // A candidate shorter than the best local length by at least 1e-14.
    virtual void Accepted(double bestLocal, double newLocal) = 0;
    // Any other candidate, in collecting mode.
    virtual void Offered(double bestLocal, double newLocal) = 0;
};

enum class TMEKind { Kind1, Kind2First, Kind2Second, Kind3First, Kind3Second };

// The working tree of 2N-1 records over the full square matrix D (read in both
// triangles; it must outlive the tree).
class TMEWorkTree {
public:
    TMEWorkTree(std::int32_t n, const TSquareMatrix& d);

    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t Root() const { return FRoot; }
    TMENode& Node(std::int32_t v) { return FNodes[static_cast<std::size_t>(v)]; }
    const TMENode& Node(std::int32_t v) const { return FNodes[static_cast<std::size_t>(v)]; }
    std::int32_t Sib(std::int32_t v) const;

    // Links the records from node pairs (pair p gives record N+p its
    // children). Raises Exception when the pairs are not one binary tree.
    void Link(std::span<const TNodePair> pairs);
    // The first internal record without a parent.
    std::int32_t FindRoot() const;
    // Re-roots on the pendant branch of taxon t with record root as the root:
    // root's children become t and t's former parent; the path from t to the
    // old root is reversed, and the old root's other child hangs where it ends.
    void Reroot(std::int32_t t, std::int32_t root);
    // Member lists and cut sums of every record, bottom-up, on the current
    // contents of D (a bootstrap replicate refills it in place). progress is
    // asked for Stop alone (StopAsked) every 65,536 sums or so; false when
    // it answered Stop, the sums then unfinished.
    bool ComputeCutSums(const TProgressFunc& progress = {});
    // The OLS length of the edge above v (0 for the root and for a taxon
    // whose parent is the root).
    double OLSLength(std::int32_t v) const;
    // Sets every record's length; returns their sum.
    double ComputeAllLengths();
    double TotalLength() const;
    void ClearStable();

    // Runs one kind at record X. improving: take improving candidates; else
    // also offer every other candidate to the sink. Returns true when a
    // candidate was accepted; trees counts the candidates evaluated.
    bool RunKind(TMEKind kind, std::int32_t x, IMECandidateSink* sink, bool collecting,
                 std::int32_t& trees);
    // The two nearest-neighbour interchanges at X (alternative 0: the
    // parent's other child above Des1, 1: above Des2), applied and undone.
    bool CanInterchange(std::int32_t x) const;
    struct TUndo;
    // Applies alternative i at X, refits the affected records and returns the
    // undo record.
    TUndo Interchange(std::int32_t x, int alternative);
    void Undo(const TUndo& undo);

    // Moves y together with its parent onto the branch above t; clusters and
    // lengths are not refitted.
    void MovePiece(std::int32_t y, std::int32_t t);

    // Pair p := ids of record N+p's children; branch i := record i's length.
    void WriteBack(std::span<TNodePair> pairs, std::span<double> blen) const;

    struct TUndo {
        std::int32_t X = -1, P = -1, S = -1, T = -1;
        std::vector<std::pair<std::int32_t, double>> Lengths;
        // The original child order of P and X.
        std::int32_t PDes1 = -1, PDes2 = -1, XDes1 = -1, XDes2 = -1;
    };

private:
    void Detach(std::int32_t y);
    void Insert(std::int32_t q, std::int32_t y, std::int32_t t);
    void ReplaceChild(std::int32_t parent, std::int32_t from, std::int32_t to);
    void RebuildRecord(std::int32_t v);
    // Rebuilds the member lists and cut sums of the changed records, deepest
    // first (depth counted up to top).
    void Rebuild(std::int32_t top, std::span<const std::int32_t> changed);
    double CrossSum(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) const;

    std::int32_t FN;
    const TSquareMatrix& FD;
    std::int32_t FRoot = -1;
    std::vector<TMENode> FNodes;
};

// OLS branch lengths of Tree's topology on D (N >= 3). Zeroes the diagonal of
// D. The unrooted edge at the root goes wholly to the root's child away from
// taxon N-1. Returns the tree length; raises Exception for fewer than three
// taxa, a malformed tree or a matrix smaller than the tree.
double OLSBranchLengths(TTreeData& tree, TSquareMatrix& d);

// Minimum-evolution local search on node pairs and branch lengths (2N-2) over
// N >= 3 taxa; the last pair must be the root. Rewrites both with the improved
// tree, rooted on the pendant branch of taxon N-1, and returns its length.
double SearchMETree(std::span<TNodePair> nodes, std::span<double> blen, std::int32_t n,
                    const TSquareMatrix& d);

// Neighbour joining, then the minimum-evolution search, into Tree.
double MakeMETree(TTreeData& tree, TSquareMatrix& d, bool randomTieBreak = false,
                  TRandomState* random = nullptr);

} // namespace zelk
