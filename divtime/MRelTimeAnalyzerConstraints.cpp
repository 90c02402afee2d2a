// Calibrated RelTime runs: the time factor from the calibrations, the refit
// of the heights when no single factor meets every bound, and the
// divergence-time table.
#include <cmath>
#include <new>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "divtime/PropagateTimeBounds.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

constexpr long double Zero = 1e-12L;

std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Fixed(long double value, std::int32_t width, std::int32_t decimals) {
    return FloatToStrWidth(static_cast<double>(value), width, decimals);
}

template <class F> auto RaisedPlain(F&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

} // namespace

// A node's bounds on its relative height: its times over the factor mid
// (none for a taxon).
void TRelTimeAnalyzer::SetRelTimeBounds(const TRelTimeSimpleTreeNode& v, long double mid) {
    TRelTimeBounds& b = FBounds[Slot(v)];
    b.MinRelTime = v.IsOtu ? 0.0L : MinTimes[Sz(v.Index)] / mid;
    b.MaxRelTime = v.IsOtu ? 0.0L : MaxTimes[Sz(v.Index)] / mid;
}

struct TRelTimeAnalyzer::TIndexView {
    std::vector<long double> Height;
    std::vector<std::int32_t> Ancestor;
    // The internal nodes, each after its descendants (the stored order).
    std::vector<TInternalLinks> Upward;
};

// One sweep through the stored order: the children come before their parent,
// so their indices are known when it is reached.
TRelTimeAnalyzer::TIndexView TRelTimeAnalyzer::IndexView() const {
    TIndexView view;
    view.Height.resize(FNodes.size());
    view.Ancestor.assign(FNodes.size(), -1);
    view.Upward.reserve(Sz(FNoOfOTUs > 0 ? FNoOfOTUs - 1 : 0));
    std::vector<std::int32_t> indexOfSlot(FNodes.size());
    for (const TRelTimeSimpleTreeNode& v : FNodes) {
        indexOfSlot[Slot(v)] = v.Index;
        view.Height[Sz(v.Index)] = v.Height;
        if (v.IsOtu)
            continue;
        const std::int32_t d1 = indexOfSlot[Slot(*v.Des1)], d2 = indexOfSlot[Slot(*v.Des2)];
        view.Ancestor[Sz(d1)] = v.Index;
        view.Ancestor[Sz(d2)] = v.Index;
        view.Upward.push_back({v.Index, d1, d2});
    }
    return view;
}

// lo is the largest ratio of a minimum time to its node's height, hi the
// smallest positive ratio of a maximum time: any factor between them meets
// every bound.
void TRelTimeAnalyzer::FactorBounds(const std::vector<long double>& heights, long double& lo,
                                    long double& hi) const {
    const std::int32_t n = FNoOfOTUs;
    auto ratio = [&](const TDivTimesArray& times, std::int32_t i) {
        const long double h = heights[Sz(i)];
        return h > Zero ? times[Sz(i)] / h : 0.0L;
    };
    lo = ratio(MinTimes, n);
    hi = ratio(MaxTimes, n);
    for (std::int32_t i = n + 1; i <= 2 * n - 2; ++i) {
        if (!(heights[Sz(i)] > Zero))
            continue;
        lo = std::max(lo, ratio(MinTimes, i));
        const long double up = ratio(MaxTimes, i);
        if (hi < Zero)
            hi = up;
        else if (up > Zero && up < hi)
            hi = up;
    }
}

// Shifting the subtree of w by x: w's ancestor already has its new height;
// the shift is spread over the subtree in proportion to each node's height
// above its base and kept within each node's bounds.
void TRelTimeAnalyzer::ShiftSubtree(TRelTimeSimpleTreeNode& start, long double shift,
                                    TShiftStack& stack) {
    stack.assign(1, {&start, shift});
    while (!stack.empty()) {
        auto [w, x] = stack.back();
        stack.pop_back();
        if (w->IsOtu)
            continue;
        const long double h = w->Ancestor->Height;
        const long double d = h - x - w->BaseHeight;
        if (std::fabs(x) < Zero || d < Zero)
            continue;
        long double own = x * (w->Height - w->BaseHeight) / d;
        const TRelTimeBounds& b = FBounds[Slot(*w)];
        if (b.MaxRelTime > Zero && w->Height + own > b.MaxRelTime)
            own = b.MaxRelTime - w->Height;
        else if (w->Height > Zero && w->Height + own < b.MinRelTime)
            own = b.MinRelTime - w->Height;
        w->Height += own;
        // The second descendant first: it is stored just before w, so the
        // walk goes down through memory (siblings never read each other).
        stack.emplace_back(w->Des1, own);
        stack.emplace_back(w->Des2, own);
    }
}

