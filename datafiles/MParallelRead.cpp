/*
 * Divides a byte range into chunks, runs them on a worker pool and gives each a buffered window to
 * read through. A reader asks ChunkStarts for the places to begin, passes one body per chunk to
 * RunReadChunks, and inside a body walks its bytes with a TByteWindow, which calls Refill when its
 * buffer is used up. The atomic stop flag is the only state the running chunks share here; a body
 * has to look at it itself to end early.
 */
#include "datafiles/MParallelRead.h"

#include <algorithm>

#include "core/TWorkerPool.h"

namespace zelk {

TPort<const TParallelReading>& ParallelReadingPort() {
    static TPort<const TParallelReading> port([]() -> const TParallelReading& {
        static const TParallelReading defaults;
        return defaults;
    });
    return port;
}

std::int32_t TParallelReading::ThreadCount() const {
    return Threads > 0 ? Threads : TWorkerPool::ProcessorCount();
}

std::size_t TParallelReading::WindowSize() const {
    return WindowBytes > 0 ? WindowBytes : TByteWindow::DefaultSize;
}

std::vector<std::int64_t> TParallelReading::ChunkStarts(std::int64_t from, std::int64_t to,
                                                        std::int64_t least) const {
    const std::int64_t bytes = std::max<std::int64_t>(to - from, 1);
    // A few chunks per thread, so a thread that the system holds back costs
    // only a small part of the read.
    std::int64_t chunk = ChunkBytes;
    if (chunk <= 0) {
        const std::int64_t chunks = std::int64_t{4} * ThreadCount();
        // Rounded up, so the chunks never number more than planned. With 8 threads and 8 MiB, 32
        // chunks would get 262144 bytes each; a least of 1 MiB raises that, and 8 starts come out.
        chunk = std::max<std::int64_t>((bytes + chunks - 1) / chunks, least);
    }
    std::vector<std::int64_t> starts;
    // An empty range still gives one start, so a caller has at least one chunk to run. The last
    // chunk holds whatever remains.
    for (std::int64_t at = from; at < to || starts.empty(); at += chunk)
        starts.push_back(at);
    return starts;
}

TByteWindow::TByteWindow(const IInputBytes& in, std::int64_t from, std::int64_t to,
                         std::size_t size)
    : FIn(in), FNext(from), FTo(std::min(to, in.Size())), FWindowStart(from) {
    // No bigger than the range, so a short range costs little.
    FSize = static_cast<std::size_t>(
        std::clamp<std::int64_t>(FTo - from, 1, static_cast<std::int64_t>(size)));
    // The lower clamp of 1 keeps the buffer non-empty even for an empty range.
    FBuffer = std::make_unique_for_overwrite<char[]>(FSize);
}

bool TByteWindow::Refill() {
    // Moved before either early return, so that Offset() stays correct at the end of the range
    // too.
    FWindowStart = FNext;
    FPos = FLen = 0;
    const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(FSize), FTo - FNext);
    if (want <= 0)
        return false;
    const std::int64_t got = FIn.ReadAt(FBuffer.get(), want, FNext);
    if (got <= 0) {
        FTo = FNext; // the input ended early: so does the range
        return false;
    }
    // A short read is no error: only the bytes received count, and the next refill goes on right
    // after them.
    FNext += got;
    FLen = static_cast<std::size_t>(got);
    return true;
}

bool RunReadChunks(const TParallelReading& reading, std::int32_t count,
                   const std::function<void(std::int32_t k)>& body,
                   const std::function<bool()>& poll, std::atomic<bool>& stop) {
    stop.store(false);
    TWorkerPool pool(std::min(reading.ThreadCount(), std::max(count, 1)));
    const bool done = pool.ParallelFor(
        count, 1,
        [&body, &stop](std::int64_t begin, std::int64_t end) {
            for (std::int64_t k = begin; k < end && !stop.load(std::memory_order_relaxed); ++k)
                body(static_cast<std::int32_t>(k));
        },
        [&poll, &stop](std::int64_t) {
            if (!poll || !poll())
                return false;
            // Chunks already running finish unless their body reads this flag.
            stop.store(true);
            return true;
        },
        std::chrono::milliseconds(20));
    // Both are tested because a body may set stop itself although the pool ran to its end.
    return done && !stop.load();
}

} // namespace zelk
