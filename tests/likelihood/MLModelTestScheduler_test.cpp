// The model test's scheduler with fake jobs: which jobs run when, the
// processors each gets and gets again as jobs end, a job or a report that
// raises, and Stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModelTestScheduler.h"

namespace zelk::test {
namespace {

using namespace std::chrono_literals;

using TNeeds = std::vector<std::vector<std::int32_t>>;

// Job k is named by the letter 'A' + k and weighs k + 1 percent.
std::vector<TModelTestJob> JobsOf(const TNeeds& needs) {
    std::vector<TModelTestJob> jobs;
    for (std::size_t k = 0; k < needs.size(); ++k)
        jobs.push_back({std::string(1, static_cast<char>('A' + k)),
                        static_cast<std::int32_t>(k + 1), needs[k]});
    return jobs;
}

// Fake fits. A held job runs until the test lets it end (or the scheduler
// tells it to stop), asking for its share all the while; an unheld one ends
// at once. A failing job raises as it ends.
class TFakeFits final : public IModelTestFits {
public:
    TFakeFits(std::size_t count, bool held) : FHeld(held), FReleased(count, false) {}

    void Fit(std::size_t k, std::int32_t threads, const TProgressFunc& stop,
             const std::function<std::int32_t()>& reshare) override {
        std::unique_lock guard(FLock);
        Started.push_back(k);
        StartThreads[k] = threads;
        Now[k] = threads;
        if (!stop && !reshare)
            Alone.insert(k);
        Running.insert(k);
        FChanged.notify_all();
        while (FHeld && !FReleased[k]) {
            guard.unlock();
            const bool stopped = StopAsked(stop);
            const std::int32_t now = reshare ? reshare() : threads;
            guard.lock();
            if (Now[k] != now) {
                Now[k] = now;
                FChanged.notify_all();
            }
            if (stopped)
                break;
            FChanged.wait_for(guard, 1ms);
        }
        Running.erase(k);
        FChanged.notify_all();
        if (Failing.count(k) != 0)
            throw Exception("job " + std::to_string(k) + " fails");
    }
    void Record(std::size_t k) override { Records.push_back(k); }

    void Release(std::size_t k) {
        std::lock_guard guard(FLock);
        FReleased[k] = true;
        FChanged.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard guard(FLock);
        FReleased.assign(FReleased.size(), true);
        FChanged.notify_all();
    }
    // Waits (at most 10 s) until done holds for the fits' state; whether it did.
    bool WaitUntil(const std::function<bool(const TFakeFits&)>& done) {
        std::unique_lock guard(FLock);
        return FChanged.wait_for(guard, 10s, [&] { return done(*this); });
    }

    // Guarded by FLock while the scheduler runs.
    std::vector<std::size_t> Started;
    std::map<std::size_t, std::int32_t> StartThreads;
    std::map<std::size_t, std::int32_t> Now; // the processors a fit has now
    std::set<std::size_t> Running;
    std::set<std::size_t> Alone; // fits given neither stop nor reshare
    std::set<std::size_t> Failing;
    // Written on the scheduler's calling thread.
    std::vector<std::size_t> Records;

private:
    const bool FHeld;
    std::vector<bool> FReleased;
    std::mutex FLock;
    std::condition_variable FChanged;
};

// The scheduler run on a thread of its own, so the test can hold and release
// the jobs; the reports are kept. Every job is released before the end of a
// test that failed early.
class TRun {
public:
    TRun(const TNeeds& needs, std::int32_t processors, TFakeFits& fits,
         const std::function<bool(const std::string&)>& stopAt = {})
        : FJobs(JobsOf(needs)), FFits(fits) {
        FThread = std::thread([this, processors, &fits, stopAt] {
            try {
                RunModelTestJobs(FJobs, fits, processors,
                                 [this, stopAt](std::int32_t percent, const std::string& status) {
                                     // A call that only asks for Stop.
                                     if (IsStopQuestion(percent, status))
                                         return StopOnPoll.load();
                                     Reports.emplace_back(percent, status);
                                     return stopAt && stopAt(status);
                                 });
            } catch (const Exception& e) {
                Error = e.Message();
            }
            Ended = std::chrono::steady_clock::now();
            FEnded.set_value();
        });
    }
    ~TRun() {
        FFits.ReleaseAll();
        Join();
    }
    // Whether the scheduler returns within the time given.
    bool EndsWithin(std::chrono::seconds time) {
        return FEnd.wait_for(time) == std::future_status::ready;
    }
    void Join() {
        if (FThread.joinable())
            FThread.join();
    }

