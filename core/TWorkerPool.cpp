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

TWorkerPool::TWorkerPool(std::int32_t threads) : FThreadCount(std::max<std::int32_t>(1, threads)) {
    if (FThreadCount > 1) {
        FThreads.reserve(static_cast<std::size_t>(FThreadCount));
        for (std::int32_t t = 0; t < FThreadCount; ++t)
            FThreads.emplace_back([this] { WorkerLoop(); });
    }
}

TWorkerPool::~TWorkerPool() {
    {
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
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        const std::int64_t spin = FSpinMicroseconds.load();
        if (spin > 0 && !FQuit && FGeneration == seen) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin);
            for (unsigned n = 1; FPosted.load(std::memory_order_acquire) == seen; ++n) {
                if (n % 64 == 0 && std::chrono::steady_clock::now() > until)
                    break;
                CpuRelax();
            }
            lock.lock();
        }
        FWake.wait(lock, [&] { return FQuit || FGeneration != seen; });
        if (FQuit)
            return;
        seen = FGeneration;
        // A loop that has been closed already is not joined.
        if (!FOpen)
            continue;
        FBusy.fetch_add(1, std::memory_order_relaxed);
        const TBody* body = FBody;
        const std::int64_t count = FCount;
        const std::int64_t chunk = FChunk;
        lock.unlock();
        RunChunks(*body, count, chunk);
        lock.lock();
        FBusy.fetch_sub(1, std::memory_order_release);
        FDone.notify_all();
    }
}

std::unique_lock<std::mutex> TWorkerPool::PostLoop(std::int64_t count, std::int64_t chunk,
                                                   const TBody& body) {
    std::unique_lock<std::mutex> lock(FMutex);
    FBody = &body;
    FCount = count;
    FChunk = chunk;
    FNext.store(0, std::memory_order_relaxed);
    FFinished.store(0, std::memory_order_relaxed);
    FCancelled.store(false, std::memory_order_relaxed);
    FOpen = true;
    ++FGeneration;
    FPosted.store(FGeneration, std::memory_order_release);
    FWake.notify_all();
    return lock;
}

void TWorkerPool::CloseLoop(std::unique_lock<std::mutex>& lock) {
    FDone.wait(lock, [&] {
        return (FNext.load() >= FCount || FCancelled.load()) && FBusy.load() == 0;
    });
    FOpen = false;
    FBody = nullptr;
}

bool TWorkerPool::ParallelFor(std::int64_t count, std::int64_t chunk, const TBody& body,
                              const TPoll& poll, std::chrono::milliseconds pollInterval) {
    if (count <= 0)
        return true;
    chunk = std::max<std::int64_t>(1, chunk);
    if (FThreads.empty()) {
        for (std::int64_t begin = 0; begin < count; begin += chunk) {
            if (poll && poll(begin))
                return false;
            body(begin, std::min(count, begin + chunk));
        }
        return true;
    }
    std::unique_lock<std::mutex> lock = PostLoop(count, chunk, body);
    bool cancelled = false;
    for (;;) {
        const bool finished = FDone.wait_for(lock, pollInterval, [&] {
            return (FNext.load() >= FCount || FCancelled.load()) && FBusy.load() == 0;
        });
        if (finished)
            break;
        if (poll && !cancelled) {
            const std::int64_t done = FFinished.load();
            lock.unlock();
            const bool stop = poll(done);
            lock.lock();
            if (stop) {
                cancelled = true;
                FCancelled.store(true);
            }
        }
    }
    CloseLoop(lock);
    return !cancelled;
}

void TWorkerPool::ParallelForAll(std::int64_t count, std::int64_t chunk, const TBody& body) {
    if (count <= 0)
        return;
    chunk = std::max<std::int64_t>(1, chunk);
    if (FThreads.empty() || count <= chunk) {
        for (std::int64_t begin = 0; begin < count; begin += chunk)
            body(begin, std::min(count, begin + chunk));
        return;
    }
    PostLoop(count, chunk, body).unlock();
    RunChunks(body, count, chunk);
    // The last chunks are usually in hand already: wait for them without the
    // lock for a while.
    const std::int64_t spin = FSpinMicroseconds.load();
    if (spin > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin);
        for (unsigned n = 1; FBusy.load(std::memory_order_acquire) != 0; ++n) {
            if (n % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
            CpuRelax();
        }
    }
    std::unique_lock<std::mutex> lock(FMutex);
    CloseLoop(lock);
}

} // namespace zelk
