#include "core/TWorkerPool.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(TWorkerPool, RunsEveryItemOnceForAnyThreadCount) {
    for (const std::int32_t threads : {1, 2, 5}) {
        TWorkerPool pool(threads);
        for (int loop = 0; loop < 3; ++loop) {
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

TEST(TWorkerPool, APollCancelsTheItemsNotYetTaken) {
    for (const std::int32_t threads : {1, 3}) {
        TWorkerPool pool(threads);
        std::atomic<std::int64_t> done{0};
        const bool completed = pool.ParallelFor(
            100000, 1,
            [&](std::int64_t b, std::int64_t e) {
                done += e - b;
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
    EXPECT_EQ(TWorkerPool(0).ThreadCount(), 1);
}

} // namespace
} // namespace zelk
