// The parsimony searches on worker threads: thin adaptors that take the
// search's data and settings at their construction (on the GUI thread), run
// the plain search on the worker (parsimony/ParsimSearches.h; the heuristic
// one is parsimony/MPTreeSearchThread.h), show its reports as the progress
// window's rows, answer them with the thread's Stop, and keep the result for
// the completion object. An exception that ends a run is the thread's
// outcome, for the completion object to show.
#pragma once

#include <cstdint>
#include <memory>

#include "parsimony/ParsimSearch.h"
#include "parsimony/ParsimSearchSettings.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

// What every parsimony search thread gives its completion object.
class TParsimThread : public TTreeSearchThread {
public:
    // The run's trees (and bootstrap partitions), handed over once; read it
    // when the run has completed.
    TParsimSearchResult TakeResult() { return std::move(FResult); }

protected:
    TParsimSearchResult FResult;
};

// Branch and bound, the min-mini and random-addition searches with their
// interchanges, and their bootstraps. The rows: "Trees Examined", "Parsimony
// Trees" and "Tree Length" with the search's percentage; after each
// bootstrap replicate the share of replicates done (the random-addition
// bootstrap also "Bootstraps Completed" and "Trees Examined").
class TParsimSearchThread : public TParsimThread {
public:
    // Builds the search of the settings; raises as MakeParsimSearch does.
    TParsimSearchThread(TParsimData data, const TParsimSearchSettings& settings);
    ~TParsimSearchThread() override;

protected:
    void Search() override;
    void DoOnProgress() override;
    // The search's progress function (worker thread): shows the report and
    // answers with Stop.
    virtual bool Report(std::int32_t percent);

private:
    void ShowBootstrap();

    std::unique_ptr<TParsimSearch> FSearch;
    TParsimSearchSettings FSettings;
    std::int32_t FShownBootstraps = 0;
};

// The thread of the settings' search, ready to start: the heuristic searches
// (SPR, TBR) on a TMPTreeSearchThread, the others on a TParsimSearchThread.
std::unique_ptr<TParsimThread> MakeParsimSearchThread(TParsimData data,
                                                      const TParsimSearchSettings& settings);

} // namespace zelk
