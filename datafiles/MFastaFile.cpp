#include "datafiles/MFastaFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/LargePageBlock.h"
#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TInputFile.h"
#include "core/TResidueTable.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MByteScan.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MReaderProgress.h"
#include "datafiles/MStoreActiveData.h"

namespace zelk {

namespace {

// What a byte is to the sequence reader.
enum TResidueClass : std::uint8_t {
    rcInvalid,   // not a residue of the data type
    rcResidue,   // a residue or the missing or gap symbol
    rcBlank,     // CR, LF, space: skipped
    rcNext,      // ">": the next name follows
    rcIdentical, // the identical symbol
};

std::array<std::uint8_t, 256> ResidueClasses(const TFastaSymbols& s) {
    std::array<std::uint8_t, 256> cls{};
    const TSnTokenCode type = s.DataType == snNucleotide ? snNucleotide : snProtein;
    for (int b = 0; b < 256; ++b)
        if (IsResidueLetter(type, static_cast<char>(b)))
            cls[static_cast<std::size_t>(b)] = rcResidue;
    cls[static_cast<unsigned char>(s.Missing)] = rcResidue;
    cls[static_cast<unsigned char>(s.Gap)] = rcResidue;
    cls[static_cast<unsigned char>(s.Identical)] = rcIdentical;
    cls[static_cast<unsigned char>('>')] = rcNext;
    cls[static_cast<unsigned char>('\r')] = rcBlank;
    cls[static_cast<unsigned char>('\n')] = rcBlank;
    cls[static_cast<unsigned char>(' ')] = rcBlank;
    // A 0 would end the zero-terminated sequence early.
    cls[0] = rcInvalid;
    return cls;
}

// 1 for the bytes of class rcResidue.
std::array<std::uint8_t, 256> PlainResidues(const std::array<std::uint8_t, 256>& classes) {
    std::array<std::uint8_t, 256> plain{};
    for (std::size_t b = 0; b < plain.size(); ++b)
        plain[b] = classes[b] == rcResidue;
    return plain;
}

// A sequence being read: the first in a block of its own that grows
// geometrically, the others straight into a row of NoOfSites + 1 bytes that
// the parser hands out (the reader never lets them grow past it).
class TSeqBlock {
public:
    void UseRow(char* row, std::size_t capacity) {
        FRow = row;
        FCapacity = capacity;
    }
    void Reserve(std::size_t capacity) {
        if (capacity <= FCapacity)
            return;
        auto grown = std::make_unique_for_overwrite<char[]>(capacity + 1);
        if (FSize)
            std::memcpy(grown.get(), FRow, FSize);
        FOwn = std::move(grown);
        FRow = FOwn.get();
        FCapacity = capacity;
    }
    void Append(const char* from, std::size_t n) {
        if (FSize + n > FCapacity)
            Reserve(std::max(FSize + n, FCapacity * 2));
        std::memcpy(FRow + FSize, from, n);
        FSize += n;
    }
    void Push(char c) { Append(&c, 1); }
    std::size_t Size() const { return FSize; }
    // Ends the sequence with a 0; a block it had to own goes to blocks.
    char* Finish(std::vector<std::unique_ptr<char[]>>& blocks) {
        Reserve(FSize);
        FRow[FSize] = '\0';
        if (FOwn)
            blocks.push_back(std::move(FOwn));
        return FRow;
    }

private:
    std::unique_ptr<char[]> FOwn;
    char* FRow = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

// Rows of one length handed out from blocks, each block sized for the rows
// that the bytes still to be read can hold, guessed from the bytes one
// record takes (no more rows than the bytes have residues for); a wrong guess
// costs only another block.
class TRowSupply {
public:
    TRowSupply(std::size_t rowBytes, std::int64_t recordBytes)
        : FRowBytes(rowBytes), FRecordBytes(recordBytes) {}

