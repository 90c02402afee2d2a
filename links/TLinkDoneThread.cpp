#include "links/TLinkDoneThread.h"

#include "core/ZelkUtils_NV.h"
#include "core/mruntimeprogressdlg.h"

namespace zelk {

TLinkDoneThread::~TLinkDoneThread() {
    WaitFor();
}

void TLinkDoneThread::Execute() {
    FThread = std::thread([this] { SynchronizeCall([this] { DoFinished(); }); });
}

void TLinkDoneThread::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

void TLinkDoneThread::DoFinished() {
    if (!FLink)
        return;
    if (FLink->Cancelled) {
        AlignEditMainForm().LinkCancelled();
        return;
    }
    FLink->Finished = true;
    if (FLink->OnFinished)
        FLink->OnFinished(*FLink);
    if (FLink->AnalysisInfo) {
        FLink->AnalysisInfo->Progress().Hide();
        if (FLink->AnalysisInfo->KeepsReporter())
            KeptAnalysis = std::move(FLink->AnalysisInfo);
    }
    FLink.reset();
}

} // namespace zelk
