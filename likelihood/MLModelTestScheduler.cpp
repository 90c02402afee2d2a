#include "likelihood/MLModelTestScheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {
namespace {

// How many jobs wait on each job, directly or through others: the ones many
// wait on lie on the longest paths through the list.
std::vector<std::int32_t> DependantCounts(std::span<const TModelTestJob> jobs) {
    const std::size_t n = jobs.size();
    // needs[j][k]: job j waits on k. A job's starts come before it.
    std::vector<std::vector<bool>> needs(n, std::vector<bool>(n, false));
    for (std::size_t j = 0; j < n; ++j)
        for (const std::int32_t k : jobs[j].Needs) {
            const auto from = static_cast<std::size_t>(k);
            needs[j][from] = true;
            for (std::size_t i = 0; i < from; ++i)
                if (needs[from][i])
                    needs[j][i] = true;
        }
    std::vector<std::int32_t> counts(n, 0);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < j; ++k)
            if (needs[j][k])
                ++counts[k];
    return counts;
}

// How many of the processors each of the active jobs gets, in the order
// given (the first is favoured): one each while they last (those after wait),
// then the rest dealt out one at a time in that order. A tree never gets two:
// its loops would run on two pool threads and the calling thread, three
// processors, so a share goes from one straight to three.
std::vector<std::int32_t> ProcessorShares(std::size_t active, std::int32_t processors) {
    const std::size_t running = std::min(active, static_cast<std::size_t>(processors));
    std::vector<std::int32_t> shares(running, 1);
    std::int32_t spare = processors - static_cast<std::int32_t>(running);
    for (bool grew = true; spare > 0 && grew;) {
        grew = false;
        for (std::int32_t& share : shares) {
            const std::int32_t step = share == 1 ? 2 : 1;
            if (step <= spare) {
                share += step;
                spare -= step;
                grew = true;
            }
        }
    }
    return shares;
}

class TModelTestScheduler {
public:
    TModelTestScheduler(std::span<const TModelTestJob> jobs, IModelTestFits& fits,
                        std::int32_t processors, const TProgressFunc& report)
        : FJobs(jobs), FFits(fits), FProcessors(processors), FReport(report), FState(jobs.size()),
          FFree(processors) {}

    void Run();

private:
    // Guarded by FLock: taken by a worker, fitted, and the processors its
    // tree has while it runs.
    struct TState {
        bool Taken = false;
        bool Done = false;
        std::int32_t Threads = 0;
        std::exception_ptr Error;
    };

    void Fit(std::size_t k, std::int32_t threads, const TProgressFunc& stop,
             const std::function<std::int32_t()>& reshare);
    // Reports and records the jobs done, in list order; true once the test
    // is finished (every job recorded, a Stop, or an error), when the
    // running jobs are told to stop.
    bool RecordDone();
    bool Ready(std::size_t k) const;
    // Whether job a comes before job b: those more jobs wait on first; among
    // equals the later rows, whose starts from the first row's fits lie
    // farther from their own maxima, so their fits take longest.
    bool Before(std::size_t a, std::size_t b) const {
        return FDependants[a] != FDependants[b] ? FDependants[a] > FDependants[b] : a > b;
    }
    // The foremost job whose starts are fitted (FJobs.size(): none).
    std::size_t NextJob() const;
    // The processors job k should have among the jobs that run or could.
    std::int32_t Share(std::size_t k) const;
    // A running job gives up what is more than its share, or takes what is
    // free up to it; the processors it has then.
    std::int32_t Reshare(std::size_t k);
    // A worker's loop: it takes the next job when a processor is free.
    void Work();

    std::span<const TModelTestJob> FJobs;
    IModelTestFits& FFits;
    const std::int32_t FProcessors;
    const TProgressFunc& FReport;
    std::vector<TState> FState;
    std::vector<std::int32_t> FDependants;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::atomic<bool> FAbort{false};
    std::int32_t FFree; // guarded by FLock, as the jobs' Threads
    // The recording, on the calling thread: "Testing" before a job's record,
    // and a Stop answered there ends the test after that job.
    std::size_t FNext = 0;
    std::int32_t FPercent = 0;
    bool FAnnounced = false;
    // The jobs run on workers, while the calling thread waits for them.
    bool FSideBySide = false;
    bool FFinished = false;
    bool FStopAsked = false;
    std::exception_ptr FError;
};

void TModelTestScheduler::Fit(std::size_t k, std::int32_t threads, const TProgressFunc& stop,
                              const std::function<std::int32_t()>& reshare) {
    try {
        FFits.Fit(k, threads, stop, reshare);
    } catch (...) {
        FState[k].Error = std::current_exception();
    }
}