    char* Next(std::int64_t bytesLeft, std::vector<std::unique_ptr<char[]>>& blocks) {
        if (FRowsLeft == 0) {
            std::int64_t rows = 16;
            if (FRecordBytes > 0 && bytesLeft >= 0)
                rows = std::max<std::int64_t>(1, bytesLeft / FRecordBytes + 1);
            TLargePageBlock block =
                AllocateLargePageBlock(static_cast<std::size_t>(rows) * FRowBytes);
            FNext = block.Start;
            FRowsLeft = rows;
            blocks.push_back(std::move(block.Owner));
        }
        char* const row = FNext;
        FNext += FRowBytes;
        --FRowsLeft;
        return row;
    }

private:
    std::size_t FRowBytes;
    std::int64_t FRecordBytes;
    char* FNext = nullptr;
    std::int64_t FRowsLeft = 0;
};

// The records of one chunk of the file after the first record, read on a
// thread of their own: raw names and rows, and whether they read cleanly.
struct TFastaChunk {
    std::int64_t Start = -1; // the ">" of its first record; -1: no record starts in the chunk
    std::int64_t End = -1;   // the ">" of the next chunk's first record, or the end of the data
    bool Clean = false;      // every record from Start to End is one the parse accepts
    std::vector<std::string> Names;
    std::vector<char*> Rows;
    std::vector<std::unique_ptr<char[]>> Blocks;
};

// Reads the records of a chunk as the one-thread parse reads records after
// the first, stopping at the first place where that parse would fail (the
// chunk is then not clean; the one-thread parse names the fault). A chunk
// after the first starts at its first ">" that begins a line at or after its
// nominal start (a ">" at a line start always begins a record of a file that
// reads cleanly up to it, since a name never holds a line end), and every
// chunk ends at the first such ">" at or after the next one's nominal start,
// so that the chunks of a clean file meet exactly.
class TFastaChunkReader {
public:
    TFastaChunkReader(const IInputBytes& bytes, const std::array<std::uint8_t, 256>& classes,
                      std::int32_t expected, const char* firstRow, std::int64_t recordBytes,
                      std::size_t windowBytes)
        : FBytes(bytes), FClass(classes), FPlain(PlainResidues(classes)),
          FExpected(static_cast<std::size_t>(expected)), FFirstRow(firstRow),
          FRecordBytes(recordBytes), FWindowBytes(windowBytes) {}

    // from: the nominal start (for the first chunk the ">" of its first
    // record); next: the next chunk's nominal start (none for the last).
    void Read(TFastaChunk& chunk, std::int64_t from, std::int64_t next, bool first) const {
        try {
            ReadRecords(chunk, from, next, first);
        } catch (const std::exception&) {
            chunk.Clean = false; // out of memory: the one-thread parse meets it too
        }
    }

private:
    void ReadRecords(TFastaChunk& chunk, std::int64_t from, std::int64_t next, bool first) const {
        const std::int64_t size = FBytes.Size();
        TByteWindow w(FBytes, first ? from : from - 1, size, FWindowBytes);
        if (!first && !FindLineStartRecord(w, next))
            return;
        chunk.Start = w.Offset();
        TRowSupply rows(FExpected + 1, FRecordBytes);
        w.Get(); // the first record's ">"
        for (;;) {
            std::string& name = chunk.Names.emplace_back();
            for (;;) {
                if (!w.Fill())
                    break;
                const char* const d = w.Data();
                const std::size_t n = w.Available();
                std::size_t k = 0;
                while (k < n && d[k] != '\n' && d[k] != '\r')
                    ++k;
                name.append(d, k);
                w.Advance(k);
                if (k < n)
                    break;
            }
            if (const int c = w.Get(); c == '\r' && w.Peek() == '\n')
                w.Get();
            char* const row = rows.Next(std::min(next, size) - w.Offset(), chunk.Blocks);
            chunk.Rows.push_back(row);
            std::size_t filled = 0;
            int last = '\n';
            for (;;) {
                if (!w.Fill()) {
                    if (filled != FExpected)
                        return;
                    row[filled] = '\0';
                    chunk.End = size;
                    chunk.Clean = true;
                    return;
                }
                const char* const d = w.Data();
                const std::size_t k =
                    FPlain.RunLength(d, std::min(w.Available(), FExpected - filled));
                if (k > 0) {
                    std::memcpy(row + filled, d, k);
                    filled += k;
                    last = d[k - 1];
                    w.Advance(k);
                    continue;
                }
                const char ch = d[0];
                w.Advance(1);
                const std::uint8_t cls = FClass[static_cast<unsigned char>(ch)];
                if (cls == rcBlank) {
                    last = ch;
                    continue;
                }
                if (cls == rcNext) {
                    if (filled != FExpected)
                        return;
                    row[filled] = '\0';
                    const std::int64_t at = w.Offset() - 1;
                    if (at >= next && (last == '\n' || last == '\r')) {
                        chunk.End = at;
                        chunk.Clean = true;
                        return;
                    }
                    break; // the next record, still this chunk's
                }
                if (cls != rcIdentical || filled == FExpected)
                    return; // an invalid residue, or one too many
                row[filled] = FFirstRow[filled];
                ++filled;
                last = ch;
            }
        }
    }

