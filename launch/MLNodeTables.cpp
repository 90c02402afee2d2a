/*
 * Turns the node values of a clock tree or timetree into text lines. MakeNodeTableLines checks the
 * sizes, clears the output and picks one of two layouts by the table's kind; NodeTableLines feeds
 * it a run's own result. Both layouts read Nodes by position, tips at 0 to n-1 and internal nodes
 * at n to 2n-2, and each row must fill the same columns as the header. The value and bound cells
 * raise on a NaN, so a layout appends each line when it is finished and an error keeps the lines
 * before it.
 */
#include "launch/MLNodeTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// Text already as wide as asked comes back whole, not cut. The test also keeps the unsigned width
// - size from wrapping round to a huge count.
std::string PadLeftTo(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A value cell: 7 decimals (scientific with 3 when that reads as 0) in 16
// characters; a NaN raises.
std::string ValueCell(long double v) {
    // Trim drops whatever padding the formatter left, so PadLeftTo alone sets the width of the
    // cell.
    return PadLeftTo(Trim(CheckNotNaN(static_cast<double>(v), 7, 16)), 16);
}

// An interval bound: the same with 6 decimals.
std::string BoundCell(long double v) {
    return PadLeftTo(Trim(CheckNotNaN(static_cast<double>(v), 6, 16)), 16);
}

std::string NodeCell(std::int32_t index) {
    // Indexes count from 0 in the table and from 1 in the text: index 0 shows as 1. Des1 and Des2
    // go through here too, so they match the NodeId column.
    return IntToStrWidth(index + 1, 6);
}

std::string CoverageCell(double coverage) {
    // Coverage is held as a fraction: 0.954 becomes 95.40%.
    return FloatToStrWidth(coverage * 100.0, 13, 2) + "%";
}

// Cells joined by tabs.
std::string Join(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += cells[i];
    }
    return line;
}

// The label width: the longest name + 3 (at least 15, at most 100), widened
// to fit every node label.
std::int32_t LabelWidth(const std::vector<std::string>& names,
                        const std::vector<std::string>* nodeLabels) {
    std::size_t longest = 0;
    for (const std::string& name : names)
        longest = std::max(longest, name.size());
    std::int32_t w = 100;
    // A longest name of 14 characters gives 15, one of 15 gives 18 and one of 120 gives 100. Node
    // labels can then only widen the column, and they get no 3 extra.
    if (longest <= 100)
        w = longest < 15 ? 15 : static_cast<std::int32_t>(longest) + 3;
    if (nodeLabels != nullptr)
        for (const std::string& label : *nodeLabels)
            w = std::max(w, static_cast<std::int32_t>(label.size()));
    return w;
}

// Callers pass k = i - n: with 5 tips, node 7 takes label 2. The bound test lets the list be
// shorter than the number of internal nodes.
std::string NodeLabel(const std::vector<std::string>* nodeLabels, std::int32_t k) {
    if (nodeLabels == nullptr || k >= static_cast<std::int32_t>(nodeLabels->size()))
        return "-";
    const std::string& label = (*nodeLabels)[static_cast<std::size_t>(k)];
    return label.empty() ? "-" : label;
}

// Fillers for cells without a value, each as wide as the heading of the column it stands in.
const std::string Absent6 = PadLeftTo("-", 6);
const std::string Absent16 = PadLeftTo("-", 16);
const std::string Absent13 = PadLeftTo("-", 13);

void RelTimeLines(std::vector<std::string>& lines, const TMLNodeTable& table,
                  const std::vector<std::string>& names,
                  const std::vector<std::string>* nodeLabels) {
    const std::int32_t n = table.NoOfTips;
    const bool rateErrors = table.Bootstrapped;
    const std::int32_t w = LabelWidth(names, nodeLabels);
    std::vector<std::string> header = {
        FitStrToWidth("NodeLabel", w), PadLeftTo("NodeId", 6),   PadLeftTo("Des1", 6),
        PadLeftTo("Des2", 6),          PadLeftTo("RelTime", 16), PadLeftTo("StdErr(RelTime)", 16),
        PadLeftTo("Rate", 16)};
    // The same flag guards the RateSE cell in both loops below. Header and rows must agree on it,
    // or every later column shifts by one.
    if (rateErrors)
        header.push_back(PadLeftTo("StdErr(Rate)", 16));
    for (const char* h : {"DivTime", "CI_Lower", "CI_Upper"})
        header.push_back(PadLeftTo(h, 16));
    header.push_back(PadLeftTo("Data Coverage", 13));
    lines.push_back(Join(header));
    for (std::int32_t i = 0; i < n; ++i) {
        const TMLNodeValues& x = table.Nodes[static_cast<std::size_t>(i)];
        // Of a tip's numbers only the index and the rates are read, so a NaN in its height or time
        // fields does not raise.
        std::vector<std::string> cells = {FitStrToWidth(names[static_cast<std::size_t>(i)], w),
                                          NodeCell(x.Index),
                                          Absent6,
                                          Absent6,
                                          Absent16,
                                          Absent16,
                                          ValueCell(x.Rate)};
        if (rateErrors)
            cells.push_back(ValueCell(x.RateSE));
        cells.insert(cells.end(), {Absent16, Absent16, Absent16, Absent13});
        lines.push_back(Join(cells));
    }
    // A tree of n tips has n - 1 internal nodes: with 5 tips these are positions 5 to 8. The label
    // goes by position, while the NodeId cell comes from the node's own Index.
    for (std::int32_t i = n; i < 2 * n - 1; ++i) {
        const TMLNodeValues& x = table.Nodes[static_cast<std::size_t>(i)];
        std::vector<std::string> cells = {FitStrToWidth(NodeLabel(nodeLabels, i - n), w),
                                          NodeCell(x.Index),
                                          NodeCell(x.Des1),
                                          NodeCell(x.Des2),
                                          ValueCell(x.Height),
                                          ValueCell(x.HeightSE),
                                          ValueCell(x.Rate)};
        if (rateErrors)
            cells.push_back(ValueCell(x.RateSE));
        // The time and its bounds are read only when HasTime is set, so a node without a time may
        // hold NaN there and still get its line.
        if (!x.HasTime) {
            cells.insert(cells.end(), {Absent16, Absent16, Absent16});
        } else {
            cells.push_back(ValueCell(x.Time));
            cells.push_back(BoundCell(x.TimeLower));
            cells.push_back(BoundCell(x.TimeUpper));
        }
        cells.push_back(CoverageCell(x.DataCoverage));
        lines.push_back(Join(cells));
    }
}

