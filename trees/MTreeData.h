// One rooted binary tree over N taxa as N-1 node pairs: taxa are nodes
// 0..N-1, internal node i is node N+i with the children Node[i], and the
// root is the node no pair names (the producers put it last, id 2N-2).
// Branch j leads from its parent down to node j; there are 2N-2 of them,
// with optional lengths and standard errors and one statistic each.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zelk {

class TBinaryReader;
class ICalibrationList;

struct TNodePair {
    std::int32_t des1 = 0;
    std::int32_t des2 = 0;
    bool operator==(const TNodePair&) const = default;
};

class TTreeData {
public:
    // n below 2 is taken as 2.
    TTreeData(std::int32_t n, bool withBLen, bool withSE, bool withStats);
    virtual ~TTreeData() = default;
    TTreeData(const TTreeData&) = default;
    TTreeData& operator=(const TTreeData&) = default;

    // False, and nothing changed, when the numbers of taxa differ.
    bool Assign(const TTreeData& source);
    void AssignDataCoverage(const TTreeData& source);
    bool IsSameTopology(const TTreeData& other) const;

    std::int32_t NoOfOTUs() const { return FN; }
    // Resizes every array, keeping the leading entries; new ones are zero.
    // Ignored for n < 2 or n = N.
    void SetNoOfOTUs(std::int32_t n);

    double Freq() const { return FFreq; }
    void SetFreq(double x) { FFreq = x; }
    double Value() const { return FValue; }
    void SetValue(double x) { FValue = x; }
    double Value2() const { return FValue2; }
    void SetValue2(double x) { FValue2 = x; }
    double SBL() const;

    bool isBLen() const { return FHasBLen; }
    void SetisBLen(bool b);
    bool isSE() const { return FHasSE; }
    void SetisSE(bool b);
    bool isStats() const { return FIsStats; }
    void SetisStats(bool b);

    // Pair i = 0..N-2; (0, 0) for other i, and SetNode ignores them.
    TNodePair GetNode(std::int32_t i) const;
    void SetNode(std::int32_t i, TNodePair pair);
    void SetNode(std::int32_t i, std::int32_t des1, std::int32_t des2) { SetNode(i, {des1, des2}); }
    const std::vector<TNodePair>& Nodes() const { return FNode; }

    // Branch j = 0..2N-3; reads outside it give 0, writes are ignored.
    double GetBLen(std::int32_t j) const;
    // Raises "Error: Attempting to set BLen when BLen = nil." without lengths.
    void SetBLen(std::int32_t j, double x);
    double GetSE(std::int32_t j) const;
    // Raises without standard errors.
    void SetSE(std::int32_t j, double x);
    double GetStats(std::int32_t j) const;
    void SetStats(std::int32_t j, double x);
    const std::vector<double>& BLens() const { return FBLen; }
    const std::vector<double>& SEs() const { return FSE; }
    const std::vector<double>& StatsArray() const { return FStats; }

    // Internal node i = 0..N-2.
    double GetDataCoverage(std::int32_t i) const;
    void SetDataCoverage(std::int32_t i, double x);
    // Taxon k = 0..N-1.
    bool IsOutgroup(std::int32_t k) const;
    void SetIsOutgroup(std::int32_t k, bool b);
    // Node n = 0..2N-2.
    bool GetNodeFlagA(std::int32_t n) const;
    void SetNodeFlagA(std::int32_t n, bool b);
    bool GetNodeFlagB(std::int32_t n) const;
    void SetNodeFlagB(std::int32_t n, bool b);
    std::int32_t NodeFlagACount() const;
    std::int32_t NodeFlagBCount() const;

    // Index i of the nearest internal node N+i that is a proper ancestor of
    // both nodes; -1 when A or B is outside 0..2N-3.
    std::int32_t MRCA(std::int32_t a, std::int32_t b) const;
    // Sets each unresolved NodeID to the MRCA of its two taxa; True when at
    // least one calibration is resolved afterwards.
    bool ResolveCalibrationNodes(ICalibrationList& calibrations) const;
    bool HasNegativeBranchLengths() const;
    // The first node from 2N-2 down to N that no pair names; -1 when none.
    std::int32_t FindRoot() const;
    // True when the pairs form one binary tree over all 2N-1 nodes, with the
    // root found by FindRoot.
    bool IsWellFormed() const;
    // Removes taxon k; raises when k is out of range or its parent is the
    // root (the root would be left with one child).
    void RemoveOTU(std::int32_t k);
    // Adds a taxon on the branch above node t (0..2N-2).
    void AddOTU(std::int32_t t);

    // The binary block. ReadFromFile expects N and the flags already set;
    // Version gates: statistics from 401 (before only with isStats), the data
    // coverage from 606. A short block raises EDamagedStream.
    void WriteToFile(std::ostream& out) const;
    void ReadFromFile(TBinaryReader& in, std::int32_t version);
    // Bytes of the block for this tree's N and flags.
    static std::int64_t BlockSize(std::int32_t n, bool withBLen, bool withSE, std::int32_t version,
                                  bool withStats);
    void WriteNodeFlags(std::ostream& out) const;
    void ReadNodeFlags(TBinaryReader& in);

    std::vector<std::string> StateToStringList(const std::string& comment) const;

private:
    std::int32_t ParentOf(std::int32_t node, const std::vector<std::int32_t>& parents) const;
    std::vector<std::int32_t> Parents() const;
    void EnsureDataCoverage();

    double FFreq = 0, FValue = 0, FValue2 = 0;
    std::int32_t FN = 2;
    std::vector<TNodePair> FNode;
    bool FHasBLen = false, FHasSE = false, FIsStats = false;
    std::vector<double> FBLen, FSE, FStats;
    std::vector<bool> FNodeFlagA, FNodeFlagB, FIsOutgroup;
    // Empty until a value is set: all zeros (most trees never carry any).
    std::vector<double> FDataCoverage;
};

// A new tree with Source's size and flags, assigned from it.
std::unique_ptr<TTreeData> CopyTreeData(const TTreeData& source);

} // namespace zelk
