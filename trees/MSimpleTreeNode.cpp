/*
 * Supports trees built from linked nodes: it copies a whole node array, prints a tree as a text
 * table and orders nodes for sorting. Cloning relies on NodeId being the index of a node in its
 * array, because that is how a source pointer is turned into the matching destination pointer.
 * DumpNodeArray finds the root and passes it to DebugTable, which walks down through Des1 and Des2
 * and formats each node with DebugTableRow.
 */
#include "trees/MSimpleTreeNode.h"

#include <cstdio>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

void TSimpleTreeNode::SetSpName(const std::string& name) {
    SpName = LowerCase(name);
}

// Turning the list on keeps one that already exists, with its entries; turning it off destroys it.
// A list just created is empty, so HasPatristicDistances stays false until something is added.
void TSimpleTreeNode::SetHasPatristicDistances(bool value) {
    if (value && !PatristicDistances)
        PatristicDistances = std::make_unique<TPatristicDistances>();
    else if (!value)
        PatristicDistances.reset();
}

bool TSimpleTreeNode::HasPatristicDistances() const {
    return PatristicDistances && PatristicDistances->Count() > 0;
}

std::string TSimpleTreeNode::GetDisplayName() const {
    if (!ExtraText3.empty())
        return ExtraText3;
    if (!SpName.empty())
        return SpName;
    return ExtraText4;
}

void CloneSimpleTreeNodeArray(const TSimpleTreeNodeArray& source,
                              TSimpleTreeNodeArray& destination) {
    // Checked before anything is written, so a refused call leaves the destination untouched.
    if (destination.size() < source.size())
        throw Exception("CloneSimpleTreeNodeArray: the destination holds fewer nodes than the "
                        "source.");
    // Translates a link by NodeId, not by address: a source link to node 7 becomes destination[7].
    // A null link, or an id outside the destination, becomes null.
    auto mapped = [&](const TSimpleTreeNode* n) -> TSimpleTreeNode* {
        if (!n || n->NodeId < 0 || static_cast<std::size_t>(n->NodeId) >= destination.size())
            return nullptr;
        return destination[static_cast<std::size_t>(n->NodeId)];
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const TSimpleTreeNode& s = *source[i];
        TSimpleTreeNode& d = *destination[i];
        d.SetSpName(s.SpName);
        d.Depth = s.Depth;
        if (s.Ancestor)
            d.Ancestor = mapped(s.Ancestor);
        if (!s.IsOtu) {
            d.Des1 = mapped(s.Des1);
            d.Des2 = mapped(s.Des2);
        }
        d.NodeId = s.NodeId;
        d.TempInd = s.TempInd;
        d.IsDup = s.IsDup;
        d.Marker1 = s.Marker1;
        d.IsOtu = s.IsOtu;
        d.Marker2 = s.Marker2;
        d.OtuName = s.OtuName;
        d.NameList = s.NameList;
        d.AncInd = s.AncInd;
        d.ExtraText1 = s.ExtraText1;
        d.ExtraText2 = s.ExtraText2;
        d.ExtraText3 = s.ExtraText3;
        d.ExtraText4 = s.ExtraText4;
        d.ExtraText5 = s.ExtraText5;
        d.ExtraText6 = s.ExtraText6;
        d.ExtraText7 = s.ExtraText7;
        d.Height = s.Height;
        // The list is copied entry by entry into one the destination owns, so later changes to
        // either tree do not reach the other.
        if (s.PatristicDistances) {
            d.SetHasPatristicDistances(true);
            d.PatristicDistances->Assign(*s.PatristicDistances);
        }
    }
}

namespace {

// Text beyond 511 characters is cut, and snprintf still terminates it.
std::string Format(const char* format, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

const char* BoolText(bool b) {
    return b ? "True" : "False";
}

} // namespace

std::string DebugTableRow(const TSimpleTreeNode& n) {
    if (n.IsOtu || !n.Des1 || !n.Des2)
        return Format("%8d %7d %6d %6d %6s %6s %6s %6s %-30s %-20s", n.TempInd, n.AncInd, n.Depth,
                      n.NodeId + 1, "-", "-", BoolText(n.IsOtu), BoolText(n.IsDup),
                      n.OtuName.substr(0, 400).c_str(), n.SpName.substr(0, 60).c_str());
    // Ids are printed one-based, so NodeId 0 appears as 1.
    return Format("%8d %7d %6d %6d %6s %6s %6s %6s", n.TempInd, n.AncInd, n.Depth, n.NodeId + 1,
                  std::to_string(n.Des1->NodeId + 1).c_str(),
                  std::to_string(n.Des2->NodeId + 1).c_str(), BoolText(n.IsOtu), BoolText(n.IsDup));
}

std::vector<std::string> DebugTable(const TSimpleTreeNode& root) {
    std::vector<std::string> lines;
    lines.push_back(Format("%8s %7s %6s %6s %6s %6s %6s %6s %20s %20s", "TempInd", "AncInd",
                           "Depth", "NodeId", "Des1", "Des2", "IsOtu", "IsDup", "OtuName",
                           "SpName"));
    std::vector<const TSimpleTreeNode*> stack{&root};
    while (!stack.empty()) {
        const TSimpleTreeNode* n = stack.back();
        stack.pop_back();
        lines.push_back(DebugTableRow(*n));
        if (!n->IsOtu && n->Des1 && n->Des2) {
            // Des2 is pushed first so that Des1 is popped first: rows come out in pre-order, a
            // node before its Des1 subtree and that before its Des2 subtree.
            stack.push_back(n->Des2);
            stack.push_back(n->Des1);
        }
    }
    return lines;
}

std::vector<std::string> DumpNodeArray(const TSimpleTreeNodeArray& nodes) {
    // The first node without an ancestor is taken as the root. Null entries are skipped, and an
    // array with no such node gives no lines.
    for (const TSimpleTreeNode* n : nodes)
        if (n && !n->Ancestor)
            return DebugTable(*n);
    return {};
}

int CompareNodesForSort(const TSimpleTreeNode& a, const TSimpleTreeNode& b) {
    if (a.IsOtu != b.IsOtu)
        return a.IsOtu ? -1 : 1;
    if (a.NodeId == b.NodeId)
        return 0;
    if (a.IsOtu)
        return a.NodeId < b.NodeId ? -1 : 1;
    // Taxa 0 and 2 with internal nodes 5 and 7 sort as 0, 2, 7, 5.
    return a.NodeId > b.NodeId ? -1 : 1;
}

} // namespace zelk
