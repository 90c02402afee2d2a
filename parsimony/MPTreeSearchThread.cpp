#include "parsimony/MPTreeSearchThread.h"

#include <cmath>

#include "core/mruntimeprogressdlg.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

TMPTreeSearchThread::TMPTreeSearchThread(TTreeList* treeList,
                                         const std::vector<std::vector<std::uint32_t>>& codes,
                                         std::int32_t noOfSites, std::int32_t noOfStateBits)
    : FEngine(std::make_unique<TMPTree>(codes, noOfSites, noOfStateBits, Random)),
      FTreeList(treeList) {
    FEngine->OnCheckCancel = [this](std::int32_t progress, const std::string& status) {
        return CheckCancel(progress, status);
    };
}

TMPTreeSearchThread::~TMPTreeSearchThread() = default;

void TMPTreeSearchThread::GetTreeList(TTreeList& trees) const {
    if (FTreeList != nullptr)
        trees.Assign(*FTreeList);
}

bool TMPTreeSearchThread::CheckCancel(std::int32_t progress, const std::string& status) {
    if (OnCheckCancel && OnCheckCancel(progress, status))
        Terminate();
    Status = status;
    OnProgress(progress);
    return Terminated();
}

void TMPTreeSearchThread::Search() {
    if (FEngine->SearchMPTree() && FTreeList != nullptr) {
        FEngine->GetTreeList(*FTreeList);
        FTreeList->SetisBLen(false);
    }
}

void TMPTreeSearchThread::DoPlainProgress() {
    if (ProgressDlg != nullptr) {
        ProgressDlg->UpdateRunStatusInfo("Status", Status);
        ProgressDlg->UpdateRunStatusInfo("Parsimony Trees", std::to_string(FEngine->NoOfTrees()));
        ProgressDlg->UpdateRunStatusInfo("Tree Length", std::to_string(FEngine->TreeLength()));
    }
    TTreeSearchThread::DoOnProgress();
}

void TMPTreeSearchThread::DoOnProgress() {
    DoPlainProgress();
}

bool TBootstrapMPTreeSearchThread::CheckCancel(std::int32_t progress, const std::string& status) {
    if (CurrentRep == 0)
        return TMPTreeSearchThread::CheckCancel(progress, status);
    const std::int32_t percent =
        BootReps > 0 ? static_cast<std::int32_t>(std::nearbyint(100.0 * CurrentRep / BootReps)) : 0;
    return TMPTreeSearchThread::CheckCancel(percent, "Bootstrapping MP Trees");
}

void TBootstrapMPTreeSearchThread::DoOnProgress() {
    if (CurrentRep == 0) {
        DoPlainProgress();
        return;
    }
    if (ProgressDlg == nullptr)
        return;
    ProgressDlg->UpdateRunStatusInfo("Status", Status);
    ProgressDlg->UpdateRunStatusInfo("No. Of Reps", std::to_string(CurrentRep));
    ProgressDlg->SetPosition(Progress);
    ProgressDlg->Refresh();
}

std::int32_t TBootstrapMPTreeSearchThread::Resample() {
    std::vector<std::int32_t>& w = *FEngine->SiteWeights();
    std::fill(w.begin(), w.end(), 0);
    const std::int32_t sites = FEngine->NoOfSites();
    const std::int32_t info = FEngine->NoOfInfoSites();
    for (std::int32_t i = 0; i < sites; ++i) {
        const std::int32_t r = RandomIndex(Random, sites);
        if (r < info)
            ++w[static_cast<std::size_t>(r)];
    }
    return FEngine->WeightedInfoSites();
}

void TBootstrapMPTreeSearchThread::Search() {
    CurrentRep = 0;
    TMPTreeSearchThread::Search();
    if (BootPartitionList == nullptr || Terminated())
        return;
    TMPTree& e = *FEngine;
    const std::int32_t maxTrees = e.MaxNoOfTrees();
    const std::int32_t reps = e.NoOfReps();
    const bool random = e.RandomAddition;
    e.SetMaxNoOfTrees(1);
    e.SetNoOfReps(1);
    e.RandomAddition = true;
    e.SetInfoSiteWeights(
        std::make_unique<std::vector<std::int32_t>>(static_cast<std::size_t>(e.NoOfInfoSites())));
    BootPartitionList->Clear();
    for (std::int32_t r = 1; r <= BootReps && !Terminated(); ++r) {
        CurrentRep = r;
        if (Resample() <= 0)
            continue;
        if (!e.SearchMPTree())
            continue;
        // The replicate's trees join the list: equal partitions add up.
        for (std::int32_t i = 0; i < e.NoOfTrees(); ++i)
            if (auto tree = e.MPTrees().GetTree(i))
                BootPartitionList->AddTreeData(*tree, false);
    }
    e.SetMaxNoOfTrees(maxTrees);
    e.SetNoOfReps(reps);
    e.RandomAddition = random;
    if (FTreeList != nullptr) {
        FTreeList->SetisStats(true);
        std::vector<double> freqs;
        for (std::int32_t i = 0; i < FTreeList->NoOfTrees(); ++i) {
            TTreeData& tree = FTreeList->Items(i);
            BootPartitionList->GetFrequencies(tree, &freqs);
            for (std::size_t k = 0; k < freqs.size(); ++k)
                tree.SetStats(e.NoOfOTUs() + static_cast<std::int32_t>(k), freqs[k]);
        }
    }
    e.SetInfoSiteWeights(nullptr);
}

} // namespace zelk
