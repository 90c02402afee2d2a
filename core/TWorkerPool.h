// A small pool of worker threads for loops over many independent items (the
// pairs of a distance matrix, the pairs of an alignment pass). The calling
// thread hands a loop to the pool and then waits on a condition variable,
// waking at a fixed interval to report progress or to cancel; the workers take
// items in chunks from one shared atomic counter. Items never throw: a body keeps its
// own failures (the loops here record them per item, so the caller can take
// the first one in loop order).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk {

class TWorkerPool {
public:
    // Runs items [begin, end) of a loop.
    using TBody = std::function<void(std::int64_t begin, std::int64_t end)>;
    // Called on the calling thread with the number of items done so far;
    // returns true to cancel (items not yet taken are then skipped).
    using TPoll = std::function<bool(std::int64_t done)>;

    // threads workers (at least 1; 1 runs every loop on the calling thread).
    explicit TWorkerPool(std::int32_t threads);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    std::int32_t ThreadCount() const { return FThreadCount; }

    // How long an idle worker, and the caller of ParallelForAll, keep
    // checking for work before they sleep (0, the default: not at all). For
    // callers that run short loops back to back.
    void SetSpinTime(std::chrono::microseconds time) { FSpinMicroseconds.store(time.count()); }

    // Runs body over [0, count) in chunks of at most chunk items and returns
    // when every taken chunk is done. poll runs between chunks (one thread) or
    // every pollInterval while waiting; false when a poll cancelled the loop.
    bool ParallelFor(std::int64_t count, std::int64_t chunk, const TBody& body,
                     const TPoll& poll = {},
                     std::chrono::milliseconds pollInterval = std::chrono::milliseconds(50));

    // The same without a poll, the calling thread taking chunks too: for
    // short loops that are run many times.
    void ParallelForAll(std::int64_t count, std::int64_t chunk, const TBody& body);

    // The processor count (at least 1).
    static std::int32_t ProcessorCount();

private:
    void WorkerLoop();
    // Takes chunks of the current loop until none is left (no lock held).
    void RunChunks(const TBody& body, std::int64_t count, std::int64_t chunk);
    // Hands a new loop to the workers; returns with FMutex held.
    std::unique_lock<std::mutex> PostLoop(std::int64_t count, std::int64_t chunk,
                                          const TBody& body);
    // Waits (lock held) until no worker is inside the current loop and every
    // chunk is taken or the loop is cancelled, then closes the loop so that a
    // worker waking late for it takes nothing.
    void CloseLoop(std::unique_lock<std::mutex>& lock);

    std::int32_t FThreadCount;
    std::vector<std::thread> FThreads;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    bool FQuit = false;
    std::uint64_t FGeneration = 0;
    // FGeneration as seen without the lock, by spinning workers.
    std::atomic<std::uint64_t> FPosted{0};
    std::atomic<std::int64_t> FSpinMicroseconds{0};
    // The current loop: set under FMutex when it is posted and read by the
    // workers under FMutex when they join it; only an open loop is joined.
    const TBody* FBody = nullptr;
    std::int64_t FCount = 0;
    std::int64_t FChunk = 1;
    bool FOpen = false;
    // Taken without the lock: the next item, the items done, the workers
    // inside the loop (changed under FMutex, read without it) and the cancel
    // flag.
    std::atomic<std::int64_t> FNext{0};
    std::atomic<std::int64_t> FFinished{0};
    std::atomic<std::int32_t> FBusy{0};
    std::atomic<bool> FCancelled{false};
};

} // namespace zelk
