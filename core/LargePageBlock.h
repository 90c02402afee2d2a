// One block of memory for many rows of sequence data, its inside aligned to
// and advised as large pages where the system has them: filling it then costs
// one page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelk {

// The large-page size the blocks are aligned to.
inline constexpr std::size_t LargePageBytes = std::size_t{2} << 20;

// Asks for large pages over the whole pages inside [start, start + size);
// only a hint, where the system has them.
void AdviseLargePages(void* start, std::size_t size);

struct TLargePageBlock {
    std::unique_ptr<char[]> Owner; // frees the block
    char* Start = nullptr;         // bytes from here on are usable (uninitialised)
};

// A block with bytes usable bytes from Start; raises std::bad_alloc when the
// memory is not there. A block under 4 MiB is a plain allocation.
TLargePageBlock AllocateLargePageBlock(std::size_t bytes);

// Has the system give memory to every page of [start, start + bytes) now,
// on up to threads threads at once: the first touch of fresh memory costs
// the system a page's clearing, which many threads share out. The bytes'
// contents are unspecified afterwards.
void PopulateInParallel(char* start, std::size_t bytes, std::int32_t threads);

// Fresh memory from the system, every byte 0, its inside aligned to and
// advised as large pages. The system zeroes each page on first touch, so a
// block that is written anyway is never filled twice (a cleared heap block
// would be). Raises std::bad_alloc when the memory is not there.
class TZeroedBlock {
public:
    TZeroedBlock() = default;
    explicit TZeroedBlock(std::size_t bytes);
    ~TZeroedBlock();
    TZeroedBlock(TZeroedBlock&& other) noexcept;
    TZeroedBlock& operator=(TZeroedBlock&& other) noexcept;
    TZeroedBlock(const TZeroedBlock&) = delete;
    TZeroedBlock& operator=(const TZeroedBlock&) = delete;

    // Usable bytes from here on; nullptr for an empty block.
    char* Start() const { return FStart; }

private:
    void* FMap = nullptr;
    std::size_t FMapBytes = 0;
    char* FStart = nullptr;
};

} // namespace zelk
