// The nonparametric bootstrap of a maximum-likelihood tree, run on the
// calling thread: the ML tree of the data, then for each replicate the sites
// redrawn with replacement (as site weights of the model), the replicate's
// ML tree searched with the parallel search (TMLTreeSearch) and its
// bipartitions added to the partition list. The analyzer gets the full data's
// model and tree back at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"

namespace zelk {

class TMLTreeAnalyzer;
class TPartitionList;
struct TRandomState;

// table[0..n] := 0, then n draws r in 0..n-1, each adding 1 to table[r + 1].
void MakeBootTable(std::span<std::int32_t> table, std::int32_t n, TRandomState& random);

// The clock that times the full data's search, in days (as NowAsDays).
using TBootClock = std::function<double()>;

class TMLBootstrap {
public:
    // reps replicates of the analyzer's data, drawn by its generator seeded
    // with seed; partitions (not owned; may be null) receives every replicate
    // tree. now times the full data's search (NowAsDays when empty); a test
    // gives it the search's length.
    TMLBootstrap(TMLTreeAnalyzer& analyzer, std::int32_t reps, std::int32_t seed,
                 TPartitionList* partitions, TBootClock now = {});

    // The full data's tree (a given tree is optimised, else searched), then
    // the replicates at level 1, 10 passes and threshold 0.001 (kept
    // afterwards). Reports go to progress: the full data's search and, after
    // a full search of 20,000 ms or more, each replicate's search; after a
    // quicker one a replicate shows nothing of its own (its search asks for
    // Stop with the bootstrap's last report). A replicate that a Stop ends is
    // not added. False when stopped or when a search ran out of memory.
    bool Run(const TProgressFunc& progress);

    // The replicate under way, from 0; -1 before the replicates.
    std::int32_t Replicate() const { return FReplicate; }
    // The full data's tree is made and the replicates begin.
    bool InReplicates() const { return FInReplicates; }
    // Once the replicates began: the full data's search took more than
    // 20,000 ms.
    bool LongFullSearch() const { return FLongFullSearch; }
    // Site counts of the current replicate, entries 1 .. sites.
    const std::vector<std::int32_t>& BootTable() const { return FBootTable; }

    inline static constexpr const char* BootstrappingStatus = "Bootstrapping ML tree";
    inline static constexpr const char* PreparingReplicateStatus = "Preparing replicate";
    inline static constexpr const char* PreparingDisplayStatus = "Preparing display";

private:
    bool Report(std::int32_t percent, const std::string& status);

    TMLTreeAnalyzer& FAnalyzer;
    std::int32_t FReps;
    std::int32_t FSeed;
    TPartitionList* FPartitions;
    TBootClock FNow;
    const TProgressFunc* FProgress = nullptr;
    std::vector<std::int32_t> FBootTable;
    std::int32_t FReplicate = -1;
    bool FInReplicates = false;
    bool FLongFullSearch = false;
    bool FStopped = false;
    std::int32_t FPercent = 0;
    std::string FStatus;
};

} // namespace zelk
