/*
 * Forwards both times to the standard library's clocks through one stateless object, built on the
 * first call and handed out by reference.
 */
#include "core/ProgressClock.h"

namespace zelk {

namespace {

class TSystemProgressClock final : public IProgressClock {
public:
    std::chrono::steady_clock::time_point Now() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point WallNow() const override {
        return std::chrono::system_clock::now();
    }
};

} // namespace

IProgressClock& SystemProgressClock() {
    static TSystemProgressClock clock;
    return clock;
}

} // namespace zelk
