/*
 * Search turns the run's input into analyzer settings and runs a TMLBootstrap on the analyzer. The
 * bootstrap's reports come back through BootstrapProgress, which updates the status rows and hands
 * each on to AnalyzerProgress, whose answer returns to the bootstrap as its request to stop.
 * FResult owns the partition list; the bootstrap only borrows it.
 */
#include "likelihood/MLBootstrapThread.h"

#include <algorithm>
#include <string>

#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MPartitionList.h"

namespace zelk {

TBootstrapMLThread::TBootstrapMLThread(TMLRunInput input,
                                       std::unique_ptr<TPartitionList> partitions)
    : TMLTreeThread(std::move(input)) {
    FResult.BootPartitions = std::move(partitions);
}

TBootstrapMLThread::~TBootstrapMLThread() = default;

bool TBootstrapMLThread::BootstrapProgress(const TMLBootstrap& boot, std::int32_t progress,
                                           const std::string& status) {
    // Replicate() is -1 during the full data's search, which is shown as 0.
    CurRep = std::max(0, boot.Replicate());
    if (boot.InReplicates() && !FOperationShown) {
        FOperationShown = true;
        if (boot.LongFullSearch())
            SetStatusRow(OperationRow, TMLBootstrap::BootstrappingStatus);
    }
    // One replicate can report many times, so its row is written only when the number changes;
    // replicate 0 of 100 reads "1 of 100".
    if (boot.Replicate() >= 0 && boot.Replicate() != FShownReplicate) {
        FShownReplicate = boot.Replicate();
        SetStatusRow(ReplicateRow, std::to_string(FShownReplicate + 1) + " of " +
                                       std::to_string(FInput.BootReps));
    }
    return AnalyzerProgress(progress, status);
}

void TBootstrapMLThread::Search() {
    TMLAnalyzerSettings settings;
    ApplyBLenFilter(settings, FInput);
    settings.SearchLevel = FInput.SearchLevel;
    settings.NoOfThreads = FInput.Threads;
    settings.InitialTreeOption = FInput.InitialTreeMethod;
    TMLTreeAnalyzer& a = BeginSetUp(std::move(settings));
    ShowProgressWindow();
    ApplySeqNames();
    a.UI = UI;
    CurRep = 0;
    Progress = 0;
    TMLBootstrap boot(a, FInput.BootReps, FInput.RandomSeed, FResult.BootPartitions.get());
    if (!boot.Run([this, &boot](std::int32_t p, const std::string& s) {
            return BootstrapProgress(boot, p, s);
        }))
        Terminate();
}

} // namespace zelk
