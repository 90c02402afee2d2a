// Eight bytes as the lanes of one word: for turning a byte a site into a bit
// a site eight sites at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk {

// Bytes p[0..7] as one word, p[i] in bits 8i..8i+7.
inline std::uint64_t EightBytes(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

// The lowest bit of byte i of v as bit i: each product term of byte i and
// multiplier byte 7 - i lands on bit 56 + i, every other term below bit 56
// at its own place (no carry) or above bit 63.
inline std::uint64_t LowBitsOfBytes(std::uint64_t v) {
    return ((v & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56;
}

} // namespace zelk
