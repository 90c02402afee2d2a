#include "divtime/MRelTimeAnalyzer.h"

#include <charconv>
#include <cmath>
#include <new>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

constexpr long double HeightThreshold = 1e-11L;

long double Top(const TRelTimeSimpleTreeNode& v) {
    return v.Height + v.BLen;
}

// Rounded to 8 significant digits, then written with 5 decimals.
std::string RelTimeNumber(long double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                 std::chars_format::scientific, 7);
    double rounded = 0;
    std::from_chars(buf, r.ptr, rounded);
    return PadStrToWidth(FloatToStrWidth(rounded, 0, 5), 12);
}

} // namespace

long double CombineHeights(long double a, long double b, long double baseL, long double baseR,
                           long double topL, long double topR, long double eps) {
    if (a > eps && b > eps) {
        const long double d = std::fabs(baseL - baseR);
        const long double rise = (d + std::sqrt(d * d + 4 * a * b)) / 2;
        return (baseL >= baseR ? baseR : baseL) + rise;
    }
    if (a > eps)
        return baseL + a / 2;
    if (b > eps)
        return baseR + b / 2;
    return topL > topR ? topL : topR;
}

std::int32_t LabelColumnWidth(std::size_t longest) {
    if (longest < 15)
        return 15;
    if (longest <= 100)
        return static_cast<std::int32_t>(longest) + 3;
    return 100;
}

void TRelTimeSimpleTreeNode::Assign(const TRelTimeSimpleTreeNode& s) {
    BLen = s.BLen;
    Rate = s.Rate;
    Height = s.Height;
    Index = s.Index;
    IsOtu = s.IsOtu;
    Des1 = Des2 = Ancestor = nullptr;
}

TRelTimeAnalyzer::TRelTimeAnalyzer() = default;

TRelTimeAnalyzer::~TRelTimeAnalyzer() = default;

TRelTimeSimpleTreeNode* TRelTimeAnalyzer::GetNode(std::int32_t index) {
    return index >= 0 && index < NoOfNodes() ? &Node(index) : nullptr;
}

const TRelTimeSimpleTreeNode* TRelTimeAnalyzer::GetNode(std::int32_t index) const {
    return index >= 0 && index < NoOfNodes() ? &Node(index) : nullptr;
}

TRelTimeBounds* TRelTimeAnalyzer::GetBounds(std::int32_t index) {
    if (index < 0 || index >= NoOfNodes())
        return nullptr;
    FBounds.resize(FNodes.size());
    return &FBounds[Sz(FSlot[Sz(index)])];
}

void TRelTimeAnalyzer::Report(std::int32_t percent) const {
    if (OnProgress)
        OnProgress(percent, "");
}

// The nodes are stored in the order of a post-order walk from the root
// (first descendant first), so every node follows its descendants and a
// subtree is one stretch of memory; each is filled once, in that order. The
// walk goes through the tree's pair array, which is far smaller than the
// nodes, and checks the pairs as it goes: each node is named once, within
// the tree, and every node is reached from the root.
void TRelTimeAnalyzer::SetTreeData(const TTreeData& tree) {
    BuildNodes<true>(tree);
}

void TRelTimeAnalyzer::SetTreeData(const TTreeData& tree, bool coverageAndProgress) {
    if (coverageAndProgress)
        BuildNodes<true>(tree);
    else
        BuildNodes<false>(tree);
}

