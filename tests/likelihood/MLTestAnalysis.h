// A maximum-likelihood analysis for the thread tests: generated sequences and
// each option a field, from which the run's input value is made as the
// launcher makes it, and the fields the run's result value is written into
// as the completion object writes it (the texts made by the launcher's
// formatters). The threads made by ThreadOf take their
// model from the analysis (HKY or WAG, a test's own, or a test's failure).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MTreeTypes.h"
#include "core/ZelkUtils_Text.h"
#include "launch/MLNodeTables.h"
#include "launch/MLResultTables.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLProteinModels.h"
#include "likelihood/MLRunValues.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk::test {

class TMLTestAnalysis {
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
    std::int32_t Seed = 1;
    bool Protein = false;
    // Raised by CreateModel when set.
    std::function<void()> ModelFailure;
    // Makes the model when set (in place of HKY or WAG).
    std::function<std::unique_ptr<TGammaRateVariationModel>()> MakeModel;

    // What the runs left.
    std::unique_ptr<TMLTreeAnalyzer> Analyzer;
    std::unique_ptr<TTreeList> Trees;
    std::unique_ptr<TPartitionList> BootPartitions;
    std::int32_t TreeListsMade = 0;
    TClockType Clock = ctUnknown;
    TClockLevel Level = clUnknown;
    bool GlobalClock = false;
    std::vector<std::string> ClockTable;
    TMLClockTestResults ClockResults;

    TMLTestAnalysis(std::int32_t n, std::int32_t sites, std::uint32_t seed) {
        Seqs = RandomAlignment(n, sites, "ACGT", seed, 0.75);
        for (std::int32_t i = 0; i < n; ++i)
            Names.push_back(Concat({"t", std::to_string(i + 1)}));
    }
    virtual ~TMLTestAnalysis() = default;
    TMLTestAnalysis(const TMLTestAnalysis&) = delete;
    TMLTestAnalysis& operator=(const TMLTestAnalysis&) = delete;

    std::int32_t NoOfSeqs() const { return static_cast<std::int32_t>(Seqs.size()); }
    bool HasTreeType(TTreeType type) const {
        for (TTreeType t : TreeTypes)
            if (t == type)
                return true;
        return false;
    }

    // The run's input: the data and the options, the tree types as the tree
    // options hold them.
    TMLRunInput Input() const {
        TMLRunInput input;
        input.Seqs = Seqs;
        input.Names = Names;
        input.UseUserTree = HasTreeType(ttUserTree);
        input.UserNewickTree = Newick;
        input.Threads = Threads;
        input.BLenFilter = Filter;
        input.SearchLevel = HasTreeType(ttSPRFast) ? 3 : HasTreeType(ttSPRExtensive) ? 5 : 1;
        input.InitialTreeMethod = Method;
        input.BootReps = Reps;
        input.RandomSeed = Seed;
        input.Operation = Operation;
        input.ClockTree = HasTreeType(ttClock);
        input.ClockType = Clock;
        return input;
    }

    // The model of the analysis, its parameters from the sequences.
    std::unique_ptr<TGammaRateVariationModel> CreateModel() const {
        if (ModelFailure)
            ModelFailure();
        std::unique_ptr<TGammaRateVariationModel> m;
        if (MakeModel)
            m = MakeModel();
        else if (Protein)
            m = std::make_unique<TWAGModel>(false, false, 1, 0.0L);
        else
            m = std::make_unique<THKYModel>(false, 1, 0.0L);
        m->SetParamsFromSeqs(Seqs);
        return m;
    }

    // The run's result into the analysis, each part the run left.
    void Record(TMLRunResult& r) {
        if (r.Trees) {
            Trees = std::move(r.Trees);
            ++TreeListsMade;
        }
        if (r.Analyzer)
            Analyzer = std::move(r.Analyzer);
        if (r.BootPartitions)
            BootPartitions = std::move(r.BootPartitions);
        if (r.ClockType)
            Clock = *r.ClockType;
        if (r.ClockLevel)
            Level = *r.ClockLevel;
        if (r.GlobalClock)
            GlobalClock = *r.GlobalClock;
        if (r.ClockTest)
            ClockResults = ClockTestResultTexts(*r.ClockTest);
        if (r.ClockTreeTable)
            ClockTable = NodeTableLines(*r.ClockTreeTable);
    }
};

// A thread of kind TThread whose model comes from the analysis.
template <class TThread> class TModelOf final : public TThread {
public:
    template <class... TArgs>
    explicit TModelOf(const TMLTestAnalysis& analysis, TArgs&&... args)
        : TThread(std::forward<TArgs>(args)...), FAnalysis(analysis) {}

protected:
    std::unique_ptr<TGammaRateVariationModel> MakeModel() override {
        return FAnalysis.CreateModel();
    }

private:
    const TMLTestAnalysis& FAnalysis;
};

// The thread made with the analysis' input (and the further arguments).
template <class TThread, class... TArgs>
std::unique_ptr<TModelOf<TThread>> ThreadOf(const TMLTestAnalysis& analysis, TArgs&&... args) {
    return std::make_unique<TModelOf<TThread>>(analysis, analysis.Input(),
                                               std::forward<TArgs>(args)...);
}

} // namespace zelk::test
