// The active distance-matrix data set: its taxa (each carrying its row of
// distances to the other taxa), the list of taxa in display order, the mean
// distance, group means, the export of the matrix as text, table rows or a
// column list, and the writer of the distance data session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/MDistTypes.h"
#include "core/MLongintList.h"
#include "core/MOtuInfo.h"
#include "core/ZelkConsts.h"

namespace zelk {

// A distance at or below this value is missing.
inline constexpr double MissingDistance = -214748364.0;
inline bool IsMissingDistance(double d) {
    return d <= MissingDistance;
}

// The text data format reads a title up to the first ";" and refuses "!" and
// "#" in it, and trims it; a title that could not be read back as it stands is
// refused (Exception naming it) rather than written changed.
void CheckTitleReadsBack(const std::string& title);

// What the exports read of the distance explorer's export choices.
class TDistExportOptions {
public:
    std::int32_t Precision = 0; // decimal places (0: whole numbers)
    TOutputFileType OutputFileType = ExportText;
    bool IsColumnList = false; // pairs one per line instead of a matrix
    bool IsLowerLeft = true;   // False: upper-right matrix
    std::int32_t EntriesPerLine = 10;
    bool IsSingleColumn = false; // one column of values per taxon
    bool AllowNegative = false;  // negative values are printed, not missing
    std::string FileName;        // file of the workbook output
    std::string Title;
    std::string ColumnCaption; // heading of the column export's values
};

// The result of a group-mean computation.
class TResultsWindowSetupOptions {
public:
    std::int32_t NoOfGroups = 0;
    std::vector<std::string> GroupNames; // by group index (order of first appearance)
    // Between-group values: g rows of g cells, of which [a][b] with a > b are
    // used; empty for within-group means.
    std::vector<std::vector<double>> GroupMeans;
    std::string Caption;
    std::vector<double> WithinMeans; // by group; empty for between-group means
};

class TD_InputDistdata {
public:
    TD_InputDistdata() = default;
    TD_InputDistdata(const TD_InputDistdata&) = delete;
    TD_InputDistdata& operator=(const TD_InputDistdata&) = delete;

    std::int32_t NoOfOtus() const { return FNoOfOtus; }
    void SetNoOfOtus(std::int32_t n) { FNoOfOtus = n; }
    TAllOtuInfo* OtuInfos() const { return FOtuInfos.get(); }
    // Takes the taxa, and the distance rows their Data point to when the
    // caller allocated them (a session's taxa block keeps its own rows).
    void SetOtuInfos(std::unique_ptr<TAllOtuInfo> otus, std::vector<std::vector<double>> rows = {});
    const TLongintList& UsedOtuList() const { return FUsedOtuList; }
    void SetUsedOtuList(TLongintList list) { FUsedOtuList = std::move(list); }
    double MaxDistance() const { return FMaxDistance; }

    // The distance of taxa i and j (indexes of the taxa list, j < i).
    double GetDistance(std::int32_t i, std::int32_t j) const;
    // The distance of the taxa at positions i and j of the used list: for
    // j < i the distance, with missing set when it is the missing marker;
    // otherwise MissingDistance with missing False.
    double GetUsedDistance(std::int32_t i, std::int32_t j, bool& missing) const;
    // Name (group name) of the taxon at position i of the used list; empty for
    // a negative entry.
    std::string GetUsedOtuName(std::int32_t i) const;
    std::string GetUsedOtuGroup(std::int32_t i) const;
    // False outside the used list or for a negative entry, else the taxon's
    // "used" flag.
    bool IsUsedOtu(std::int32_t i) const;
    // The 1-based taxon number of position i.
    static std::string UsedOtuLabel(std::int32_t i);

    // Fills the used list (the used, not hidden taxa when the distance view
    // shows only the taxa in use, which it then counts; else every taxon),
    // then CheckDistances.
    void SetupOtuList();
    // MaxDistance := the largest distance of all pairs that is at least 0
    // (0 when there is none).
    void CheckDistances();
    // Mean of the valid distances among the taxa in use; 0 when there is no
    // valid pair or every valid distance is 0.
    double GetMeanDistance() const;
    // Fills matrix[i][j], i > j, with the distance of the i-th and j-th taxa,
    // for i below the number of taxa in use that the distance view holds
    // (limited to the taxa given). Too few or null rows raise "Caller function
    // did not send enough memory." (code 4523, silent).
    void GetDistances(std::span<double* const> matrix, const std::vector<TOtuInfo*>& taxa) const;

    // Within-, between- or net between-group means of the taxa in use that
    // have a group (gdWithinGroupMean, gdBetweenGroupMean, gdNetGroupMean).
    TResultsWindowSetupOptions ComputeGroupMeans(TDistType kind) const;

    // The export's lines (table rows for ExportCSV; nothing for a workbook,
    // which is saved to options.FileName). After an error it is shown and
    // the result is empty.
    std::optional<std::vector<std::string>>
    ExportDistances(const TDistExportOptions& options) const;

    // Writes the distance data session. It is written to a new file in the
    // target's folder that then replaces the target, so a failure leaves any
    // earlier file as it was. Errors raise "Unable to save Distance Data Input
    // Session: " and the reason.
    void SaveSession(const std::string& fileName) const;

private:
    // The distance of two taxa whose rows the data hold: element earlier.Id of
    // later's row.
    static double PairDistance(const TOtuInfo& later, const TOtuInfo& earlier);
    const TOtuInfo* UsedOtu(std::int32_t i) const;

    TLongintList FUsedOtuList;
    std::int32_t FNoOfOtus = -1;
    std::unique_ptr<TAllOtuInfo> FOtuInfos;
    std::vector<std::vector<double>> FDistanceRows;
    double FMaxDistance = 0.0;
};

// The active distance data set; null while no distance data is loaded. A slot
// of ActiveData() (core/TActiveData).
extern std::unique_ptr<TD_InputDistdata>& D_InputDistData;

} // namespace zelk
