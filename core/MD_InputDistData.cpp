/*
 * Holds the distance data of a set of taxa and derives used-taxon lookups, group means, text or
 * table exports and a saved session from it. A pair's distance comes from the row behind the later
 * taxon's Data pointer, indexed by the earlier taxon's Id, so the taxa and their rows are
 * installed together. SetupOtuList must follow a change of the data or the selection: it rebuilds
 * the used list and the largest distance that the mean is scaled by. Negative distances count as
 * missing in the means, and in exports unless negatives are allowed. Export failures are shown to
 * the user, while session failures are thrown.
 */
#include "core/MD_InputDistData.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "core/BinaryStreamIO.h"
#include "core/ExcelWrite.h"
#include "core/MPleaseWait.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MainWindowState.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// A lower-triangular matrix of n rows; row i holds cells 0 .. i (the diagonal
// included, 0).
using TTriangle = std::vector<std::vector<double>>;

// Divides by ten until one digit is left: 1234 takes three divisions and gives 4. Zero and
// negative numbers give 1.
std::int32_t DecimalDigits(std::int64_t n) {
    std::int32_t digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// The digits before the decimal point of the largest magnitude m, plus the
// sign column, and the full value width with the decimals.
std::int32_t ValueWidth(double m, bool allowNegative, std::int32_t precision, bool anyValue) {
    std::int32_t k = 0;
    if (anyValue) {
        // For m = 12.5 the logarithm is about 1.1, truncated to 1, so k is 2. For 0.05 it is
        // negative and is raised to 0, which keeps the one digit before the point. The test on m
        // avoids the logarithm of zero.
        const double part = m > 0.0 ? std::trunc(std::log10(m)) : 0.0;
        k = (part > 0.0 ? static_cast<std::int32_t>(part) : 0) + 1;
    }
    if (allowNegative)
        ++k;
    // The extra 1 is the decimal point: 12.5 with precision 3 needs 2 + 3 + 1 = 6 columns, as in
    // "12.500", or 7 with the sign column. With no value at all k starts at 0, leaving room for
    // the point and decimals only.
    return precision > 0 ? k + precision + 1 : k;
}

// Width 0 asks for no fixed column width; the table cells and the pair list use this form, and the
// aligned matrix passes its own width.
std::string ValueText(double value, std::int32_t precision) {
    return FloatToStrWidth(value, 0, precision);
}

// Must agree with the cases of ExportResult that dereference the table: the exporters create a
// builder only when this is true, so a new table format has to be added in both places.
bool UsesTable(TOutputFileType type) {
    return type == ExportExcel || type == ExportCSV;
}

// The export's result from the text lines or the table builder.
std::vector<std::string> ExportResult(const TDistExportOptions& options,
                                      std::vector<std::string> lines, TExcelWrite* table) {
    // An Excel export is written to disk here and returns an empty list, which still means success
    // to the caller; failure is the nullopt of ExportDistances. For CSV and Excel the text lines
    // built along the way are dropped.
    switch (options.OutputFileType) {
    case ExportCSV:
        return table->OutputList();
    case ExportExcel:
        table->SaveFile(options.FileName);
        return {};
    default:
        return lines;
    }
}

// Builds the text lines for every format and, for CSV and Excel, fills the table beside them. The
// layout is either a matrix, lower-left or upper-right and split into column blocks, or a list
// with one row per pair.
std::vector<std::string> MatrixExport(const std::vector<std::string>& names,
                                      const TTriangle* matrix, const TDistExportOptions& options,
                                      std::int32_t noOfUsedOtus) {
    // A null matrix stands for no loaded data, while empty names mean that no taxon is in use;
    // both are rejected before the wait display and the table are created.
    if (!matrix)
        RaiseErrorMessage(HC_Unexpected_Error, "No Distance Data Given, unable to export", true);
    if (names.empty())
        RaiseErrorMessage(HC_Unexpected_Error, "Names not provided, unable to export", true);

    TPleaseWait wait;
    wait.SetAction("Exporting and Formatting to Excel");
    std::unique_ptr<TExcelWrite> table;
    if (UsesTable(options.OutputFileType))
        table = std::make_unique<TExcelWrite>("Distance Data");

    const auto n = static_cast<std::int32_t>(names.size());
    // One width for every taxon number, taken from the largest: 120 taxa give 3.
    const std::int32_t w = DecimalDigits(std::max(noOfUsedOtus, 0));
    // Takes the indexes in either order by folding them onto the stored lower triangle, so cell(1,
    // 4) and cell(4, 1) both read matrix[4][1]. The upper-right layout depends on this.
    const auto cell = [&](std::int32_t r, std::int32_t c) {
        if (r == c)
            return -1.0;
        return (*matrix)[static_cast<std::size_t>(std::max(r, c))]
                        [static_cast<std::size_t>(std::min(r, c))];
    };
    // With AllowNegative set nothing counts as missing, and a stored -1 is printed as a number and
    // takes part in the column width.
    const auto isMissing = [&](double v) { return v < 0.0 && !options.AllowNegative; };

    std::vector<std::string> lines;
    if (options.OutputFileType == ExportZelk) {
        // Only this format puts the title inside a statement ended by ";", so only here must the
        // title pass the check; plain text prints it as it is.
        CheckTitleReadsBack(options.Title);
        lines.push_back("#zelk");
        lines.push_back("!Title " + options.Title + ";");
        lines.push_back(std::string("!Format DataType=Distance") +
                        (options.IsLowerLeft ? " DataFormat=LowerLeft" : " DataFormat=UpperRight") +
                        " NTaxa=" + std::to_string(n) + ";");
    } else if (options.OutputFileType == ExportText && !options.Title.empty())
        lines.push_back("Title: " + options.Title);

    if (!options.IsColumnList) {
        lines.emplace_back();
        for (std::int32_t i = 0; i < n; ++i) {
            std::string name = names[static_cast<std::size_t>(i)];
            // Works on a copy: the listing shows "Homo sapiens" as "Homo_sapiens", while the table
            // rows further down keep the blank.
            std::replace(name.begin(), name.end(), ' ', '_');
            lines.push_back(Concat({"[", IntToStrWidth(i + 1, w), "] #", name}));
        }
        lines.emplace_back();

        // The whole lower triangle is scanned before any row is written, because all blocks share
        // one value width. Missing cells are left out, so their negative marker cannot widen the
        // columns.
        double m = 0.0;
        bool anyValue = false;
        for (std::int32_t r = 1; r < n; ++r)
            for (std::int32_t c = 0; c < r; ++c)
                if (!isMissing(cell(r, c))) {
                    m = std::max(m, std::fabs(cell(r, c)));
                    anyValue = true;
                }
        const std::int32_t v = ValueWidth(m, options.AllowNegative, options.Precision, anyValue);

        // Each pass writes one block of columns. With 10 taxa and 4 entries per line the blocks
        // are columns 0-3, 4-7 and 8-9.
        for (std::int32_t start = 0;;) {
            std::int32_t end =
                std::min(start + options.EntriesPerLine - 1, static_cast<std::int32_t>(n - 1));
            // An EntriesPerLine of 1 or less would give an end at or before start, so all
            // remaining columns go into one block; this also keeps the loop moving forward. A last
            // block of a single column lands here too and is unchanged, as n - 1 is already its
            // end.
            if (end <= start)
                end = n - 1;
            std::string header = Concat({"[", Blanks(w + 2)});
            for (std::int32_t c = start; c <= end; ++c)
                header += IntToStrWidth(c + 1, v) + " ";
            lines.push_back(header + "]");
            // Rows that would be empty for the block are skipped: in the lower-left layout the
            // cells of columns from start on lie below row start, and in the upper-right layout
            // those of columns up to end lie above row end.
            const std::int32_t firstRow = options.IsLowerLeft ? start : 0;
            const std::int32_t lastRow = options.IsLowerLeft ? n - 1 : end;
            for (std::int32_t r = firstRow; r <= lastRow; ++r) {
                std::string row = Concat({"[", IntToStrWidth(r + 1, w), "]  "});
                for (std::int32_t c = start; c <= end; ++c) {
                    // In the lower-left layout the row stops at its diagonal, since nothing
                    // follows it. In the upper-right layout the diagonal and the cells left of it
                    // become blanks, so that the later values stay under their headers.
                    if (c == r || (!options.IsLowerLeft && c < r)) {
                        row += Blanks(v) + " ";
                        if (options.IsLowerLeft)
                            break;
                        continue;
                    }
                    const double value = cell(r, c);
                    row += isMissing(value) ? FixedWidthText("?", v) + " "
                                            : FloatToStrWidth(value, v, options.Precision) + " ";
                }
                lines.push_back(row);
            }
            lines.emplace_back();
            // The break has to come before start moves on, as the loop has no condition of its
            // own.
            if (end >= n - 1)
                break;
            start = end + 1;
        }

        if (table)
            for (std::int32_t r = 0; r < n; ++r) {
                table->Add(names[static_cast<std::size_t>(r)]);
                for (std::int32_t c = 0; c < n; ++c) {
                    // The table is not split into blocks. A lower-left row ends before the
                    // diagonal; an upper-right row gets empty cells up to and including it, so
                    // that each value stays in its taxon's column.
                    if (options.IsLowerLeft ? c >= r : c <= r) {
                        if (options.IsLowerLeft)
                            break;
                        table->Add(std::string());
                        continue;
                    }
                    const double value = cell(r, c);
                    table->Add(isMissing(value) ? std::string("?")
                                                : ValueText(value, options.Precision));
                }
                table->WriteLine();
            }
    } else {
        std::int32_t longest = 0;
        for (const std::string& name : names)
            longest = std::max(longest, static_cast<std::int32_t>(name.size()));
        lines.emplace_back();
        lines.push_back(FixedWidthText("Species 1", longest + 1) +
                        FixedWidthText("Species 2", longest + 1) +
                        FixedWidthText("Distance", longest));
        if (table) {
            table->Add("Species 1");
            table->Add("Species 2");
            table->Add("Dist");
            table->WriteLine();
        }
        // Pairs run through the lower triangle row by row, with the earlier taxon named first: for
        // three taxa 1-2, 1-3, 2-3.
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                const std::string& first = names[static_cast<std::size_t>(j)];
                const std::string& second = names[static_cast<std::size_t>(i)];
                const double value = cell(i, j);
                // The list marks a missing distance with "n/c", where the matrix layout uses "?".
                const std::string text =
                    isMissing(value) ? std::string("n/c") : ValueText(value, options.Precision);
                lines.push_back(FixedWidthText(first, longest + 1) +
                                FixedWidthText(second, longest + 1) + text);
                if (table) {
                    table->Add(first);
                    table->Add(second);
                    table->Add(text);
                    table->WriteLine();
                }
            }
    }
    return ExportResult(options, std::move(lines), table.get());
}

