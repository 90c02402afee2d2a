// An allocator for big scratch and pool arrays (the Newick text, packed
// bipartitions): blocks of 2 MB and more are aligned to 2 MB and the system
// is asked to back them with large pages, which saves most first-touch page
// faults. Only a hint: without large pages the block is ordinary memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "core/LargePageBlock.h"

namespace zelk {

template <typename T> class TLargePageAllocator {
public:
    using value_type = T;
    TLargePageAllocator() = default;
    template <typename U> TLargePageAllocator(const TLargePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T) - LargePageBytes)
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < LargePageBytes)
            return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + LargePageBytes - 1) / LargePageBytes * LargePageBytes;
        void* p = std::aligned_alloc(LargePageBytes, rounded);
        if (!p)
            throw std::bad_alloc();
        AdviseLargePages(p, rounded);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < LargePageBytes)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <typename U> bool operator==(const TLargePageAllocator<U>&) const noexcept {
        return true;
    }
};

using TLargePageString = std::basic_string<char, std::char_traits<char>, TLargePageAllocator<char>>;

} // namespace zelk
