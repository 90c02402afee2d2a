/*
 * Runs TWorkerPool loops whose bodies count how often each item is visited, so a lost or repeated
 * item shows as a count other than 1. The counters are atomic because the body runs on several
 * threads. They are read as soon as the loop call returns, so the tests rely on all of its bodies
 * having finished by then. ParallelFor reports completion and can be stopped by a poll;
 * ParallelForAll gives no result.
 */
#include "core/TWorkerPool.h"

#include <atomic>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(TWorkerPool, RunsEveryItemOnceForAnyThreadCount) {
    for (const std::int32_t threads : {1, 2, 5}) {
        TWorkerPool pool(threads);
        for (int loop = 0; loop < 3; ++loop) {
            // Each pass makes new counters that the body reaches by reference, so a body still
            // running after the call returned would touch a destroyed vector.
            std::vector<std::atomic<int>> hits(1000);
            EXPECT_TRUE(pool.ParallelFor(1000, 7, [&](std::int64_t b, std::int64_t e) {
                for (auto k = b; k < e; ++k)
                    ++hits[static_cast<std::size_t>(k)];
            }));
            for (const auto& h : hits)
                ASSERT_EQ(h.load(), 1);
        }
    }
}

TEST(TWorkerPool, LoopsWithTheCallerTakingPartRunEveryItemOnce) {
    // Many short loops, alternating with the polled kind: no item is lost or
    // run twice when workers wake late for a loop that already ended, whether
    // idle workers sleep at once or spin first.
    const std::pair<std::int32_t, int> cases[] = {{1, 0},   {2, 0},   {5, 0},
                                                  {2, 100}, {5, 100}, {8, 50}};
    for (const auto& [threads, spin] : cases) {
        TWorkerPool pool(threads);
        pool.SetSpinTime(std::chrono::microseconds(spin));
        for (int loop = 0; loop < 300; ++loop) {
            // Counts run from 1 to 37, so with 5 or 8 threads some loops have fewer items than
            // threads.
            const std::int64_t count = 1 + loop % 37;
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
            auto body = [&](std::int64_t b, std::int64_t e) {
                for (auto k = b; k < e; ++k)
                    ++hits[static_cast<std::size_t>(k)];
            };
            if (loop % 3 == 0)
                EXPECT_TRUE(pool.ParallelFor(count, 2, body));
            else
                pool.ParallelForAll(count, 1 + loop % 4, body);
            for (const auto& h : hits)
                ASSERT_EQ(h.load(), 1) << threads << " " << loop;
        }
        pool.ParallelForAll(0, 1, [](std::int64_t, std::int64_t) { FAIL(); });
    }
}

TEST(TWorkerPool, APollCancelsTheItemsNotYetTaken) {
    for (const std::int32_t threads : {1, 3}) {
        TWorkerPool pool(threads);
        std::atomic<std::int64_t> done{0};
        const bool completed = pool.ParallelFor(
            100000, 1,
            [&](std::int64_t b, std::int64_t e) {
                done += e - b;
                // The volatile sum keeps the compiler from removing the work, so the items last
                // long enough for a poll to come before all 100000 are taken.
                volatile double x = 0;
                for (int k = 0; k < 2000; ++k)
                    x = x + k;
            },
            [&](std::int64_t finished) { return finished > 10 || done > 10; },
            std::chrono::milliseconds(1));
        EXPECT_FALSE(completed);
        EXPECT_LT(done.load(), 100000);
    }
}

TEST(TWorkerPool, EmptyLoopAndProcessorCount) {
    TWorkerPool pool(2);
    EXPECT_TRUE(pool.ParallelFor(0, 1, [](std::int64_t, std::int64_t) { FAIL(); }));
    EXPECT_GE(TWorkerPool::ProcessorCount(), 1);
    // A requested thread count of 0 is raised to 1.
    EXPECT_EQ(TWorkerPool(0).ThreadCount(), 1);
}

} // namespace
} // namespace zelk
