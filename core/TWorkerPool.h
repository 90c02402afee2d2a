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
    // Takes chunks of the current loop until none is left.
    void RunChunks(const TBody& body, std::int64_t count, std::int64_t chunk);
    // Hands a new loop to the workers.
    void PostLoop(std::int64_t count, std::int64_t chunk, const TBody& body);
    // True when no worker is inside the loop and every chunk is taken or the
    // loop is cancelled.
    bool LoopDone() const;
    // Waits (lock held) until the loop is done or the timeout passes; a
    // worker leaving the loop wakes the caller.
    bool WaitDone(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);
    // Closes the finished loop: a worker that comes late for it takes
    // nothing, and none is inside it when this returns.
    void CloseLoop();

    std::int32_t FThreadCount;
    std::vector<std::thread> FThreads;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    bool FQuit = false; // under FMutex
    std::atomic<std::int64_t> FSpinMicroseconds{0};
    // The generation of the last loop posted, and of the loop that is open
    // (0: none). A worker joins a loop by counting itself in FBusy and then
    // finding it open; the caller closes a loop and then waits until FBusy is
    // 0, so a worker inside a loop always reads that loop's body and counter.
    std::atomic<std::uint64_t> FPosted{0};
    std::atomic<std::uint64_t> FOpen{0};
    std::atomic<std::int32_t> FBusy{0};
    // Workers asleep on FWake, and whether the caller sleeps on FDone: only
    // then does a post or a worker leaving a loop take the lock to wake them.
    std::atomic<std::int32_t> FSleeping{0};
    std::atomic<bool> FCallerWaiting{false};
    // The current loop, written before it is posted.
    const TBody* FBody = nullptr;
    std::int64_t FCount = 0;
    std::int64_t FChunk = 1;
    std::atomic<std::int64_t> FNext{0};     // next item to take
    std::atomic<std::int64_t> FFinished{0}; // items done
    std::atomic<bool> FCancelled{false};
};

} // namespace zelk
