// The pieces of the text data format and of FASTA as the alignment side
// writes sequences: the grid's exports and the alignment driver's writers
// share them, so both write the same lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

std::string BlanksAsUnderscores(std::string text);

// "#zelk", "!Title " + title + ";", the Format line ("DataType=Protein" for
// amino acids; for nucleotides "DataType=DNA", with the code table's name,
// blanks as '_', when coding and the name is not empty), an empty line, and
// for coding data the one coding domain "Data".
std::string TextDataHeader(const std::string& title, bool dna, bool coding,
                           const std::string& codeTableName);

// N (nucleotides) or X (amino acids), in either case, as '?'.
std::string MissingAsQuestionMarks(std::string data, bool dna);

// The data in lines of 60 (length div 60 + 1 lines: an empty last line when
// the length is a multiple of 60), then a line of '-' that pads it to padTo
// characters (empty when it is that long already); without a padding
// length (padTo < 0) an empty line.
void AppendSixtyColumnLines(std::string& out, std::string_view data, std::int32_t padTo);

} // namespace zelk