// Writes one value per taxon, the first column of the triangle. With no names the loops do nothing
// and only the title and caption lines remain.
std::vector<std::string> ColumnExport(const std::vector<std::string>& names,
                                      const TTriangle& matrix, const TDistExportOptions& options) {
    TPleaseWait wait;
    wait.SetAction("Exporting Columular Data");
    std::unique_ptr<TExcelWrite> table;
    if (UsesTable(options.OutputFileType))
        table = std::make_unique<TExcelWrite>("Distance Data");

    // Column 0 exists in every row, because row i has i + 1 cells. For the first taxon it is the
    // diagonal 0; for the others it is the distance to the first used taxon.
    const auto value = [&](std::size_t i) { return matrix[i][0]; };
    const auto isMissing = [&](double v) { return v < 0.0 && !options.AllowNegative; };
    double m = 0.0;
    bool anyValue = false;
    std::int32_t longest = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        longest = std::max(longest, static_cast<std::int32_t>(names[i].size()));
        // Missing values do not count towards the width, but the name length above is taken from
        // every taxon.
        if (!isMissing(value(i))) {
            m = std::max(m, std::fabs(value(i)));
            anyValue = true;
        }
    }
    const std::int32_t v = ValueWidth(m, options.AllowNegative, options.Precision, anyValue);

    std::vector<std::string> lines;
    lines.push_back("Title: " + options.Title);
    lines.emplace_back();
    lines.push_back(Blanks(longest + 1) + " " + FixedWidthText(options.ColumnCaption, v));
    if (table) {
        table->Add(std::string());
        table->Add(options.ColumnCaption);
        table->WriteLine();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool missing = isMissing(value(i));
        lines.push_back(FixedWidthText(names[i], longest + 1) + " " +
                        (missing ? FixedWidthText("n/c", v) + " "
                                 : FloatToStrWidth(value(i), v, options.Precision)));
        if (table) {
            table->Add(names[i]);
            table->Add(missing ? std::string("n/c") : ValueText(value(i), options.Precision));
            table->WriteLine();
        }
    }
    return ExportResult(options, std::move(lines), table.get());
}

} // namespace

