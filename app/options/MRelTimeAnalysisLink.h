// The analysis information as the RelTime threads on given and on
// least-squares branch lengths reach it: its tree list (made when absent),
// taxon names, calibrations, distances and reporter, and the places their
// results go. It refers to the analysis, which must outlive it.
#pragma once

#include "app/options/MAnalysisInfo.h"
#include "divtime/IRelTimeAnalysisInfo.h"

namespace zelk {

class TRelTimeAnalysisLink final : public IRelTimeAnalysisInfo {
public:
    explicit TRelTimeAnalysisLink(TAnalysisInfo& analysis) : FAnalysis(analysis) {}

    TTreeList* TreeList() override;
    const std::vector<std::string>& OtuNames() const override { return FAnalysis.MyOtuNames; }
    TCalibrations* Calibrations() override { return FAnalysis.MyCalibrations.get(); }
    TSquareMatrix& DistanceMatrix() override { return FAnalysis.MyOriD; }
    TRuntimeProgress* Progress() const override { return FAnalysis.Progress(); }
    void SetRelTimeAnalyzer(std::unique_ptr<TRelTimeAnalyzer> analyzer) override;
    void SetResultTable(std::vector<std::string> lines) override;
    void SetSummaryDataType(TSnTokenCode type) override;
    void SetSummaryNoOfTaxa(std::int32_t n) override;

private:
    TAnalysisSummary& Summary();
    TAnalysisInfo& FAnalysis;
};

} // namespace zelk
