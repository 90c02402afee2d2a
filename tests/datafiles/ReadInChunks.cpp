// With ZELK_TEST_READ_IN_CHUNKS=<bytes> set, every reader in this suite reads
// its data in chunks of that many bytes on three threads, 29 bytes at a time
// (the several-thread paths of the FASTA and sequence readers, which large
// files take), so every test of the suite checks those paths too: each must
// pass unchanged, with the same data and the same messages.
#include <cstdlib>

#include "datafiles/MParallelRead.h"

namespace zelk {

namespace {

const TParallelReading* InChunks() {
    const char* bytes = std::getenv("ZELK_TEST_READ_IN_CHUNKS");
    if (!bytes || std::atoll(bytes) <= 0)
        return nullptr;
    static TParallelReading reading;
    reading.Threads = 3;
    reading.MinBytes = 0;
    reading.ChunkBytes = std::atoll(bytes);
    reading.WindowBytes = 29; // pieces and records run over windows too
    return &reading;
}

[[maybe_unused]] const bool Installed = [] {
    if (const TParallelReading* reading = InChunks())
        ParallelReadingPort().Install(reading);
    return true;
}();

} // namespace

} // namespace zelk
