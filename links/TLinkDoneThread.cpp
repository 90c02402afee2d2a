/*
 * Runs a link's completion from a worker thread, through the dispatcher when there is one and
 * directly on the worker otherwise. FDone is set even after an exception, so that WaitFor can end.
 */
#include "links/TLinkDoneThread.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

// The dispatcher is kept apart from the link because DoFinished may free the link while WaitFor
// still needs it. FLink is declared first, so it is already set when read here.
TLinkDoneThread::TLinkDoneThread(std::unique_ptr<TAppLink> link)
    : FLink(std::move(link)), FDispatcher(FLink ? FLink->Dispatcher() : nullptr) {}

TLinkDoneThread::~TLinkDoneThread() {
    WaitFor();
}

void TLinkDoneThread::Execute() {
    FThread = std::thread([this] {
        try {
            if (FDispatcher)
                FDispatcher->RunOnGuiThread([this] { DoFinished(); });
            else
                DoFinished();
        } catch (...) {
            // The completion shows its own errors; nothing leaves the thread.
        }
        FDone.store(true);
    });
}

void TLinkDoneThread::WaitFor() {
    if (!FThread.joinable())
        return;
    if (FDispatcher)
        FDispatcher->WaitUntil([this] { return FDone.load(); });
    FThread.join();
}

void TLinkDoneThread::DoFinished() {
    if (!FLink)
        return;
    if (FLink->Cancelled) {
        FLink->Editor().LinkCancelled();
        return;
    }
    FLink->Finished = true;
    if (FLink->OnFinished)
        FLink->OnFinished(*FLink);
    if (FLink->AnalysisInfo) {
        FLink->AnalysisInfo->Report().Hide();
        // Moved out before the reset below, which would otherwise destroy the analysis with the
        // link.
        if (FLink->AnalysisInfo->KeepsReporter())
            KeptAnalysis = std::move(FLink->AnalysisInfo);
    }
    FLink.reset();
}

} // namespace zelk
