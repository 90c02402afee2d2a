/*
 * Sends reports, stop questions and repeats through Report, which sets FStopped once the callback
 * answers yes; nothing here clears it again.
 */
#include "likelihood/MLProgressLatch.h"

namespace zelk {

bool TProgressLatch::Report(std::int32_t percent, const std::string& status) {
    // A question (StopAsked) is passed on; it is no report to repeat.
    if (IsStopQuestion(percent, status)) {
        if (StopAsked(FProgress))
            FStopped = true;
        return FStopped;
    }
    FReported = true;
    FPercent = percent;
    FStatus = status;
    if (FProgress && FProgress(percent, status))
        FStopped = true;
    return FStopped;
}

TProgressFunc TProgressLatch::Func() {
    return
        [this](std::int32_t percent, const std::string& status) { return Report(percent, status); };
}

bool TProgressLatch::Ask() {
    return Report(NoNewPercent, std::string());
}

bool TProgressLatch::Poll() {
    // Before the first report there is no percent or status to repeat, so the callback is not
    // called.
    if (!FReported)
        return FStopped;
    return Report(FPercent, FStatus);
}

} // namespace zelk
