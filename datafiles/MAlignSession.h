// The alignment session file (".zas") opened as data: its integrity check
// (a CRC-32 over the file from version 111 on), the aligned sequences with
// their data kind and genetic code, and the editor's settings, which are
// read past and dropped. The whole file is read and checked before the
// sequences are handed to the store, so a damaged file changes nothing.
#pragma once

#include <string>

namespace zelk {

class TRuntimeProgress;

// True when the sequences were stored as the active data. False without a
// message when the file is not an alignment session or holds no sequences,
// and when the user declines to go on after a failed integrity check. A
// damaged file raises an Exception that says what is wrong.
bool ReadAlignSessionFile(const std::string& fileName, TRuntimeProgress& progress);

} // namespace zelk
