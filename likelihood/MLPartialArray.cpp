#include "likelihood/MLPartialArray.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace zelk {

namespace {

// The most powers a row of the combination steps may carry: far beyond any
// tree that fits in memory, and the sum of two such rows still fits.
constexpr std::int32_t MaxPowers = (std::int32_t{1} << 30) - 1;

} // namespace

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
    FPowers.resize(rows, 0);
}

void TPartialArray::Assign(std::size_t rows, std::size_t rowSize, long double value) {
    FRowSize = rowSize == 0 ? 1 : rowSize;
    TPairSlot slot{};
    const bool pair = StorePair(slot, value);
    if (!pair)
        StoreExtended(slot, value);
    FSlots.assign(rows * rowSize, slot);
    FExtended.assign(rows, pair ? 0 : 1);
    FPowers.assign(rows, 0);
}

void TPartialArray::WriteRow(std::size_t r, const long double* values, std::int32_t powers) {
    TPairSlot* row = Row(r);
    bool pairs = powers == 0;
    for (std::size_t i = 0; i < FRowSize && pairs; ++i)
        pairs = StorePair(row[i], values[i]);
    if (!pairs)
        for (std::size_t i = 0; i < FRowSize; ++i)
            StoreExtended(row[i], values[i]);
    FExtended[r] = pairs ? 0 : 1;
    FPowers[r] = powers;
}

void TPartialArray::WriteScaledRow(std::size_t r, const long double* values, std::int32_t powers) {
    TPairSlot* row = Row(r);
    if (powers == 0) {
        bool pairs = true;
        for (std::size_t i = 0; i < FRowSize && pairs; ++i)
            pairs = StorePair(row[i], values[i]);
        if (pairs) {
            FExtended[r] = 0;
            return;
        }
    }
    // The largest magnitude, found while the values are stored (a NaN is
    // passed over: it stays what it is).
    long double top = 0;
    for (std::size_t i = 0; i < FRowSize; ++i) {
        StoreExtended(row[i], values[i]);
        const long double a = std::fabs(values[i]);
        if (a > top)
            top = a;
    }
    FExtended[r] = 1;
    FPowers[r] = powers;
    const bool scale = top < ScaleFloor && top != 0;
    if (!scale && powers == 0)
        return;
    const int e = scale ? std::ilogb(top) + 1 : 0; // top in [2^(e-1), 2^e)
    const std::int64_t carried = std::int64_t{powers} - e;
    if ((scale && top < LDBL_MIN) || carried > MaxPowers) {
        for (std::size_t i = 0; i < FRowSize; ++i)
            StoreExtended(row[i], std::numeric_limits<long double>::quiet_NaN());
        return;
    }
    if (scale)
        for (std::size_t i = 0; i < FRowSize; ++i)
            StoreExtended(row[i], std::scalbn(values[i], -e));
    FPowers[r] = static_cast<std::int32_t>(carried);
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
