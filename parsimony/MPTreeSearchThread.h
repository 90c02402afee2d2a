// The heuristic parsimony search on a worker thread: one TMPTree on the
// analysis's coded data subset, its progress turned into the thread's
// progress protocol with three run-status rows, and the equally parsimonious
// trees written into the launcher's tree list. The bootstrap thread then
// searches resampled sites (as weights) and gives the MP trees their support
// values. An exception that ends a run is the thread's outcome, for the
// completion object to show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "parsimony/MPTree.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

class TPartitionList;
class TTreeList;

class TMPTreeSearchThread : public TTreeSearchThread {
public:
    // codes: one buffer per taxon; noOfStateBits 8 for nucleotide bytes, 32
    // for amino-acid codes.
    TMPTreeSearchThread(TTreeList* treeList, const std::vector<std::vector<std::uint32_t>>& codes,
                        std::int32_t noOfSites, std::int32_t noOfStateBits);
    ~TMPTreeSearchThread() override;

    // The thread's own generator (the engine draws from it); the launcher
    // seeds it before the start.
    TRandomState Random;
    TProgressFunc OnCheckCancel;
    std::string Status;

    TMPTree& Engine() { return *FEngine; }
    TTreeList* TreeList() const { return FTreeList; }
    void SetMaxNoOfTrees(std::int32_t n) { FEngine->SetMaxNoOfTrees(n); }
    void SetNoOfReps(std::int32_t n) { FEngine->SetNoOfReps(n); }
    void SetSearchLevel(std::int32_t n) { FEngine->SearchLevel = n; }
    void SetSearchMethod(TSearchMethod m) { FEngine->SearchMethod = m; }
    std::int32_t NoOfOTUs() const { return FEngine->NoOfOTUs(); }
    std::int32_t NoOfSites() const { return FEngine->NoOfSites(); }
    std::int32_t ConstContribute() const { return FEngine->ConstContribute(); }
    std::int32_t WeightedInfoSites() const { return FEngine->WeightedInfoSites(); }
    std::int32_t NoOfTrees() const { return FEngine->NoOfTrees(); }
    std::int32_t TreeLength() const { return FEngine->TreeLength(); }
    std::int32_t MaxNoOfTrees() const { return FEngine->MaxNoOfTrees(); }
    std::int32_t NoOfReps() const { return FEngine->NoOfReps(); }
    std::int32_t SearchLevel() const { return FEngine->SearchLevel; }
    TSearchMethod SearchMethod() const { return FEngine->SearchMethod; }
    void GetTreeData(TTreeData& tree, std::int32_t i) { FEngine->GetTreeData(tree, i); }
    void GetTreeList(TTreeList& trees) const;

    // Worker thread: the engine's progress callback.
    virtual bool CheckCancel(std::int32_t progress, const std::string& status);

protected:
    void DoOnProgress() override;
    void Search() override;
    void DoPlainProgress();

    std::unique_ptr<TMPTree> FEngine;
    TTreeList* FTreeList = nullptr;
};

class TBootstrapMPTreeSearchThread : public TMPTreeSearchThread {
public:
    using TMPTreeSearchThread::TMPTreeSearchThread;

    TPartitionList* BootPartitionList = nullptr;
    std::int32_t BootReps = 0;
    std::int32_t CurrentRep = 0;

    bool CheckCancel(std::int32_t progress, const std::string& status) override;

protected:
    void DoOnProgress() override;
    void Search() override;
    // Draws NoOfSites sites; those below NoOfInfoSites weigh one more each.
    std::int32_t Resample();
};

} // namespace zelk
