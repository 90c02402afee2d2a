/*
 * Runs a handler once a time limit has passed, from a thread of its own. StartTimeLimitThread
 * stores the limit before starting the thread, because Execute reads it without the lock. The
 * mutex guards the end and recheck flags, which Finish and Recheck set to cut a wait short.
 */
#include "launch/MTimeLimit.h"

#include <cmath>

namespace zelk {

std::int64_t HoursToMilliseconds(double hours) {
    // For 1.5 hours, whole is 1 and frac 0.5, giving 3600000 + 1800000 = 5400000.
    const double whole = std::trunc(hours);
    const double frac = hours - whole;
    return static_cast<std::int64_t>(whole) * 3600000 +
           static_cast<std::int64_t>(std::trunc(frac * 60 * 60 * 1000));
}

TTimeLimitThread::TTimeLimitThread(std::function<void()> onTimeUp, TTimeLimitClock clock)
    : TZELKThread(true), FOnTimeUp(std::move(onTimeUp)), FClock(std::move(clock)),
      FLimitStartTime(FClock()) {}

TTimeLimitThread::~TTimeLimitThread() {
    Finish();
    // Joined here, while the members the loop waits on still exist.
    if (Started())
        WaitFor();
}

void TTimeLimitThread::SetMaxExecutionTime(double hours) {
    if (hours == FMaxExecutionTime)
        return;
    FMaxExecutionTime = hours;
    FMaxExecutionMs = HoursToMilliseconds(hours);
}

std::int32_t TTimeLimitThread::SleepInterval() const {
    if (FMaxExecutionTime > 1)
        return 60000;
    if (FMaxExecutionTime <= 0.017)
        return 1000;
    return 10000;
}

bool TTimeLimitThread::TimeIsUp() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(FClock() - FLimitStartTime);
    return elapsed.count() >= FMaxExecutionMs;
}

void TTimeLimitThread::Recheck() {
    {
        // The flag changes under the mutex, so the wake-up cannot fall between the loop's test of
        // it and its wait.
        std::lock_guard lock(FMutex);
        FRecheck = true;
    }
    FWake.notify_all();
}

void TTimeLimitThread::Finish() {
    {
        std::lock_guard lock(FMutex);
        FEnd = true;
    }
    FWake.notify_all();
}

void TTimeLimitThread::Execute() {
    FSleepMs = SleepInterval();
    std::unique_lock lock(FMutex);
    while (!FEnd) {
        if (CheckTimeLimit()) {
            FFired.store(true);
            // Released before the handler runs, so a handler that calls Finish or Recheck does not
            // deadlock.
            lock.unlock();
            if (FOnTimeUp)
                FOnTimeUp();
            return;
        }
        FWake.wait_for(lock, std::chrono::milliseconds(FSleepMs),
                       [this] { return FEnd || FRecheck; });
        FRecheck = false;
    }
}

std::unique_ptr<TTimeLimitThread> StartTimeLimitThread(double hours, std::function<void()> onTimeUp,
                                                       TTimeLimitClock clock) {
    // Written as a negation so that NaN, which fails every comparison, also starts nothing.
    if (!(hours > 0))
        return nullptr;
    auto watch = std::make_unique<TTimeLimitThread>(std::move(onTimeUp), std::move(clock));
    watch->SetMaxExecutionTime(hours);
    watch->Start();
    return watch;
}

} // namespace zelk
