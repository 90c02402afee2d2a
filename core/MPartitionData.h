// An owning list of heap objects, kept in order (used as the list of per-partition
// string lists). Deleting or removing an item frees it, and so does the list's
// destructor for the items it still holds. A bad index raises std::out_of_range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {

template <typename T> class TAList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

    // The item in slot index; the list keeps owning it.
    T* Items(std::int32_t index) const {
        CheckIndex(index, Count());
        return FItems[static_cast<std::size_t>(index)].get();
    }
    // Stores item in slot index and frees the item it replaces.
    void SetItems(std::int32_t index, std::unique_ptr<T> item) {
        CheckIndex(index, Count());
        FItems[static_cast<std::size_t>(index)] = std::move(item);
    }
    // Appends item and returns its index.
    std::int32_t Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }
    // Inserts before index; index may equal Count (append).
    void Insert(std::int32_t index, std::unique_ptr<T> item) {
        CheckIndex(index, Count() + 1);
        FItems.insert(FItems.begin() + index, std::move(item));
    }
    // Removes slot index and frees its item.
    void Delete(std::int32_t index) {
        CheckIndex(index, Count());
        FItems.erase(FItems.begin() + index);
    }
    // The index of the slot holding item, or -1.
    std::int32_t IndexOf(const T* item) const {
        const auto it =
            std::find_if(FItems.begin(), FItems.end(),
                         [item](const std::unique_ptr<T>& p) { return p.get() == item; });
        return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
    }
    // Deletes (and frees) item and returns its former index, or -1 when the list
    // does not hold it (then nothing is freed).
    std::int32_t Remove(const T* item) {
        const std::int32_t index = IndexOf(item);
        if (index >= 0)
            Delete(index);
        return index;
    }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }

private:
    static void CheckIndex(std::int32_t index, std::int32_t limit) {
        if (index < 0 || index >= limit)
            throw std::out_of_range("TAList index out of bounds (" + std::to_string(index) + ")");
    }
    std::vector<std::unique_ptr<T>> FItems;
};

} // namespace zelk