template <bool CoverageAndProgress> void TRelTimeAnalyzer::BuildNodes(const TTreeData& tree) {
    constexpr const char* NotOneTree = "The tree's node pairs do not form one binary tree.";
    const std::int32_t n = tree.NoOfOTUs();
    const std::int32_t root = tree.FindRoot();
    if (root < n)
        throw Exception(NotOneTree);
    // Built aside, so that a failure leaves the nodes as they were.
    const std::vector<TNodePair>& pairs = tree.Nodes();
    const std::size_t count = Sz(2 * n - 1);
    TNodeBlock<TRelTimeSimpleTreeNode> nodes(count);
    // A node's place once built; -2 while it waits on the stack, -1 before.
    std::vector<std::int32_t> slot(count, -1);
    auto node = [&](std::int32_t i) -> TRelTimeSimpleTreeNode& { return nodes[Sz(slot[Sz(i)])]; };
    // Each node is built when the walk takes it, after its descendants, so
    // their places are known. An internal node is pushed again as ~index, to
    // be taken once its descendants are.
    std::int32_t pairsDone = 0;
    std::vector<std::int32_t> stack{root};
    slot[Sz(root)] = -2;
    auto wait = [&](std::int32_t c) {
        if (c < 0 || Sz(c) >= count || slot[Sz(c)] != -1)
            throw Exception(NotOneTree);
        slot[Sz(c)] = -2;
        stack.push_back(c);
    };
    while (!stack.empty()) {
        const std::int32_t top = stack.back();
        stack.pop_back();
        if (top >= n) {
            const TNodePair& pair = pairs[Sz(top - n)];
            stack.push_back(~top);
            wait(pair.des2);
            wait(pair.des1);
            continue;
        }
        const std::int32_t i = top < 0 ? ~top : top;
        slot[Sz(i)] = static_cast<std::int32_t>(nodes.size());
        TRelTimeSimpleTreeNode& v = nodes.emplace_back(i);
        v.IsOtu = i < n;
        if (i != root)
            v.BLen = std::max(static_cast<long double>(tree.GetBLen(i)), 0.0L);
        if (v.IsOtu)
            continue;
        const TNodePair& pair = pairs[Sz(i - n)];
        if constexpr (CoverageAndProgress)
            v.DataCoverage = tree.GetDataCoverage(i - n);
        v.Des1 = &node(pair.des1);
        v.Des2 = &node(pair.des2);
        v.Des1->Ancestor = &v;
        v.Des2->Ancestor = &v;
        if constexpr (CoverageAndProgress)
            if (pairsDone % 50 == 0 && n > 2)
                Report(static_cast<std::int32_t>(std::lround(100.0 * pairsDone / (n - 2))));
        ++pairsDone;
    }
    if (nodes.size() != count)
        throw Exception(NotOneTree);
    FNodes = std::move(nodes);
    FSlot = std::move(slot);
    FBounds.clear();
    FNoOfOTUs = n;
    FRoot = &FNodes.back();
    FRoot->Des2->BLen += FRoot->Des1->BLen;
    FRoot->Des1->BLen = 0;
}

// Adjusting the subtree of w by x (spreading an ancestor's shift over the
// lineage in proportion to each node's height above the base) multiplies
// every height in the subtree by one factor, since the bases are 0. So each
// node takes its own shift at once and keeps the factor for its subtree;
// the factors are multiplied into the heights in one pass at the end, which
// keeps the pass linear in the number of nodes. The factors are kept in the
// nodes' Rate fields, which the downward pass turns into the rates (so no
// work array of the tree's size is needed).
void TRelTimeAnalyzer::HeightPass() {
    const std::int32_t nodes = NoOfNodes();
    auto count = [&] {
        ++NodeCounter;
        if (NodeCounter % 50 == 0)
            Report(static_cast<std::int32_t>(std::lround(100.0 * NodeCounter / (nodes - 1))));
    };
    // w's ancestor has its new height; H - x is the top w had before.
    auto adjust = [&](TRelTimeSimpleTreeNode& w, long double x) {
        const long double h = w.Ancestor->Height;
        const long double d = h - x - w.BaseHeight;
        if (d < HeightThreshold)
            return;
        const long double old = w.Height;
        w.Height += x * (w.Height - w.BaseHeight) / d;
        if (!w.IsOtu && old >= HeightThreshold)
            w.Rate = w.Height / old;
    };
    // A node's factor starts at 1 before its ancestor (later in the order)
    // may set it.
    for (TRelTimeSimpleTreeNode& node : FNodes) {
        TRelTimeSimpleTreeNode* const v = &node;
        v->Rate = 1;
        count();
        if (v->IsOtu) {
            v->Height = 0;
            continue;
        }
        TRelTimeSimpleTreeNode& l = *v->Des1;
        TRelTimeSimpleTreeNode& r = *v->Des2;
        if (v == FRoot) {
            const long double s = l.BLen + r.BLen;
            if (s <= std::fabs(l.Height - r.Height)) {
                // The joined root branch cannot reach the lower child.
                TRelTimeSimpleTreeNode& low = r.Height < l.Height ? r : l;
                TRelTimeSimpleTreeNode& high = &low == &r ? l : r;
                high.BLen = 0;
                low.BLen = s;
                v->Height = Top(low);
                adjust(high, v->Height - high.Height);
                continue;
            }
            l.BLen = (s - (l.Height - r.Height)) / 2;
            r.BLen = (s - (r.Height - l.Height)) / 2;
            v->Height = (Top(l) + Top(r)) / 2;
        }
        const long double h =
            CombineHeights(Top(l) - l.BaseHeight, Top(r) - r.BaseHeight, l.BaseHeight, r.BaseHeight,
                           Top(l), Top(r), HeightThreshold);
        v->Height = h;
        const long double topL = Top(l), topR = Top(r);
        adjust(l, h - topL);
        adjust(r, h - topR);
    }
}

