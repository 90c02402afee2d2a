// The distinct bipartitions and topologies of many trees over N taxa, with
// their frequencies: bootstrap support counts, collections of equally good
// trees and branch-length averaging. Partitions and topologies are kept in
// order of first appearance and found through hash tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "trees/MPartition.h"

namespace zelk {

class TTreeData;
class TTreeList;

struct TTopology {
    double Freq = 0.0;
    double Value = 0.0;
    double Value2 = 0.0;
    std::int32_t Dt = 0;
    std::vector<std::int32_t> PartitionIndex; // sorted ascending
    std::int32_t NoOfOTUs = 0;
    void AddFreq(double x) { Freq += x; }
};

class TPartitionList {
public:
    // maxNoOfTrees 0 keeps partitions only (a bootstrap list).
    TPartitionList(std::int32_t noOfOTUs, std::int32_t maxNoOfTrees);
    TPartitionList(const TPartitionList& source) : TPartitionList(0, 0) { Assign(source); }
    TPartitionList& operator=(const TPartitionList& source) {
        Assign(source);
        return *this;
    }

    std::vector<std::string> Information;
    std::string ValueName, Value2Name;
    std::string FreqName = "Frequency";
    std::vector<std::string> OTUNames;
    bool isRooted = false;

    std::string StatsName() const { return FStatsName.empty() ? FreqName : FStatsName; }
    void SetStatsName(const std::string& s) { FStatsName = s; }

    void Clear();
    void Assign(const TPartitionList& source);

    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t MaxNoOfTrees() const { return FMaxNoOfTrees; }
    void SetMaxNoOfTrees(std::int32_t n);
    std::int32_t NoOfTrees() const { return static_cast<std::int32_t>(FTopologies.size()); }
    std::int32_t NoOfPartitions() const { return static_cast<std::int32_t>(FPartitions.size()); }
    const TPartition* GetPartition(std::int32_t i) const;
    const TTopology* GetTopology(std::int32_t i) const;
    double GetFreq(std::int32_t i) const;
    void SetFreq(std::int32_t i, double x);
    double GetValue(std::int32_t i) const;
    void SetValue(std::int32_t i, double x);
    double GetValue2(std::int32_t i) const;
    void SetValue2(std::int32_t i, double x);
    std::int32_t GetDt(std::int32_t i) const;
    double GetPartitionBLen(std::int32_t i) const;
    void SetPartitionBLen(std::int32_t i, double x);
    // Sum of the partition frequencies over N-3; with fewer than four taxa
    // (no partitions) the sum of the frequencies added.
    double TotalFrequency() const;
    double MaxStats() const { return TotalFrequency(); }
    void SetTotalFrequency(double x);
    void SetOTUName(std::int32_t i, const std::string& name);
    std::string GetOTUName(std::int32_t i) const;
    void SetInformation(const std::vector<std::string>& lines) { Information = lines; }
    // Only while no topology is stored.
    void DeletePartition(std::int32_t i);
    bool HasBLen() const;
    const std::vector<double>& OTUBLen() const { return FOTUBLen; }
    void SortTreesByFreq();
    void SortTreesByValue();
    void SortTreesByDt();

    // Each returns True when a new topology was stored. A tree that does not
    // form one binary tree rooted at node 2N-2 is refused (False, nothing
    // added).
    bool AddTree(double value, double freq, const TTreeData& tree);
    bool AddTreeWithFreq(const TTreeData& tree, double value) { return AddTree(value, 1.0, tree); }
    bool AddUniqueTree(double value, double freq, const TTreeData& tree);
    bool AddTreeWithBLen(double value, double freq, const TTreeData& tree, bool uniqueOnly);
    bool AddTreeData(const TTreeData& tree, bool uniqueOnly);
    void AddTreeList(const TTreeList& trees, bool uniqueOnly);

    // The stored topology of the tree, or -1. freqs (N-2 values, one per
    // internal node below the root) receives each internal branch's
    // bipartition frequency; both root children carry the root edge's.
    std::int32_t GetFrequencies(const TTreeData& tree, std::vector<double>* freqs);
    // Topology i as a new tree with branch lengths and statistics; null when
    // out of range.
    std::unique_ptr<TTreeData> GetTree(std::int32_t i) const;
    void GetTreeList(TTreeList& trees) const;
    std::int32_t FindPartition(const TPartition& p) const;
    // Dt of every topology := its Robinson-Foulds distance to the tree.
    void ComputeTopologyDistances(const TTreeData& tree);

private:
    // The partition index holds positions in FPartitions and is searched by
    // a partition's words, so no words are stored twice.
    struct TWordsHash {
        using is_transparent = void;
        const std::vector<TPartition>* Partitions;
        std::size_t operator()(const std::vector<std::uint32_t>& w) const;
        std::size_t operator()(std::int32_t i) const {
            return (*this)((*Partitions)[static_cast<std::size_t>(i)].Words());
        }
    };
    struct TWordsEqual {
        using is_transparent = void;
        const std::vector<TPartition>* Partitions;
        const std::vector<std::uint32_t>& W(std::int32_t i) const {
            return (*Partitions)[static_cast<std::size_t>(i)].Words();
        }
        const std::vector<std::uint32_t>& W(const std::vector<std::uint32_t>& w) const { return w; }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const {
            return W(a) == W(b);
        }
    };
    using TPartitionIndex = std::unordered_set<std::int32_t, TWordsHash, TWordsEqual>;
    TPartitionIndex NewPartitionIndex() const {
        return TPartitionIndex(16, TWordsHash{&FPartitions}, TWordsEqual{&FPartitions});
    }
    void RebuildPartitionIndex();
    struct TIndexHash {
        std::size_t operator()(const std::vector<std::int32_t>& v) const;
    };

    bool BuildPartitions(const TTreeData& tree);
    std::int32_t Find(const TPartition& p) const;
    std::int32_t Append(const TPartition& p, double freq);
    std::int32_t FindTopology(const std::vector<std::int32_t>& indices) const;
    void AppendTopology(double freq, double value);
    void RebuildTopologyIndex();
    double SlotLength(const TTreeData& tree, std::int32_t k) const;
    void AverageOTUBLen(const TTreeData& tree, double freq, double t0);
    std::int32_t Slots() const { return FN > 3 ? FN - 3 : 0; }

    std::int32_t FN;
    std::int32_t FMaxNoOfTrees;
    std::string FStatsName;
    std::int32_t FRootSlot = 0;
    std::vector<TPartition> FWork;
    std::vector<std::int32_t> FWorkNode;  // the node whose taxa made slot k
    std::int32_t FRootEdgeSlot = -1;      // the slot of the root edge, -1 when none
    std::vector<std::int32_t> FWorkIndex; // stored index of each slot
    std::vector<TPartition> FPartitions;
    std::vector<TTopology> FTopologies;
    std::vector<double> FOTUBLen;
    TPartitionIndex FPartitionIndex = NewPartitionIndex();
    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TIndexHash> FTopologyIndex;
    double FAddedFreq = 0.0; // frequencies added, for N < 4
};

} // namespace zelk
