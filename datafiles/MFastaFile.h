// The FASTA reader: aligned sequences, each a ">" name line followed by its
// residues over any number of lines. The data type and the missing, identical
// and gap symbols come from the data-type question (TDataFileInfo); every
// residue is checked against them and every sequence must have the length of
// the first. Line ends may be LF, CR LF or CR.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"
#include "datafiles/IReaderCallbacks.h"
#include "datafiles/MParallelRead.h"

namespace zelk {

class TDataFileInfo;
class TRuntimeProgress;

// What a FASTA file holds: names (cleaned with NormalizeName) and sequences
// of NoOfSites characters and a 0 each, in file order. The sequences lie in
// Blocks, most of them side by side in a few large ones.
struct TFastaAlignment {
    std::vector<std::string> Names;
    std::vector<char*> Sequences;
    std::vector<std::unique_ptr<char[]>> Blocks;
    std::int32_t NoOfSites = 0;

    std::string_view Sequence(std::size_t i) const {
        return {Sequences.at(i), static_cast<std::size_t>(NoOfSites)};
    }
};

// The symbols the residues are checked against.
struct TFastaSymbols {
    TSnTokenCode DataType = snNucleotide;
    char Missing = '?';
    char Identical = '.';
    char Gap = '-';
};

// Parses a FASTA text. A failure raises an Exception whose message ends with
// " On line: <n>" (n counts from 1); errorLine is then n - 1. A user's stop
// raises an empty message. A large stream of OpenInputFile or OpenInputBytes
// has the records after the first read on several threads (reading); any
// fault there leaves them to the one-thread parse, so the result and the
// message are the same either way.
TFastaAlignment ReadFastaAlignment(std::istream& in, const TFastaSymbols& symbols,
                                   std::int32_t& errorLine,
                                   IReaderCallbacks& callbacks = HeadlessReaderCallbacks(),
                                   const TParallelReading& reading = ParallelReadingPort().Get());

// Parses the info's file and stores it as the active sequence data; answers
// whether the data set was built. Raises on a parse error (errorLine as above).
bool ParseFastaFile(const TDataFileInfo& info, std::int32_t& errorLine, TRuntimeProgress& progress,
                    bool withViews);

// ParseFastaFile inside a progress window; shows its own failure (the editor
// at the error line, then the message) and answers false.
bool ReadFastaDataFile(const TDataFileInfo& info, bool withViews);

} // namespace zelk
