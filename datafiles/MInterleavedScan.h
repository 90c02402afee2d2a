// The interleaved blocks of a large sequence data file read on several
// threads. Once the sequence reader (TLexSeq) knows every taxon from the first
// block, the rest of an interleaved file is mostly lines of a taxon label and
// its residues. The scan takes, from a label on, the longest stretch of such
// plain pieces that the one-thread reader would read without a fault and
// with the taxa in block order, writes their residues into the taxa's rows,
// and says where the reader goes on and how its block bookkeeping stands
// there. Whatever else the file holds (comments, commands, other labels, any
// fault) is left to the reader, so results and messages stay the reader's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/TInputFile.h"
#include "datafiles/MParallelRead.h"

namespace zelk {

// The block bookkeeping of the sequence reader that the scan moves on.
struct TBlockState {
    std::int32_t BlockTaxa = 0;   // taxa read in the current block
    std::int32_t BlockSites = 0;  // the current block's sites
    std::int32_t BlockLength = 0; // the length of the block's first piece
    std::int32_t BlockStart = 0;  // the first site of the current block
    std::int32_t SitesSoFar = 0;  // sites of the blocks before it
};

// The reader at the "#" of a taxon label outside the first block.
struct TInterleavedScanInput {
    const IInputBytes* Bytes = nullptr;
    std::int64_t From = 0; // the label's "#"
    // The taxa in block order: each one's label as the first block wrote it.
    const std::vector<std::string>* RawLabels = nullptr;
    // The bytes a label begins with, and the bytes of its rest.
    const std::array<bool, 256>* LabelStart = nullptr;
    const std::array<bool, 256>* LabelChars = nullptr;
    // The residue bytes taken for a block's first taxon and for the others.
    const std::array<bool, 256>* AcceptFirst = nullptr;
    const std::array<bool, 256>* AcceptOther = nullptr;
    char Identical = '.';
    // Every taxon's row, the bytes it holds and the bytes it has room for
    // (its closing 0 included).
    std::vector<char*> Rows;
    std::vector<std::size_t> RowSizes;
    std::vector<std::size_t> RowCapacities;
    TBlockState State;
    // A line the reader's buffer cannot hold: line ends this far apart.
    std::int64_t LongLine = 0;
    // The bytes a thread reads at a time.
    std::size_t WindowBytes = TByteWindow::DefaultSize;
};

struct TInterleavedScanResult {
    // Where the reader goes on: the "#" of a label it reads itself, or the
    // end of the data. From when nothing was taken.
    std::int64_t End = 0;
    TBlockState State;
    std::vector<std::size_t> RowSizes;
    std::int64_t Pieces = 0;     // the taxa's pieces taken
    std::int32_t LastTaxon = -1; // the taxon of the last one
    // The line ends from From to End (a CR LF pair counts once), the offset
    // of the last line-end byte (CR or LF) before End (-1: none), and whether
    // the byte before End is a CR.
    std::int64_t LineEnds = 0;
    std::int64_t LastLineEnd = -1;
    bool AfterCR = false;
};

// Scans from in.From as described above. poll runs on the calling thread
// while the threads read; poll answering true stops the scan (stopped is
// then set and nothing is taken).
TInterleavedScanResult ScanInterleavedBlocks(const TInterleavedScanInput& in,
                                             const TParallelReading& reading,
                                             const std::function<bool()>& poll, bool& stopped);

} // namespace zelk