void CheckTitleReadsBack(const std::string& title) {
    // The title is written as "!Title ...;", so a ";" within it would end the statement early.
    if (title.find_first_of(";!#\r\n") != std::string::npos)
        throw Exception("The title \"" + title +
                        "\" cannot be exported: it may not contain \";\", \"!\", \"#\" or a "
                        "line break.");
    // Trimming can only shorten the text, so comparing lengths is enough. An empty title passes
    // both checks.
    if (TrimmedView(title).size() != title.size())
        throw Exception("The title \"" + title +
                        "\" cannot be exported: it may not begin or end with a blank.");
}

// ---- Taxa and distances ---------------------------------------------------------

void TD_InputDistdata::SetOtuInfos(std::unique_ptr<TAllOtuInfo> otus,
                                   std::vector<std::vector<double>> rows) {
    // Moving the outer vector leaves the buffer of each row where it is, so Data pointers into the
    // rows stay valid. The previous taxa are released before the rows they may point into.
    FOtuInfos = std::move(otus);
    FDistanceRows = std::move(rows);
}

// The order of the arguments matters: the row belongs to the later taxon and is indexed by the Id
// of the earlier one, not by a position in some list. The row's length is not known here, so
// callers must pass a pair that the row covers.
double TD_InputDistdata::PairDistance(const TOtuInfo& later, const TOtuInfo& earlier) {
    const auto* row = static_cast<const double*>(later.Data);
    if (!row || earlier.Id < 0)
        throw Exception("A taxon has no distances.");
    return row[earlier.Id];
}

