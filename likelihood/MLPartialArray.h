// The partial likelihoods of one side of a node: rows of K x Q extended
// values, each held in 16 bytes as two doubles whose sum is the value exactly
// (an extended load or store costs several times a double one, and the sum
// of a pair is formed in extended precision). A row with a value that no
// pair gives back (below about 1e-304 or not finite) holds its values as
// extended ones instead, and is marked; the values read are the same either
// way.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelk {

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
    // Bytes held (slots and row marks).
    std::size_t CapacityBytes() const {
        return FSlots.capacity() * sizeof(TPairSlot) + FExtended.capacity();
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
    // The row written as pairs by the caller (every one exact).
    void MarkPairs(std::size_t r) { FExtended[r] = 0; }
    // Row r from values (RowSize() of them): as pairs when each one is
    // exact, else as extended values.
    void WriteRow(std::size_t r, const long double* values);
    // Row r's values into out (RowSize() of them).
    void ReadRow(std::size_t r, long double* out) const;
    // Every value, in order.
    std::vector<long double> Values() const;

private:
    std::vector<TPairSlot> FSlots;
    std::vector<std::uint8_t> FExtended; // per row: 1 = extended values
    std::size_t FRowSize = 1;
};

} // namespace zelk
