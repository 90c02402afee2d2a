#include "datafiles/MFastaFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "core/LargePageBlock.h"
#include "core/MDataWindows.h"
#include "core/TResidueTable.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "core/mruntimeprogressdlg.h"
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

class TFastaParser {
public:
    TFastaParser(std::istream& in, const TFastaSymbols& symbols, IReaderCallbacks& callbacks)
        : FIn(in), FSymbols(symbols), FClass(ResidueClasses(symbols)), FCallbacks(callbacks) {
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
        do
            ReadFastaName();
        while (ReadFastaSequence());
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
            FBuffer = std::make_unique<char[]>(FChunk);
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

    // A row for a sequence after the first. Rows come from blocks sized for
    // the sequences the rest of the file can hold, guessed from the bytes the
    // first one took (no more rows than the file has residues for); a wrong
    // guess costs only another block.
    char* NextRow() {
        const auto rowBytes = static_cast<std::size_t>(FExpected) + 1;
        if (FRowsLeft == 0) {
            std::int64_t rows = 16;
            if (FSize > 0 && FFirstBytes > 0)
                rows = std::max<std::int64_t>(1, (FSize - Consumed()) / FFirstBytes + 1);
            TLargePageBlock block =
                AllocateLargePageBlock(static_cast<std::size_t>(rows) * rowBytes);
            FNextRow = block.Start;
            FRowsLeft = rows;
            FResult.Blocks.push_back(std::move(block.Owner));
        }
        char* const row = FNextRow;
        FNextRow += rowBytes;
        --FRowsLeft;
        return row;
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
            const char* p = start;
            while (p < limit && FClass[static_cast<unsigned char>(*p)] == rcResidue)
                ++p;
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
    char* FNextRow = nullptr;
    std::int64_t FRowsLeft = 0;
    std::unordered_set<std::string> FSeenNames;
    TFastaAlignment FResult;
};

} // namespace

TFastaAlignment ReadFastaAlignment(std::istream& in, const TFastaSymbols& symbols,
                                   std::int32_t& errorLine, IReaderCallbacks& callbacks) {
    TFastaParser parser(in, symbols, callbacks);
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
