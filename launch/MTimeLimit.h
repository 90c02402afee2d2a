// The run-time limit watch: a background thread that wakes at an interval
// chosen from the limit, tests whether the run's maximum execution time has
// passed and, once it has, calls the handler it was started with (the run's
// stop request) and ends. It waits on a condition variable, so ending it with
// its run (the owner's destructor) wakes it at once and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/ZelkUtils_NV.h"

namespace zelk {

// The clock the watch reads; injected so that tests need not wait.
using TTimeLimitClock = std::function<std::chrono::steady_clock::time_point()>;

// trunc(hours) x 3 600 000 + trunc(frac(hours) x 60 x 60 x 1000), both parts
// truncated toward zero.
std::int64_t HoursToMilliseconds(double hours);

class TTimeLimitThread : public TZELKThread {
public:
    // Created suspended; the start time is the clock's now.
    TTimeLimitThread(std::function<void()> onTimeUp, TTimeLimitClock clock);
    // Ends the watch and joins it.
    ~TTimeLimitThread() override;

    // Stores the limit (hours) when it differs from the one held, and its
    // milliseconds.
    void SetMaxExecutionTime(double hours);
    double MaxExecutionTime() const { return FMaxExecutionTime; }
    std::int64_t MaxExecutionMs() const { return FMaxExecutionMs; }
    std::chrono::steady_clock::time_point LimitStartTime() const { return FLimitStartTime; }
    std::int32_t SleepMs() const { return FSleepMs; }

    // 60000 ms above 1 hour, 1000 ms at most 0.017 hour, 10000 ms otherwise.
    std::int32_t SleepInterval() const;
    // The milliseconds elapsed since the start are at least the limit.
    bool TimeIsUp() const;
    bool CheckTimeLimit() const { return TimeIsUp(); }

    // Wakes the watch for a check now (a test that moved its clock).
    void Recheck();
    // Ends the watch without calling the handler (its run ended first).
    void Finish();
    // Whether the handler was called.
    bool Fired() const { return FFired.load(); }

protected:
    void Execute() override;

private:
    std::function<void()> FOnTimeUp;
    TTimeLimitClock FClock;
    double FMaxExecutionTime = 0;
    std::int64_t FMaxExecutionMs = 0;
    std::chrono::steady_clock::time_point FLimitStartTime;
    std::int32_t FSleepMs = 0;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FEnd = false;
    bool FRecheck = false;
    std::atomic<bool> FFired{false};
};

// For hours > 0: a started watch of that limit that calls onTimeUp once the
// limit is reached (the caller keeps it for the length of its run). Otherwise
// nothing is started (null).
std::unique_ptr<TTimeLimitThread> StartTimeLimitThread(
    double hours, std::function<void()> onTimeUp,
    TTimeLimitClock clock = [] { return std::chrono::steady_clock::now(); });

} // namespace zelk
