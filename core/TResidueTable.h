// Which bytes a sequence of a data type may hold, the one rule every reader
// and store of sequence data applies: the letters of the data type's alphabet
// in either case (nucleotides: the IUPAC codes A C G T U R Y M K S W B D H V
// N; amino acids: the twenty residues, B, Z, X and "*" for a stop) and the
// data set's gap and missing symbols. Also the rule for taxon names: no
// control characters.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/KeywordConsts.h"

namespace zelk {

// A residue letter of the data type (snNucleotide or snProtein; any other
// type has none).
bool IsResidueLetter(TSnTokenCode dataType, char c);

class TResidueTable {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    TResidueTable(TSnTokenCode dataType, char gap, char missing);

    bool Allows(char c) const { return FAllowed[static_cast<unsigned char>(c)]; }
    // The position of the first byte the table refuses, or npos.
    std::size_t FindInvalid(std::string_view s) const;
    TSnTokenCode DataType() const { return FDataType; }

private:
    std::array<bool, 256> FAllowed{};
    TSnTokenCode FDataType;
};

// The message of a refused residue, the form the FASTA and NEXUS readers
// give: "Invalid base found.  Expecting a nucleotide base, but found 'X'"
// (or "Invalid Amino found.  Expecting an amino acid, ...").
std::string InvalidResidueMessage(TSnTokenCode dataType, char c);

// A printable ASCII character other than the blank (what a symbol may be).
inline bool IsVisibleChar(char c) {
    return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F;
}

// A byte as a message shows it: 'c' when printable, else "the byte 0xNN".
std::string ByteForMessage(char c);

// True when the text holds a control character (below the blank, or DEL).
bool HasControlCharacter(std::string_view text);

} // namespace zelk
