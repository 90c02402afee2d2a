// Reports a finished link on the GUI thread (through the link's dispatcher):
// its completion runs there, its report is hidden and, unless the analysis
// keeps it, freed with the link.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "links/AppLinker.h"

namespace zelk {

class TLinkDoneThread {
public:
    explicit TLinkDoneThread(std::unique_ptr<TAppLink> link);
    ~TLinkDoneThread();
    TLinkDoneThread(const TLinkDoneThread&) = delete;
    TLinkDoneThread& operator=(const TLinkDoneThread&) = delete;

    // Runs DoFinished on the GUI thread from a thread of its own.
    void Execute();
    // Waits (through the dispatcher) until DoFinished has run.
    void WaitFor();
    void DoFinished();
    // The link, until DoFinished has freed it.
    TAppLink* Link() const { return FLink.get(); }
    // The analysis that outlived the link (the query analysis keeps it).
    std::unique_ptr<ILinkAnalysis> KeptAnalysis;

private:
    std::unique_ptr<TAppLink> FLink;
    ISyncDispatcher* FDispatcher;
    std::thread FThread;
    std::atomic<bool> FDone{false};
};

} // namespace zelk
