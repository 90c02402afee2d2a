// The genetic codes of the code-table file in the private folder, with four
// codes fixed in the program for when the file cannot be read. A code is 64
// amino-acid letters ("*" for a stop) for the codons TTT, TTC, TTA, TTG, TCT,
// ..., GGG (bases in the order T, C, A, G at each position).
#pragma once

#include <string>

namespace zelk {

// The relative name of the code-table file in the private folder.
inline constexpr const char* CodeTablesFileName = "Private/Ini/MCodetables.ini";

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

} // namespace zelk