    // Moves the window to the chunk's first ">" that begins a line at or
    // after from (the window starts one byte before from) and before next;
    // false when there is none.
    static bool FindLineStartRecord(TByteWindow& w, std::int64_t next) {
        int before = w.Get();
        while (w.Fill() && w.Offset() < next) {
            const char* const d = w.Data();
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(w.Available()), next - w.Offset()));
            const auto* gt = static_cast<const char*>(std::memchr(d, '>', n));
            if (!gt) {
                before = static_cast<unsigned char>(d[n - 1]);
                w.Advance(n);
                continue;
            }
            const int previous = gt == d ? before : static_cast<unsigned char>(gt[-1]);
            w.Advance(static_cast<std::size_t>(gt - d));
            if (previous == '\n' || previous == '\r')
                return true;
            before = w.Get();
        }
        return false;
    }

    const IInputBytes& FBytes;
    const std::array<std::uint8_t, 256>& FClass;
    const TAcceptedBytes FPlain;
    const std::size_t FExpected;
    const char* const FFirstRow;
    const std::int64_t FRecordBytes;
    const std::size_t FWindowBytes;
};

class TFastaParser {
public:
    TFastaParser(std::istream& in, const TFastaSymbols& symbols, IReaderCallbacks& callbacks,
                 const TParallelReading& reading)
        : FIn(in), FSymbols(symbols), FClass(ResidueClasses(symbols)),
          FPlain(PlainResidues(FClass)), FCallbacks(callbacks), FReading(reading),
          FBytes(InputBytesOf(in)) {
        FIn.seekg(0, std::ios::end);
        FSize = static_cast<std::int64_t>(FIn.tellg());
        FIn.seekg(0, std::ios::beg);
        if (FSize < 0) {
            FSize = 0;
            FIn.clear();
        }
    }

    std::int32_t Line() const { return FLine; }

    TFastaAlignment Parse() {
        FCallbacks.ProgressStart();
        ExpectFastaStart();
        // A ">" always starts a name, also at the end of the file.
        ReadFastaName();
        bool more = ReadFastaSequence();
        if (more && ReadRestInParallel())
            more = false;
        while (more) {
            ReadFastaName();
            more = ReadFastaSequence();
        }
        FCallbacks.ProgressPosition(100);
        FResult.NoOfSites = FExpected;
        return std::move(FResult);
    }

private:
    static constexpr std::size_t ChunkSize = 1 << 20;

