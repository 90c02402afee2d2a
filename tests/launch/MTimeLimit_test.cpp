// The run-time limit watch: its limit and interval, when it calls the run's
// stop request, and that it ends with its run.
#include "launch/MTimeLimit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

namespace zelk {
namespace {

using namespace std::chrono_literals;
using TTime = std::chrono::steady_clock::time_point;

// A limit in hours, the milliseconds it comes to and the pause between two looks at the clock.
struct TLimitCase {
    double Hours;
    std::int64_t Ms;
    std::int32_t IntervalMs;
};

void PrintTo(const TLimitCase& c, std::ostream* out) {
    *out << c.Hours << "h";
}

class TimeLimit : public testing::TestWithParam<TLimitCase> {};

TEST_P(TimeLimit, GivesItsMillisecondsAndInterval) {
    const TLimitCase& c = GetParam();
    EXPECT_EQ(HoursToMilliseconds(c.Hours), c.Ms);
    // This watch is never started, so it needs no handler and a clock that stands still will do.
    TTimeLimitThread watch(nullptr, [] { return TTime{}; });
    watch.SetMaxExecutionTime(c.Hours);
    // The hours come back as given, not worked out from the milliseconds: 1e-7 hours is 0.36 ms,
    // which truncates to 0, yet 1e-7 is returned.
    EXPECT_EQ(watch.MaxExecutionTime(), c.Hours);
    EXPECT_EQ(watch.MaxExecutionMs(), c.Ms);
    EXPECT_EQ(watch.SleepInterval(), c.IntervalMs);
}

// The cases give 1000 ms up to a limit of 61200 ms, 10000 ms from 61560 to 3600000 ms, and 60000
// ms from 5400000 ms on.
INSTANTIATE_TEST_SUITE_P(
    Limits, TimeLimit,
    testing::Values(TLimitCase{1.5, 5400000, 60000}, TLimitCase{0.01, 36000, 1000},
                    TLimitCase{0.5, 1800000, 10000},
                    // the interval's borders
                    TLimitCase{1.0, 3600000, 10000}, TLimitCase{0.017, 61200, 1000},
                    TLimitCase{0.0171, 61560, 10000},
                    // whole and fractional hours truncate apart
                    TLimitCase{2.25, 8100000, 60000}, TLimitCase{1e-7, 0, 1000}));

// A clock a test moves by hand.
class TManualClock {
public:
    // The returned function keeps a pointer to this object, so the clock must outlive the watch;
    // the tests declare it first for that reason.
    TTimeLimitClock Clock() {
        return [this] { return TTime{} + std::chrono::milliseconds(FNowMs.load()); };
    }
    void Set(std::int64_t ms) { FNowMs.store(ms); }

private:
    // Atomic because the test sets it while the watch's thread reads it.
    std::atomic<std::int64_t> FNowMs{0};
};

// Counts the handler's calls and lets a test wait for the first.
class TStopRequest {
public:
    // Runs on the watch's thread, hence the lock around the count. It also points to this object,
    // which must outlive the watch.
    std::function<void()> Handler() {
        return [this] {
            std::lock_guard lock(FMutex);
            ++FCalls;
            FCalled.notify_all();
        };
    }
    // The predicate lets a call made before the wait count too. If none comes, this returns false
    // after ten seconds instead of hanging the test.
    bool WaitForCall() {
        std::unique_lock lock(FMutex);
        return FCalled.wait_for(lock, 10s, [this] { return FCalls > 0; });
    }
    int Calls() {
        std::lock_guard lock(FMutex);
        return FCalls;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCalled;
    int FCalls = 0;
};

TEST(TimeLimitWatch, NothingStartsWithoutAPositiveLimit) {
    for (double hours : {0.0, -1.0, -0.01}) {
        TStopRequest stop;
        EXPECT_EQ(StartTimeLimitThread(hours, stop.Handler()), nullptr) << hours;
        EXPECT_EQ(stop.Calls(), 0);
    }
}

TEST(TimeLimitWatch, TheTimeIsUpAtTheLimitNotBefore) {
    TManualClock clock;
    TTimeLimitThread watch(nullptr, clock.Clock());
    watch.SetMaxExecutionTime(0.01);
    // 0.01 hours is 36000 ms: one millisecond less is not yet up, and the limit itself counts as
    // reached.
    clock.Set(35999);
    EXPECT_FALSE(watch.TimeIsUp());
    clock.Set(36000);
    EXPECT_TRUE(watch.TimeIsUp());
}

TEST(TimeLimitWatch, CallsTheStopRequestOnceWhenTheLimitIsReachedAndEnds) {
    TManualClock clock;
    TStopRequest stop;
    auto watch = StartTimeLimitThread(0.01, stop.Handler(), clock.Clock());
    ASSERT_NE(watch, nullptr);
    clock.Set(35999);
    // Moving the manual clock wakes nobody; this has the watch look again without sitting out its
    // 1000 ms interval.
    watch->Recheck();
    // Gives the watch's thread time to make a wrong call before the count is read.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(stop.Calls(), 0);
    EXPECT_FALSE(watch->Fired());
    clock.Set(36000);
    watch->Recheck();
    ASSERT_TRUE(stop.WaitForCall());
    watch->WaitFor(); // the watch ended after calling it
    EXPECT_TRUE(watch->Fired());
    EXPECT_EQ(watch->SleepMs(), 1000);
    // Freeing the watch joins its thread, so the count read next is final.
    watch.reset();
    EXPECT_EQ(stop.Calls(), 1);
}

TEST(TimeLimitWatch, EndsWithItsRunWithoutWaitingOutItsInterval) {
    TManualClock clock;
    TStopRequest stop;
    // A limit of 1.5 hours has an interval of 60000 ms, so ending within five seconds shows that
    // the sleep was cut short.
    auto watch = StartTimeLimitThread(1.5, stop.Handler(), clock.Clock());
    ASSERT_NE(watch, nullptr);
    const auto before = std::chrono::steady_clock::now();
    watch.reset(); // the run ended: the watch is woken and joined
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(stop.Calls(), 0);
}

TEST(TimeLimitWatch, AWatchNeverStartedIsFreedQuietly) {
    TStopRequest stop;
    {
        // The inner block destroys the watch before the calls are counted, so a call made by its
        // destructor would show.
        TTimeLimitThread watch(stop.Handler(), [] { return TTime{}; });
    }
    EXPECT_EQ(stop.Calls(), 0);
}

} // namespace
} // namespace zelk