// Parents first, in one sweep: each internal node hands its descendants the
// product of the factors above them (its Rate holds that product by then):
// their heights take it, and their Rate becomes it times their own factor.
// The node's height and its ancestor's are then final, so its branch's
// length in the result is their difference, and its Rate becomes the
// branch's rate (the ancestor's across a branch of no duration; 1 at the
// root).
void TRelTimeAnalyzer::DownwardPass(TTreeData& result) {
    for (auto it = FNodes.rbegin(); it != FNodes.rend(); ++it) {
        TRelTimeSimpleTreeNode& v = *it;
        if (!v.IsOtu)
            for (TRelTimeSimpleTreeNode* w : {v.Des1, v.Des2})
                if (!w->IsOtu) {
                    w->Height *= v.Rate;
                    w->Rate = v.Rate * w->Rate;
                }
        const TRelTimeSimpleTreeNode* a = v.Ancestor;
        if (a == nullptr) {
            v.Rate = 1;
            continue;
        }
        const long double span = a->Height - v.Height;
        result.SetBLen(v.Index, static_cast<double>(span));
        v.Rate = span >= HeightThreshold ? v.BLen / span : a->Rate;
    }
}

// The tree the lengths of a run go into.
std::unique_ptr<TTreeData> TRelTimeAnalyzer::NewResultTree() const {
    auto result = CopyTreeData(*FTree);
    result->SetisBLen(true);
    return result;
}

std::unique_ptr<TTreeData> TRelTimeAnalyzer::ComputeHeights() {
    if (!FTree || FRoot == nullptr || FTree->NoOfOTUs() != FNoOfOTUs)
        throw Exception("The RelTime analyzer has no tree to compute heights on.");
    auto result = NewResultTree();
    NodeCounter = 0;
    HeightPass();
    DownwardPass(*result);
    return result;
}

std::unique_ptr<TTreeData> TRelTimeAnalyzer::RelativeTimes(const TTreeData& tree) {
    if (!tree.isBLen())
        throw Exception("RelTime needs a tree with branch lengths.");
    for (std::int32_t j = 0; j <= 2 * tree.NoOfOTUs() - 3; ++j)
        if (!std::isfinite(tree.GetBLen(j)))
            throw Exception("RelTime needs finite branch lengths; the branch above node " +
                            std::to_string(j + 1) + " has none.");
    auto copy = CopyTreeData(tree);
    copy->SetisSE(false);
    copy->SetisBLen(true);
    copy->SetisStats(true);
    SetTreeData(*copy);
    FTree = std::move(copy);
    return ComputeHeights();
}

