// A maximum-likelihood analysis for the thread tests: generated sequences,
// each option and each result a field. TBase is the analysis interface the
// thread reads (the ML threads' own, or one that extends it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "likelihood/IMLAnalysisInfo.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLProteinModels.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "trees/MTreeList.h"

namespace zelk::test {

// Tests set the option fields before the analysis runs and read the result fields afterwards. The
// methods only pass values between those fields and the caller, apart from CreateSubstitutionModel
// and NewTreeList, which make objects. TBase needs a default constructor and has to declare every
// method overridden here as virtual.
template <class TBase = IMLAnalysisInfo> class TFakeMLAnalysis : public TBase {
public:
    std::vector<std::string> Seqs;
    std::vector<std::string> Names;
    std::string Newick;
    std::vector<TTreeType> TreeTypes;
    TDistTreeDlgOption Operation = dtdoMLTree;
    std::int32_t Method = 0;
    std::int32_t Threads = 1;
    long double Filter = -1;
    std::int32_t Reps = 0;
    bool Protein = false;
    // Raised by CreateSubstitutionModel when set.
    std::function<void()> ModelFailure;
    // Makes the model when set (in place of HKY or WAG).
    std::function<std::unique_ptr<TGammaRateVariationModel>()> MakeModel;

    // Owned here once handed over, so a test can still inspect the analyzer after the code that
    // made it has finished.
    std::unique_ptr<TMLTreeAnalyzer> Analyzer;
    std::unique_ptr<TTreeList> Trees;
    std::int32_t TreeListsMade = 0;
    // What SetMLInitialTreesMethod was given, or -1 if it was not called. It is kept apart from
    // Method, so the call doesn't change the option that MLInitialTreeMethod reports.
    std::int32_t PackMethod = -1;
    TClockType Clock = ctUnknown;
    TClockLevel Level = clUnknown;
    bool GlobalClock = false;
    std::vector<std::string> ClockTable;
    TMLClockTestResults ClockResults;

    // Names the sequences t1 to tn. The letters are ACGT even for a test that later sets Protein;
    // they are valid amino acid codes as well, so the protein model can still read them.
    TFakeMLAnalysis(std::int32_t n, std::int32_t sites, std::uint32_t seed) {
        Seqs = RandomAlignment(n, sites, "ACGT", seed, 0.75);
        for (std::int32_t i = 0; i < n; ++i)
            Names.push_back("t" + std::to_string(i + 1));
    }

    // Ignores its argument. ModelFailure runs first and normally throws; if it returns, the model
    // is made as usual. MakeModel takes precedence over Protein and must not return null, because
    // the model is used right after.
    std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(bool) override {
        if (ModelFailure)
            ModelFailure();
        std::unique_ptr<TGammaRateVariationModel> m;
        if (MakeModel)
            m = MakeModel();
        else if (Protein)
            m = std::make_unique<TWAGModel>(false, false, 1, 0.0L);
        else
            m = std::make_unique<THKYModel>(false, 1, 0.0L);
        // Applies to a model from MakeModel too, so parameters that depend on the sequences follow
        // the current Seqs.
        m->SetParamsFromSeqs(Seqs);
        return m;
    }
    // Counted at each call, so a test may replace Seqs after construction; it then has to replace
    // Names to match.
    std::int32_t NoOfSeqs() const override { return static_cast<std::int32_t>(Seqs.size()); }
    std::int32_t NoOfSites() const override {
        // The first sequence stands for all, which requires equal lengths; without sequences there
        // is no element 0 to measure.
        return Seqs.empty() ? 0 : static_cast<std::int32_t>(Seqs[0].size());
    }
    const std::vector<std::string>& SeqStrings() const override { return Seqs; }
    const std::vector<std::string>& OtuNames() const override { return Names; }
    const std::string& UserNewickTree() const override { return Newick; }
    TDistTreeDlgOption InitialUsrOperation() const override { return Operation; }
    // With TreeTypes left empty, the answer is false for every type.
    bool HasTreeType(TTreeType type) const override {
        for (TTreeType t : TreeTypes)
            if (t == type)
                return true;
        return false;
    }
    void SetMLInitialTreesMethod(std::int32_t method) override { PackMethod = method; }
    std::int32_t MLInitialTreeMethod() const override { return Method; }
    std::int32_t NumThreadsToUse() const override { return Threads; }
    long double MLBLensFilter() const override { return Filter; }
    std::int32_t BootReps() const override { return Reps; }
    // Replaces the list and destroys the previous one, so references from an earlier call become
    // invalid. The counter lets a test see how many lists were requested.
    TTreeList& NewTreeList() override {
        Trees = std::make_unique<TTreeList>();
        ++TreeListsMade;
        return *Trees;
    }
    // Null until NewTreeList has been called.
    TTreeList* TreeList() override { return Trees.get(); }
    void SetMLAnalyzer(std::unique_ptr<TMLTreeAnalyzer> a) override { Analyzer = std::move(a); }
    TMLTreeAnalyzer* MLAnalyzer() const override { return Analyzer.get(); }
    TClockType ClockType() const override { return Clock; }
    // Overwrites the same field that ClockType reads, so a later query sees the new type; the
    // level and the global flag are only recorded.
    void SetClockType(TClockType type) override { Clock = type; }
    void SetClockLevel(TClockLevel level) override { Level = level; }
    void SetGlobalClock(bool value) override { GlobalClock = value; }
    void SetClockTestResults(const TMLClockTestResults& r) override { ClockResults = r; }
    void SetClockTreeTable(std::vector<std::string> lines) override {
        ClockTable = std::move(lines);
    }
};

} // namespace zelk::test
