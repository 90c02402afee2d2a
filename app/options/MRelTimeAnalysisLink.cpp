/*
 * Hands the RelTime threads the analysis' own objects and moves their results into it. The tree
 * list and the summary are made on first use and stay owned by the analysis, so callers only
 * borrow them. Both summary setters go through Summary(), so either may be called first.
 */
#include "app/options/MRelTimeAnalysisLink.h"

#include "divtime/MRelTimeAnalyzer.h"
#include "trees/MTreeList.h"

namespace zelk {

TTreeList* TRelTimeAnalysisLink::TreeList() {
    if (!FAnalysis.MyOriTreeList)
        FAnalysis.MyOriTreeList = std::make_unique<TTreeList>();
    return FAnalysis.MyOriTreeList.get();
}

void TRelTimeAnalysisLink::SetRelTimeAnalyzer(std::unique_ptr<TRelTimeAnalyzer> analyzer) {
    FAnalysis.MyRelTimeAnalyzer = std::move(analyzer);
}

void TRelTimeAnalysisLink::SetResultTable(std::vector<std::string> lines) {
    FAnalysis.MyExtraLines = std::move(lines);
}

TAnalysisSummary& TRelTimeAnalysisLink::Summary() {
    if (!FAnalysis.AnalysisSummary)
        FAnalysis.AnalysisSummary = std::make_unique<TAnalysisSummary>();
    return *FAnalysis.AnalysisSummary;
}

void TRelTimeAnalysisLink::SetSummaryDataType(TSnTokenCode type) {
    Summary().SetDataType(type);
}

void TRelTimeAnalysisLink::SetSummaryNoOfTaxa(std::int32_t n) {
    Summary().SetNumTaxa(n);
}

} // namespace zelk