    std::vector<std::pair<std::int32_t, std::string>> Reports;
    // The answer to the calls that only ask for Stop.
    std::atomic<bool> StopOnPoll{false};
    std::string Error;
    std::chrono::steady_clock::time_point Ended;

private:
    std::vector<TModelTestJob> FJobs;
    TFakeFits& FFits;
    std::promise<void> FEnded;
    std::future<void> FEnd = FEnded.get_future();
    std::thread FThread;
};

std::vector<std::size_t> UpTo(std::size_t n) {
    std::vector<std::size_t> v;
    for (std::size_t k = 0; k < n; ++k)
        v.push_back(k);
    return v;
}

// The reports of jobs 0..n-1 in list order, each at the weight recorded
// before it.
std::vector<std::pair<std::int32_t, std::string>> ReportsUpTo(std::size_t n) {
    std::vector<std::pair<std::int32_t, std::string>> reports;
    std::int32_t percent = 0;
    for (std::size_t k = 0; k < n; ++k) {
        reports.emplace_back(percent, std::string(1, static_cast<char>('A' + k)));
        percent += static_cast<std::int32_t>(k + 1);
    }
    return reports;
}

// ---- Job order ----

// The jobs that run at once, side by side: at the start, then after each
// release of a job in turn.
struct TOrderCase {
    std::string Name;
    TNeeds Needs;
    std::int32_t Processors;
    std::vector<std::set<std::size_t>> Running; // before each release
    std::vector<std::size_t> Releases;
};
void PrintTo(const TOrderCase& c, std::ostream* os) {
    *os << c.Name;
}

class SchedulerOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(SchedulerOrder, StartsEachJobWhenItsStartsAreDoneForemostFirst) {
    const TOrderCase& c = GetParam();
    TFakeFits fits(c.Needs.size(), true);
    TRun run(c.Needs, c.Processors, fits);
    for (std::size_t step = 0; step < c.Releases.size(); ++step) {
        const std::set<std::size_t>& expected = c.Running[step];
        ASSERT_TRUE(fits.WaitUntil([&](const TFakeFits& f) { return f.Running == expected; }))
            << "step " << step;
        fits.Release(c.Releases[step]);
    }
    run.Join();
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(fits.Records, UpTo(c.Needs.size()));
    EXPECT_EQ(run.Reports, ReportsUpTo(c.Needs.size()));
    EXPECT_EQ(fits.Started.size(), c.Needs.size());
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SchedulerOrder,
    ::testing::Values(TOrderCase{"independent jobs, the later ones first",
                                 {{}, {}, {}, {}},
                                 2,
                                 {{2, 3}, {1, 2}, {0, 1}, {0}},
                                 {3, 2, 1, 0}},
                      // Two rows of two variants, as the model test lists them: each starts
                      // from the first row's fit of its variant and from the variant of its
                      // own row it extends.
                      TOrderCase{"a job waits for the jobs it starts from",
                                 {{}, {0}, {0}, {1, 2}},
                                 4,
                                 {{0}, {1, 2}, {2}, {3}},
                                 {0, 1, 2, 3}},
                      TOrderCase{"the jobs more wait on come first",
                                 {{}, {}, {}, {0}, {0}},
                                 2,
                                 {{0, 2}, {0, 1}, {1, 4}, {3, 4}, {3}},
                                 {2, 0, 1, 4, 3}}));

// On one processor, or with one job, the fits run one after another on the
// calling thread, each with every processor and without stop or reshare.
struct TAloneCase {
    std::int32_t Processors;
    std::size_t Jobs;
};
void PrintTo(const TAloneCase& c, std::ostream* os) {
    *os << c.Jobs << " jobs on " << c.Processors << " processors";
}

class SchedulerAlone : public ::testing::TestWithParam<TAloneCase> {};

TEST_P(SchedulerAlone, RunsTheJobsInListOrderWithEveryProcessor) {
    const TAloneCase& c = GetParam();
    TFakeFits fits(c.Jobs, false);
    TRun run(TNeeds(c.Jobs), c.Processors, fits);
    run.Join();
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(fits.Started, UpTo(c.Jobs));
    EXPECT_EQ(fits.Records, UpTo(c.Jobs));
    EXPECT_EQ(run.Reports, ReportsUpTo(c.Jobs));
    EXPECT_EQ(fits.Alone.size(), c.Jobs);
    for (const auto& [k, threads] : fits.StartThreads)
        EXPECT_EQ(threads, c.Processors) << k;
}

INSTANTIATE_TEST_SUITE_P(Jobs, SchedulerAlone,
                         ::testing::Values(TAloneCase{1, 5}, TAloneCase{8, 1}));

TEST(ModelTestScheduler, AJobThatStartsFromALaterJobIsRefusedBeforeAnyFit) {
    for (const TNeeds& needs : {TNeeds{{}, {1}}, TNeeds{{0}}, TNeeds{{}, {-1}}}) {
        TFakeFits fits(needs.size(), false);
        TRun run(needs, 4, fits);
        run.Join();
        EXPECT_NE(run.Error.find("which is not an earlier job"), std::string::npos);
        EXPECT_TRUE(fits.Started.empty());
        EXPECT_TRUE(run.Reports.empty());
    }
}

// ---- Sharing of processors ----

// The processors of the running jobs as they start, and once they have all
// asked again after a job's release.
struct TShareCase {
    std::string Name;
    TNeeds Needs;
    std::int32_t Processors;
    std::map<std::size_t, std::int32_t> AtStart;
    std::size_t Release;
    std::map<std::size_t, std::int32_t> After;
};
void PrintTo(const TShareCase& c, std::ostream* os) {
    *os << c.Name;
}

class SchedulerShares : public ::testing::TestWithParam<TShareCase> {};

TEST_P(SchedulerShares, DealsTheProcessorsOutAndAgainWhenAJobEnds) {
    const TShareCase& c = GetParam();
    TFakeFits fits(c.Needs.size(), true);
    TRun run(c.Needs, c.Processors, fits);
    auto running = [](const std::map<std::size_t, std::int32_t>& m) {
        std::set<std::size_t> keys;
        for (const auto& entry : m)
            keys.insert(entry.first);
        return keys;
    };
    // What the fits had, copied while the scheduler runs.
    std::map<std::size_t, std::int32_t> seen;
    ASSERT_TRUE(fits.WaitUntil([&](const TFakeFits& f) {
        seen = f.StartThreads;
        return f.Running == running(c.AtStart);
    }));
    EXPECT_EQ(seen, c.AtStart);
    fits.Release(c.Release);
    const bool settled = fits.WaitUntil([&](const TFakeFits& f) {
        seen.clear();
        for (const std::size_t k : f.Running)
            seen[k] = f.Now.at(k);
        return seen == c.After;
    });
    EXPECT_TRUE(settled);
    EXPECT_EQ(seen, c.After);
    for (std::size_t k = 0; k < c.Needs.size(); ++k)
        fits.Release(k);
    run.Join();
    EXPECT_EQ(fits.Records, UpTo(c.Needs.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SchedulerShares,
    ::testing::Values(
        TShareCase{"eight processors for three jobs",
                   {{}, {}, {}},
                   8,
                   {{2, 4}, {1, 3}, {0, 1}},
                   2,
                   {{1, 4}, {0, 4}}},
        // A tree never gets two processors: three and one of four, then all.
        TShareCase{"four processors for two jobs", {{}, {}}, 4, {{1, 3}, {0, 1}}, 1, {{0, 4}}},
        TShareCase{"three processors for two jobs", {{}, {}}, 3, {{1, 1}, {0, 1}}, 1, {{0, 3}}},
        // Jobs 2 and 3 become ready when job 0 ends: job 1 gives up what is
        // more than its share to them.
        TShareCase{"a running job gives up processors to new jobs",
                   {{}, {}, {0}, {0}},
                   8,
                   {{0, 4}, {1, 4}},
                   0,
                   {{1, 1}, {2, 3}, {3, 4}}}));

// ---- Failures ----

struct TFailureCase {
    std::string Name;
    std::int32_t Processors;
    std::set<std::size_t> Failing;
    const char* RaiseAt; // the status whose report raises; nullptr: none
    std::size_t Recorded;
    std::string Error;
};
void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class SchedulerFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(SchedulerFailure, EndsTheTestWithTheFirstErrorInListOrder) {
    const TFailureCase& c = GetParam();
    const TNeeds needs(6);
    TFakeFits fits(needs.size(), false);
    fits.Failing = c.Failing;
    std::vector<TModelTestJob> jobs = JobsOf(needs);
    std::vector<std::string> statuses;
    const TProgressFunc report = [&](std::int32_t percent, const std::string& status) {
        if (IsStopQuestion(percent, status))
            return false; // a call that only asks for Stop
        statuses.push_back(status);
        if (c.RaiseAt != nullptr && status == c.RaiseAt)
            throw Exception("the report fails");
        return false;
    };
    try {
        RunModelTestJobs(jobs, fits, c.Processors, report);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Error);
    }
    EXPECT_EQ(fits.Records, UpTo(c.Recorded));
    // Every job up to the one that ends the test is announced, none after.
    ASSERT_EQ(statuses.size(), c.Recorded + 1);
    EXPECT_EQ(statuses.back(), std::string(1, static_cast<char>('A' + c.Recorded)));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SchedulerFailure,
    ::testing::Values(
        TFailureCase{"a job raises on one processor", 1, {2}, nullptr, 2, "job 2 fails"},
        TFailureCase{"a job raises beside others", 4, {2}, nullptr, 2, "job 2 fails"},
        TFailureCase{
            "the first of two raising jobs in list order", 4, {4, 1}, nullptr, 1, "job 1 fails"},
        TFailureCase{"the report raises", 3, {}, "D", 3, "the report fails"},
        TFailureCase{
            "the report raises before a raising job", 3, {4}, "B", 1, "the report fails"}));

// ---- Stop ----

// A Stop answered at a job's report ends the test once that job is recorded:
// nothing after it is recorded or announced. On one processor no fit starts
// after it; beside others, the jobs running are told to stop, so the test
// ends within a fifth of a second of the job.
struct TStopCase {
    std::int32_t Processors;
    std::size_t StopAt; // the job whose report asks for the Stop
    bool Held;          // the jobs run until released or stopped
};
void PrintTo(const TStopCase& c, std::ostream* os) {
    *os << c.Processors << " processors, Stop at job " << c.StopAt << (c.Held ? ", held jobs" : "");
}

class SchedulerStop : public ::testing::TestWithParam<TStopCase> {};

TEST_P(SchedulerStop, EndsTheTestAfterTheJobWhoseReportAskedIt) {
    const TStopCase& c = GetParam();
    // Three jobs side by side, the first of which three more start from.
    const TNeeds needs = {{}, {}, {}, {0}, {0}, {0}};
    TFakeFits fits(needs.size(), c.Held);
    const std::string stopAt(1, static_cast<char>('A' + c.StopAt));
    TRun run(needs, c.Processors, fits, [&](const std::string& s) { return s == stopAt; });
    std::chrono::steady_clock::time_point released;
    if (c.Held) {
        // Jobs 1 and 2 are never released: only the Stop ends them.
        ASSERT_TRUE(fits.WaitUntil([](const TFakeFits& f) {
            return f.Running == std::set<std::size_t>{0, 1, 2};
        }));
        released = std::chrono::steady_clock::now();
        fits.Release(c.StopAt);
    }
    ASSERT_TRUE(run.EndsWithin(10s));
    run.Join();
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(fits.Records, UpTo(c.StopAt + 1));
    EXPECT_EQ(run.Reports, ReportsUpTo(c.StopAt + 1));
    if (c.Held)
        EXPECT_LT(run.Ended - released, 200ms);
    else
        EXPECT_EQ(fits.Started, UpTo(c.StopAt + 1));
}

INSTANTIATE_TEST_SUITE_P(Processors, SchedulerStop,
                         ::testing::Values(TStopCase{1, 2, false}, TStopCase{1, 0, false},
                                           TStopCase{3, 0, true}, TStopCase{8, 0, true}));

// Beside other jobs, a Stop asked while the announced job runs (the report
// asked for Stop alone) ends the test within a fifth of a second, without
// that job: the running jobs are told to stop, nothing is recorded and
// nothing more announced.
TEST(SchedulerStop, AskedWhileTheAnnouncedJobRunsEndsTheTestWithoutIt) {
    for (const std::int32_t processors : {3, 8}) {
        const TNeeds needs = {{}, {}, {}, {0}, {0}, {0}};
        TFakeFits fits(needs.size(), true);
        TRun run(needs, processors, fits);
        // No job is ever released: only the Stop ends them.
        ASSERT_TRUE(fits.WaitUntil([](const TFakeFits& f) {
            return f.Running == std::set<std::size_t>{0, 1, 2};
        }));
        const auto asked = std::chrono::steady_clock::now();
        run.StopOnPoll = true;
        ASSERT_TRUE(run.EndsWithin(10s));
        run.Join();
        EXPECT_EQ(run.Error, "");
        EXPECT_LT(run.Ended - asked, 200ms) << processors << " processors";
        EXPECT_TRUE(fits.Records.empty());
        // The first job's report, unless the Stop came before it.
        EXPECT_TRUE(run.Reports.empty() || run.Reports == ReportsUpTo(1));
        EXPECT_EQ(std::set<std::size_t>(fits.Started.begin(), fits.Started.end()),
                  (std::set<std::size_t>{0, 1, 2}));
    }
}

} // namespace
} // namespace zelk::test
