// The analysis information as the maximum-likelihood threads (the likelihood
// RelTime threads among them) reach it through their progress reporter: the
// data, the options, the substitution model the options choose, and the
// places their results go. It refers to the analysis, which must outlive it.
#pragma once

#include "app/options/MAnalysisInfo.h"
#include "divtime/IRelTimeMLAnalysisInfo.h"

namespace zelk {

class TMLAnalysisLink final : public IRelTimeMLAnalysisInfo {
public:
    explicit TMLAnalysisLink(TAnalysisInfo& analysis) : FAnalysis(analysis) {}

    std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(bool showStatus) override;

    std::int32_t NoOfSeqs() const override { return FAnalysis.NoOfSeqs(); }
    std::int32_t NoOfSites() const override { return FAnalysis.NoOfSites(); }
    const std::vector<std::string>& SeqStrings() const override { return FAnalysis.MySeqStrings; }
    const std::vector<std::string>& OtuNames() const override { return FAnalysis.MyOtuNames; }
    const std::string& UserNewickTree() const override { return FAnalysis.MyUserNewickTree; }

    TDistTreeDlgOption InitialUsrOperation() const override {
        return FAnalysis.InitialUsrOperation();
    }
    bool HasTreeType(TTreeType type) const override;
    void SetMLInitialTreesMethod(std::int32_t method) override;
    std::int32_t MLInitialTreeMethod() const override { return FAnalysis.MyInitialTreeMethod; }
    std::int32_t NumThreadsToUse() const override { return FAnalysis.MyNumThreadsToUse; }
    long double MLBLensFilter() const override { return FAnalysis.MLBLensFilter; }
    std::int32_t BootReps() const override { return FAnalysis.BootReps(); }

    TTreeList& NewTreeList() override;
    TTreeList* TreeList() override { return FAnalysis.MyOriTreeList.get(); }
    void SetMLAnalyzer(std::unique_ptr<TMLTreeAnalyzer> analyzer) override;
    TMLTreeAnalyzer* MLAnalyzer() const override { return FAnalysis.MyMLAnalyzer.get(); }
    TClockType ClockType() const override { return FAnalysis.ClockType; }
    void SetClockType(TClockType type) override { FAnalysis.ClockType = type; }
    void SetClockLevel(TClockLevel level) override { FAnalysis.ClockLevel = level; }
    void SetGlobalClock(bool value) override;
    void SetClockTestResults(const TMLClockTestResults& results) override;
    void SetClockTreeTable(std::vector<std::string> lines) override;

    TClockLevel ClockLevel() const override { return FAnalysis.ClockLevel; }
    void SetMergeRates(bool value) override { FAnalysis.MergeRates = value; }
    void SetResultTable(std::vector<std::string> lines) override {
        FAnalysis.SetResultTable(std::move(lines));
    }
    // The analyzer keeps its own copy: the analysis lets its strings go.
    void ReleaseSequences() override { std::vector<std::string>().swap(FAnalysis.MySeqStrings); }

private:
    TAnalysisInfo& FAnalysis;
};

} // namespace zelk
