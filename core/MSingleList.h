// A growable list of single-precision values (the chi-square routines read
// their observed and expected values from such lists).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zelk {

class TSingleList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    float Items(std::int32_t index) const { return FItems.at(static_cast<std::size_t>(index)); }
    void SetItems(std::int32_t index, float value) {
        FItems.at(static_cast<std::size_t>(index)) = value;
    }
    std::int32_t Add(float value) {
        FItems.push_back(value);
        return Count() - 1;
    }
    // Inserts before index; index may equal Count (append).
    void Insert(std::int32_t index, float value) {
        if (index < 0 || index > Count())
            throw std::out_of_range("TSingleList index out of bounds");
        FItems.insert(FItems.begin() + index, value);
    }
    void Delete(std::int32_t index) {
        if (index < 0 || index >= Count())
            throw std::out_of_range("TSingleList index out of bounds");
        FItems.erase(FItems.begin() + index);
    }
    void Clear() { FItems.clear(); }
    const std::vector<float>& Values() const { return FItems; }

private:
    std::vector<float> FItems;
};

} // namespace zelk
