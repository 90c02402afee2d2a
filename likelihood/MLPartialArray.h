// The partial likelihoods of one side of a node: rows of K x Q extended
// values (K rate categories of Q states), each held in 16 bytes as two
// doubles whose sum is the value exactly (an extended load or store costs
// several times a double one, and the sum of a pair is formed in extended
// precision). A row with a value that no pair gives back (below about 1e-304
// or not finite) holds its values as extended ones instead, and is marked;
// the values read are the same either way.
//
// On a tree of thousands of taxa a site's partials fall below the extended
// range, and its rate categories can lie further apart than the whole range
// (a clade's row may peak in a slow category, its sister's in a fast one).
// The combination steps therefore write a row whose largest value is below
// 2^-4096 (ScaleFloor) multiplied by the power of two that brings that value
// into [1/2, 1), and a category whose largest value is still below 2^-4096 of
// that is multiplied by its own further power, which brings it into [1/2, 1)
// too: exact, as a power of two only moves the exponent. The row keeps the
// number of powers common to its categories and, where a category has its
// own, each category's offset from it (in bytes its extended values leave
// unused), its own and those of the rows it was made from; whoever multiplies
// rows adds their powers category by category and brings the categories to
// one power only where they are summed, taking ln 2 times that from the log.
// Only a marked row carries powers, so the pair forms never look at them, and
// a row never near the bound is written as before, to the last bit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <vector>

namespace zelk {

// A row of the combination steps whose largest value is below this is scaled,
// and so is a category of it that lies this far below the row's largest
// value: three rows of at least this multiply to a normal extended value with
// room to spare (the bottom of the range is 2^-16382), and no partial of a
// tree of a few thousand taxa or fewer comes near it.
inline constexpr long double ScaleFloor = 0x1p-4096L;

// One value of a partial array: Hi + Lo, or an extended value in the same
// bytes in a marked row.
struct TPairSlot {
    double Hi;
    double Lo;
};
static_assert(sizeof(TPairSlot) >= sizeof(long double));

// The value of a pair.
inline long double PairValue(const TPairSlot& s) {
    return static_cast<long double>(s.Hi) + s.Lo;
}

// StorePair for a value whose high part is 0, below 2^-1010 or not finite:
// zeros keep their sign in both halves; false when the pair does not give v
// back.
bool StoreRarePair(TPairSlot& s, long double v);

// Writes v into s as a pair; false when the pair does not give v back.
inline bool StorePair(TPairSlot& s, long double v) {
    s.Hi = static_cast<double>(v);
    s.Lo = static_cast<double>(v - static_cast<long double>(s.Hi));
    // With |Hi| from 2^-1010 up to the largest double, Lo holds the rest
    // exactly.
    const std::uint64_t e = (std::bit_cast<std::uint64_t>(s.Hi) >> 52) & 0x7ffU;
    return e - 13U < 0x7feU - 13U || StoreRarePair(s, v);
}

// The extended value held in a slot of a marked row.
inline long double ExtendedValue(const TPairSlot& s) {
    long double v;
    std::memcpy(&v, &s, sizeof v);
    return v;
}

inline void StoreExtended(TPairSlot& s, long double v) {
    std::memcpy(&s, &v, sizeof v);
}

// An extended value takes the first ten bytes of its slot; in a row whose
// categories carry offsets, category k's offset is held in the last four
// bytes of the row's slot k, written after the values (a value stored
// overwrites them).
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(TPairSlot) == 16);
inline constexpr std::size_t OffsetByte = 12;

inline std::int32_t SlotOffset(const TPairSlot& s) {
    std::int32_t o;
    std::memcpy(&o, reinterpret_cast<const unsigned char*>(&s) + OffsetByte, sizeof o);
    return o;
}

inline void StoreSlotOffset(TPairSlot& s, std::int32_t o) {
    std::memcpy(reinterpret_cast<unsigned char*>(&s) + OffsetByte, &o, sizeof o);
}

class TPartialArray {
public:
    TPartialArray() = default;

    // rows x rowSize values, each value; contents kept by Resize are not.
    void Assign(std::size_t rows, std::size_t rowSize, long double value);
    void Resize(std::size_t rows, std::size_t rowSize);