bool TModelTestScheduler::RecordDone() {
    try {
        while (!FFinished && FNext < FJobs.size()) {
            if (!FAnnounced) {
                // Beside other jobs a Stop asked since the last report ends
                // the test before the next job is announced.
                if (FSideBySide && StopAsked(FReport))
                    break;
                if (FReport)
                    FStopAsked = FReport(FPercent, FJobs[FNext].Status);
                FAnnounced = true;
            }
            bool running = false;
            {
                std::lock_guard guard(FLock);
                running = !FState[FNext].Done;
            }
            if (running) {
                // Beside other jobs a Stop asked while the announced job
                // runs ends the test at once, without that job: its fit and
                // the others are told to stop.
                if (FSideBySide && !FStopAsked && StopAsked(FReport))
                    break;
                return false;
            }
            if (FState[FNext].Error) {
                FError = FState[FNext].Error;
                FFinished = true;
                break;
            }
            FFits.Record(FNext);
            FPercent += FJobs[FNext].Weight;
            ++FNext;
            FAnnounced = false;
            if (FStopAsked)
                FFinished = true;
        }
    } catch (...) {
        FError = std::current_exception();
    }
    FFinished = true;
    {
        std::lock_guard guard(FLock);
        FAbort.store(true);
    }
    FChanged.notify_all();
    return true;
}

bool TModelTestScheduler::Ready(std::size_t k) const {
    if (FState[k].Taken)
        return false;
    return std::all_of(FJobs[k].Needs.begin(), FJobs[k].Needs.end(),
                       [&](std::int32_t j) { return FState[static_cast<std::size_t>(j)].Done; });
}

std::size_t TModelTestScheduler::NextJob() const {
    std::size_t job = FJobs.size();
    for (std::size_t k = 0; k < FJobs.size(); ++k)
        if (Ready(k) && (job == FJobs.size() || Before(k, job)))
            job = k;
    return job;
}

std::int32_t TModelTestScheduler::Share(std::size_t k) const {
    std::vector<std::size_t> active;
    for (std::size_t j = 0; j < FJobs.size(); ++j)
        if ((FState[j].Taken && !FState[j].Done) || Ready(j))
            active.push_back(j);
    std::sort(active.begin(), active.end(),
              [&](std::size_t a, std::size_t b) { return Before(a, b); });
    const std::vector<std::int32_t> shares = ProcessorShares(active.size(), FProcessors);
    const auto at =
        static_cast<std::size_t>(std::find(active.begin(), active.end(), k) - active.begin());
    return at < shares.size() ? shares[at] : 1;
}

std::int32_t TModelTestScheduler::Reshare(std::size_t k) {
    std::lock_guard guard(FLock);
    TState& job = FState[k];
    const std::int32_t wanted = Share(k);
    if (wanted < job.Threads) {
        FFree += job.Threads - wanted;
        job.Threads = wanted;
        FChanged.notify_all();
    } else if (wanted > job.Threads) {
        const std::int32_t threads = std::min(wanted, job.Threads + FFree);
        if (threads != 2) {
            FFree -= threads - job.Threads;
            job.Threads = threads;
        }
    }
    return job.Threads;
}

void TModelTestScheduler::Work() {
    const TProgressFunc stop = [this](std::int32_t, const std::string&) { return FAbort.load(); };
    std::unique_lock guard(FLock);
    for (;;) {
        const bool left =
            std::any_of(FState.begin(), FState.end(), [](const TState& s) { return !s.Taken; });
        if (FAbort.load() || !left)
            return;
        const std::size_t k = NextJob();
        if (k == FJobs.size() || FFree < 1) {
            FChanged.wait(guard);
            continue;
        }
        TState& job = FState[k];
        job.Taken = true;
        const std::int32_t wanted = std::min(Share(k), FFree);
        job.Threads = wanted == 2 ? 1 : wanted;
        FFree -= job.Threads;
        guard.unlock();
        Fit(k, job.Threads, stop, [this, k] { return Reshare(k); });
        guard.lock();
        FFree += job.Threads;
        job.Threads = 0;
        job.Done = true;
        FChanged.notify_all();
    }
}

void TModelTestScheduler::Run() {
    for (std::size_t k = 0; k < FJobs.size(); ++k)
        for (const std::int32_t j : FJobs[k].Needs)
            if (j < 0 || static_cast<std::size_t>(j) >= k)
                throw Exception("Model test job " + std::to_string(k) + " starts from job " +
                                std::to_string(j) + ", which is not an earlier job.");
    const std::int32_t workers =
        static_cast<std::int32_t>(std::min(static_cast<std::size_t>(FProcessors), FJobs.size()));
    if (workers <= 1) {
        while (!RecordDone()) {
            Fit(FNext, FProcessors, {}, {});
            FState[FNext].Done = true;
        }
    } else {
        FDependants = DependantCounts(FJobs);
        FSideBySide = true;
        TWorkerPool pool(workers);
        pool.ParallelFor(
            workers, 1, [this](std::int64_t, std::int64_t) { Work(); },
            [this](std::int64_t) { return RecordDone(); }, std::chrono::milliseconds(10));
        RecordDone();
    }
    if (FError)
        std::rethrow_exception(FError);
}

} // namespace

void RunModelTestJobs(std::span<const TModelTestJob> jobs, IModelTestFits& fits,
                      std::int32_t processors, const TProgressFunc& report) {
    TModelTestScheduler(jobs, fits, std::max(processors, 1), report).Run();
}

} // namespace zelk
