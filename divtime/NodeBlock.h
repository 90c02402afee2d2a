// A fixed-capacity array whose elements are built in place, one after the
// other, as their values become known. The RelTime analyzer fills its nodes
// during one tree walk, so nothing sweeps the block before (a vector of n
// would first value-initialise every node: 25 MB of stores at 100,000 taxa,
// then written again by the walk). Plain heap memory: a process that runs
// many analyses gets its warm pages back (large pages were tried: each run
// then faulted in fresh 2 MiB pages, slower from 10,000 taxa on).
#pragma once

#include <cassert>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace zelk {

template <class T> class TNodeBlock {
    // Nothing to run on release, so a block may hold fewer elements than its
    // capacity.
    static_assert(std::is_trivially_destructible_v<T>);

public:
    TNodeBlock() = default;
    explicit TNodeBlock(std::size_t capacity)
        : FData(capacity ? std::allocator<T>().allocate(capacity) : nullptr), FCapacity(capacity) {}
    ~TNodeBlock() { Release(); }
    TNodeBlock(TNodeBlock&& other) noexcept
        : FData(std::exchange(other.FData, nullptr)), FCapacity(std::exchange(other.FCapacity, 0)),
          FSize(std::exchange(other.FSize, 0)) {}
    TNodeBlock& operator=(TNodeBlock&& other) noexcept {
        if (this != &other) {
            Release();
            FData = std::exchange(other.FData, nullptr);
            FCapacity = std::exchange(other.FCapacity, 0);
            FSize = std::exchange(other.FSize, 0);
        }
        return *this;
    }
    TNodeBlock(const TNodeBlock&) = delete;
    TNodeBlock& operator=(const TNodeBlock&) = delete;

    // Builds the next element; at most capacity of them.
    template <class... Args> T& emplace_back(Args&&... args) {
        assert(FSize < FCapacity);
        return *std::construct_at(FData + FSize++, std::forward<Args>(args)...);
    }

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    T* data() { return FData; }
    const T* data() const { return FData; }
    T& operator[](std::size_t i) { return FData[i]; }
    const T& operator[](std::size_t i) const { return FData[i]; }
    T& back() { return FData[FSize - 1]; }
    T* begin() { return FData; }
    T* end() { return FData + FSize; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FSize; }
    std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
    std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }

private:
    void Release() {
        if (FData != nullptr)
            std::allocator<T>().deallocate(FData, FCapacity);
        FData = nullptr;
    }

    T* FData = nullptr;
    std::size_t FCapacity = 0;
    std::size_t FSize = 0;
};

} // namespace zelk