std::unique_ptr<TTreeData> TRelTimeAnalyzer::ComputeRelativeTimes(const TTreeData& tree) {
    try {
        return RelativeTimes(tree);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A divergence-time calibration's node in tree numbering; a sampling time
// keeps its taxon.
void TRelTimeAnalyzer::SetCalibrationTreeNodes(TCalibrations& calibrations, std::int32_t n) {
    for (std::int32_t i = 0; i < calibrations.Count(); ++i) {
        TCalibrationTime& c = calibrations.GetItem(i);
        c.TreeNodeID = c.IsSamplingTime() ? c.NodeID() : c.NodeID() + n;
    }
}

std::unique_ptr<TTreeData> TRelTimeAnalyzer::ComputeRelativeTimes(const TTreeData& tree,
                                                                  TCalibrations& calibrations) {
    SetCalibrationTreeNodes(calibrations, tree.NoOfOTUs());
    return ComputeRelativeTimes(tree);
}

std::unique_ptr<TTreeData>
TRelTimeAnalyzer::ComputeRelTimes(const TTreeData& tree, std::vector<std::string>& table,
                                  const std::vector<std::string>& names,
                                  const std::vector<std::string>* labels) {
    try {
        table.clear();
        auto result = RelativeTimes(tree);
        const std::int32_t n = FNoOfOTUs;
        if (static_cast<std::int32_t>(names.size()) < n)
            throw Exception("The RelTime table needs " + std::to_string(n) + " taxon names, not " +
                            std::to_string(names.size()) + ".");
        auto label = [&](std::int32_t i) -> std::string {
            if (labels != nullptr && Sz(i) < labels->size() && !(*labels)[Sz(i)].empty())
                return (*labels)[Sz(i)];
            return "-";
        };
        std::size_t longest = 0;
        for (std::int32_t k = 0; k < n; ++k)
            longest = std::max(longest, names[Sz(k)].size());
        if (labels != nullptr)
            for (const std::string& s : *labels)
                longest = std::max(longest, s.size());
        const std::int32_t w = LabelColumnWidth(longest);
        auto field = [](const std::string& s) { return PadStrToWidth(s, 12) + "\t"; };
        table.push_back(FitStrToWidth("NodeLabel", w) + "\t" + field("NodeId") + field("Des1") +
                        field("Des2") + field("RelTime") + field("Rate"));
        for (std::int32_t k = 0; k < n; ++k) {
            const TRelTimeSimpleTreeNode& v = Node(k);
            table.push_back(FitStrToWidth(names[Sz(k)], w) + "\t" +
                            field(std::to_string(v.Index + 1)) + field("-") + field("-") +
                            field("-") + RelTimeNumber(v.Rate) + "\t");
        }
        for (std::int32_t i = n; i <= 2 * n - 2; ++i) {
            const TRelTimeSimpleTreeNode& v = Node(i);
            table.push_back(FitStrToWidth(label(i - n), w) + "\t" +
                            field(std::to_string(v.Index + 1)) +
                            field(std::to_string(v.Des1->Index + 1)) +
                            field(std::to_string(v.Des2->Index + 1)) + RelTimeNumber(v.Height) +
                            "\t" + RelTimeNumber(v.Rate) + "\t");
        }
        return result;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

// ---- Copies and helpers no analysis calls ------------------------------------------

void TRelTimeAnalyzer::Assign(const TRelTimeAnalyzer& source) {
    if (source.FTree)
        FTree = CopyTreeData(*source.FTree);
    FNoOfOTUs = source.FNoOfOTUs;
    FNodes = TNodeBlock<TRelTimeSimpleTreeNode>(source.FNodes.size());
    FSlot = source.FSlot;
    auto copyOf = [&](const TRelTimeSimpleTreeNode* v) {
        return v == nullptr ? nullptr : &FNodes[source.Slot(*v)];
    };
    for (const TRelTimeSimpleTreeNode& s : source.FNodes)
        FNodes.emplace_back().Assign(s);
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        const TRelTimeSimpleTreeNode& s = source.FNodes[i];
        FNodes[i].Des1 = copyOf(s.Des1);
        FNodes[i].Des2 = copyOf(s.Des2);
        FNodes[i].Ancestor = copyOf(s.Ancestor);
    }
    FRoot = copyOf(source.FRoot);
    FBounds = source.FBounds;
    NodeCounter = source.NodeCounter;
    TimeFactor = source.TimeFactor;
    MinTimeFactor = source.MinTimeFactor;
    MaxTimeFactor = source.MaxTimeFactor;
    MinTimes = source.MinTimes;
    MaxTimes = source.MaxTimes;
}

void TRelTimeAnalyzer::GetTreeData(TTreeData& tree) const {
    if (tree.NoOfOTUs() != FNoOfOTUs || FRoot == nullptr)
        throw Exception("The tree does not have the analyzer's number of taxa.");
    tree.SetisBLen(true);
    tree.SetisSE(false);
    const std::int32_t n = FNoOfOTUs;
    long double below = 0;
    for (std::int32_t i = n; i <= 2 * n - 2; ++i) {
        const TRelTimeSimpleTreeNode& v = Node(i);
        tree.SetNode(i - n, v.Des1->Index, v.Des2->Index);
        tree.SetBLen(v.Des1->Index, static_cast<double>(v.Des1->BLen));
        tree.SetBLen(v.Des2->Index, static_cast<double>(v.Des2->BLen));
        tree.SetDataCoverage(i - n, v.DataCoverage);
    }
    for (std::int32_t i = 0; i < NoOfNodes(); ++i)
        if (Node(i).Ancestor != nullptr)
            below += Node(i).BLen;
    tree.SetValue(static_cast<double>(below));
}

std::int32_t TRelTimeAnalyzer::LabelIndexToNodeID(std::int32_t labelIndex) const {
    return labelIndex >= 0 && labelIndex < FNoOfOTUs - 1 ? FNoOfOTUs + labelIndex : -1;
}

void TRelTimeAnalyzer::FindNodeTaxa(std::int32_t index, std::int32_t& taxonA,
                                    std::int32_t& taxonB) const {
    taxonA = taxonB = -1;
    const TRelTimeSimpleTreeNode* v = GetNode(index);
    if (v == nullptr || v->IsOtu)
        return;
    const TRelTimeSimpleTreeNode* a = v;
    while (!a->IsOtu)
        a = a->Des1;
    const TRelTimeSimpleTreeNode* b = v;
    while (!b->IsOtu)
        b = b->Des2;
    taxonA = a->Index;
    taxonB = b->Index;
}

void TRelTimeAnalyzer::ScaleSubtree(TRelTimeSimpleTreeNode& node, long double factor) {
    if (factor <= 1e-12L)
        factor = 1;
    std::vector<TRelTimeSimpleTreeNode*> stack{&node};
    while (!stack.empty()) {
        TRelTimeSimpleTreeNode* v = stack.back();
        stack.pop_back();
        v->Rate /= factor;
        v->Height *= factor;
        if (!v->IsOtu) {
            stack.push_back(v->Des1);
            stack.push_back(v->Des2);
        }
    }
}

std::vector<std::string> TRelTimeAnalyzer::NodeDump(const TRelTimeSimpleTreeNode& node) const {
    std::vector<std::string> lines;
    std::vector<const TRelTimeSimpleTreeNode*> stack{&node};
    auto number = [](long double x) { return FloatToStrShortest(static_cast<double>(x)); };
    while (!stack.empty()) {
        const TRelTimeSimpleTreeNode* v = stack.back();
        stack.pop_back();
        lines.push_back("Index: " + std::to_string(v->Index));
        lines.push_back("Descendents: " + (v->IsOtu ? std::string("-")
                                                    : std::to_string(v->Des1->Index) + ", " +
                                                          std::to_string(v->Des2->Index)));
        lines.push_back("BLen: " + number(v->BLen));
        lines.push_back("Rate: " + number(v->Rate));
        lines.push_back("Height: " + number(v->Height));
        lines.push_back(std::string("IsOtu: ") + (v->IsOtu ? "True" : "False"));
        if (!v->IsOtu) {
            stack.push_back(v->Des2);
            stack.push_back(v->Des1);
        }
    }
    return lines;
}

} // namespace zelk
