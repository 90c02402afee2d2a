#include "likelihood/MLBootstrap.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLProgressLatch.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk {

void MakeBootTable(std::span<std::int32_t> table, std::int32_t n, TRandomState& random) {
    std::fill(table.begin(), table.begin() + n + 1, 0);
    for (std::int32_t k = 0; k < n; ++k)
        ++table[static_cast<std::size_t>(RandomIndex(random, n)) + 1];
}

TMLBootstrap::TMLBootstrap(TMLTreeAnalyzer& analyzer, std::int32_t reps, std::int32_t seed,
                           TPartitionList* partitions, TBootClock now)
    : FAnalyzer(analyzer), FReps(reps), FSeed(seed), FPartitions(partitions),
      FNow(now ? std::move(now) : TBootClock(NowAsDays)) {}

bool TMLBootstrap::Report(std::int32_t percent, const std::string& status) {
    FPercent = percent;
    FStatus = status;
    if (*FProgress && (*FProgress)(percent, status))
        FStopped = true;
    return FStopped;
}

bool TMLBootstrap::Run(const TProgressFunc& progress) {
    FProgress = &progress;
    FStopped = false;
    FReplicate = -1;
    FInReplicates = false;
    TMLTreeAnalyzer& a = FAnalyzer;
    FBootTable.assign(static_cast<std::size_t>(a.GetNoOfSites()) + 1, 0);
    a.SetRandomSeed(FSeed);
    // The analyzer's loops report on the bootstrap's behalf, and a Stop they
    // were told of stays.
    const TProgressFunc reports = [this](std::int32_t p, const std::string& s) {
        if (*FProgress && (*FProgress)(p, s))
            FStopped = true;
        return FStopped;
    };
    const TScopedProgress scoped(a.OnProgress, reports);

    // The full data's tree.
    a.StartTime = FNow();
    a.EndTime = a.StartTime;
    const bool searched = a.HasInitTree() ? a.Optimize() : a.SearchMLTree(true, reports);
    a.EndTime = FNow();
    if (!searched || FStopped)
        return false;
    TTreeData kept(a.GetNoOfSeqs(), true, true, false);
    a.GetTreeData(kept);
    std::unique_ptr<TGammaRateVariationModel> keptModel = CopySubstitutionModel(a.GetModel());

    FLongFullSearch = a.LastSearchMilliseconds() > 20000;
    FInReplicates = true;
    // This report only tells that the replicates begin; they ask for Stop.
    Report(0, FLongFullSearch ? PreparingReplicateStatus : BootstrappingStatus);

    // Replicate settings (kept afterwards).
    a.SetSearchLevel(1);
    a.SetMaxIter(10);
    a.SetDeltaL(0.001L);
    TGammaRateVariationModel& model = *a.GetModel();
    const std::int32_t sites = a.GetNoOfSites();
    // The table is the model's site weights while the replicates run, and
    // they are removed whatever ends the loop.
    struct TWeights {
        TGammaRateVariationModel& M;
        ~TWeights() { M.SiteWeight = {}; }
    } weights{model};
    model.SiteWeight = FBootTable;
    TTreeData replicate(a.GetNoOfSeqs(), true, true, false);
    // After a full-data search of under 20 s a replicate shows nothing of its
    // own: its search asks for Stop with the bootstrap's own report.
    const bool quiet = a.LastSearchMilliseconds() < 20000;
    const TProgressFunc quietly = [this](std::int32_t p, const std::string& s) {
        // A question is passed on as one, without showing the report again.
        if (IsStopQuestion(p, s)) {
            if (StopAsked(*FProgress))
                FStopped = true;
            return FStopped;
        }
        return Report(FPercent, FStatus);
    };
    bool completed = true;
    for (std::int32_t r = 0; r < FReps; ++r) {
        FReplicate = r;
        if (Report(FPercent, FStatus))
            break;
        MakeBootTable(FBootTable, sites, a.Random());
        model.SetParamsFromSeqs(a.GetSeqs());
        if (!a.SearchMLTree(true, quiet ? quietly : reports)) {
            completed = false;
            break;
        }
        if (FStopped)
            break;
        // The replicate is added whatever this report answers.
        const bool stopAfter = Report(static_cast<std::int32_t>((r + 1) * 100LL / FReps), FStatus);
        a.GetTreeData(replicate);
        if (FPartitions != nullptr)
            FPartitions->AddTreeWithFreq(replicate, 0);
        if (stopAfter)
            break;
    }
    const bool stopped = FStopped;
    Report(100, PreparingDisplayStatus);

    // The full data's model and tree back.
    model.SiteWeight = {};
    model.Assign(*keptModel);
    std::unique_ptr<TTreeData> tree = std::make_unique<TTreeData>(kept);
    a.SetInitTree(tree);
    a.MLTree->Initialize(false);
    a.MLTree->ComputeLUpAll();
    return completed && !stopped;
}

} // namespace zelk
