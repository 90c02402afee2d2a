// The alignment session file (".zas") opened as data: its integrity check
// (a CRC-32 over the file from version 111 on), the aligned sequences with
// their data kind and genetic code, and the editor's settings, which are
// read past and dropped. The file is read as it goes, never whole into
// memory, and checked before the sequences are handed to the store, so a
// damaged file changes nothing.
#pragma once

#include <string>

namespace zelk {

class TRuntimeProgress;

// True when the sequences were stored as the active data. False without a
// message when the user declines to go on after a failed integrity check.
// A file that is not an alignment session, holds no sequences or is damaged
// (a name with a control character, a residue the data kind does not allow,
// counts the file cannot hold) raises an Exception that says what is wrong.
bool ReadAlignSessionFile(const std::string& fileName, TRuntimeProgress& progress);

} // namespace zelk