    bool Fill() {
        if (FPos < FLen)
            return true;
        FPos = 0;
        FLen = 0;
        if (!FIn)
            return false;
        if (!FBuffer) {
            // No bigger than the data, so a small file costs little.
            FChunk = std::clamp<std::size_t>(static_cast<std::size_t>(FSize), 256, ChunkSize);
            FBuffer = std::make_unique_for_overwrite<char[]>(FChunk);
        } else {
            FCallbacks.ProcessMessages();
            if (FCallbacks.StopRequested())
                throw Exception(""); // a quiet end
        }
        FIn.read(FBuffer.get(), static_cast<std::streamsize>(FChunk));
        FLen = static_cast<std::size_t>(FIn.gcount());
        FRead += static_cast<std::int64_t>(FLen);
        if (FSize > 0)
            FCallbacks.ProgressPosition(static_cast<std::int32_t>(FRead * 100 / FSize));
        return FLen > 0;
    }
    int Peek() { return Fill() ? static_cast<unsigned char>(FBuffer[FPos]) : -1; }
    int Get() { return Fill() ? static_cast<unsigned char>(FBuffer[FPos++]) : -1; }

    [[noreturn]] static void Fail(const std::string& message) { throw Exception(message); }

    void ExpectFastaStart() {
        const int c = Get();
        if (c != '>')
            Fail("Fasta parse error.  Expected '>', but found " +
                 (c < 0 ? std::string("the end of the file") : std::string(1, char(c))) +
                 ".  Make sure your file is aligned before analysis, all sequences must be the "
                 "same length.");
    }

    void ReadFastaName() {
        std::string name;
        for (int c = Get(); c >= 0; c = Get()) {
            if (c == '\n')
                break;
            if (c == '\r') {
                // Only the LF of a CR LF pair belongs to the line end.
                if (Peek() == '\n')
                    Get();
                break;
            }
            name += static_cast<char>(c);
        }
        ++FLine;
        FAfterCR = false;
        NormalizeName(name);
        if (name.empty())
            Fail("Fasta parse error.  Expected a name to follow '>', but none found");
        if (!FSeenNames.insert(LowerCase(name)).second)
            Fail("Fasta parse error.  The name '" + name +
                 "' is given to more than one sequence; every sequence needs its own name.");
        FResult.Names.push_back(std::move(name));
    }

    // The bytes of the file taken so far.
    std::int64_t Consumed() const {
        return FRead - static_cast<std::int64_t>(FLen) + static_cast<std::int64_t>(FPos);
    }

    // A row for a sequence after the first.
    char* NextRow() {
        if (!FRows)
            FRows.emplace(static_cast<std::size_t>(FExpected) + 1,
                          FSize > 0 ? FFirstBytes : std::int64_t{0});
        return FRows->Next(FSize > 0 ? FSize - Consumed() : -1, FResult.Blocks);
    }

    // The records after the first read on several threads, when the stream
    // can be read at any offset and enough of it is left. False when they
    // are left to the one-thread parse (too little left, or a fault found:
    // that parse then names it); nothing of the parse's state has changed.
    bool ReadRestInParallel() {
        if (!FBytes || FBytes->Size() != FSize)
            return false;
        const std::int64_t from = Consumed() - 1; // the ">" that ended the first sequence
        if (FSize - from < std::max<std::int64_t>(FReading.MinBytes, 1))
            return false;
        // A chunk's rows fill a block large enough for large pages (written
        // by the thread that clears them, so they are at hand when written).
        const std::vector<std::int64_t> starts =
            FReading.ChunkStarts(from, FSize, 2 * LargePageBytes + FFirstBytes);
        const auto count = static_cast<std::int32_t>(starts.size());
        std::vector<TFastaChunk> chunks(starts.size());
        const TFastaChunkReader reader(*FBytes, FClass, FExpected, FResult.Sequences.front(),
                                       FFirstBytes, FReading.WindowSize());
        std::atomic<bool> stop{false};
        const bool finished = RunReadChunks(
            FReading, count,
            [&](std::int32_t k) {
                const auto i = static_cast<std::size_t>(k);
                reader.Read(chunks[i], starts[i], k + 1 < count ? starts[i + 1] : INT64_MAX,
                            k == 0);
            },
            [this] {
                FCallbacks.ProcessMessages();
                return FCallbacks.StopRequested();
            },
            stop);
        if (!finished)
            throw Exception(""); // a quiet end
        // The chunks must meet and each read cleanly; then the names are
        // checked as the one-thread parse checks them, in file order.
        std::int64_t at = from;
        std::size_t records = 0;
        for (const TFastaChunk& c : chunks) {
            if (c.Start < 0)
                continue;
            if (!c.Clean || c.Start != at)
                return false;
            at = c.End;
            records += c.Names.size();
        }
        if (at != FSize)
            return false;
        std::vector<std::string> names;
        names.reserve(records);
        std::unordered_set<std::string> seen;
        for (TFastaChunk& c : chunks)
            for (std::string& name : c.Names) {
                NormalizeName(name);
                if (name.empty())
                    return false;
                std::string key = LowerCase(name);
                if (FSeenNames.contains(key) || !seen.insert(std::move(key)).second)
                    return false;
                names.push_back(std::move(name));
            }
        for (std::string& name : names)
            FResult.Names.push_back(std::move(name));
        for (TFastaChunk& c : chunks) {
            FResult.Sequences.insert(FResult.Sequences.end(), c.Rows.begin(), c.Rows.end());
            for (auto& block : c.Blocks)
                FResult.Blocks.push_back(std::move(block));
        }
        FCallbacks.ProgressPosition(100);
        return true;
    }

