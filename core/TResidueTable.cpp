/*
 * Decides which bytes may stand in a sequence and words the messages for those that may not. The
 * constructor asks IsResidueLetter once per byte value, so checking a sequence afterwards costs
 * one table lookup per byte. FindInvalid gives the position of a refused byte, and a caller can
 * pass that byte to InvalidResidueMessage.
 */
#include "core/TResidueTable.h"

#include <cstdio>

namespace zelk {

namespace {

constexpr std::string_view NucleotideLetters = "ABCDGHKMNRSTUVWY";
constexpr std::string_view AminoLetters = "ABCDEFGHIKLMNPQRSTVWXYZ*";

} // namespace

bool IsResidueLetter(TSnTokenCode dataType, char c) {
    // Only ASCII letters are folded, independent of the locale; a byte above 0x7F stays as it is
    // and matches no letter.
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (dataType == snNucleotide)
        return upper != '\0' && NucleotideLetters.find(upper) != std::string_view::npos;
    if (dataType == snProtein)
        return upper != '\0' && AminoLetters.find(upper) != std::string_view::npos;
    return false;
}

TResidueTable::TResidueTable(TSnTokenCode dataType, char gap, char missing) : FDataType(dataType) {
    for (int b = 1; b < 256; ++b)
        FAllowed[static_cast<std::size_t>(b)] = IsResidueLetter(dataType, static_cast<char>(b));
    if (dataType == snNucleotide || dataType == snProtein) {
        // The symbols are added after the letters, so they are allowed whatever the alphabet says.
        // The cast keeps a negative char from becoming a negative index.
        FAllowed[static_cast<unsigned char>(gap)] = true;
        FAllowed[static_cast<unsigned char>(missing)] = true;
    }
    // A 0 would end a zero-terminated sequence early.
    FAllowed[0] = false;
}

std::size_t TResidueTable::FindInvalid(std::string_view s) const {
    // One pass that only notes whether a byte was refused; the common text
    // holds none, and its bytes are not looked at twice.
    bool bad = false;
    for (const char c : s)
        bad |= !FAllowed[static_cast<unsigned char>(c)];
    if (!bad)
        return npos;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!Allows(s[i]))
            return i;
    return npos;
}

std::string InvalidResidueMessage(TSnTokenCode dataType, char c) {
    if (dataType == snProtein)
        return "Invalid Amino found.  Expecting an amino acid, but found " + ByteForMessage(c);
    return "Invalid base found.  Expecting a nucleotide base, but found " + ByteForMessage(c);
}

std::string ByteForMessage(char c) {
    if (IsVisibleChar(c))
        return std::string("'") + c + "'";
    char text[16];
    // Going through unsigned char first prints a char of value -23 as E9, not FFFFFFE9. The text
    // takes 14 bytes with its ending zero.
    std::snprintf(text, sizeof text, "the byte 0x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(c)));
    return text;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < ' ' || b == 0x7F)
            return true;
    }
    return false;
}

} // namespace zelk
