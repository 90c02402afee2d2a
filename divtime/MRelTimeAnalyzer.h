// RelTime: relative node ages and lineage rates on a rooted tree with branch
// lengths, without a clock. Walking up from the tips, each internal node gets
// the height that balances the two lineages below it (the geometric mean of
// their heights), and the shift is spread over each lineage in proportion to
// the heights; each branch's rate is its length over the time it spans.
// Calibrated runs scale the heights to absolute times by one time factor and
// refit the heights when no single factor meets every bound.
//
// Nodes keep the tree numbering in Index (taxa 0..N-1, internal node of
// pair i is N+i); heights, rates and bounds are extended precision.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/TProgressFunc.h"
#include "divtime/MCalibrationData.h"
#include "divtime/NodeBlock.h"

namespace zelk {

class TTreeData;

// 96 bytes: what every pass reads. The bounds of calibrated runs are kept
// beside the nodes (TRelTimeBounds), so the passes of a run without
// calibrations sweep through a quarter less memory.
class TRelTimeSimpleTreeNode {
public:
    explicit TRelTimeSimpleTreeNode(std::int32_t index = 0) : Index(index) {}
    TRelTimeSimpleTreeNode(const TRelTimeSimpleTreeNode&) = delete;
    TRelTimeSimpleTreeNode& operator=(const TRelTimeSimpleTreeNode&) = delete;

    TRelTimeSimpleTreeNode* Des1 = nullptr;
    TRelTimeSimpleTreeNode* Des2 = nullptr;
    TRelTimeSimpleTreeNode* Ancestor = nullptr;
    double DataCoverage = 0;
    std::int32_t Index;
    bool IsOtu = false;
    // The branch above the node.
    long double BLen = 0;
    long double Height = 0;
    long double Rate = 0;
    // The height each lineage is measured from: 0 for every node (nothing
    // sets another base), so it takes no room in the node.
    static constexpr long double BaseHeight = 0;

    // Copies the values (not the data coverage and base); the links are
    // cleared.
    void Assign(const TRelTimeSimpleTreeNode& source);
};

// Bounds on a node's Height while constraints are fitted; 0 = none.
struct TRelTimeBounds {
    long double MaxRelTime;
    long double MinRelTime;
};

// The height of a node from its two lineages: a and b are the heights the
// lineages reach above their bases (the tops less the bases). Both above eps:
// the h solving (h - baseL)(h - baseR) = a b (the geometric mean of a and b
// when both bases are 0); one above eps: its base plus half of it; neither:
// the larger top (topR on a tie).
long double CombineHeights(long double a, long double b, long double baseL, long double baseR,
                           long double topL, long double topR, long double eps);

// The first column of the RelTime tables: 15 below 15 characters, the
// longest text + 3 up to 100, and 100 beyond.
std::int32_t LabelColumnWidth(std::size_t longest);

class TRelTimeAnalyzer {
public:
    TRelTimeAnalyzer();
    ~TRelTimeAnalyzer();
    TRelTimeAnalyzer(const TRelTimeAnalyzer&) = delete;
    TRelTimeAnalyzer& operator=(const TRelTimeAnalyzer&) = delete;

    // True: the divergence-time table has no data-coverage column.
    bool NoDataCoverage = false;
    std::int32_t NodeCounter = 0;
    long double TimeFactor = 0;
    long double MinTimeFactor = 0;
    long double MaxTimeFactor = 0;
    TDivTimesArray MinTimes, MaxTimes;
    // Percentages only (the status text is empty); the answer is not read:
    // a run takes milliseconds even on 100,000 taxa.
    TProgressFunc OnProgress;

    const TTreeData* Tree() const { return FTree.get(); }
    std::int32_t NoOfOTUs() const { return FNoOfOTUs; }
    TRelTimeSimpleTreeNode* Root() const { return FRoot; }
    // Null outside 0..2N-2.
    TRelTimeSimpleTreeNode* GetNode(std::int32_t index);
    const TRelTimeSimpleTreeNode* GetNode(std::int32_t index) const;
    // The node's bounds (0 until a calibrated run sets them); null outside
    // 0..2N-2.
    TRelTimeBounds* GetBounds(std::int32_t index);
    std::int32_t NoOfNodes() const { return static_cast<std::int32_t>(FNodes.size()); }

    // Builds the linked nodes; the two root branches are joined into the
    // second. Raises for a tree whose pairs do not form one tree.
    void SetTreeData(const TTreeData& tree);
    // The same nodes, in the same order; without coverageAndProgress every
    // node's data coverage is 0 and no progress is reported (a form the
    // analyses do not call).
    void SetTreeData(const TTreeData& tree, bool coverageAndProgress);
    // Relative times of a tree with branch lengths (a new tree whose lengths
    // are the relative times); null on any failure.
    std::unique_ptr<TTreeData> ComputeRelativeTimes(const TTreeData& tree);
    // The same, and first every calibration's TreeNodeID is set from its
    // node.
    std::unique_ptr<TTreeData> ComputeRelativeTimes(const TTreeData& tree,
                                                    TCalibrations& calibrations);
    // The height and rate passes on the nodes; raises without a tree.
    std::unique_ptr<TTreeData> ComputeHeights();
    // ComputeRelativeTimes and the RelTime table; errors are raised.
    std::unique_ptr<TTreeData> ComputeRelTimes(const TTreeData& tree,
                                               std::vector<std::string>& table,
                                               const std::vector<std::string>& names,
                                               const std::vector<std::string>* labels);

