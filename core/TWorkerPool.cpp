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
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<std::int32_t>(n);
}

void TWorkerPool::RunChunks() {
    // Called with FMutex held; takes chunks until none is left.
    std::unique_lock<std::mutex> lock(FMutex, std::adopt_lock);
    while (!FCancelled && FNext < FCount) {
        const std::int64_t begin = FNext;
        const std::int64_t end = std::min(FCount, begin + FChunk);
        FNext = end;
        const TBody* body = FBody;
        lock.unlock();
        (*body)(begin, end);
        lock.lock();
        FFinished += end - begin;
    }
    lock.release();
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
        ++FBusy;
        lock.release();
        RunChunks();
        lock = std::unique_lock<std::mutex>(FMutex, std::adopt_lock);
        --FBusy;
        FDone.notify_all();
    }
}

std::unique_lock<std::mutex> TWorkerPool::PostLoop(std::int64_t count, std::int64_t chunk,
                                                   const TBody& body) {
    std::unique_lock<std::mutex> lock(FMutex);
    FBody = &body;
    FCount = count;
    FChunk = chunk;
    FNext = 0;
    FFinished = 0;
    FCancelled = false;
    ++FGeneration;
    FPosted.store(FGeneration, std::memory_order_release);
    FWake.notify_all();
    return lock;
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
        const bool finished = FDone.wait_for(
            lock, pollInterval, [&] { return (FNext >= FCount || FCancelled) && FBusy == 0; });
        if (finished)
            break;
        if (poll && !cancelled) {
            const std::int64_t done = FFinished;
            lock.unlock();
            const bool stop = poll(done);
            lock.lock();
            if (stop) {
                cancelled = true;
                FCancelled = true;
            }
        }
    }
    // A worker that woke late for this loop finds nothing left to take.
    FNext = FCount;
    FBody = nullptr;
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
    std::unique_lock<std::mutex> lock = PostLoop(count, chunk, body);
    lock.release();
    RunChunks();
    lock = std::unique_lock<std::mutex>(FMutex, std::adopt_lock);
    auto finished = [&] { return FNext >= FCount && FBusy == 0; };
    const std::int64_t spin = FSpinMicroseconds.load();
    if (spin > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin);
        while (!finished() && std::chrono::steady_clock::now() < until) {
            lock.unlock();
            for (int k = 0; k < 32; ++k)
                CpuRelax();
            lock.lock();
        }
    }
    FDone.wait(lock, finished);
    FBody = nullptr;
}

} // namespace zelk
