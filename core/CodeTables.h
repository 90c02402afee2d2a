// The genetic codes of the code-table file in the private folder, with four
// codes fixed in the program for when the file cannot be read. A code is 64
// amino-acid letters ("*" for a stop) for the codons TTT, TTC, TTA, TTG, TCT,
// ..., GGG (bases in the order T, C, A, G at each position).
//
// The file is read once and kept; it is read again when it changed (its
// size, time or identity), since the user may edit it while the program
// runs. Each line must be a name, "=" and 64 amino-acid letters; a file that
// is no regular file, is larger than MaxCodeTableFileBytes, is UTF-16 or has
// a line that is not a code is reported once and written anew from the
// built-in copy (the four fixed codes serve when even that fails). The
// routines may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The relative name of the code-table file in the private folder.
inline constexpr const char* CodeTablesFileName = "Private/Ini/MCodetables.ini";
// What the messages call it.
inline constexpr std::string_view CodeTablesFileNoun = "code-table file";
inline constexpr std::size_t MaxCodeTableFileBytes = std::size_t{64} << 20;

// The number of codes in the file; 4 (the fallback codes) when it is empty or
// cannot be read.
int GetCodeTableCount();
// The name of code index; on failure the fallback name for indexes 0..3 and an
// empty text otherwise.
std::string GetCodeTableName(int index);
// The 64 letters of code index, as written in the file; falls back as the name.
std::string GetCodeTable(int index);

// The standard genetic code (NCBI table 1).
std::string StandardCodeTable();

// What keeps a text from being a code table, for a message ("it has 63
// letters, not 64", "its letter 5 is 'J', which is no amino-acid letter");
// empty for 64 amino-acid letters (either case, "*" for a stop).
std::string CodeTableFault(std::string_view table);

} // namespace zelk
