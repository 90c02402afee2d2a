// The values of the node tables of clock trees and timetrees: per node its
// children, height and rate with their errors, data coverage and, for the
// timetree, the divergence time with its 95% interval.
#include <cmath>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLNodeTable.h"
#include "likelihood/MLTreeAnalyzer.h"

namespace zelk {

namespace {

// A value the table shows must be a number.
void RequireNumber(long double v) {
    if (std::isnan(v))
        throw Exception("A calculated value is NAN (Not a Number)");
}

const TMLTree& TreeToTabulate(const std::unique_ptr<TMLTree>& tree) {
    if (!tree)
        throw Exception("There is no likelihood tree to tabulate.");
    return *tree;
}

// The values every table reads of a node: its index and children, height,
// rate and their errors, and coverage.
TMLNodeValues NodeValues(const TMLTreeNode& x, bool isTip, bool bootstrapped) {
    TMLNodeValues v;
    v.Index = x.index;
    if (!isTip) {
        v.Des1 = x.des1->index;
        v.Des2 = x.des2->index;
        v.Height = x.height;
        v.HeightSE = x.hse();
    }
    v.Rate = x.rate;
    if (bootstrapped)
        v.RateSE = x.GetRateSE();
    v.DataCoverage = x.DataCoverage;
    return v;
}

TMLNodeTable EmptyTable(TMLNodeTable::TKind kind, const TMLTree& tree, bool globalClock,
                        bool bootstrapped) {
    TMLNodeTable table;
    table.Kind = kind;
    table.NoOfTips = tree.NoOfSeqs;
    table.GlobalClock = globalClock;
    table.Bootstrapped = bootstrapped;
    table.Nodes.reserve(static_cast<std::size_t>(2 * tree.NoOfSeqs - 1));
    return table;
}

} // namespace

void CheckNodeTableNames(const std::vector<std::string>& names, std::int32_t noOfTips) {
    if (names.size() < static_cast<std::size_t>(noOfTips))
        throw Exception("The table needs " + std::to_string(noOfTips) + " taxon names; " +
                        std::to_string(names.size()) + " given.");
}

TMLNodeTable TMLTreeAnalyzer::RelTimeTableValues() {
    TreeToTabulate(MLTree);
    TMLTree& tree = *MLTree;
    const std::int32_t n = tree.NoOfSeqs;
    tree.MarkOutgroupLineages();
    TMLNodeTable table =
        EmptyTable(TMLNodeTable::nkRelTime, tree, FSettings.IsGlobalClock, IsBootstrapped);
    const long double f = tree.TimeFactor;
    const long double z = 1.96L;
    for (std::int32_t i = 0; i < 2 * n - 1; ++i) {
        const TMLTreeNode& x = *tree.Node[static_cast<std::size_t>(i)];
        TMLNodeValues v = NodeValues(x, i < n, IsBootstrapped);
        if (i >= n) {
            RequireNumber(v.Height);
            RequireNumber(v.HeightSE);
        }
        RequireNumber(v.Rate);
        RequireNumber(v.RateSE);
        if (i >= n && !x.Marked) {
            const long double h = x.height;
            const long double s = std::sqrt(std::fabs(x.vh));
            v.HasTime = true;
            if (!tree.HasTimeScale) {
                v.Time = h * f;
                v.TimeLower = (h - z * s) * f;
                v.TimeUpper = (h + z * s) * f;
            } else {
                // Greater heights are earlier times: the bounds change places.
                const long double t0 = tree.TimeOffset;
                v.Time = t0 + h * f;
                v.TimeLower = t0 + (h + z * s) * f;
                v.TimeUpper = t0 + (h - z * s) * f;
            }
            RequireNumber(v.Time);
            RequireNumber(v.TimeLower);
            RequireNumber(v.TimeUpper);
        }
        table.Nodes.push_back(v);
    }
    return table;
}

TMLNodeTable TMLTreeAnalyzer::ClockTreeTableValues() const {
    const TMLTree& tree = TreeToTabulate(MLTree);
    const std::int32_t n = tree.NoOfSeqs;
    TMLNodeTable table =
        EmptyTable(TMLNodeTable::nkClockTree, tree, FSettings.IsGlobalClock, IsBootstrapped);
    for (std::int32_t i = 0; i < 2 * n - 1; ++i) {
        const TMLNodeValues v =
            NodeValues(*tree.Node[static_cast<std::size_t>(i)], i < n, IsBootstrapped);
        // A height error that is no number reads NAN.
        if (i >= n)
            RequireNumber(v.Height);
        if (!FSettings.IsGlobalClock) {
            RequireNumber(v.Rate);
            RequireNumber(v.RateSE);
        }
        table.Nodes.push_back(v);
    }
    return table;
}

} // namespace zelk