    // True when a ">" ended the sequence.
    bool ReadFastaSequence() {
        const bool first = FResult.Sequences.empty();
        TSeqBlock seq;
        if (!first)
            seq.UseRow(NextRow(), static_cast<std::size_t>(FExpected));
        const char* const firstSeq = first ? nullptr : FResult.Sequences.front();
        bool ended = false;
        while (!ended && Fill()) {
            const char* const start = FBuffer.get() + FPos;
            const char* const end = FBuffer.get() + FLen;
            // Runs of plain residues go in one piece, up to the expected length.
            const char* limit = end;
            if (!first) {
                const auto room = static_cast<std::size_t>(FExpected) - seq.Size();
                if (static_cast<std::size_t>(end - start) > room)
                    limit = start + room;
            }
            const char* const p =
                start + FPlain.RunLength(start, static_cast<std::size_t>(limit - start));
            if (p > start) {
                seq.Append(start, static_cast<std::size_t>(p - start));
                FAfterCR = false;
                FPos += static_cast<std::size_t>(p - start);
                continue;
            }
            const char ch = *p;
            ++FPos;
            const std::uint8_t cls = FClass[static_cast<unsigned char>(ch)];
            if (cls == rcBlank) {
                if (ch == '\r')
                    ++FLine;
                else if (ch == '\n' && !FAfterCR)
                    ++FLine;
                FAfterCR = ch == '\r';
                continue;
            }
            FAfterCR = false;
            if (!first) {
                if (static_cast<std::int32_t>(seq.Size()) == FExpected && ch != '>')
                    Fail(std::string("Fasta parse error.  Expected '>', but found ") + ch +
                         ".  Sequences are different lengths, check that they have been aligned "
                         "BEFORE analysis.");
                if (static_cast<std::int32_t>(seq.Size()) < FExpected && ch == '>')
                    Fail("Fasta parse error.  Expected sequence character, but found '>'.  "
                         "Sequences are different lengths.");
            }
            if (cls == rcNext) {
                ended = true;
                break;
            }
            char residue = ch;
            if (cls == rcIdentical) {
                if (first)
                    Fail("Fasta parse error.  An identical symbol was found in the first "
                         "sequence.");
                residue = firstSeq[seq.Size()];
            } else if (cls == rcInvalid) {
                Fail(InvalidResidueMessage(
                         FSymbols.DataType == snNucleotide ? snNucleotide : snProtein, ch) +
                     " ");
            }
            seq.Push(residue);
        }
        if (seq.Size() == 0)
            Fail("FastA data parsing error.  Expected a sequence, but none found.");
        if (first) {
            if (seq.Size() > static_cast<std::size_t>(INT32_MAX))
                Fail("Fasta parse error.  The first sequence is too long.");
            FExpected = static_cast<std::int32_t>(seq.Size());
            FFirstBytes = Consumed();
        } else if (static_cast<std::int32_t>(seq.Size()) != FExpected) {
            // Only the last sequence can end short here: a ">" ends no other.
            Fail("Fasta parse error.  The last sequence, " + FResult.Names.back() + ", has " +
                 std::to_string(seq.Size()) + " sites, but the first has " +
                 std::to_string(FExpected) + ".  Sequences are different lengths.");
        }
        FResult.Sequences.push_back(seq.Finish(FResult.Blocks));
        return ended;
    }

