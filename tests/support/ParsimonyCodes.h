// Letters as the state codes of a parsimony data subset, for tests and
// benchmarks that write their data as text.
#pragma once

#include <cstdint>

namespace zelk::testing {

// Nucleotide letters as data-subset bytes: A 1, T 2, C 4, G 8, unions for
// ambiguities, 0xFF for gaps and missing data.
inline std::uint32_t NucByte(char c) {
    switch (c) {
    case 'a':
    case 'A':
        return 1;
    case 't':
    case 'T':
    case 'u':
    case 'U':
        return 2;
    case 'c':
    case 'C':
        return 4;
    case 'g':
    case 'G':
        return 8;
    case 'r':
    case 'R':
        return 9;
    case 'y':
    case 'Y':
        return 6;
    case 'm':
    case 'M':
        return 5;
    case 'k':
    case 'K':
        return 10;
    case 's':
    case 'S':
        return 12;
    case 'w':
    case 'W':
        return 3;
    case 'b':
    case 'B':
        return 14;
    case 'd':
    case 'D':
        return 11;
    case 'h':
    case 'H':
        return 7;
    case 'v':
    case 'V':
        return 13;
    default:
        return 0xFF;
    }
}

inline std::uint32_t AminoCode(char c) {
    static constexpr char Letters[] = "ACDEFGHIKLMNPQRSTVWY";
    for (int i = 0; i < 20; ++i)
        if (Letters[i] == c || Letters[i] == c - 'a' + 'A')
            return 1u << i;
    return 0x0FFFFFFF;
}

} // namespace zelk::testing
