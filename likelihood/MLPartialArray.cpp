#include "likelihood/MLPartialArray.h"

namespace zelk {

bool StoreRarePair(TPairSlot& s, long double v) {
    if (v == 0.0L) {
        s.Lo = s.Hi;
        return true;
    }
    return static_cast<long double>(s.Hi) + static_cast<long double>(s.Lo) == v;
}

void TPartialArray::Resize(std::size_t rows, std::size_t rowSize) {
    FRowSize = rowSize == 0 ? 1 : rowSize;
    FSlots.resize(rows * rowSize);
    FExtended.resize(rows, 0);
}

void TPartialArray::Assign(std::size_t rows, std::size_t rowSize, long double value) {
    FRowSize = rowSize == 0 ? 1 : rowSize;
    TPairSlot slot{};
    const bool pair = StorePair(slot, value);
    if (!pair)
        StoreExtended(slot, value);
    FSlots.assign(rows * rowSize, slot);
    FExtended.assign(rows, pair ? 0 : 1);
}

void TPartialArray::WriteRow(std::size_t r, const long double* values) {
    TPairSlot* row = Row(r);
    bool pairs = true;
    for (std::size_t i = 0; i < FRowSize && pairs; ++i)
        pairs = StorePair(row[i], values[i]);
    if (!pairs)
        for (std::size_t i = 0; i < FRowSize; ++i)
            StoreExtended(row[i], values[i]);
    FExtended[r] = pairs ? 0 : 1;
}

void TPartialArray::ReadRow(std::size_t r, long double* out) const {
    const TPairSlot* row = Row(r);
    if (FExtended[r] != 0)
        for (std::size_t i = 0; i < FRowSize; ++i)
            out[i] = ExtendedValue(row[i]);
    else
        for (std::size_t i = 0; i < FRowSize; ++i)
            out[i] = PairValue(row[i]);
}

std::vector<long double> TPartialArray::Values() const {
    std::vector<long double> out(FSlots.size());
    for (std::size_t r = 0; r < Rows(); ++r)
        ReadRow(r, out.data() + r * FRowSize);
    return out;
}

} // namespace zelk
