// The distance-tree searches as plain calls on the calling thread: the one
// progress function carries the percentages and Stop, a stop it asks for
// ends every search early with its data given back whole, and data that do
// not fit a search are refused before anything runs; and the Stop latency
// of the threads that run them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "tests/trees/TreeSplits.h"
#include "trees/DistTreeSearch.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

using testing::MatrixOf;
using testing::RandomRows;

constexpr std::int32_t N = 12;

// The data of a search on N taxa: one tree record (with statistics for the
// interior-branch test, the start tree of the least-squares searches built
// by the joining first), the random distances, a partition list.
TDistTreeData DataFor(TDistTreeSearch search, const std::vector<std::vector<double>>& rows) {
    TDistTreeData data;
    data.Trees = std::make_unique<TTreeList>();
    const bool stats = search == TDistTreeSearch::InteriorBranchTest;
    data.Trees->Add(std::make_unique<TTreeData>(N, true, stats, stats));
    data.D = MatrixOf(rows);
    data.Partitions = std::make_unique<TPartitionList>(N, 0);
    if (search == TDistTreeSearch::OLSLengths || search == TDistTreeSearch::LastOTUPlacements ||
        search == TDistTreeSearch::InteriorBranchTest) {
        TRandomState random;
        RunDistTreeSearch(TDistTreeSearch::NJ, data, {}, random, {});
    }
    return data;
}

bool UsesReplicates(TDistTreeSearch search) {
    return search == TDistTreeSearch::BootstrapNJ || search == TDistTreeSearch::BootstrapUPGMA ||
           search == TDistTreeSearch::BootstrapME || search == TDistTreeSearch::InteriorBranchTest;
}

// Replicates that copy a fixed perturbed matrix into the search's matrix;
// each one counted in resamples.
TDistTreeSettings SettingsFor(const std::vector<std::vector<double>>& rows,
                              std::shared_ptr<std::int32_t> resamples = nullptr) {
    if (!resamples)
        resamples = std::make_shared<std::int32_t>(0);
    TDistTreeSettings settings;
    settings.NoOfReps = 5;
    settings.Resample = [rows, resamples](TSquareMatrix& d, const TProgressFunc&) {
        ++*resamples;
        for (std::int32_t i = 0; i < N; ++i)
            for (std::int32_t j = 0; j < N; ++j)
                d[i][j] = rows[i][j] * (1.0 + 0.01 * ((i + j) % 3));
        return true;
    };
    return settings;
}

struct TSearchCase {
    const char* Name;
    TDistTreeSearch Search;
};

void PrintTo(const TSearchCase& c, std::ostream* os) {
    *os << c.Name;
}

class DistTreeSearchStop : public ::testing::TestWithParam<TSearchCase> {};

// A stop asked at the first call ends the search at once: it says so, a
// search without replicates asks at most twice more, a run with replicates
// draws no replicate after the one in progress, and the distances of a
// search without replicates come back as they went in.
TEST_P(DistTreeSearchStop, EndsAtTheFirstAnswerWithTheDataBack) {
    const auto rows = RandomRows(N, 21);
    const TDistTreeSearch search = GetParam().Search;
    TDistTreeData data = DataFor(search, rows);
    std::int32_t calls = 0;
    const TProgressFunc stop = [&calls](std::int32_t, const std::string&) {
        ++calls;
        return true;
    };
    auto resamples = std::make_shared<std::int32_t>(0);
    TRandomState random;
    const TDistTreeSearchEnd end =
        RunDistTreeSearch(search, data, SettingsFor(rows, resamples), random, stop);
    EXPECT_TRUE(end.Stopped);
    EXPECT_GE(calls, 1);
    ASSERT_TRUE(data.Trees);
    if (UsesReplicates(search)) {
        EXPECT_LE(*resamples, 1);
        return;
    }
    EXPECT_LE(calls, 3);
    for (std::int32_t i = 0; i < N; ++i)
        for (std::int32_t j = 0; j < N; ++j)
            ASSERT_EQ(data.D[i][j], rows[i][j]) << i << "," << j;
}