    std::istream& FIn;
    const TFastaSymbols FSymbols;
    const std::array<std::uint8_t, 256> FClass;
    const TAcceptedBytes FPlain;
    IReaderCallbacks& FCallbacks;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FChunk = 0;
    std::size_t FPos = 0;
    std::size_t FLen = 0;
    std::int64_t FSize = 0;
    std::int64_t FRead = 0;
    std::int32_t FLine = 1;
    bool FAfterCR = false;
    std::int32_t FExpected = 0;
    std::int64_t FFirstBytes = 0; // the file's bytes up to the end of the first sequence
    std::optional<TRowSupply> FRows;
    const TParallelReading FReading;
    const IInputBytes* const FBytes; // null: the stream is read in order only
    std::unordered_set<std::string> FSeenNames;
    TFastaAlignment FResult;
};

} // namespace

TFastaAlignment ReadFastaAlignment(std::istream& in, const TFastaSymbols& symbols,
                                   std::int32_t& errorLine, IReaderCallbacks& callbacks,
                                   const TParallelReading& reading) {
    TFastaParser parser(in, symbols, callbacks, reading);
    try {
        return parser.Parse();
    } catch (const Exception& e) {
        errorLine = parser.Line() - 1;
        if (e.Message().empty())
            throw;
        throw Exception(e.Message() + " On line: " + std::to_string(parser.Line()));
    }
}

bool ParseFastaFile(const TDataFileInfo& info, std::int32_t& errorLine, TRuntimeProgress& progress,
                    bool withViews) {
    TFastaSymbols symbols;
    symbols.DataType = info.DataType();
    symbols.Missing = info.MissingSymbol();
    symbols.Identical = info.IdenticalSymbol();
    symbols.Gap = info.GapSymbol();
    TFastaAlignment alignment;
    {
        const std::unique_ptr<std::istream> in = OpenInputFile(info.FileName(), ifText);
        TProgressReaderCallbacks callbacks(progress);
        alignment = ReadFastaAlignment(*in, symbols, errorLine, callbacks);
    }
    return StoreFastaSeqData(info, std::move(alignment), progress, withViews);
}

bool ReadFastaDataFile(const TDataFileInfo& info, bool withViews) {
    TRuntimeProgress progress;
    std::int32_t errorLine = 0;
    try {
        progress.SetCaption(ZelkShortVersion() + ": Reading Input Data File");
        progress.AddRunStatusInfo("Data file", info.FileName());
        progress.AddRunStatusInfo("Status", "Reading sequence data");
        progress.ShowAnalysisOptions();
        if constexpr (!IsPrototyper)
            progress.Show();
        progress.ProcessMessages();
        const bool stored = ParseFastaFile(info, errorLine, progress, withViews);
        progress.ProcessMessages();
        progress.Hide();
        return stored;
    } catch (const std::exception& e) {
        progress.Hide();
        const auto* ex = dynamic_cast<const Exception*>(&e);
        if (ex && ex->Message().empty())
            return false; // the user stopped the read
        OpenFileInEditorAt(info.FileName(), errorLine, 0);
        ShowErrorMessage(ex ? *ex : Exception(e.what()));
    }
    return false;
}

} // namespace zelk
