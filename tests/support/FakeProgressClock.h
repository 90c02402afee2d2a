// A progress clock for tests: steady time moves only when the test moves it,
// or by a fixed step at every reading; wall time stands still.
#pragma once

#include <chrono>

#include "core/MRuntimeProgressDlg.h"

namespace zelk::testing {

class TFakeProgressClock final : public IProgressClock {
public:
    // Each reading of Now() moves the clock on by Step after it is read.
    std::chrono::milliseconds Step{0};

    std::chrono::steady_clock::time_point Now() const override {
        const auto now = FNow;
        FNow += Step;
        return now;
    }
    std::chrono::system_clock::time_point WallNow() const override {
        return std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
    }
    void Advance(std::chrono::milliseconds by) { FNow += by; }

private:
    mutable std::chrono::steady_clock::time_point FNow{};
};

} // namespace zelk::testing
