// The heuristic parsimony search (parsimony/MPSearch.h) on a worker thread:
// its reports turned into the thread's progress protocol with three
// run-status rows ("Status", "Parsimony Trees", "Tree Length"; during the
// replicates of a bootstrap "Status" and "No. Of Reps" with the share of
// replicates done), Stop into its answer, and the trees kept for the
// completion object. An exception that ends a run is the thread's outcome,
// for the completion object to show.
#pragma once

#include <cstdint>
#include <string>

#include "parsimony/MPSearch.h"
#include "parsimony/ParsimSearchThreads.h"

namespace zelk {

class TMPTreeSearchThread : public TParsimThread {
public:
    // Builds the search of the settings (SPR or TBR).
    TMPTreeSearchThread(const TParsimData& data, const TParsimSearchSettings& settings);
    ~TMPTreeSearchThread() override;

    // The status of the latest report.
    std::string Status;

    TMPSearch& MPSearch() { return FSearch; }
    const TMPSearch& MPSearch() const { return FSearch; }

protected:
    void Search() override;
    void DoOnProgress() override;
    // The search's progress function (worker thread): keeps the status,
    // shows the report and answers with Stop.
    virtual bool Report(std::int32_t percent, const std::string& status);

private:
    TMPSearch FSearch;
};

} // namespace zelk