// The fit pass, children first: each node's height from its two lineages,
// kept within its bounds, with the subtrees moved along; the value of a node
// is the new height of the upper end of its branch. Each node takes its
// bounds (the times over mid) as the pass reaches it: the shifts only move
// nodes already passed. Nothing above a node has moved when it is reached,
// so its height then is the one a failed refit puts back (saved, in the
// stored order).
long double TRelTimeAnalyzer::FitPass(long double mid, std::vector<long double>& saved) {
    // One value per internal node (index less the taxa).
    const std::int32_t n = FNoOfOTUs;
    std::vector<long double> upper(Sz(n - 1), 0.0L);
    saved.clear();
    saved.reserve(Sz(n - 1));
    TShiftStack stack;
    // A taxon's branch ends at its ancestor's height at the time.
    auto value = [&](const TRelTimeSimpleTreeNode& d, const TRelTimeSimpleTreeNode& parent) {
        return d.IsOtu ? parent.Height : upper[Sz(d.Index - n)];
    };
    for (TRelTimeSimpleTreeNode& node : FNodes) {
        SetRelTimeBounds(node, mid);
        if (node.IsOtu)
            continue;
        TRelTimeSimpleTreeNode* const v = &node;
        saved.push_back(v->Height);
        TRelTimeSimpleTreeNode& l = *v->Des1;
        TRelTimeSimpleTreeNode& r = *v->Des2;
        const long double tl = value(l, *v) - l.BaseHeight;
        const long double tr = value(r, *v) - r.BaseHeight;
        const long double h = CombineHeights(tl, tr, l.BaseHeight, r.BaseHeight, tl + l.BaseHeight,
                                             tr + r.BaseHeight, Zero);
        const long double old = v->Height;
        const TRelTimeBounds& b = FBounds[Slot(*v)];
        if (b.MaxRelTime > Zero && h > b.MaxRelTime)
            v->Height = b.MaxRelTime;
        else if (h < b.MinRelTime)
            v->Height = b.MinRelTime;
        else
            v->Height = h;
        const bool nearL = std::fabs(old - tl) <= Zero, nearR = std::fabs(old - tr) <= Zero;
        if (std::fabs(v->Height - h) > Zero) {
            ShiftSubtree(l, v->Height - h, stack);
            ShiftSubtree(r, v->Height - h, stack);
        } else if (nearL && !nearR) {
            ShiftSubtree(l, v->Height - tl, stack);
        } else if (nearR && !nearL) {
            ShiftSubtree(r, v->Height - tr, stack);
        }
        const TRelTimeSimpleTreeNode* a = v->Ancestor;
        long double& up = upper[Sz(v->Index - n)];
        if (a != nullptr && old - v->BaseHeight > Zero)
            up =
                a->Height + (a->Height - v->BaseHeight) * (v->Height - old) / (old - v->BaseHeight);
        else
            up = v->Height;
    }
    return upper[Sz(FRoot->Index - n)];
}

void TRelTimeAnalyzer::Refit(TTreeData& result, std::vector<long double>& heights,
                             long double mid) {
    // The fit moves only internal nodes' heights; the ones it saved as it
    // reached each node are what a failure puts back.
    std::vector<long double> saved;
    const long double x = FitPass(mid, saved);
    if (!(x > 0)) {
        auto it = saved.begin();
        for (TRelTimeSimpleTreeNode& v : FNodes)
            if (!v.IsOtu)
                v.Height = *it++;
        throw Exception("The divergence time constraints cannot be met: the heights refitted to "
                        "them leave the root at no height.");
    }
    // Parents first: a node's ancestor is final when the node is scaled, so
    // its branch's rate and its length in the result follow at once.
    for (std::size_t k = FNodes.size(); k-- > 0;) {
        TRelTimeSimpleTreeNode& v = FNodes[k];
        if (!v.IsOtu) {
            v.Height /= x;
            heights[Sz(v.Index)] = v.Height;
            FBounds[k].MinRelTime /= x;
            FBounds[k].MaxRelTime /= x;
        }
        const TRelTimeSimpleTreeNode* a = v.Ancestor;
        if (a == nullptr) {
            v.Rate = 1;
            continue;
        }
        v.Rate = a->Height > v.Height + Zero ? v.BLen / (a->Height - v.Height) : 0.0L;
        result.SetBLen(v.Index, static_cast<double>(a->Height - v.Height));
    }
}

