// The clock of progress reports: monotonic time for the repaint throttles and
// the polls of long searches, wall-clock time for the "Start time" row. Tests
// inject a fake one.
#pragma once

#include <chrono>

namespace zelk {

class IProgressClock {
public:
    virtual ~IProgressClock() = default;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
};
// The real clocks.
IProgressClock& SystemProgressClock();

} // namespace zelk
