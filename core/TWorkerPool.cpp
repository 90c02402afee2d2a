/*
 * Runs a loop over [0, count) in chunks on threads that live as long as the pool. PostLoop
 * publishes the loop under a new generation number, workers that see the number claim chunks in
 * RunChunks, and CloseLoop retires it before the caller returns. ParallelFor leaves the chunks to
 * the workers while the caller polls for a stop; in ParallelForAll the caller works too. The
 * loop's fields exist once, so calls must not overlap or nest on one pool.
 */
#include "core/TWorkerPool.h"

#include <algorithm>

namespace zelk {

namespace {

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

// For 1 or less no thread is started and loops run on the calling thread.
TWorkerPool::TWorkerPool(std::int32_t threads) : FThreadCount(std::max<std::int32_t>(1, threads)) {
    if (FThreadCount > 1) {
        FThreads.reserve(static_cast<std::size_t>(FThreadCount));
        for (std::int32_t t = 0; t < FThreadCount; ++t)
            FThreads.emplace_back([this] { WorkerLoop(); });
    }
}

TWorkerPool::~TWorkerPool() {
    {
        // Setting FQuit under the lock keeps a worker from testing it, missing the change and then
        // sleeping through the notify.
        std::lock_guard<std::mutex> lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    for (auto& t : FThreads)
        t.join();
}

std::int32_t TWorkerPool::ProcessorCount() {
    // Read once: the library reads a system file for it, and model copies
    // ask for it many times a second.
    static const std::int32_t count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<std::int32_t>(n);
    }();
    return count;
}

// Each fetch_add claims a chunk for one thread alone: count 10 and chunk 4 give [0,4), [4,8) and
// [8,10), and the next claim, 12, ends the loop. A cancel takes effect between chunks; a body
// already running finishes.
void TWorkerPool::RunChunks(const TBody& body, std::int64_t count, std::int64_t chunk) {
    while (!FCancelled.load(std::memory_order_relaxed)) {
        const std::int64_t begin = FNext.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= count)
            break;
        const std::int64_t end = std::min(count, begin + chunk);
        body(begin, end);
        FFinished.fetch_add(end - begin, std::memory_order_relaxed);
    }
}

void TWorkerPool::WorkerLoop() {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t posted = FPosted.load();
        if (posted == seen) {
            // Spinning for a while first lets loops posted in quick succession start without a
            // sleep and a wake.
            const std::int64_t spin = FSpinMicroseconds.load();
            if (spin > 0) {
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::microseconds(spin);
                for (unsigned n = 1; (posted = FPosted.load()) == seen; ++n) {
                    // The clock is read only every 64th round, to keep the polling of FPosted
                    // cheap.
                    if (n % 64 == 0 && std::chrono::steady_clock::now() > until)
                        break;
                    CpuRelax();
                }
            }
            if (posted == seen) {
                std::unique_lock<std::mutex> lock(FMutex);
                FSleeping.fetch_add(1);
                FWake.wait(lock, [&] { return FQuit || FPosted.load() != seen; });
                FSleeping.fetch_sub(1);
                if (FQuit)
                    return;
                posted = FPosted.load();
            }
        }
        seen = posted;
        // Counts itself in before looking at FOpen, while CloseLoop clears FOpen before looking at
        // FBusy. So either the worker sees the loop closed, or the caller sees the worker and
        // waits; FBody is never used after it is retired.
        FBusy.fetch_add(1);
        if (FOpen.load() == posted)
            RunChunks(*FBody, FCount, FChunk);
        FBusy.fetch_sub(1);
        if (FCallerWaiting.load()) {
            // Taking the lock keeps the notify from falling between the caller's test of LoopDone
            // and its sleep.
            std::lock_guard<std::mutex> lock(FMutex);
            FDone.notify_all();
        }
    }
}

void TWorkerPool::PostLoop(std::int64_t count, std::int64_t chunk, const TBody& body) {
    FBody = &body;
    FCount = count;
    FChunk = chunk;
    FNext.store(0);
    FFinished.store(0);
    FCancelled.store(false);
    const std::uint64_t generation = FPosted.load() + 1;
    // Stored after the loop's fields and before FPosted, so a worker that sees the new generation
    // finds the loop open and complete.
    FOpen.store(generation);
    FPosted.store(generation);
    // The lock is taken only if someone sleeps. No wake is lost: a worker raises FSleeping before
    // it tests FPosted, and here FPosted is stored before FSleeping is read.
    if (FSleeping.load() > 0) {
        std::lock_guard<std::mutex> lock(FMutex);
        FWake.notify_all();
    }
}

bool TWorkerPool::LoopDone() const {
    // FNext tells only that all chunks were handed out; FBusy at 0 tells that the workers have
    // finished theirs.
    return (FNext.load() >= FCount || FCancelled.load()) && FBusy.load() == 0;
}

bool TWorkerPool::WaitDone(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
    FCallerWaiting.store(true);
    const bool done = FDone.wait_for(lock, timeout, [&] { return LoopDone(); });
    FCallerWaiting.store(false);
    return done;
}

void TWorkerPool::CloseLoop() {
    FOpen.store(0);
    // A worker that counted itself in after the loop was done leaves at once.
    while (FBusy.load() != 0)
        CpuRelax();
    FBody = nullptr;
}

bool TWorkerPool::ParallelFor(std::int64_t count, std::int64_t chunk, const TBody& body,
                              const TPoll& poll, std::chrono::milliseconds pollInterval) {
    if (count <= 0)
        return true;
    chunk = std::max<std::int64_t>(1, chunk);
    if (FThreads.empty()) {
        for (std::int64_t begin = 0; begin < count; begin += chunk) {
            // Without threads the poll comes before each chunk, with the number of items done so
            // far, and pollInterval is not used.
            if (poll && poll(begin))
                return false;
            body(begin, std::min(count, begin + chunk));
        }
        return true;
    }
    PostLoop(count, chunk, body);
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> lock(FMutex);
        // Even after a cancel this waits for the running chunks, since they still use the caller's
        // body.
        while (!WaitDone(lock, pollInterval)) {
            if (poll && !cancelled) {
                const std::int64_t done = FFinished.load();
                // Released during the poll, so a slow poll does not hold up workers that need the
                // lock.
                lock.unlock();
                const bool stop = poll(done);
                lock.lock();
                if (stop) {
                    cancelled = true;
                    FCancelled.store(true);
                }
            }
        }
    }
    CloseLoop();
    return !cancelled;
}

void TWorkerPool::ParallelForAll(std::int64_t count, std::int64_t chunk, const TBody& body) {
    if (count <= 0)
        return;
    chunk = std::max<std::int64_t>(1, chunk);
    // A single chunk runs in place, as there is nothing to share out.
    if (FThreads.empty() || count <= chunk) {
        for (std::int64_t begin = 0; begin < count; begin += chunk)
            body(begin, std::min(count, begin + chunk));
        return;
    }
    PostLoop(count, chunk, body);
    RunChunks(body, count, chunk);
    // The last chunks are usually in hand already: wait for them without the
    // lock for a while, then asleep.
    const std::int64_t spin = FSpinMicroseconds.load();
    if (spin > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin);
        for (unsigned n = 1; !LoopDone(); ++n) {
            if (n % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
            CpuRelax();
        }
    }
    if (!LoopDone()) {
        std::unique_lock<std::mutex> lock(FMutex);
        // The timeout has no meaning of its own here; the wait just starts again until the loop is
        // done.
        while (!WaitDone(lock, std::chrono::milliseconds(100))) {
        }
    }
    CloseLoop();
}

} // namespace zelk
