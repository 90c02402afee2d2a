// The nonparametric bootstrap of a maximum-likelihood tree: the ML tree of
// the data, then for each replicate the sites redrawn with replacement (as
// site weights of the model), the replicate's ML tree searched with the
// parallel search and its bipartitions added to the analysis's partition
// list. The analyzer gets the full data's model and tree back at the end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "likelihood/MLSearchThread.h"

namespace zelk {

class TPartitionList;
struct TRandomState;

inline constexpr const char* ReplicateRow = "Replicate No.  ";
inline constexpr const char* OperationRow = "Operation";

// table[0..n] := 0, then n draws r in 0..n-1, each adding 1 to table[r + 1].
void MakeBootTable(std::span<std::int32_t> table, std::int32_t n, TRandomState& random);

class TBootstrapMLThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

    std::int32_t CurRep = 0;
    std::int32_t NoOfReps = 0;
    // Receives every replicate tree (not owned).
    TPartitionList* BootPartitions = nullptr;
    // The seed of the replicates' generator, recorded by the analyzer.
    std::int32_t RandomSeed = 1;
    // Site counts of the current replicate, entries 1 .. sites.
    std::vector<std::int32_t> BootTable;

protected:
    void Search() override;
    bool Initialize() override;
};

} // namespace zelk
