// A light linked node for algorithms that walk a tree recursively. A tree of
// N taxa is an array of 2N-1 nodes indexed by NodeId: 0..N-1 the taxa,
// N..2N-2 the internal nodes (the numbering of TTreeData).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "trees/MPatristicDist.h"

namespace zelk {

class TSimpleTreeNode {
public:
    std::string SpName;      // always lower case (SetSpName)
    std::int32_t Depth = -1; // taxa -1; an internal node 1 + its deeper child's
    TSimpleTreeNode* Ancestor = nullptr;
    TSimpleTreeNode* Des1 = nullptr;
    TSimpleTreeNode* Des2 = nullptr;
    std::int32_t NodeId = -1;
    std::int32_t TempInd = -1;
    bool IsDup = false;
    bool Marker1 = false;
    bool IsOtu = false;
    bool IsOutgroupMember = false;
    bool Marker2 = false;
    std::string OtuName;
    std::string Sequence;
    std::set<std::string> NameList;
    std::int32_t AncInd = -1;
    std::string ExtraText1, ExtraText2, ExtraText3, ExtraText4, ExtraText5, ExtraText6, ExtraText7;
    double DataCoverage = 0.0;
    double SE = 0.0;
    double BLen = 0.0;
    double Height = 0.0;
    std::unique_ptr<TPatristicDistances> PatristicDistances;

    void SetSpName(const std::string& name);
    void SetHasPatristicDistances(bool value);
    bool HasPatristicDistances() const;
    std::string GetDisplayName() const;
};

using TSimpleTreeNodeArray = std::vector<TSimpleTreeNode*>;
using TSimpleTreeNodeArrayArray = std::vector<TSimpleTreeNodeArray>;

// Copies every source node into the destination node of the same index; the
// copy's links point into the destination. BLen, SE, DataCoverage, Sequence
// and IsOutgroupMember are not copied. Raises when the destination is
// shorter.
void CloneSimpleTreeNodeArray(const TSimpleTreeNodeArray& source,
                              TSimpleTreeNodeArray& destination);
std::string DebugTableRow(const TSimpleTreeNode& node);
std::vector<std::string> DebugTable(const TSimpleTreeNode& root);
std::vector<std::string> DumpNodeArray(const TSimpleTreeNodeArray& nodes);
// Taxa first in ascending NodeId, then internal nodes in descending NodeId.
int CompareNodesForSort(const TSimpleTreeNode& a, const TSimpleTreeNode& b);

} // namespace zelk
