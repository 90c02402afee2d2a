// A run's progress function that keeps what it was told: the last report and
// whether a Stop was answered. Once Stop is answered every later question is
// answered so too (the reports still go out), so a step that ignores its
// loops' answers can still be asked afterwards whether the run goes on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/TProgressFunc.h"

namespace zelk {

class TProgressLatch {
public:
    // progress (may be empty: nothing is reported, nothing stops) must
    // outlive the latch.
    explicit TProgressLatch(const TProgressFunc& progress) : FProgress(progress) {}
    TProgressLatch(const TProgressLatch&) = delete;
    TProgressLatch& operator=(const TProgressLatch&) = delete;

    bool Report(std::int32_t percent, const std::string& status);
    // The latch as a progress function (it refers to the latch).
    TProgressFunc Func();
    // Asks again with the last report; without one, answers what it knows.
    bool Poll();
    // Asks for Stop alone (StopAsked), reporting nothing.
    bool Ask();
    bool Stopped() const { return FStopped; }

private:
    const TProgressFunc& FProgress;
    bool FStopped = false;
    bool FReported = false;
    std::int32_t FPercent = 0;
    std::string FStatus;
};

// Puts a progress function in a slot (an engine's callback) for a run and
// the one it held back when the run ends, whichever way.
class TScopedProgress {
public:
    TScopedProgress(TProgressFunc& slot, TProgressFunc progress)
        : FSlot(slot), FSaved(std::exchange(slot, std::move(progress))) {}
    ~TScopedProgress() { FSlot = std::move(FSaved); }
    TScopedProgress(const TScopedProgress&) = delete;
    TScopedProgress& operator=(const TScopedProgress&) = delete;

private:
    TProgressFunc& FSlot;
    TProgressFunc FSaved;
};

} // namespace zelk