// Takes indexes into the full taxon list and expects i > j, as it passes them to PairDistance
// without swapping.
double TD_InputDistdata::GetDistance(std::int32_t i, std::int32_t j) const {
    if (!FOtuInfos)
        throw Exception("No distance data is loaded.");
    return PairDistance(*FOtuInfos->Otu(i), *FOtuInfos->Otu(j));
}

double TD_InputDistdata::GetUsedDistance(std::int32_t i, std::int32_t j, bool& missing) const {
    missing = false;
    // Cells on or above the diagonal return MissingDistance but leave the flag false: they are no
    // pair at all, as opposed to a pair whose distance is missing.
    if (j >= i)
        return MissingDistance;
    // Here i and j are positions in the used list, which are translated to entries of the full
    // list first.
    const double d = GetDistance(FUsedOtuList.Items(i), FUsedOtuList.Items(j));
    missing = IsMissingDistance(d);
    return d;
}

// The one place where a used-list position is checked; the name, group and use queries go through
// it, so with no data or a position out of range they answer with an empty text or false.
const TOtuInfo* TD_InputDistdata::UsedOtu(std::int32_t i) const {
    if (!FOtuInfos || i < 0 || i >= FUsedOtuList.Count())
        return nullptr;
    const std::int32_t entry = FUsedOtuList.Items(i);
    return entry < 0 ? nullptr : FOtuInfos->Otu(entry);
}

std::string TD_InputDistdata::GetUsedOtuName(std::int32_t i) const {
    const TOtuInfo* otu = UsedOtu(i);
    return otu ? otu->Name : std::string();
}

std::string TD_InputDistdata::GetUsedOtuGroup(std::int32_t i) const {
    const TOtuInfo* otu = UsedOtu(i);
    return otu ? otu->GpName : std::string();
}

bool TD_InputDistdata::IsUsedOtu(std::int32_t i) const {
    const TOtuInfo* otu = UsedOtu(i);
    return otu && otu->IsUsed;
}

// Positions start at 0 and labels at 1, so position 0 is shown as "1".
std::string TD_InputDistdata::UsedOtuLabel(std::int32_t i) {
    return std::to_string(i + 1);
}

