// Reading one large file on several threads: the file's bytes split into
// chunks, each read in order through a window of its own by one thread, while
// the calling thread keeps the progress window alive and watches the Stop
// button. A reader scans its chunks speculatively and keeps the result only
// when every chunk up to a point read cleanly; anything else is left to its
// one-thread path, so results and messages are those of that path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/TInputFile.h"
#include "core/TPort.h"

namespace zelk {

// How a reader shares a large file among threads.
struct TParallelReading {
    std::int32_t Threads = 0; // 0: one per processor
    // Data smaller than this are read on the calling thread alone.
    std::int64_t MinBytes = std::int64_t{8} << 20;
    // The bytes per chunk; 0: a few chunks per thread.
    std::int64_t ChunkBytes = 0;
    // The bytes a thread reads at a time; 0: TByteWindow::DefaultSize.
    std::size_t WindowBytes = 0;

    std::int32_t ThreadCount() const;
    std::size_t WindowSize() const;
    // The nominal starts of the chunks of [from, to) (from first), none
    // shorter than least bytes unless ChunkBytes says otherwise; a reader
    // moves each start on to a place where its grammar can begin.
    std::vector<std::int64_t> ChunkStarts(std::int64_t from, std::int64_t to,
                                          std::int64_t least = std::int64_t{1} << 20) const;
};

// The sharing the readers use unless told otherwise: the headless one is the
// default above; tests install others (every chunk small, say) to run the
// readers' several-thread paths on small files.
TPort<const TParallelReading>& ParallelReadingPort();

// Reads [from, to) of an input in order through a window of its own.
class TByteWindow {
public:
    // Small enough to stay in the processor's cache beside the rows being
    // written, large enough for few reads.
    static constexpr std::size_t DefaultSize = std::size_t{64} << 10;

    TByteWindow(const IInputBytes& in, std::int64_t from, std::int64_t to,
                std::size_t size = DefaultSize);

    // Makes the window hold unread bytes; false at the end.
    bool Fill() {
        if (FPos < FLen)
            return true;
        return Refill();
    }
    // The unread bytes of the window.
    const char* Data() const { return FBuffer.get() + FPos; }
    std::size_t Available() const { return FLen - FPos; }
    void Advance(std::size_t n) { FPos += n; }
    // The next byte, or -1 at the end.
    int Peek() { return Fill() ? static_cast<unsigned char>(FBuffer[FPos]) : -1; }
    int Get() { return Fill() ? static_cast<unsigned char>(FBuffer[FPos++]) : -1; }
    // Whether the window's bytes run to the end of the range.
    bool Last() const { return FNext >= FTo; }
    // The input offset of the next byte.
    std::int64_t Offset() const { return FWindowStart + static_cast<std::int64_t>(FPos); }

private:
    bool Refill();

    const IInputBytes& FIn;
    std::int64_t FNext; // the offset the next refill reads from
    std::int64_t FTo;
    std::int64_t FWindowStart;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FSize;
    std::size_t FPos = 0;
    std::size_t FLen = 0;
};

// Runs body(k) for k = 0 .. count - 1 on the reading threads and returns once
// every one that began is done. Meanwhile the calling thread calls poll now
// and then; poll answering true stops the run: chunks not yet begun are left
// out and stop is set for the running ones to see. False when stopped.
bool RunReadChunks(const TParallelReading& reading, std::int32_t count,
                   const std::function<void(std::int32_t k)>& body,
                   const std::function<bool()>& poll, std::atomic<bool>& stop);

} // namespace zelk
