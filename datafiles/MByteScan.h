// Scanning the bytes of a read buffer with a 256-entry table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelk {

// The length of the run of bytes from p (at most n) whose table entries are
// 1 (every entry is 0 or 1): eight bytes a step, taken as one word and looked
// up byte by byte with the results combined without a branch, then byte by
// byte up to the first byte the table refuses.
template <class T>
std::size_t AcceptedRunLength(const std::array<T, 256>& accept, const char* p, std::size_t n) {
    static_assert(sizeof(T) == 1);
    const auto at = [&accept](std::uint64_t word, int byte) {
        return static_cast<unsigned>(accept[(word >> (8 * byte)) & 0xFF]);
    };
    std::size_t k = 0;
    for (; n - k >= 8; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, sizeof w);
        if (!(at(w, 0) & at(w, 1) & at(w, 2) & at(w, 3) & at(w, 4) & at(w, 5) & at(w, 6) &
              at(w, 7)))
            break;
    }
    while (k < n && accept[static_cast<unsigned char>(p[k])])
        ++k;
    return k;
}

// A byte table prepared for scanning 32 bytes a step where the processor
// can: each byte's table entry is found from its low and high four bits (two
// 16-entry lookups), exact for tables that accept no byte from 0x80 on;
// other tables, and processors without the instructions, take the eight-byte
// steps of AcceptedRunLength.
class TAcceptedBytes {
public:
    template <class T> explicit TAcceptedBytes(const std::array<T, 256>& accept) {
        static_assert(sizeof(T) == 1);
        bool low = true;
        for (std::size_t b = 0; b < 256; ++b) {
            FTable[b] = accept[b] ? 1 : 0;
            if (FTable[b] && b >= 0x80)
                low = false;
            else if (FTable[b])
                FLowNibble[b & 0x0F] |= static_cast<std::uint8_t>(1u << (b >> 4));
        }
        FWide = low && WideScanAvailable();
    }

    // The length of the run of accepted bytes from p (at most n).
    std::size_t RunLength(const char* p, std::size_t n) const {
        std::size_t k = 0;
        if (FWide && n >= 32) {
            k = WideRunLength(p, n);
            if (n - k >= 32)
                return k; // a refused byte
        }
        return k + AcceptedRunLength(FTable, p + k, n - k);
    }

private:
    static bool WideScanAvailable();
    // The accepted bytes from p in whole 32-byte steps: all of them up to the
    // last whole step, or up to the first refused byte.
    std::size_t WideRunLength(const char* p, std::size_t n) const;

    std::array<std::uint8_t, 256> FTable{};
    // Bit h of entry l: byte 16 h + l is accepted (h < 8).
    std::array<std::uint8_t, 16> FLowNibble{};
    bool FWide = false;
};

// Each identical symbol of piece takes the reference's character; the two
// never overlap (rows of different taxa), so the loop runs on whole vectors.
inline void ResolveIdenticalSymbols(char* __restrict piece, const char* __restrict reference,
                                    std::size_t n, char identical) {
    for (std::size_t s = 0; s < n; ++s) {
        const char c = piece[s];
        const char r = reference[s]; // read always: a blend, not a branch
        piece[s] = c == identical ? r : c;
    }
}

// Copies n bytes from from to to, each identical symbol taking the
// reference's character (no reference: copied as it is). One pass that only
// stores into to: the rows are mostly not yet in the cache, and reading back
// what was just stored there would wait for them.
inline void CopyResolvingIdentical(char* __restrict to, const char* __restrict from,
                                   const char* __restrict reference, std::size_t n,
                                   char identical) {
    if (!reference) {
        std::memcpy(to, from, n);
        return;
    }
    for (std::size_t s = 0; s < n; ++s) {
        const char c = from[s];
        const char r = reference[s];
        to[s] = c == identical ? r : c;
    }
}

} // namespace zelk
