// A growable list of 32-bit integers (taxon and site index lists). A bad index
// raises std::out_of_range naming the list and the index.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class TLongintList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    std::int32_t Items(std::int32_t index) const;
    void SetItems(std::int32_t index, std::int32_t value);
    // Appends value and returns its index.
    std::int32_t Add(std::int32_t value);
    // Inserts before index; index may equal Count (append).
    void Insert(std::int32_t index, std::int32_t value);
    void Delete(std::int32_t index);
    // The index of the first slot holding value, or -1.
    std::int32_t IndexOf(std::int32_t value) const;
    // Deletes the first slot holding value and returns its former index, or -1
    // (nothing changes) when no slot holds it.
    std::int32_t Remove(std::int32_t value);
    std::int32_t First() const { return Items(0); }
    std::int32_t Last() const { return Items(Count() - 1); }
    void Clear() { FItems.clear(); }
    const std::vector<std::int32_t>& Values() const { return FItems; }

private:
    void CheckIndex(std::int32_t index, std::int32_t limit) const;
    std::vector<std::int32_t> FItems;
};

} // namespace zelk