void TD_InputDistdata::SetupOtuList() {
    FUsedOtuList.Clear();
    // The selection narrows the list only while Flag1 is set in the explorer and taxa are loaded;
    // otherwise every taxon from 0 to FNoOfOtus - 1 is listed.
    if (VS_DistDataExplorer && VS_DistDataExplorer->Flag1 && FOtuInfos)
        VS_DistDataExplorer->NoOfTaxa = FOtuInfos->GetUsedIndexes(&FUsedOtuList);
    else
        for (std::int32_t i = 0; i < FNoOfOtus; ++i)
            FUsedOtuList.Add(i);
    CheckDistances();
}

// Looks at all taxa, not just the used ones. As the maximum starts at 0, negative markers never
// affect it, and data without a positive distance leaves it at 0.
void TD_InputDistdata::CheckDistances() {
    FMaxDistance = 0.0;
    for (std::int32_t i = 1; i < FNoOfOtus; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            FMaxDistance = std::max(FMaxDistance, GetDistance(i, j));
}

// Relies on FMaxDistance from CheckDistances; while that is 0 the result is 0 whatever the rows
// hold.
double TD_InputDistdata::GetMeanDistance() const {
    if (!FOtuInfos)
        return 0.0;
    double sum = 0.0;
    std::int64_t count = 0;
    for (std::int32_t i = 1; i < FNoOfOtus; ++i) {
        if (!FOtuInfos->Otu(i)->IsUsed)
            continue;
        for (std::int32_t j = 0; j < i; ++j) {
            if (!FOtuInfos->Otu(j)->IsUsed)
                continue;
            const double d = GetDistance(i, j);
            if (d >= 0.0) {
                // With distances 0.2 and 0.4 and a maximum of 0.4 the sum is 0.5 + 1 = 1.5, and
                // 1.5 / 2 * 0.4 gives the mean 0.3. The test avoids a division by zero.
                sum += FMaxDistance > 0.0 ? d / FMaxDistance : d;
                ++count;
            }
        }
    }
    // The distances are scaled by the largest one while they are summed; with
    // no valid pair, or only zero distances, the mean is 0.
    if (count == 0 || FMaxDistance <= 0.0)
        return 0.0;
    return sum / static_cast<double>(count) * FMaxDistance;
}

// Fills only the cells below the diagonal of the caller's matrix; the diagonal and the upper half
// keep what they held. The taxa must be in an order that suits PairDistance, each one later than
// those before it.
void TD_InputDistdata::GetDistances(std::span<double* const> matrix,
                                    const std::vector<TOtuInfo*>& taxa) const {
    std::size_t n = taxa.size();
    // The explorer's count can lower n but never raise it above the list. A negative count is
    // lifted to 0 before the cast, which would otherwise turn it into a huge number.
    if (VS_DistDataExplorer)
        n = std::min(n, static_cast<std::size_t>(std::max(VS_DistDataExplorer->NoOfTaxa, 0)));
    // The size is tested before the rows are visited, so the iterators stay inside the span. Row 0
    // may be null because nothing is written to it.
    if (matrix.empty() || matrix.size() < n ||
        std::any_of(matrix.begin() + (n > 0 ? 1 : 0),
                    matrix.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const double* row) { return row == nullptr; }))
        RaiseErrorMessage(HC_Unexpected_Error, "Caller function did not send enough memory.", true);
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            matrix[i][j] = PairDistance(*taxa[i], *taxa[j]);
}

// ---- Group means ------------------------------------------------------------------

