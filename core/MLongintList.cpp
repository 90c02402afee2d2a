/*
 * Wraps a vector of 32-bit integers with 0-based access, where a bad index throws before anything
 * changes.
 */
#include "core/MLongintList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zelk {

// The limit itself is already outside the allowed range.
void TLongintList::CheckIndex(std::int32_t index, std::int32_t limit) const {
    if (index < 0 || index >= limit)
        throw std::out_of_range("TLongintList index out of bounds (" + std::to_string(index) + ")");
}

std::int32_t TLongintList::Items(std::int32_t index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<std::size_t>(index)];
}

void TLongintList::SetItems(std::int32_t index, std::int32_t value) {
    CheckIndex(index, Count());
    FItems[static_cast<std::size_t>(index)] = value;
}

std::int32_t TLongintList::Add(std::int32_t value) {
    FItems.push_back(value);
    return Count() - 1;
}

void TLongintList::Insert(std::int32_t index, std::int32_t value) {
    // One position past the end is allowed: with 3 items, index 3 appends.
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, value);
}

void TLongintList::Delete(std::int32_t index) {
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

std::int32_t TLongintList::IndexOf(std::int32_t value) const {
    const auto it = std::find(FItems.begin(), FItems.end(), value);
    return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

// Takes out the first match only: removing 5 from 5, 7, 5 leaves 7, 5 and returns 0. A missing
// value gives -1 and changes nothing.
std::int32_t TLongintList::Remove(std::int32_t value) {
    const std::int32_t index = IndexOf(value);
    if (index >= 0)
        Delete(index);
    return index;
}

} // namespace zelk