std::unique_ptr<TTreeData> TRelTimeAnalyzer::ApplyConstraints(TDivTimesArray& minTimes,
                                                              TDivTimesArray& maxTimes) {
    if (!FTree || FRoot == nullptr)
        throw Exception("The RelTime analyzer has no tree to apply constraints to.");
    if (minTimes.size() != FNodes.size() || maxTimes.size() != FNodes.size())
        throw Exception("The divergence time arrays hold " + std::to_string(minTimes.size()) +
                        " and " + std::to_string(maxTimes.size()) + " entries; the tree has " +
                        std::to_string(FNodes.size()) + " nodes.");
    // Children before parents: the order of the bounds' propagation and of
    // the refit.
    TIndexView view = IndexView();
    PropagateTimeBounds(view.Upward, view.Ancestor, minTimes, maxTimes);
    if (FirstContradiction(minTimes, maxTimes, FNoOfOTUs) >= 0)
        throw Exception("Invalid divergence time constraints");
    if (&minTimes != &MinTimes)
        MinTimes = minTimes;
    if (&maxTimes != &MaxTimes)
        MaxTimes = maxTimes;

    long double lo = 0, hi = 0;
    FactorBounds(view.Height, lo, hi);
    if (!(lo + hi > 0))
        throw Exception("The divergence time constraints give no time factor: no calibrated "
                        "internal node has a height above zero.");
    auto result = NewResultTree();
    const long double mid = (lo + hi) / 2;
    FBounds.resize(FNodes.size());
    if (hi < lo) {
        Refit(*result, view.Height, mid);
        FactorBounds(view.Height, lo, hi);
    } else {
        for (const TRelTimeSimpleTreeNode& v : FNodes) {
            SetRelTimeBounds(v, mid);
            if (v.Ancestor != nullptr)
                result->SetBLen(v.Index, static_cast<double>(v.Ancestor->Height - v.Height));
        }
    }
    MinTimeFactor = lo;
    MaxTimeFactor = hi;
    if (lo > 0 && hi > 0)
        TimeFactor = (lo + hi) / 2;
    else
        TimeFactor = lo <= 0 ? hi : lo;
    return result;
}

std::unique_ptr<TTreeData>
TRelTimeAnalyzer::ComputeLSDivTimes(const TTreeData& tree, std::vector<std::string>& table,
                                    const std::vector<std::string>& names,
                                    std::vector<std::string>& labels, TCalibrations& calibrations) {
    return RaisedPlain([&] {
        table.clear();
        const auto t = RelativeTimes(tree);
        t->ResolveCalibrationNodes(calibrations);
        calibrations.PrepareDivTimeArrays(MinTimes, MaxTimes, t->NoOfOTUs(), false);
        auto result = ApplyConstraints(MinTimes, MaxTimes);
        GetCalibrationLabels(calibrations, labels);
        WriteDivTimeTable(table, names, labels);
        return result;
    });
}

std::unique_ptr<TTreeData>
TRelTimeAnalyzer::ComputeBLenDivTimes(const TTreeData& tree, std::vector<std::string>& table,
                                      const std::vector<std::string>& names,
                                      TCalibrations& calibrations) {
    return RaisedPlain([&] {
        table.clear();
        SetCalibrationTreeNodes(calibrations, tree.NoOfOTUs());
        const auto t = RelativeTimes(tree);
        calibrations.PrepareDivTimeArrays(MinTimes, MaxTimes, t->NoOfOTUs(), true);
        auto result = ApplyConstraints(MinTimes, MaxTimes);
        std::vector<std::string> labels;
        for (std::int32_t i = 0; i < NoOfNodes(); ++i)
            labels.push_back(CalibrationNameForNode(calibrations, i));
        WriteDivTimeTable(table, names, labels);
        return result;
    });
}

void TRelTimeAnalyzer::GetCalibrationLabels(const TCalibrations& calibrations,
                                            std::vector<std::string>& labels) const {
    const std::int32_t n = FNoOfOTUs;
    labels.assign(Sz(std::max(2 * n - 1, 0)), "-");
    for (std::int32_t i = 0; i < calibrations.Count(); ++i) {
        const TCalibrationTime& c = calibrations.GetItem(i);
        if (c.IsSamplingTime() || Trim(c.GetNodeName()).empty())
            continue;
        // A node outside the tree has no line.
        if (c.NodeID() < 0 || c.NodeID() > n - 2)
            continue;
        labels[Sz(n + c.NodeID())] = c.GetNodeName();
    }
}

