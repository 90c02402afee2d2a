// The data session file (".zdsx"): the reader that restores a saved sequence
// or distance data set with its explorer view state. The whole file is read
// into local objects first; the active data is replaced only once the file's
// closing marker was found, so a damaged or truncated file leaves the active
// data as it was. Every count and length is checked against the bytes that
// remain before anything is allocated for it.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "core/BinaryStreamIO.h"

namespace zelk {

class TD_InputDistdata;
class TD_InputSeqData;
class TRuntimeProgress;
class TSequenceList;
class TVS_DistDataExplorer;
class TVS_SeqDataExplorer;

// What a sequence payload restores.
struct TSeqDataSession {
    std::unique_ptr<TD_InputSeqData> Data;
    std::unique_ptr<TVS_SeqDataExplorer> View;
    TSeqDataSession();
    TSeqDataSession(TSeqDataSession&&) noexcept;
    TSeqDataSession& operator=(TSeqDataSession&&) noexcept;
    ~TSeqDataSession();
};

// What a distance payload restores.
struct TDistDataSession {
    std::unique_ptr<TD_InputDistdata> Data;
    std::unique_ptr<TVS_DistDataExplorer> View;
    TDistDataSession();
    TDistDataSession(TDistDataSession&&) noexcept;
    TDistDataSession& operator=(TDistDataSession&&) noexcept;
    ~TDistDataSession();
};

// Opens a data session as the active data (target null) or appends its
// sequences to target. Failures are shown ("Unable to open Zelk Session file
// : " and the reason) and answer false.
bool ReadDataSessionFile(const std::string& fileName, TSequenceList* target);

// The payload readers over the stream after the title and description; they
// raise on failure and leave the stream at the closing marker.
TSeqDataSession ReadSeqDataSession(std::istream& stream, std::int32_t version,
                                   TRuntimeProgress& progress);
TDistDataSession ReadDistDataSession(std::istream& stream, std::int32_t version,
                                     TRuntimeProgress& progress);
// Appends a new TSequence per taxon of a sequence payload to target (name,
// sequence, group); nothing after the sequences is read.
void ReadSeqDataSessionForAlignment(std::istream& stream, std::int32_t version,
                                    TRuntimeProgress& progress, TSequenceList& target);

// A counted text; a count of 0 or below is an empty text. A failure raises
// "Unable to read string from file Error: " and the reason.
std::string ReadStringFromStream(TBinaryReader& reader);
// One byte, true only when it is 1.
bool ReadSessionBool(TBinaryReader& reader);
// The progress gauge over the file: range 0 .. size, position = bytes read.
void UpdateSessionProgress(const TBinaryReader& reader, std::int64_t size,
                           TRuntimeProgress& progress);

} // namespace zelk
