/*
 * Stores rows of likelihood values in 16-byte slots and chooses, row by row, between exact pairs
 * of doubles and extended values that can carry powers of two. The writers pick the form and
 * record it in the row's mark, with the common powers beside it and category offsets inside the
 * first slots; the readers decode by that mark. Values come back still multiplied by their powers,
 * so a caller that multiplies rows adds the powers itself, using SumOffsets for the categories'
 * part and LeadingOffset when it sums them.
 */
#include "likelihood/MLPartialArray.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace zelk {

namespace {

// The most powers a row of the combination steps may carry: far beyond any
// tree that fits in memory, and the sum of two such rows still fits.
constexpr std::int32_t MaxPowers = (std::int32_t{1} << 30) - 1;

// A value below ScaleFloor has an exponent (ilogb) below this.
constexpr std::int64_t ScaleFloorExponent = -4096;
static_assert(ScaleFloor == 0x1p-4096L);

} // namespace

bool StoreRarePair(TPairSlot& s, long double v) {
    if (v == 0.0L) {
        // For -0 the subtraction in StorePair leaves +0 in Lo, and -0 + 0 would read back as +0;
        // copying Hi keeps the sign.
        s.Lo = s.Hi;
        return true;
    }
    // A value of 2^-2000 gives Hi = Lo = 0 and fails here; infinity leaves a NaN in Lo and fails
    // too, as NaN equals nothing.
    return static_cast<long double>(s.Hi) + static_cast<long double>(s.Lo) == v;
}

