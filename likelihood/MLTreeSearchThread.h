// The thread of a launched maximum-likelihood tree search: it makes the
// analyzer of its input and runs the search (TMLTreeSearch, MLTreeSearch.h)
// on it, its reports shown on the progress reporter.
#pragma once

#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeSearch.h"

namespace zelk {

class TMLTreeSearchThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

    // Set for bootstrap replicates: no model status row.
    bool FIsReplicate = false;

protected:
    void Search() override;
};

} // namespace zelk