    std::size_t size() const { return FSlots.size(); }
    bool empty() const { return FSlots.empty(); }
    std::size_t Rows() const { return FExtended.size(); }
    std::size_t RowSize() const { return FRowSize; }
    // Bytes held (slots, row marks and powers).
    std::size_t CapacityBytes() const {
        return FSlots.capacity() * sizeof(TPairSlot) + FExtended.capacity() +
               FPowers.capacity() * sizeof(std::int32_t);
    }

    // Value e (row e / RowSize()).
    long double operator[](std::size_t e) const {
        const std::size_t r = e / FRowSize;
        return FExtended[r] != 0 ? ExtendedValue(FSlots[e]) : PairValue(FSlots[e]);
    }
    TPairSlot* Row(std::size_t r) { return FSlots.data() + r * FRowSize; }
    const TPairSlot* Row(std::size_t r) const { return FSlots.data() + r * FRowSize; }
    bool IsExtendedRow(std::size_t r) const { return FExtended[r] != 0; }
    const std::uint8_t* RowMarks() const { return FExtended.data(); }
    // The powers of two common to row r's categories: it holds its values
    // times 2^Powers (0 for a row of pairs), times each category's offset
    // more.
    std::int32_t Powers(std::size_t r) const { return FExtended[r] != 0 ? FPowers[r] : 0; }
    // Whether a category of row r carries powers of its own.
    bool HasOffsets(std::size_t r) const { return FExtended[r] == OffsetRow; }
    // The powers of two category k of row r carries beyond Powers(r).
    std::int32_t Offset(std::size_t r, std::size_t k) const {
        return FExtended[r] == OffsetRow ? SlotOffset(FSlots[r * FRowSize + k]) : 0;
    }
    // The row written as pairs by the caller (every one exact).
    void MarkPairs(std::size_t r) { FExtended[r] = 0; }
    // Row r from values (RowSize() of them) that carry powers powers of two,
    // and each of categories categories offsets[k] more (offsets empty: none):
    // as pairs when they carry none and each one is exact, else as extended
    // values.
    void WriteRow(std::size_t r, const long double* values, std::int32_t powers = 0,
                  std::span<const std::int64_t> offsets = {}, std::int32_t categories = 1);
    // The same for a row of the combination steps, of categories categories
    // (every value one category when not given). When the largest value is
    // below ScaleFloor (each category's at its own offset), the values are
    // first multiplied by the power of two that brings it into [1/2, 1), and
    // the row carries that power as well; a category whose largest value is
    // then below ScaleFloor is multiplied by the power that brings it into
    // [1/2, 1), and carries it as its offset. A row whose largest value, or a
    // category whose largest value, is not a normal extended value has lost
    // its digits: it is written as not-a-number, which the sums report.
    void WriteScaledRow(std::size_t r, const long double* values, std::int32_t powers,
                        std::span<const std::int64_t> offsets = {}, std::int32_t categories = 1);
    // Row r's values into out (RowSize() of them).
    void ReadRow(std::size_t r, long double* out) const;
    // Every value, in order.
    std::vector<long double> Values() const;

private:
    // A row mark: extended values whose categories carry offsets.
    static constexpr std::uint8_t OffsetRow = 2;

    std::vector<TPairSlot> FSlots;
    std::vector<std::uint8_t> FExtended; // per row: 0 = pairs, else extended values
    std::vector<std::int32_t> FPowers;   // per row: the common powers of a marked row
    std::size_t FRowSize = 1;
};

// A row of a product: an array and its row (a null array counts for
// nothing).
struct TRowRef {
    const TPartialArray* Array;
    std::size_t Row;
};

// The offsets of the categories (categories of them) of a product of rows,
// summed into out; empty when no row has any.
std::span<const std::int64_t> SumOffsets(std::initializer_list<TRowRef> rows,
                                         std::int32_t categories, std::vector<std::int64_t>& out);

// The offset of the category whose sum is the largest at its true size
// (sums[k] x 2^-offsets[k]), to which the categories are brought when they are
// summed; 0 when every sum is 0.
std::int64_t LeadingOffset(std::span<const long double> sums,
                           std::span<const std::int64_t> offsets);

} // namespace zelk
