#include "core/LargePageBlock.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zelk {

namespace {

constexpr std::size_t Large = LargePageBytes;

} // namespace

void AdviseLargePages(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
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
    block.Start = block.Owner.get() + ((Large - base % Large) % Large);
    AdviseLargePages(block.Start, bytes);
    return block;
}

} // namespace zelk