std::string TRelTimeAnalyzer::CalibrationNameForNode(const TCalibrations& calibrations,
                                                     std::int32_t index) const {
    for (std::int32_t i = 0; i < calibrations.Count(); ++i)
        if (calibrations.GetItem(i).TreeNodeID == index)
            return calibrations.GetItem(i).GetNodeName();
    return "-";
}

void TRelTimeAnalyzer::WriteDivTimeTable(std::vector<std::string>& table,
                                         const std::vector<std::string>& names,
                                         const std::vector<std::string>& labels) const {
    const std::int32_t n = static_cast<std::int32_t>(names.size());
    if (n != FNoOfOTUs || labels.size() < Sz(2 * n - 1))
        throw Exception("The divergence-time table needs one name per taxon (" +
                        std::to_string(FNoOfOTUs) + ") and one label per node; it was given " +
                        std::to_string(n) + " names and " + std::to_string(labels.size()) +
                        " labels.");
    std::size_t longest = 0;
    for (const std::string& s : names)
        longest = std::max(longest, s.size());
    for (const std::string& s : labels)
        longest = std::max(longest, s.size());
    const std::int32_t w = LabelColumnWidth(longest);
    auto cell = [](const std::string& s, std::size_t width) {
        return RightAligned(s, width) + "\t";
    };
    std::string header = FitStrToWidth("NodeLabel", w) + "\t" + cell("NodeId", 6) +
                         cell("Des1", 6) + cell("Des2", 6) + cell("RelTime", 16) +
                         cell("Rate", 16) + cell("DivTime", 16);
    table.push_back(NoDataCoverage ? Trim(header) : header + RightAligned("Data Coverage", 13));
    for (std::int32_t k = 0; k < n; ++k) {
        const TRelTimeSimpleTreeNode& v = Node(k);
        std::string line = FitStrToWidth(names[Sz(k)], w) + "\t" +
                           cell(std::to_string(v.Index + 1), 6) + cell("-", 6) + cell("-", 6) +
                           cell("-", 16) + Fixed(v.Rate, 16, 6) + "\t" + RightAligned("-", 16);
        if (!NoDataCoverage)
            line += RightAligned("-", 13);
        table.push_back(line);
    }
    for (std::int32_t i = n; i <= 2 * n - 2; ++i) {
        const TRelTimeSimpleTreeNode& v = Node(i);
        std::string line =
            FitStrToWidth(labels[Sz(i)], w) + "\t" + cell(std::to_string(v.Index + 1), 6) +
            cell(std::to_string(v.Des1->Index + 1), 6) +
            cell(std::to_string(v.Des2->Index + 1), 6) + Fixed(v.Height, 16, 6) + "\t" +
            Fixed(v.Rate, 16, 6) + "\t" + Fixed(v.Height * TimeFactor, 16, 6) + "\t";
        table.push_back(NoDataCoverage ? Trim(line)
                                       : line + Fixed(v.DataCoverage * 100.0, 13, 2) + "%");
    }
}

void TRelTimeAnalyzer::GetNewick(std::string& text, const std::vector<std::string>& names,
                                 bool absoluteTimes) const {
    text.clear();
    if (FRoot == nullptr)
        return;
    const long double scale = absoluteTimes ? std::fabs(TimeFactor) : 1.0L;
    auto length = [&](const TRelTimeSimpleTreeNode& v, const TRelTimeSimpleTreeNode& d) {
        const long double span = d.IsOtu ? v.Height : v.Height - d.Height;
        return Trim(Fixed(span * scale, 16, 7));
    };
    // Post-order with explicit states: 0 = open, 1 = after the first child.
    std::vector<std::pair<const TRelTimeSimpleTreeNode*, int>> stack{{FRoot, 0}};
    std::vector<std::string> parts;
    while (!stack.empty()) {
        auto& [v, state] = stack.back();
        if (v->IsOtu) {
            const std::string name =
                Sz(v->Index) < names.size() ? names[Sz(v->Index)] : std::to_string(v->Index);
            parts.push_back("'" + name + "'");
            stack.pop_back();
            continue;
        }
        if (state == 0) {
            state = 1;
            const TRelTimeSimpleTreeNode* open = v;
            stack.emplace_back(open->Des2, 0);
            stack.emplace_back(open->Des1, 0);
            continue;
        }
        std::string right = std::move(parts.back());
        parts.pop_back();
        std::string left = std::move(parts.back());
        parts.pop_back();
        parts.push_back("(" + left + ":" + length(*v, *v->Des1) + "," + right + ":" +
                        length(*v, *v->Des2) + ")");
        stack.pop_back();
    }
    text = parts.back() + ";";
}

} // namespace zelk
