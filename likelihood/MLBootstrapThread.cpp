#include "likelihood/MLBootstrapThread.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/IMLAnalysisInfo.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk {

void MakeBootTable(std::span<std::int32_t> table, std::int32_t n, TRandomState& random) {
    std::fill(table.begin(), table.begin() + n + 1, 0);
    for (std::int32_t k = 0; k < n; ++k)
        ++table[static_cast<std::size_t>(RandomIndex(random, n)) + 1];
}

bool TBootstrapMLThread::Initialize() {
    IMLAnalysisInfo& analysis = BeginSetUp();
    BootTable.assign(static_cast<std::size_t>(MLTreeAnalyzer->GetNoOfSites()) + 1, 0);
    ApplyBLenFilter(analysis);
    ShowProgressWindow();
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    a.FSearchLevel = analysis.HasTreeType(ttSPRFast)        ? 3
                     : analysis.HasTreeType(ttSPRExtensive) ? 5
                                                            : 1;
    a.SetNoOfThreads(analysis.NumThreadsToUse());
    ApplyInitialTreeMethod(analysis);
    a.SetRandomSeed(RandomSeed);
    a.UI = UI;
    return true;
}

void TBootstrapMLThread::Search() {
    FStartTime = NowAsDays();
    if (!Initialize())
        throw Exception("Failed to initialize TBootstrapMLThread");
    CurRep = 0;
    Progress = 0;
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;

    // The full data's tree.
    const TProgressFunc progress = [this](std::int32_t p, const std::string& s) {
        return AnalyzerProgress(p, s);
    };
    a.StartTime = NowAsDays();
    a.EndTime = a.StartTime;
    bool searched = true;
    if (a.HasInitTree())
        searched = a.Optimize();
    else
        searched = a.SearchMLTree(true, progress);
    a.EndTime = NowAsDays();
    if (!searched)
        Terminate();

    TTreeData kept(a.GetNoOfSeqs(), true, true, false);
    a.GetTreeData(kept);
    std::unique_ptr<TGammaRateVariationModel> keptModel = CopySubstitutionModel(a.GetModel());
    if (Terminated())
        return;

    FStatus = "Bootstrapping ML tree";
    if (a.LastSearchMilliseconds() <= 20000) {
        SetStatusRow(StatusRow, FStatus);
    } else {
        SetStatusRow(OperationRow, "Bootstrapping ML tree");
        FStatus = "Preparing replicate";
    }
    Progress = 0;
    OnProgress(Progress);

    // Replicate settings (kept afterwards).
    a.FSearchLevel = 1;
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
    model.SiteWeight = BootTable;
    TTreeData replicate(a.GetNoOfSeqs(), true, true, false);
    // After a full-data search of under 20 s a replicate shows nothing of its
    // own: its search asks for Stop with the bootstrap's own report.
    const bool quiet = a.LastSearchMilliseconds() < 20000;
    const TProgressFunc quietly = [this](std::int32_t, const std::string&) {
        return AnalyzerProgress(Progress, FStatus);
    };
    for (std::int32_t r = 0; r < NoOfReps; ++r) {
        CurRep = r;
        SetStatusRow(ReplicateRow, std::to_string(r + 1) + " of " + std::to_string(NoOfReps));
        MakeBootTable(BootTable, sites, a.Random());
        model.SetParamsFromSeqs(a.GetSeqs());
        if (!a.SearchMLTree(true, quiet ? quietly : progress))
            Terminate();
        if (Terminated())
            break;
        Progress = static_cast<std::int32_t>((r + 1) * 100LL / NoOfReps);
        OnProgress(Progress);
        a.GetTreeData(replicate);
        if (BootPartitions != nullptr)
            BootPartitions->AddTreeWithFreq(replicate, 0);
    }
    Progress = 100;
    FStatus = "Preparing display";
    OnProgress(Progress);

    // The full data's model and tree back.
    model.SiteWeight = {};
    model.Assign(*keptModel);
    std::unique_ptr<TTreeData> tree = std::make_unique<TTreeData>(kept);
    a.SetInitTree(tree);
    a.MLTree->Initialize(false);
    a.MLTree->ComputeLUpAll();
}

} // namespace zelk
