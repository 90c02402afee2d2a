// What the RelTime threads on given and on least-squares branch lengths read
// and write of the analysis they run: its tree list, taxon names,
// calibrations and distances, its progress reporter, and the places their
// results go (the RelTime analyzer, the result table, the summary). The
// options layer's analysis information implements it; tests use a fake. The
// launcher hands it to the thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"
#include "core/ZelkUtils_Math.h"

namespace zelk {

class TCalibrations;
class TRelTimeAnalyzer;
class TRuntimeProgress;
class TTreeList;

class IRelTimeAnalysisInfo {
public:
    virtual ~IRelTimeAnalysisInfo() = default;

    // The input trees (the user tree first) and, after a run, the timetree;
    // null when the analysis has no tree list.
    virtual TTreeList* TreeList() = 0;
    // The taxon names, in sequence order.
    virtual const std::vector<std::string>& OtuNames() const = 0;
    // Null when the analysis has no calibrations object at all.
    virtual TCalibrations* Calibrations() = 0;
    // The pairwise distances of the taxa (least-squares branch lengths).
    virtual TSquareMatrix& DistanceMatrix() = 0;
    // The run's progress reporter; null when there is none.
    virtual TRuntimeProgress* Progress() const = 0;

    // The analysis owns the analyzer from here on and keeps it for the
    // result display.
    virtual void SetRelTimeAnalyzer(std::unique_ptr<TRelTimeAnalyzer> analyzer) = 0;
    // The result text table: its lines replace the analysis's.
    virtual void SetResultTable(std::vector<std::string> lines) = 0;
    // The analysis summary's data type and number of taxa.
    virtual void SetSummaryDataType(TSnTokenCode type) = 0;
    virtual void SetSummaryNoOfTaxa(std::int32_t n) = 0;
};

} // namespace zelk
