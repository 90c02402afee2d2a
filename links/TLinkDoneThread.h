// Reports a finished link on the GUI thread: its completion runs there, its
// reporter is hidden and, unless the analysis keeps it, freed with the link.
#pragma once

#include <memory>
#include <thread>

#include "links/AppLinker.h"

namespace zelk {

class TLinkDoneThread {
public:
    explicit TLinkDoneThread(std::unique_ptr<TAppLink> link) : FLink(std::move(link)) {}
    ~TLinkDoneThread();
    TLinkDoneThread(const TLinkDoneThread&) = delete;
    TLinkDoneThread& operator=(const TLinkDoneThread&) = delete;

    // Runs DoFinished on the GUI thread from a thread of its own.
    void Execute();
    void WaitFor();
    void DoFinished();
    // The link, until DoFinished has freed it.
    TAppLink* Link() const { return FLink.get(); }
    // The analysis that outlived the link (the query analysis keeps it).
    std::unique_ptr<ILinkAnalysis> KeptAnalysis;

private:
    std::unique_ptr<TAppLink> FLink;
    std::thread FThread;
};

} // namespace zelk
