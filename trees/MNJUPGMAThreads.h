// The distance-tree worker threads: thin adaptors that run one search of
// trees/DistTreeSearch.h on a worker and show its progress in the run's
// progress window. A thread takes its data (trees, distances, bootstrap
// partitions) and settings when it is made and owns them from then on; the
// completion object takes the data back, with the results, when it ends.
// Random tie-breaks draw from the thread's own generator, which the launcher
// seeds.
//
// This unit has the adaptor and the UPGMA and neighbour-joining threads with
// their bootstrap variants, which rebuild the tree on resampled matrices and
// count for each internal branch of the first tree the replicates containing
// it; MMEThreads has the least-squares ones.
#pragma once

#include <cstdint>
#include <string>

#include "core/ZelkUtils_Math.h"
#include "trees/DistTreeSearch.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

// "Bootstrap Rep #" text: the replicate right-aligned to the width of the
// count, a slash and the count ("  7/100").
std::string ReplicateText(std::int32_t rep, std::int32_t noOfReps);

class TDistTreeThread : public TTreeSearchThread {
public:
    // Raises Exception when the data do not fit the search (CheckDistTreeData).
    TDistTreeThread(TDistTreeSearch search, TDistTreeData data, TDistTreeSettings settings = {});

    TDistTreeSearch SearchKind() const { return FSearch; }
    const TDistTreeSettings& Settings() const { return FSettings; }
    // The data, with the search's results once the run has ended.
    TDistTreeData& Data() { return FData; }
    // The completion takes the data over (after the run).
    TDistTreeData TakeData() { return std::move(FData); }

    TRandomState Random;
    // The bootstraps: the replicate whose steps are shown.
    std::int32_t CurRep = 0;

protected:
    void Search() override;
    void DoOnProgress() override;

private:
    // The search's progress function.
    bool Report(std::int32_t percent, const std::string& status);
    void ShowStep(std::int32_t rep, const std::string& step);
    bool IsJoiningBootstrap() const;
    // A row update followed by a refresh (GUI thread).
    void ShowRow(const char* name, const std::string& value);

    const TDistTreeSearch FSearch;
    TDistTreeData FData;
    const TDistTreeSettings FSettings;
};

class TUPGMATreeSearchThread final : public TDistTreeThread {
public:
    explicit TUPGMATreeSearchThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::UPGMA, std::move(data), std::move(settings)) {}
};

class TNJTreeSearchThread final : public TDistTreeThread {
public:
    explicit TNJTreeSearchThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::NJ, std::move(data), std::move(settings)) {}
};

// The joining on the data, then NoOfReps joinings on resampled matrices
// whose trees go into the partition list; the data's tree gets the
// replicates' support counts.
class TBootstrapUPGMAThread final : public TDistTreeThread {
public:
    explicit TBootstrapUPGMAThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::BootstrapUPGMA, std::move(data), std::move(settings)) {}
};

class TBootstrapNJThread final : public TDistTreeThread {
public:
    explicit TBootstrapNJThread(TDistTreeData data, TDistTreeSettings settings = {})
        : TDistTreeThread(TDistTreeSearch::BootstrapNJ, std::move(data), std::move(settings)) {}
};

} // namespace zelk