void ClockTreeLines(std::vector<std::string>& lines, const TMLNodeTable& table,
                    const std::vector<std::string>& names,
                    const std::vector<std::string>* nodeLabels) {
    const std::int32_t n = table.NoOfTips;
    const std::int32_t w = LabelWidth(names, nodeLabels);
    // Under a global clock the rate columns go and the headings say Height. The cells come from
    // Height and HeightSE in either case.
    const bool rates = !table.GlobalClock;
    const bool rateErrors = table.Bootstrapped;
    std::vector<std::string> header = {FitStrToWidth("NodeLabel", w), PadLeftTo("NodeId", 6),
                                       PadLeftTo("Des1", 6), PadLeftTo("Des2", 6)};
    header.push_back(PadLeftTo(rates ? "RelTime" : "Height", 16));
    header.push_back(PadLeftTo(rates ? "StdErr(RelTime)" : "StdErr(Height)", 16));
    if (rates) {
        header.push_back(PadLeftTo("Rate", 16));
        if (rateErrors)
            header.push_back(PadLeftTo("StdErr(Rate)", 16));
    }
    header.push_back(PadLeftTo("Data Coverage", 13));
    lines.push_back(Join(header));
    for (std::int32_t i = 0; i < 2 * n - 1; ++i) {
        const TMLNodeValues& x = table.Nodes[static_cast<std::size_t>(i)];
        std::vector<std::string> cells;
        if (i < n) {
            cells = {FitStrToWidth(names[static_cast<std::size_t>(i)], w),
                     NodeCell(x.Index),
                     Absent6,
                     Absent6,
                     Absent16,
                     Absent16};
        } else {
            // Tested here because ValueCell would raise on it: a missing error prints NAN and the
            // table goes on. The height itself has no such exception.
            const long double se = x.HeightSE;
            cells = {FitStrToWidth(NodeLabel(nodeLabels, i - n), w),
                     NodeCell(x.Index),
                     NodeCell(x.Des1),
                     NodeCell(x.Des2),
                     ValueCell(x.Height),
                     std::isnan(se) ? PadLeftTo("NAN", 16) : ValueCell(se)};
        }
        // Stands outside the branch above because tips and internal nodes both show a rate in this
        // layout.
        if (rates) {
            cells.push_back(ValueCell(x.Rate));
            if (rateErrors)
                cells.push_back(ValueCell(x.RateSE));
        }
        cells.push_back(i < n ? Absent13 : CoverageCell(x.DataCoverage));
        lines.push_back(Join(cells));
    }
}

} // namespace

void MakeNodeTableLines(std::vector<std::string>& lines, const TMLNodeTable& table,
                        const std::vector<std::string>& names,
                        const std::vector<std::string>* nodeLabels) {
    CheckNodeTableNames(names, table.NoOfTips);
    // A tree of 5 tips needs 9 nodes; more than needed is accepted. Without the zero case, 2 * 0 -
    // 1 would turn into a huge unsigned size and a table without tips would fail the test below.
    const auto nodes = static_cast<std::size_t>(table.NoOfTips > 0 ? 2 * table.NoOfTips - 1 : 0);
    if (table.Nodes.size() < nodes)
        throw Exception("The table has " + std::to_string(table.Nodes.size()) +
                        " nodes for a tree of " + std::to_string(nodes) + ".");
    // Cleared only after both checks, so a table that fails them leaves the caller's lines
    // untouched.
    lines.clear();
    if (table.Kind == TMLNodeTable::nkRelTime)
        RelTimeLines(lines, table, names, nodeLabels);
    else
        ClockTreeLines(lines, table, names, nodeLabels);
}

std::vector<std::string> NodeTableLines(const TMLNodeTableResult& table) {
    std::vector<std::string> lines;
    MakeNodeTableLines(lines, table.Values, table.Names, table.Labels ? &*table.Labels : nullptr);
    return lines;
}

} // namespace zelk
