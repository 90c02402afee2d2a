// The distinct bipartitions and topologies of many trees over N taxa, with
// their frequencies: bootstrap support counts, collections of equally good
// trees and branch-length averaging. Partitions and topologies are kept in
// order of first appearance and found through hash tables.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "trees/LargePageAllocator.h"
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
    // Freq, Value, Value2, Dt, N and every partition index, one per line
    // (CR LF).
    std::string Dump() const;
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
    // A distance matrix that travels with the bipartitions to their display
    // (empty when none); copied by Assign, untouched by everything else.
    std::vector<std::vector<double>> DistanceMatrix;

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
    // Oriented on taxon N-1 and merged into the equal stored partition (its
    // length the frequency-weighted mean, the frequencies added), else
    // appended. A partition of another size is ignored.
    void AddPartition(const TPartition& p);
    // Merges another list over the same N: its partitions as AddPartition
    // does, then each of its topologies, appended when it is new here (and
    // MaxNoOfTrees allows) or added to the equal stored one.
    void AddPartitionList(const TPartitionList& other);

    // The stored topology of the tree, or -1. freqs (N-2 values, one per
    // internal node below the root) receives each internal branch's
    // bipartition frequency; both root children carry the root edge's.
    std::int32_t GetFrequencies(const TTreeData& tree, std::vector<double>* freqs);
    // Topology i as a new tree with branch lengths and statistics; null when
    // out of range.
    std::unique_ptr<TTreeData> GetTree(std::int32_t i) const;
    void GetTreeList(TTreeList& trees) const;
    // The tree's statistics := its bipartitions' frequencies (0 when not
    // stored), and, when the stored partitions carry lengths, its internal
    // branch lengths := theirs (a missing partition keeps the tree's length;
    // the root edge is shared by the two root branches in their present
    // proportion, halved when both are 0). Returns as GetFrequencies; a
    // tree that does not fit is left unchanged.
    std::int32_t SetTreeStats(TTreeData& tree);
    // The greedy consensus of every stored partition, most frequent first,
    // written into the tree (N taxa): each internal branch carries its
    // partition's frequency (and length, when the tree has lengths); a join
    // no compatible partition supports carries 0. False, the tree unchanged,
    // when its N differs or N < 2.
    bool GetConsensusTree(TTreeData& tree) const;
    std::int32_t FindPartition(const TPartition& p) const;
    // Dt of every topology := its Robinson-Foulds distance to the tree.
    void ComputeTopologyDistances(const TTreeData& tree);

private:
    // Bipartitions are hashed and compared as packed 64-bit words, FW per
    // partition: the slots of the tree at hand in FWorkBits, the stored ones
    // in one pool beside FPartitions. The index is an open-addressing table
    // of stored positions (-1 empty) keyed by each partition's hash.
    using TWords = std::span<const std::uint64_t>;
    static std::uint64_t HashWords(TWords w);
    TWords WorkWords(std::int32_t k) const { return {FWorkBits.data() + Sz(k) * Sz(FW), Sz(FW)}; }
    TWords PoolWords(std::int32_t i) const { return {FPool.data() + Sz(i) * Sz(FW), Sz(FW)}; }
    static std::size_t Sz(std::int32_t n) { return static_cast<std::size_t>(n); }
    std::int32_t FindWords(TWords w, std::uint64_t hash) const;
    bool PoolBit(std::int32_t i, std::int32_t t) const {
        return (FPool[Sz(i) * Sz(FW) + Sz(t) / 64] >> (t % 64)) & 1u;
    }
    std::int32_t PoolCount(std::int32_t i) const;
    // Two bipartitions of N taxa can lie in one tree.
    static bool Compatible(TWords a, TWords b);
    void IndexInsert(std::int32_t i);
    void RebuildPartitionIndex();
    struct TIndexHash {
        std::size_t operator()(const std::vector<std::int32_t>& v) const;
    };

    bool BuildPartitions(const TTreeData& tree);
    // The stored index of work slot k, or -1.
    std::int32_t FindSlot(std::int32_t k) const {
        return FindWords(WorkWords(k), FWorkHash[Sz(k)]);
    }
    std::int32_t Find(const TPartition& p) const;
    // The partition's bits as FW packed words, bits at and above N cleared.
    std::vector<std::uint64_t> Packed(const TPartition& p) const;
    // Stores the words as a new partition; returns its index.
    std::int32_t AppendWords(TWords words, std::uint64_t hash, double freq, double length);
    // Stores work slot k with the frequency; returns its index.
    std::int32_t AppendSlot(std::int32_t k, double freq) {
        return AppendWords(WorkWords(k), FWorkHash[Sz(k)], freq, 0.0);
    }
    // Adds a frequency with its length to stored partition i.
    void MergeInto(std::int32_t i, double freq, double length);
    std::int32_t FindTopology(const std::vector<std::int32_t>& indices) const;
    void AppendTopology(double freq, double value);
    void RebuildTopologyIndex();
    double SlotLength(const TTreeData& tree, std::int32_t k) const;
    void AverageOTUBLen(const TTreeData& tree, double freq, double t0);
    std::int32_t Slots() const { return FN > 3 ? FN - 3 : 0; }

    template <typename T> using TPoolVector = std::vector<T, TLargePageAllocator<T>>;
    std::int32_t FN;
    std::int32_t FMaxNoOfTrees;
    std::string FStatsName;
    std::int32_t FRootSlot = 0;
    std::int32_t FW = 0;                              // 64-bit words per partition
    std::vector<std::uint64_t> FWorkBits;             // Slots() partitions of FW words
    std::vector<std::uint64_t> FWorkHash;             // the hash of each slot
    std::vector<std::pair<std::int32_t, bool>> FWalk; // post-order walk stack
    std::vector<std::int32_t> FWorkNode;              // the node whose taxa made slot k
    std::int32_t FRootEdgeSlot = -1;                  // the slot of the root edge, -1 when none
    std::vector<std::int32_t> FWorkIndex;             // stored index of each slot
    // Filled in by GetPartition on first request, hence mutable.
    mutable TPoolVector<TPartition> FPartitions;
    std::vector<TTopology> FTopologies;
    std::vector<double> FOTUBLen;
    TPoolVector<std::uint64_t> FPool;     // the stored partitions' words
    TPoolVector<std::uint64_t> FPoolHash; // and hashes
    TPoolVector<std::int32_t> FTable;     // power-of-two size
    mutable std::mutex FFillLock;         // guards GetPartition's copies
    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TIndexHash> FTopologyIndex;
    double FAddedFreq = 0.0; // frequencies added, for N < 4
};

} // namespace zelk
