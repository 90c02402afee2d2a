// Fails a fuzz run when one allocation made while the input is read exceeds
// 16 times the input's size (with a floor of 4 KiB for tiny inputs), so a
// reader that sizes its storage from what a file claims, rather than from
// what it holds, is caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/allocator_interface.h>

namespace fuzzsupport {

inline thread_local std::size_t AllocationLimit = 0; // 0: not checking

inline void CheckAllocation(const volatile void*, std::size_t size) {
    if (AllocationLimit != 0 && size > AllocationLimit) {
        const std::size_t limit = AllocationLimit;
        AllocationLimit = 0;
        std::fprintf(stderr, "one allocation of %zu bytes exceeds the limit of %zu\n", size, limit);
        std::abort();
    }
}

inline void IgnoreFree(const volatile void*) {}

// Checks the allocations of its own lifetime.
class TAllocationLimit {
public:
    explicit TAllocationLimit(std::size_t inputSize) {
        static const bool installed =
            (__sanitizer_install_malloc_and_free_hooks(CheckAllocation, IgnoreFree), true);
        (void)installed;
        AllocationLimit = std::max<std::size_t>(16 * inputSize, 4096);
    }
    ~TAllocationLimit() { AllocationLimit = 0; }
    TAllocationLimit(const TAllocationLimit&) = delete;
    TAllocationLimit& operator=(const TAllocationLimit&) = delete;
};

} // namespace fuzzsupport
