/*
 * Provides big memory blocks whose usable part starts on a large-page boundary, either from the
 * heap or zeroed straight from the system. Both kinds ask for up to one large page more than
 * needed, move the start up to the boundary and then advise the system. The owner keeps the
 * original address, since that is the one to free. PopulateInParallel can afterwards touch the
 * pages from several threads.
 */
#include "core/LargePageBlock.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelk {

namespace {

constexpr std::size_t Large = LargePageBytes;

} // namespace

void AdviseLargePages(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // The tail that fills no whole page is left out. madvise needs a page-aligned start, and its
    // result is ignored because the memory works without the hint.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ::madvise(start, size - size % page, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

TLargePageBlock AllocateLargePageBlock(std::size_t bytes) {
    TLargePageBlock block;
    if (bytes < 2 * Large) {
        // Too small to gain: no room spent on the alignment.
        block.Owner = std::make_unique_for_overwrite<char[]>(bytes);
        block.Start = block.Owner.get();
        return block;
    }
    block.Owner = std::make_unique_for_overwrite<char[]>(bytes + Large);
    const auto base = reinterpret_cast<std::uintptr_t>(block.Owner.get());
    // A base 0.5 MiB past a boundary moves up by 1.5 MiB. The outer remainder keeps an aligned
    // base where it is instead of moving it a full 2 MiB.
    block.Start = block.Owner.get() + ((Large - base % Large) % Large);
    AdviseLargePages(block.Start, bytes);
    return block;
}

void PopulateInParallel(char* start, std::size_t bytes, std::int32_t threads) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Whole large pages to each thread, so no two threads clear the same one.
    const std::size_t pieces = bytes / Large + 1;
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(threads, 1));
    // Rounds the share up to whole large pages: 10 MiB on 4 threads gives 6 pieces and 4 MiB each,
    // so the ranges start at 0, 4 and 8 MiB and the fourth thread is not started.
    const std::size_t per = (pieces + count - 1) / count * Large;
    const auto touch = [start, bytes, page](std::size_t from, std::size_t to) {
        // One write per page is enough to make the system supply it.
        for (std::size_t at = from; at < std::min(to, bytes); at += page)
            start[at] = 0;
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < count && k * per < bytes; ++k)
        helpers.emplace_back(touch, k * per, (k + 1) * per);
    // The calling thread takes the first share itself.
    touch(0, per);
    for (std::thread& t : helpers)
        t.join();
}

TZeroedBlock::TZeroedBlock(std::size_t bytes) {
    // mmap refuses a length of 0, so an empty block stays null.
    if (bytes == 0)
        return;
    // Room to align the start; the slack is never touched, so it costs no memory.
    const std::size_t slack = bytes < 2 * Large ? 0 : Large;
    // Without this test the sum below could wrap round to a small mapping.
    if (bytes > static_cast<std::size_t>(-1) - slack)
        throw std::bad_alloc();
    FMapBytes = bytes + slack;
    FMap = ::mmap(nullptr, FMapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (FMap == MAP_FAILED) {
        FMap = nullptr;
        FMapBytes = 0;
        throw std::bad_alloc();
    }
    const auto base = reinterpret_cast<std::uintptr_t>(FMap);
    FStart = static_cast<char*>(FMap) + (slack ? (Large - base % Large) % Large : 0);
    if (slack)
        AdviseLargePages(FStart, bytes);
}

TZeroedBlock::~TZeroedBlock() {
    if (FMap)
        ::munmap(FMap, FMapBytes);
}

TZeroedBlock::TZeroedBlock(TZeroedBlock&& other) noexcept
    : FMap(std::exchange(other.FMap, nullptr)), FMapBytes(std::exchange(other.FMapBytes, 0)),
      FStart(std::exchange(other.FStart, nullptr)) {}

TZeroedBlock& TZeroedBlock::operator=(TZeroedBlock&& other) noexcept {
    // Moving a block onto itself would otherwise unmap the memory it still holds.
    if (this != &other) {
        if (FMap)
            ::munmap(FMap, FMapBytes);
        FMap = std::exchange(other.FMap, nullptr);
        FMapBytes = std::exchange(other.FMapBytes, 0);
        FStart = std::exchange(other.FStart, nullptr);
    }
    return *this;
}

} // namespace zelk
