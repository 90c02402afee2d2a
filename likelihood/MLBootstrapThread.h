// The thread of the maximum-likelihood bootstrap: it makes the analyzer of
// its input and runs the bootstrap (TMLBootstrap, MLBootstrap.h) on it; the
// reports are shown on the progress reporter with the replicate under way
// and, after a long search of the full data, the operation.
#pragma once

#include <cstdint>
#include <memory>

#include "likelihood/MLBootstrap.h"
#include "likelihood/MLSearchThread.h"

namespace zelk {

class TPartitionList;

inline constexpr const char* ReplicateRow = "Replicate No.  ";
inline constexpr const char* OperationRow = "Operation";

class TBootstrapMLThread : public TMLTreeThread {
public:
    // The input's BootReps replicates with its RandomSeed; partitions (the
    // result's BootPartitions) receives every replicate tree.
    TBootstrapMLThread(TMLRunInput input, std::unique_ptr<TPartitionList> partitions);
    ~TBootstrapMLThread() override;

    // The replicate under way (0 also during the full data's search).
    std::int32_t CurRep = 0;

protected:
    void Search() override;

private:
    // The rows of the bootstrap's state, then the report.
    bool BootstrapProgress(const TMLBootstrap& boot, std::int32_t progress,
                           const std::string& status);

    std::int32_t FShownReplicate = -1;
    bool FOperationShown = false;
};

} // namespace zelk