// The least-squares lengths of many taxa ask for Stop while they sum the
// distances: a Stop there ends the fit with the start tree left in the list
// as it was (one question in the sums, one at the end).
TEST(DistTreeSearchStop, OLSLengthsEndInTheSumsWithTheStartTreeKept) {
    constexpr std::int32_t n = 400;
    TDistTreeData data;
    data.Trees = std::make_unique<TTreeList>();
    data.Trees->Add(std::make_unique<TTreeData>(n, true, false, false));
    data.D = MatrixOf(RandomRows(n, 23));
    TRandomState random;
    RunDistTreeSearch(TDistTreeSearch::NJ, data, {}, random, {});
    const TTreeData start = data.Trees->Items(0);
    std::int32_t calls = 0;
    const TDistTreeSearchEnd end = RunDistTreeSearch(TDistTreeSearch::OLSLengths, data, {}, random,
                                                     [&calls](std::int32_t, const std::string&) {
                                                         ++calls;
                                                         return true;
                                                     });
    EXPECT_TRUE(end.Stopped);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(data.Trees->NoOfTrees(), 1);
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        ASSERT_EQ(data.Trees->Items(0).GetBLen(j), start.GetBLen(j)) << j;
}

// Without a stop every search runs to its end: the percentages stay within
// 0..100 (the joining's never go back), every replicate is drawn and the
// bootstraps count each one.
TEST_P(DistTreeSearchStop, RunsToItsEndWithoutAStop) {
    const auto rows = RandomRows(N, 22);
    const TDistTreeSearch search = GetParam().Search;
    TDistTreeData data = DataFor(search, rows);
    auto resamples = std::make_shared<std::int32_t>(0);
    std::vector<std::int32_t> percents;
    const TProgressFunc progress = [&percents](std::int32_t percent, const std::string& status) {
        if (status.empty() && percent != NoNewPercent)
            percents.push_back(percent);
        return false;
    };
    TRandomState random;
    const TDistTreeSearchEnd end =
        RunDistTreeSearch(search, data, SettingsFor(rows, resamples), random, progress);
    EXPECT_FALSE(end.Stopped);
    EXPECT_EQ(*resamples, UsesReplicates(search) ? 5 : 0);
    for (const std::int32_t p : percents) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    if (search == TDistTreeSearch::NJ || search == TDistTreeSearch::UPGMA) {
        ASSERT_FALSE(percents.empty());
        for (std::size_t k = 1; k < percents.size(); ++k)
            EXPECT_LE(percents[k - 1], percents[k]) << k;
    }
    if (UsesReplicates(search) && search != TDistTreeSearch::InteriorBranchTest) {
        ASSERT_TRUE(data.Partitions);
        EXPECT_EQ(data.Partitions->TotalFrequency(), 5.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Searches, DistTreeSearchStop,
    ::testing::Values(TSearchCase{"UPGMA", TDistTreeSearch::UPGMA},
                      TSearchCase{"NJ", TDistTreeSearch::NJ},
                      TSearchCase{"BootstrapUPGMA", TDistTreeSearch::BootstrapUPGMA},
                      TSearchCase{"BootstrapNJ", TDistTreeSearch::BootstrapNJ},
                      TSearchCase{"ME", TDistTreeSearch::ME},
                      TSearchCase{"LastOTUPlacements", TDistTreeSearch::LastOTUPlacements},
                      TSearchCase{"BootstrapME", TDistTreeSearch::BootstrapME},
                      TSearchCase{"InteriorBranchTest", TDistTreeSearch::InteriorBranchTest}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TRefusalCase {
    const char* Name;
    TDistTreeSearch Search;
    bool NoList;
    bool NoPartitions;
    bool NoResampling;
};

void PrintTo(const TRefusalCase& c, std::ostream* os) {
    *os << c.Name;
}

class DistTreeSearchRefusals : public ::testing::TestWithParam<TRefusalCase> {};

// Data that do not fit the search are refused before it starts: the
// progress function is never called and the distances are untouched.
TEST_P(DistTreeSearchRefusals, RaiseBeforeAnythingRuns) {
    const TRefusalCase& c = GetParam();
    const auto rows = RandomRows(N, 23);
    TDistTreeData data = DataFor(TDistTreeSearch::NJ, rows);
    if (c.NoList)
        data.Trees.reset();
    if (c.NoPartitions)
        data.Partitions.reset();
    TDistTreeSettings settings = SettingsFor(rows);
    if (c.NoResampling)
        settings.Resample = nullptr;
    bool called = false;
    const TProgressFunc progress = [&called](std::int32_t, const std::string&) {
        called = true;
        return false;
    };
    TRandomState random;
    EXPECT_THROW(RunDistTreeSearch(c.Search, data, settings, random, progress), Exception);
    EXPECT_FALSE(called);
    for (std::int32_t i = 0; i < N; ++i)
        for (std::int32_t j = 0; j < N; ++j)
            ASSERT_EQ(data.D[i][j], rows[i][j]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DistTreeSearchRefusals,
    ::testing::Values(TRefusalCase{"JoiningWithoutList", TDistTreeSearch::NJ, true, false, false},
                      TRefusalCase{"MEWithoutList", TDistTreeSearch::ME, true, false, false},
                      TRefusalCase{"BootstrapNJWithoutPartitions", TDistTreeSearch::BootstrapNJ,
                                   false, true, false},
                      TRefusalCase{"BootstrapUPGMAWithoutResampling",
                                   TDistTreeSearch::BootstrapUPGMA, false, false, true},
                      TRefusalCase{"BootstrapMEWithoutPartitions", TDistTreeSearch::BootstrapME,
                                   false, true, false},
                      TRefusalCase{"InteriorBranchTestWithoutResampling",
                                   TDistTreeSearch::InteriorBranchTest, false, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zelk

namespace zelk {
namespace {

struct TLatencyCase {
    const char* Name;
    TDistTreeSearch Search;
    std::int32_t Taxa;
    std::int32_t AfterMs;
};

void PrintTo(const TLatencyCase& c, std::ostream* os) {
    *os << c.Name;
}

class DistTreeStopLatency : public ::testing::TestWithParam<TLatencyCase> {};

// A Stop asked of a running thread ends its run within 0.2 s, and the run
// ends as stopped.
TEST_P(DistTreeStopLatency, RunEndsSoonAfterStop) {
    using TClock = std::chrono::steady_clock;
    const TLatencyCase& c = GetParam();
    const auto rows = RandomRows(c.Taxa, 31);
    TDistTreeData data;
    data.Trees = std::make_unique<TTreeList>();
    const bool stats = c.Search == TDistTreeSearch::InteriorBranchTest;
    data.Trees->Add(std::make_unique<TTreeData>(c.Taxa, true, stats, stats));
    data.D = MatrixOf(rows);
    data.Partitions = std::make_unique<TPartitionList>(c.Taxa, 0);
    if (stats) {
        TRandomState random;
        RunDistTreeSearch(TDistTreeSearch::NJ, data, {}, random, {});
    }
    std::mutex m;
    std::condition_variable cv;
    bool started = false, ended = false, stopped = false;
    TClock::time_point endAt;
    TDistTreeSettings settings;
    settings.NoOfReps = 100000;
    settings.Resample = [&, n = c.Taxa](TSquareMatrix& d, const TProgressFunc&) {
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < n; ++j)
                d[i][j] = rows[i][j] * (1.0 + 0.01 * ((i * 7 + j) % 5));
        const std::lock_guard<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        return true;
    };
    auto t = std::make_unique<TDistTreeThread>(c.Search, std::move(data), std::move(settings));
    TDistTreeThread* raw = t.get();
    raw->SetOnTerminate([&](TZELKThread& th) {
        const std::lock_guard<std::mutex> lock(m);
        ended = true;
        stopped = th.Outcome().Stopped();
        endAt = TClock::now();
        cv.notify_all();
    });
    const std::int32_t live = RunningThreadCount.load();
    t.release()->Start();
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.AfterMs));
    lock.lock();
    const TClock::time_point stopAt = TClock::now();
    if (!ended)
        raw->Terminate(); // the handler has not run: the thread still exists
    cv.wait(lock, [&] { return ended; });
    lock.unlock();
    while (RunningThreadCount.load() >= live)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(stopped) << "the run ended before Stop";
    EXPECT_LT(std::chrono::duration<double>(endAt - stopAt).count(), 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DistTreeStopLatency,
    ::testing::Values(TLatencyCase{"BootstrapNJAt0", TDistTreeSearch::BootstrapNJ, 150, 0},
                      TLatencyCase{"BootstrapNJAt300", TDistTreeSearch::BootstrapNJ, 150, 300},
                      TLatencyCase{"BootstrapUPGMAAt30", TDistTreeSearch::BootstrapUPGMA, 150, 30},
                      TLatencyCase{"BootstrapMEAt30", TDistTreeSearch::BootstrapME, 80, 30},
                      TLatencyCase{"BootstrapMEAt300", TDistTreeSearch::BootstrapME, 80, 300},
                      TLatencyCase{"InteriorBranchTestAt30", TDistTreeSearch::InteriorBranchTest,
                                   150, 30}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zelk