void TPartialArray::Resize(std::size_t rows, std::size_t rowSize) {
    // A row size of 0 is kept as 1 because operator[] divides by it.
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

void TPartialArray::WriteRow(std::size_t r, const long double* values, std::int32_t powers,
                             std::span<const std::int64_t> offsets, std::int32_t categories) {
    TPairSlot* row = Row(r);
    const bool own =
        std::any_of(offsets.begin(), offsets.end(), [](std::int64_t o) { return o != 0; });
    // Only a marked row can carry powers or offsets, so either rules out pairs. The first value
    // that fails ends the attempt, and the whole row is rewritten as extended values.
    bool pairs = powers == 0 && !own;
    for (std::size_t i = 0; i < FRowSize && pairs; ++i)
        pairs = StorePair(row[i], values[i]);
    if (!pairs)
        for (std::size_t i = 0; i < FRowSize; ++i)
            StoreExtended(row[i], values[i]);
    FExtended[r] = pairs ? 0 : own ? OffsetRow : 1;
    FPowers[r] = powers;
    if (own)
        for (std::size_t k = 0; k < static_cast<std::size_t>(categories); ++k)
            StoreSlotOffset(row[k], static_cast<std::int32_t>(offsets[k]));
}

void TPartialArray::WriteScaledRow(std::size_t r, const long double* values, std::int32_t powers,
                                   std::span<const std::int64_t> offsets, std::int32_t categories) {
    TPairSlot* row = Row(r);
    const bool own =
        std::any_of(offsets.begin(), offsets.end(), [](std::int64_t o) { return o != 0; });
    if (powers == 0 && !own) {
        bool pairs = true;
        for (std::size_t i = 0; i < FRowSize && pairs; ++i)
            pairs = StorePair(row[i], values[i]);
        if (pairs) {
            // No scaling is needed: a nonzero value that a pair holds exactly is at least 2^-1074,
            // far above the floor. FPowers may keep an old number, which Powers() ignores for an
            // unmarked row.
            FExtended[r] = 0;
            return;
        }
    }
    const auto K = static_cast<std::size_t>(categories);
    const std::size_t Q = FRowSize / K;
    auto offsetOf = [&](std::size_t k) { return own ? offsets[k] : std::int64_t{0}; };
    // The largest magnitude of each category (a NaN is passed over: it stays
    // what it is), and the exponent of the row's largest value at the powers
    // common to the categories: the greatest of the categories' exponents
    // less their offsets.
    thread_local std::vector<long double> tops;
    thread_local std::vector<std::int32_t> written;
    tops.resize(K);
    written.assign(K, 0);
    bool any = false;
    std::int64_t top = 0;
    for (std::size_t k = 0; k < K; ++k) {
        long double t = 0;
        for (std::size_t i = k * Q; i < (k + 1) * Q; ++i) {
            const long double a = std::fabs(values[i]);
            if (a > t)
                t = a;
        }
        tops[k] = t;
        if (t == 0)
            continue;
        // An input value already carries its offset's powers, so taking the offset off compares
        // the categories at one scale: exponent -100 with offset 50 counts as -150.
        const std::int64_t x = std::int64_t{std::ilogb(t)} - offsetOf(k);
        if (!any || x > top)
            top = x;
        any = true;
    }
    for (std::size_t i = 0; i < FRowSize; ++i)
        StoreExtended(row[i], values[i]);
    FExtended[r] = 1;
    FPowers[r] = powers;
    if (!any)
        return; // zeros (or not numbers): nothing to scale
    auto lost = [&] {
        for (std::size_t i = 0; i < FRowSize; ++i)
            StoreExtended(row[i], std::numeric_limits<long double>::quiet_NaN());
        FExtended[r] = 1;
        FPowers[r] = powers;
    };
    // The row's largest value in [2^(e-1), 2^e) when it is below the floor.
    const bool scale = top < ScaleFloorExponent;
    // With top = -5000, e is -4999: a largest value of 2^-5000 becomes 2^-1, and the row carries
    // 4999 powers more.
    const std::int64_t e = scale ? top + 1 : 0;
    const std::int64_t carried = std::int64_t{powers} - e;
    if (carried > MaxPowers) {
        lost();
        return;
    }
    FPowers[r] = static_cast<std::int32_t>(carried);
    // Each category moved by the row's power and its own: none for one
    // whose largest value lies above the floor at the common powers, else
    // the one that brings it into [1/2, 1).
    bool anyOffset = false;
    for (std::size_t k = 0; k < K; ++k) {
        const long double t = tops[k];
        if (t == 0)
            continue;
        // A subnormal maximum has already lost digits that no power of two restores, so the whole
        // row is given up.
        if (t < LDBL_MIN) {
            lost();
            return;
        }
        const std::int64_t stored = std::int64_t{std::ilogb(t)} - e;
        const std::int64_t common = stored - offsetOf(k);
        // Say a second category peaks at 2^-10000, came without an offset, and e = -4999: stored
        // and common are -5001, offset becomes 5000 and the shift 5000 + 4999 = 9999, which brings
        // the peak to 2^-1. An offset that came in is undone by the shift and replaced.
        const std::int64_t offset = common < ScaleFloorExponent ? -(common + 1) : 0;
        if (offset > MaxPowers) {
            lost();
            return;
        }
        const std::int64_t shift = offset - e - offsetOf(k);
        if (shift != 0)
            for (std::size_t i = k * Q; i < (k + 1) * Q; ++i)
                StoreExtended(row[i], std::scalbln(values[i], static_cast<long>(shift)));
        written[k] = static_cast<std::int32_t>(offset);
        anyOffset |= offset != 0;
    }
    if (!anyOffset)
        return;
    // The offsets go into the row's first K slots, which also hold values, so they wait until the
    // last shift has been stored.
    FExtended[r] = OffsetRow;
    for (std::size_t k = 0; k < K; ++k)
        StoreSlotOffset(row[k], written[k]);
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

std::span<const std::int64_t> SumOffsets(std::initializer_list<TRowRef> rows,
                                         std::int32_t categories, std::vector<std::int64_t>& out) {
    bool any = false;
    const auto K = static_cast<std::size_t>(categories);
    for (const TRowRef& ref : rows) {
        if (ref.Array == nullptr || !ref.Array->HasOffsets(ref.Row))
            continue;
        // out is touched only once a row with offsets turns up; the result is a view into it,
        // valid until out changes.
        if (!any)
            out.assign(K, 0);
        any = true;
        for (std::size_t k = 0; k < K; ++k)
            out[k] += ref.Array->Offset(ref.Row, k);
    }
    if (!any)
        return {};
    return {out.data(), K};
}

std::int64_t LeadingOffset(std::span<const long double> sums,
                           std::span<const std::int64_t> offsets) {
    bool any = false;
    std::int64_t best = 0;
    std::int64_t lead = 0;
    for (std::size_t k = 0; k < sums.size(); ++k) {
        // Zeros and NaNs have no usable exponent. Among the rest, 2^-1 with offset 5000 counts as
        // -5001 and loses to 2^-3000 with offset 0, so 0 is returned; a tie goes to the lower k.
        if (!(sums[k] != 0) || std::isnan(sums[k]))
            continue;
        const std::int64_t x = std::int64_t{std::ilogb(sums[k])} - offsets[k];
        if (!any || x > best) {
            best = x;
            lead = offsets[k];
        }
        any = true;
    }
    return lead;
}

} // namespace zelk