TResultsWindowSetupOptions TD_InputDistdata::ComputeGroupMeans(TDistType kind) const {
    // Sums the pairs by group, turns the sums into means and, for the net kind, subtracts the
    // within-group part. Each of these steps needs the one before it to be complete.
    if (kind != gdWithinGroupMean && kind != gdBetweenGroupMean && kind != gdNetGroupMean)
        throw std::invalid_argument("ComputeGroupMeans: not a group-mean kind");
    // The net kind needs both sets of means, so it sets both flags and its result also carries
    // WithinMeans.
    const bool within = kind == gdWithinGroupMean || kind == gdNetGroupMean;
    const bool between = kind == gdBetweenGroupMean || kind == gdNetGroupMean;

    std::vector<TOtuInfo*> list;
    if (FOtuInfos)
        FOtuInfos->GetUsedOtus(list, true);
    const std::size_t n = list.size();
    // Groups are numbered and counted by one rule (ASCII case ignored), so the
    // count always matches the indexes.
    std::vector<std::int32_t> index(n, -1);
    GetGroupIndexes(list, index);
    std::int32_t g = 0;
    std::vector<std::string> names;
    // A taxon whose index equals the number of groups seen so far opens a new group. Indexes 0, 1,
    // 0, 2 take names from taxa 0, 1 and 3 and give g = 3. This needs the groups to be numbered in
    // order of first appearance.
    for (std::size_t i = 0; i < n; ++i)
        if (index[i] == g) {
            names.push_back(list[i]->GpName);
            ++g;
        }

    if (kind == gdWithinGroupMean && g < 1)
        RaiseErrorMessage(HC_Groups_Not_Defined, "At least one group must be defined and selected.",
                          true);
    if (between && g < 2)
        RaiseErrorMessage(HC_Groups_Not_Defined,
                          "At least two groups must be defined and selected.", true);
    // Two groups already imply two taxa, so this can only stop the within-group kind, with a
    // single taxon.
    if (n < 2)
        RaiseErrorMessage(HC_Not_Enough_Taxa, "At least two taxa need to be selected.", true);

    const auto gs = static_cast<std::size_t>(g);
    TResultsWindowSetupOptions result;
    std::vector<std::vector<std::int64_t>> cellCount;
    std::vector<std::int64_t> withinCount;
    if (between) {
        result.GroupMeans.assign(gs, std::vector<double>(gs, 0.0));
        cellCount.assign(gs, std::vector<std::int64_t>(gs, 0));
    }
    if (within) {
        result.WithinMeans.assign(gs, 0.0);
        withinCount.assign(gs, 0);
    }

    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const double d = PairDistance(*list[i], *list[j]);
            // A missing pair adds to neither the sum nor the count, so the mean is taken over the
            // known distances only.
            if (d < 0.0)
                continue;
            // The larger group index comes first, so both orders of a pair of groups meet in one
            // cell below the diagonal. GroupMeans is filled in that half only, and its other cells
            // stay 0.
            const auto a = static_cast<std::size_t>(std::max(index[i], index[j]));
            const auto b = static_cast<std::size_t>(std::min(index[i], index[j]));
            if (a != b && between) {
                result.GroupMeans[a][b] += d;
                ++cellCount[a][b];
            } else if (a == b && within) {
                result.WithinMeans[a] += d;
                ++withinCount[a];
            }
        }

    if (between)
        for (std::size_t a = 1; a < gs; ++a)
            for (std::size_t b = 0; b < a; ++b) {
                // A pair of groups without a known distance gets MissingDistance, which also
                // avoids dividing by zero.
                double& cell = result.GroupMeans[a][b];
                cell = cellCount[a][b] < 1 ? MissingDistance
                                           : cell / static_cast<double>(cellCount[a][b]);
            }
    if (within)
        for (std::size_t a = 0; a < gs; ++a) {
            // A group with one taxon has no pair inside it, so its mean is missing, and so are the
            // net distances to it.
            double& mean = result.WithinMeans[a];
            mean =
                withinCount[a] < 1 ? MissingDistance : mean / static_cast<double>(withinCount[a]);
        }
    if (kind == gdNetGroupMean)
        // Only a missing (negative) mean is missing: a within-group mean of 0
        // (identical taxa) is a valid value.
        for (std::size_t a = 1; a < gs; ++a)
            for (std::size_t b = 0; b < a; ++b) {
                // With 0.5 between two groups and 0.1 and 0.2 within them, the net distance is 0.5
                // - 0.15 = 0.35. The cell must already be a mean here, not a sum.
                double& cell = result.GroupMeans[a][b];
                if (cell < 0.0 || result.WithinMeans[a] < 0.0 || result.WithinMeans[b] < 0.0)
                    cell = MissingDistance;
                else
                    cell -= (result.WithinMeans[a] + result.WithinMeans[b]) * 0.5;
            }

    result.NoOfGroups = g;
    result.GroupNames = std::move(names);
    result.Caption =
        ZelkShortVersion() + (kind == gdWithinGroupMean    ? ": Avg. distance within groups"
                              : kind == gdBetweenGroupMean ? ": Avg. distance between groups"
                                                           : ": Avg. net distance between groups");
    return result;
}