    // ---- Calibrated runs ----
    // Fits the heights to per-node time bounds (2N-1 entries each, changed
    // in place by the consistency step) and sets the time factor; returns
    // the tree of final relative times. Raises "Invalid divergence time
    // constraints" when the bounds contradict each other, and a clear error
    // when they give no time factor or the refit collapses, the heights then
    // unchanged.
    std::unique_ptr<TTreeData> ApplyConstraints(TDivTimesArray& minTimes, TDivTimesArray& maxTimes);
    // The least-squares form: calibrations resolved on the relative-time
    // tree, the labels refilled with their node names.
    std::unique_ptr<TTreeData> ComputeLSDivTimes(const TTreeData& tree,
                                                 std::vector<std::string>& table,
                                                 const std::vector<std::string>& names,
                                                 std::vector<std::string>& labels,
                                                 TCalibrations& calibrations);
    // The branch-length form: calibrations placed by TreeNodeID.
    std::unique_ptr<TTreeData> ComputeBLenDivTimes(const TTreeData& tree,
                                                   std::vector<std::string>& table,
                                                   const std::vector<std::string>& names,
                                                   TCalibrations& calibrations);
    // One line per header, taxon and internal node; labels holds one line
    // per node (at least 2N-1).
    void WriteDivTimeTable(std::vector<std::string>& table, const std::vector<std::string>& names,
                           const std::vector<std::string>& labels) const;
    // "-" for every node, the calibrated internal nodes' names in their place.
    void GetCalibrationLabels(const TCalibrations& calibrations,
                              std::vector<std::string>& labels) const;
    std::string CalibrationNameForNode(const TCalibrations& calibrations, std::int32_t index) const;
    // The timetree as Newick text, in absolute times when asked.
    void GetNewick(std::string& text, const std::vector<std::string>& names,
                   bool absoluteTimes) const;

    // ---- Not called by the analyses ----
    // Writes the nodes back into a tree of the same size.
    void GetTreeData(TTreeData& tree) const;
    // The node of entry labelIndex of an internal-node label list (entry i
    // is pair i's label, node N + i); -1 outside 0..N-2 or before a tree.
    std::int32_t LabelIndexToNodeID(std::int32_t labelIndex) const;
    // The taxa reached from an internal node by always following the first
    // and by always following the second descendant.
    void FindNodeTaxa(std::int32_t index, std::int32_t& taxonA, std::int32_t& taxonB) const;
    // Divides the rates and multiplies the heights of a subtree; a factor of
    // at most 1e-12 counts as 1.
    void ScaleSubtree(TRelTimeSimpleTreeNode& node, long double factor);
    std::vector<std::string> NodeDump(const TRelTimeSimpleTreeNode& node) const;

    // A deep copy of the nodes (re-linked by index), the tree, the factors
    // and the time arrays.
    void Assign(const TRelTimeAnalyzer& source);

private:
    template <bool CoverageAndProgress> void BuildNodes(const TTreeData& tree);
    std::unique_ptr<TTreeData> RelativeTimes(const TTreeData& tree);
    static void SetCalibrationTreeNodes(TCalibrations& calibrations, std::int32_t n);
    // The node with tree index i (0..2N-2).
    TRelTimeSimpleTreeNode& Node(std::int32_t i) {
        return FNodes[static_cast<std::size_t>(FSlot[static_cast<std::size_t>(i)])];
    }
    const TRelTimeSimpleTreeNode& Node(std::int32_t i) const {
        return FNodes[static_cast<std::size_t>(FSlot[static_cast<std::size_t>(i)])];
    }
    // The node's place in the stored order.
    std::size_t Slot(const TRelTimeSimpleTreeNode& v) const {
        return static_cast<std::size_t>(&v - FNodes.data());
    }
    // The calibrated passes' copy of what they read, in tree-index order
    // (the nodes' own order would send them all over the node block).
    struct TIndexView;
    TIndexView IndexView() const;
    void HeightPass();
    void DownwardPass(TTreeData& result);
    void Report(std::int32_t percent) const;
    std::unique_ptr<TTreeData> NewResultTree() const;
    // The refit's pending shifts, one stack reused through a whole pass.
    using TShiftStack = std::vector<std::pair<TRelTimeSimpleTreeNode*, long double>>;
    long double FitPass(long double mid, std::vector<long double>& saved);
    void SetRelTimeBounds(const TRelTimeSimpleTreeNode& v, long double mid);
    void ShiftSubtree(TRelTimeSimpleTreeNode& w, long double x, TShiftStack& stack);
    // Sets the bounds (times over mid), refits the heights and sets the
    // rates and the result's lengths; raises, the heights unchanged, when
    // the root is left at no height.
    void Refit(TTreeData& result, std::vector<long double>& heights, long double mid);
    // heights: each node's height by tree index.
    void FactorBounds(const std::vector<long double>& heights, long double& lo,
                      long double& hi) const;

    std::unique_ptr<TTreeData> FTree;
    std::int32_t FNoOfOTUs = 0;
    // Stored children first (a post-order walk from the root, first
    // descendant first), so each pass is one sweep through memory, forward
    // going up the tree and backward coming down; FSlot maps a tree index to
    // its place. Each node is built when the walk that orders them takes it.
    TNodeBlock<TRelTimeSimpleTreeNode> FNodes;
    std::vector<std::int32_t> FSlot;
    // The bounds by place, as the nodes; empty until asked for or set.
    std::vector<TRelTimeBounds> FBounds;
    TRelTimeSimpleTreeNode* FRoot = nullptr;
};

} // namespace zelk