// ---- Export -------------------------------------------------------------------------

std::optional<std::vector<std::string>>
TD_InputDistdata::ExportDistances(const TDistExportOptions& options) const {
    // The taxa are picked by their own IsUsed flags, not from FUsedOtuList, so an export does not
    // depend on SetupOtuList having run.
    try {
        std::vector<std::string> names;
        std::vector<const TOtuInfo*> used;
        const std::int32_t count = FOtuInfos ? FOtuInfos->NoOfOtus() : 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const TOtuInfo* otu = FOtuInfos->Otu(i);
            if (!otu || !otu->IsUsed)
                continue;
            used.push_back(otu);
            // Taxon "A" in group "G" is exported as "A_{G}"; without a group the name stands
            // alone.
            names.push_back(otu->GpName.empty() ? otu->Name : otu->Name + "_{" + otu->GpName + "}");
        }
        TTriangle matrix(used.size());
        for (std::size_t i = 0; i < used.size(); ++i) {
            // Row i gets i + 1 cells with the diagonal at 0, the shape both exporters index into.
            // Positions here count used taxa only, while PairDistance goes by the taxa themselves.
            matrix[i].assign(i + 1, 0.0);
            for (std::size_t j = 0; j < i; ++j)
                matrix[i][j] = PairDistance(*used[i], *used[j]);
        }
        if (options.IsSingleColumn)
            return ColumnExport(names, matrix, options);
        return MatrixExport(names, FOtuInfos ? &matrix : nullptr, options,
                            static_cast<std::int32_t>(used.size()));
    } catch (Exception& e) {
        // Whatever help context the error was raised with is replaced, so every failed export
        // leads to the same help topic.
        e.SetHelpContext(HC_Unexpected_Error);
        ShowErrorMessage(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(Exception(e.what(), HC_Unexpected_Error));
    }
    return std::nullopt;
}

// ---- Session ------------------------------------------------------------------------

void TD_InputDistdata::SaveSession(const std::string& fileName) const {
    // The session is built in memory and reaches the file in one call at the end, so an error
    // while building it leaves an existing file untouched.
    try {
        if (!FOtuInfos)
            throw Exception("There are no taxa to save.");
        const IMainWindowState& state = MainWindowState();
        const TVS_DistDataExplorer defaultView;
        // Without an explorer the default view settings are written, so the layout of the session
        // is the same either way.
        const TVS_DistDataExplorer& view = VS_DistDataExplorer ? *VS_DistDataExplorer : defaultView;

        std::ostringstream out;
        // Marked unfinished until the trailing marker is in place.
        WriteBytes(out, "#BAD");
        WriteInt32(out, 2); // format version
        WriteInt32(out, 2); // data kind: distances
        WriteCountedText(out, state.DataTitle());
        WriteCountedText(out, state.DataDescription());
        FOtuInfos->WriteToStream(out, DataDist);
        // The count goes before the entries so that a reader knows how many to take. Fields carry
        // no names, so their order is the format, and a reader must follow it exactly.
        WriteInt32(out, FUsedOtuList.Count());
        for (const std::int32_t entry : FUsedOtuList.Values())
            WriteInt32(out, entry);
        WriteBool(out, view.Flag1);
        WriteBool(out, view.Flag2);
        WriteInt32(out, view.Positions[0]);
        WriteInt32(out, view.Positions[1]);
        WriteCountedText(out, view.FontName);
        WriteInt32(out, view.FontCharset);
        WriteInt32(out, view.FontSize);
        WriteInt32(out, 0); // reserved
        WriteBytes(out, "#ZDS");
        // A stream records a failed write without throwing, so one test after the last field
        // covers all of them.
        if (!out)
            throw Exception("Writing the session failed.");
        std::string bytes = std::move(out).str();
        // Both markers have four characters, so the swap moves nothing that follows. It happens
        // only after the stream test has passed.
        bytes.replace(0, 4, "#ZDS");
        WriteFileReplacing(fileName, bytes);
    } catch (const std::exception& e) {
        // Errors thrown within the block, such as the one for no taxa, come through here too and
        // reach the caller with this prefix.
        throw Exception(std::string("Unable to save Distance Data Input Session: ") + e.what());
    }
}

} // namespace zelk
