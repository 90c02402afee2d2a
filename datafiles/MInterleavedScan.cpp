#include "datafiles/MInterleavedScan.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "datafiles/MByteScan.h"

namespace zelk {

namespace {

bool IsBlank(unsigned char c) {
    return c >= 1 && c <= 32;
}

// The line ends seen so far, as the reader counts them.
struct TLines {
    std::int64_t Ends = 0;
    std::int64_t First = -1; // offset of the first line-end byte
    std::int64_t Last = -1;  // offset of the last one
    bool AfterCR = false;    // the last byte taken was a CR
    bool Long = false;       // two line-end bytes a long line apart

    void Blank(unsigned char c, std::int64_t at, std::int64_t longLine) {
        if (c == '\r' || c == '\n') {
            if (!(c == '\n' && AfterCR))
                ++Ends;
            if (Last >= 0 && at - Last >= longLine)
                Long = true;
            if (First < 0)
                First = at;
            Last = at;
        }
        AfterCR = c == '\r';
    }
};

// Where a piece's residues go: its row at its block's first site, the room
// there, and the first taxon's row at that site for identical symbols (null:
// resolved later, or no residues go anywhere when Row is null).
struct TDest {
    char* Row = nullptr;
    std::size_t Room = 0;
    const char* Reference = nullptr;
};

// Where the blocks go when every block from the scan's first on takes the
// same bytes and the same sites: the "#" of that first block, its bytes and
// sites, and its first site. Bytes 0: no such guess.
struct TBlockGuess {
    std::int64_t First = -1;
    std::int64_t Bytes = 0;
    std::int64_t Sites = 0;
    std::int64_t Dest = 0;
};

// What the threads find in one chunk: its plain pieces from its first "#".
struct TChunkScan {
    std::int64_t Start = -1; // the "#" of its first piece; -1: none starts in the chunk
    std::int64_t Stop = -1;  // where its plain pieces end
    bool ReachedEnd = false; // Stop is the next chunk's first piece or the end of the data
    std::int64_t Pieces = 0;
    std::int32_t FirstTaxon = -1;
    std::int32_t LastTaxon = -1;
    // The pieces before the chunk's first taxon-0 piece (they finish the
    // block the chunk began in) and their length.
    std::int32_t HeadPieces = 0;
    std::int64_t HeadLength = -1;
    // The blocks begun in the chunk: their lengths, and the pieces of the last.
    std::vector<std::int64_t> BlockLengths;
    std::int32_t LastBlockTaxa = 0;
    TLines Lines;
    // Where the first reading put the head pieces and the first block begun,
    // whether it wrote any residues and whether it wrote every piece's.
    std::int64_t GuessHead = -1;
    std::int64_t GuessBlock = -1;
    bool Wrote = false;
    bool WroteAll = false;
    // Where they belong, and whether a second reading wrote them there.
    std::int64_t HeadDest = 0;
    std::int64_t BlockDest = 0;
    bool Written = false;

    // The first reading wrote every piece where it belongs.
    bool WroteInPlace() const {
        return WroteAll && (FirstTaxon == 0 || GuessHead == HeadDest) &&
               (BlockLengths.empty() || GuessBlock == BlockDest);
    }
};

class TChunkScanner {
public:
    explicit TChunkScanner(const TInterleavedScanInput& in)
        : FIn(in), FTaxa(static_cast<std::int32_t>(in.RawLabels->size())),
          FLabelChars(*in.LabelChars), FAcceptFirst(*in.AcceptFirst),
          FAcceptOther(*in.AcceptOther) {
        for (std::int32_t t = 0; t < FTaxa; ++t)
            FTaxonOf.emplace((*in.RawLabels)[static_cast<std::size_t>(t)], t);
    }

    // From the pieces at the scan's start: where the blocks go when they
    // are all alike (read on the calling thread, a few blocks at most).
    TBlockGuess Guess() const {
        constexpr std::int64_t MaxBytes = std::int64_t{2} << 20;
        TByteWindow w(*FIn.Bytes, FIn.From, std::min(FIn.Bytes->Size(), FIn.From + MaxBytes),
                      FIn.WindowBytes);
        const TBlockState& s = FIn.State;
        std::int32_t taxon = s.BlockTaxa == FTaxa ? 0 : s.BlockTaxa;
        TBlockGuess g;
        g.Dest = std::int64_t{s.SitesSoFar} + s.BlockSites;
        TLines lines;
        std::string label;
        for (std::int32_t pieces = 0; pieces <= 2 * FTaxa && w.Fill(); ++pieces) {
            const std::int64_t at = w.Offset();
            std::int64_t length = 0;
            if (!ReadPiece(w, lines, taxon, NoDest, length, label))
                break;
            if (taxon == 0) {
                if (g.First >= 0) {
                    g.Bytes = at - g.First;
                    return g;
                }
                g.First = at;
                g.Sites = length;
            } else if (g.First >= 0 && length != g.Sites)
                break;
            taxon = (taxon + 1) % FTaxa;
        }
        return {};
    }

    // The chunk's plain pieces, from its first "#" at or after from (the
    // first chunk: from itself) up to the first piece that begins at or
    // after next; their residues go where the guess says (the first chunk:
    // where they belong). A chunk after stoppedChunk need not be finished.
    void Find(TChunkScan& chunk, std::int64_t from, std::int64_t next, std::int32_t k,
              std::atomic<std::int32_t>& stoppedChunk, const TBlockGuess& guess) const {
        // Worked on in a copy of its own: the chunks lie side by side, and
        // threads writing to one cache line would wait on each other.
        TChunkScan c;
        FindInto(c, from, next, k, stoppedChunk, guess);
        chunk = std::move(c);
    }

    void FindInto(TChunkScan& c, std::int64_t from, std::int64_t next, std::int32_t k,
                  std::atomic<std::int32_t>& stoppedChunk, const TBlockGuess& guess) const {
        TByteWindow w(*FIn.Bytes, from, FIn.Bytes->Size(), FIn.WindowBytes);
        if (k > 0 && !FindHash(w, next))
            return;
        c.Start = w.Offset();
        bool writing = true;
        std::int64_t headDest = -1;
        std::int64_t nextBlock = -1;
        std::int64_t block = -1;
        if (k == 0) {
            headDest = FIn.State.BlockStart;
            nextBlock = std::int64_t{FIn.State.SitesSoFar} + FIn.State.BlockSites;
        }
        const auto dest = [&](std::int32_t taxon) -> TDest {
            if (writing && c.Pieces == 0) {
                if (k > 0)
                    writing = GuessDests(guess, c.Start, taxon, headDest, nextBlock);
                c.GuessHead = headDest;
                c.GuessBlock = nextBlock;
            }
            if (!writing)
                return {};
            const bool head = taxon != 0 && c.BlockLengths.empty();
            const TDest d = DestAt(taxon, taxon == 0 ? nextBlock : head ? headDest : block, !head);
            writing = d.Row != nullptr;
            c.Wrote = c.Wrote || writing;
            return d;
        };
        std::string label;
        std::int32_t expected = -1;
        for (;;) {
            const std::int64_t at = w.Offset();
            if (!w.Fill() || at >= next) {
                c.Stop = at;
                c.ReachedEnd = true;
                break;
            }
            if (c.Pieces % 256 == 255 && stoppedChunk.load(std::memory_order_relaxed) < k)
                return; // an earlier chunk stopped: this one is not used
            const TLines before = c.Lines;
            std::int32_t taxon = expected;
            std::int64_t length = 0;
            if (!ReadPiece(w, c.Lines, taxon, dest, length, label) || !Record(c, taxon, length)) {
                c.Lines = before;
                c.Stop = at;
                std::int32_t seen = stoppedChunk.load();
                while (k < seen && !stoppedChunk.compare_exchange_weak(seen, k)) {
                }
                break;
            }
            if (taxon == 0) {
                block = nextBlock;
                nextBlock = block + length;
            }
            expected = (taxon + 1) % FTaxa;
        }
        c.WroteAll = writing && c.Pieces > 0;
    }

    // Writes the residues of the pieces Find found where they belong;
    // Written tells whether the bytes read the same the second time.
    void Write(TChunkScan& chunk) const {
        const TChunkScan& c = chunk;
        TByteWindow w(*FIn.Bytes, c.Start, c.Stop, FIn.WindowBytes);
        std::string label;
        TLines lines;
        std::int32_t taxon = c.FirstTaxon;
        std::int32_t block = -1;
        std::int64_t at = c.HeadDest;
        std::int64_t length = c.HeadLength;
        for (std::int64_t piece = 0; piece < c.Pieces; ++piece) {
            if (taxon == 0) {
                ++block;
                const auto b = static_cast<std::size_t>(block);
                at = block == 0 ? c.BlockDest : at + c.BlockLengths[b - 1];
                length = c.BlockLengths[b];
            }
            TDest d = DestAt(taxon, at, block >= 0);
            if (!d.Row)
                return;
            d.Room = std::min(d.Room, static_cast<std::size_t>(length));
            std::int32_t found = taxon;
            std::int64_t read = 0;
            if (!w.Fill() ||
                !ReadPiece(
                    w, lines, found, [&d](std::int32_t) { return d; }, read, label) ||
                read != length)
                return;
            taxon = (taxon + 1) % FTaxa;
        }
        chunk.Written = w.Offset() == c.Stop && !w.Fill();
    }

private:
    static TDest NoDest(std::int32_t) { return {}; }

    // The row of taxon at site at, when it lies in the part of the row the
    // scan may write (from the row's size at the start on); with resolve the
    // first taxon's row at that site for identical symbols.
    TDest DestAt(std::int32_t taxon, std::int64_t at, bool resolve) const {
        const auto t = static_cast<std::size_t>(taxon);
        if (at < 0 || static_cast<std::size_t>(at) < FIn.RowSizes[t] ||
            static_cast<std::size_t>(at) >= FIn.RowCapacities[t])
            return {};
        const auto site = static_cast<std::size_t>(at);
        return {FIn.Rows[t] + site, FIn.RowCapacities[t] - 1 - site,
                resolve && taxon != 0 ? FIn.Rows[0] + site : nullptr};
    }

    // Where a chunk that begins at start with taxon's piece puts its head
    // pieces and its first block, when the blocks are all alike.
    static bool GuessDests(const TBlockGuess& g, std::int64_t start, std::int32_t taxon,
                           std::int64_t& head, std::int64_t& block) {
        if (g.Bytes <= 0 || start < g.First)
            return false;
        const std::int64_t blocks = (start - g.First) / g.Bytes;
        if (taxon == 0) {
            if ((start - g.First) % g.Bytes != 0)
                return false;
            block = g.Dest + blocks * g.Sites;
        } else {
            head = g.Dest + blocks * g.Sites;
            block = head + g.Sites;
        }
        return true;
    }

    // Moves the window to the first "#" before next; false when there is none.
    static bool FindHash(TByteWindow& w, std::int64_t next) {
        while (w.Fill() && w.Offset() < next) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(w.Available()), next - w.Offset()));
            const auto* hash = static_cast<const char*>(std::memchr(w.Data(), '#', n));
            if (hash) {
                w.Advance(static_cast<std::size_t>(hash - w.Data()));
                return true;
            }
            w.Advance(n);
        }
        return false;
    }

    // Reads one piece at the window's "#" as the reader reads a taxon's
    // piece whose label is the one the first block gave it: "#", blanks, the
    // label, then residues and blanks up to the next "#" or the end. taxon:
    // the taxon the label must name (-1: any taxon's label). False when the
    // piece is not plain: the reader reads it itself. dest(taxon) says where
    // the residues go (at most Room of them).
    template <class F>
    bool ReadPiece(TByteWindow& w, TLines& lines, std::int32_t& taxon, const F& dest,
                   std::int64_t& length, std::string& label) const {
        const TLines before = lines;
        const std::int32_t wanted = taxon;
        const char* end = nullptr;
        switch (ReadPieceInWindow(w, lines, taxon, dest, length, end)) {
        case pwDone:
            w.Advance(static_cast<std::size_t>(end - w.Data()));
            return true;
        case pwNotPlain:
            return false;
        case pwBeyond:
            break;
        }
        lines = before;
        taxon = wanted;
        return ReadPieceAcrossWindows(w, lines, taxon, dest, length, label);
    }

    enum TPieceInWindow { pwDone, pwNotPlain, pwBeyond };

    // Copies a run of residues into the piece's row.
    static bool Put(const TDest& d, std::size_t& filled, const char* run, std::size_t n,
                    char identical) {
        if (d.Row) {
            if (n > d.Room - filled)
                return false;
            CopyResolvingIdentical(d.Row + filled, run,
                                   d.Reference ? d.Reference + filled : nullptr, n, identical);
        }
        filled += n;
        return true;
    }

    // The same on the window's bytes alone, for a piece that ends inside the
    // window (most do); pwBeyond when it may run on past the window's end.
    template <class F>
    TPieceInWindow ReadPieceInWindow(const TByteWindow& w, TLines& lines, std::int32_t& taxon,
                                     const F& dest, std::int64_t& length, const char*& end) const {
        const char* const p = w.Data();
        const char* const e = p + w.Available();
        const bool last = w.Last();
        const std::int64_t base = w.Offset(); // the offset of p
        const char* q = p + 1;                // after the "#"
        lines.AfterCR = false;
        while (q < e && IsBlank(static_cast<unsigned char>(*q))) {
            lines.Blank(static_cast<unsigned char>(*q), base + (q - p), FIn.LongLine);
            ++q;
        }
        if (q == e)
            return last ? pwNotPlain : pwBeyond;
        if (!(*FIn.LabelStart)[static_cast<unsigned char>(*q)])
            return pwNotPlain;
        const std::size_t n = FLabelChars.RunLength(q, static_cast<std::size_t>(e - q));
        if (q + n == e && !last)
            return pwBeyond;
        if (!TaxonOfLabel(std::string_view(q, n), taxon))
            return pwNotPlain;
        q += n;
        lines.AfterCR = false;
        const TAcceptedBytes& accept = taxon == 0 ? FAcceptFirst : FAcceptOther;
        const TDest d = dest(taxon);
        std::size_t filled = 0;
        for (;;) {
            const std::size_t k = accept.RunLength(q, static_cast<std::size_t>(e - q));
            if (k > 0) {
                if (!Put(d, filled, q, k, FIn.Identical))
                    return pwNotPlain;
                q += k;
                lines.AfterCR = false;
            }
            if (q == e) {
                if (!last)
                    return pwBeyond;
                break;
            }
            const auto c = static_cast<unsigned char>(*q);
            if (c == '#')
                break;
            if (!IsBlank(c))
                return pwNotPlain; // a comment, a command, an invalid residue, a 0 ...
            lines.Blank(c, base + (q - p), FIn.LongLine);
            ++q;
        }
        length = static_cast<std::int64_t>(filled);
        end = q;
        return pwDone;
    }

    // The same for a piece that may cross the window's end, run by run
    // through refills.
    template <class F>
    bool ReadPieceAcrossWindows(TByteWindow& w, TLines& lines, std::int32_t& taxon, const F& dest,
                                std::int64_t& length, std::string& label) const {
        w.Advance(1); // the "#"
        lines.AfterCR = false;
        for (;;) {
            if (!w.Fill())
                return false;
            const auto c = static_cast<unsigned char>(*w.Data());
            if (!IsBlank(c))
                break;
            lines.Blank(c, w.Offset(), FIn.LongLine);
            w.Advance(1);
        }
        if (!(*FIn.LabelStart)[static_cast<unsigned char>(*w.Data())])
            return false;
        label.clear();
        while (w.Fill()) {
            const std::size_t n = w.Available();
            const std::size_t k = FLabelChars.RunLength(w.Data(), n);
            label.append(w.Data(), k);
            w.Advance(k);
            if (k < n)
                break;
        }
        lines.AfterCR = false;
        if (!TaxonOfLabel(label, taxon))
            return false;
        const TAcceptedBytes& accept = taxon == 0 ? FAcceptFirst : FAcceptOther;
        const TDest d = dest(taxon);
        std::size_t filled = 0;
        while (w.Fill()) {
            const std::size_t k = accept.RunLength(w.Data(), w.Available());
            if (k > 0) {
                if (!Put(d, filled, w.Data(), k, FIn.Identical))
                    return false;
                w.Advance(k);
                lines.AfterCR = false;
                continue;
            }
            const auto c = static_cast<unsigned char>(*w.Data());
            if (c == '#')
                break;
            if (!IsBlank(c))
                return false;
            lines.Blank(c, w.Offset(), FIn.LongLine);
            w.Advance(1);
        }
        length = static_cast<std::int64_t>(filled);
        return true;
    }

    // The taxon a label names: any taxon (taxon -1) or the one given.
    bool TaxonOfLabel(std::string_view label, std::int32_t& taxon) const {
        if (taxon >= 0)
            return label == (*FIn.RawLabels)[static_cast<std::size_t>(taxon)];
        const auto found = FTaxonOf.find(label);
        if (found == FTaxonOf.end())
            return false;
        taxon = found->second;
        return true;
    }

    // Adds a piece to the chunk's blocks; false when its length breaks the
    // block it belongs to (the reader then names the fault).
    static bool Record(TChunkScan& c, std::int32_t taxon, std::int64_t length) {
        if (c.Pieces == 0)
            c.FirstTaxon = taxon;
        if (taxon == 0) {
            c.BlockLengths.push_back(length);
            c.LastBlockTaxa = 1;
        } else if (c.BlockLengths.empty()) {
            if (c.Pieces > 0 && length != c.HeadLength)
                return false;
            c.HeadLength = length;
            ++c.HeadPieces;
        } else {
            if (length != c.BlockLengths.back())
                return false;
            ++c.LastBlockTaxa;
        }
        ++c.Pieces;
        c.LastTaxon = taxon;
        return true;
    }

    const TInterleavedScanInput& FIn;
    const std::int32_t FTaxa;
    const TAcceptedBytes FLabelChars;
    const TAcceptedBytes FAcceptFirst;
    const TAcceptedBytes FAcceptOther;
    std::unordered_map<std::string_view, std::int32_t> FTaxonOf;
};

// The rows hold what the bookkeeping says: every row the sites so far when
// no block is open or the block is complete, else the block's taxa one
// block length more.
bool RowsMatch(const TInterleavedScanInput& in) {
    const TBlockState& s = in.State;
    const auto taxa = static_cast<std::int32_t>(in.RawLabels->size());
    const bool open = s.BlockTaxa > 0 && s.BlockTaxa < taxa;
    if (open && (s.BlockStart != s.SitesSoFar || s.BlockSites != s.BlockLength))
        return false;
    const auto base =
        static_cast<std::size_t>(open ? s.BlockStart : std::int64_t{s.SitesSoFar} + s.BlockSites);
    for (std::int32_t t = 0; t < taxa; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const std::size_t want =
            open && t < s.BlockTaxa ? base + static_cast<std::size_t>(s.BlockLength) : base;
        if (!in.Rows[i] || in.RowSizes[i] != want || in.RowCapacities[i] <= want)
            return false;
    }
    return true;
}

// Whether the line that begins after the line-end byte at lastEnd fits the
// reader's buffer: a line end within the long-line distance, or the data
// ending before it.
bool LineFits(const IInputBytes& bytes, std::int64_t lastEnd, std::int64_t from,
              std::int64_t longLine, std::size_t windowBytes) {
    const std::int64_t limit = lastEnd + longLine;
    if (bytes.Size() < limit)
        return true;
    TByteWindow w(bytes, from, limit, windowBytes);
    while (w.Fill()) {
        const char* const d = w.Data();
        const std::size_t n = w.Available();
        if (std::memchr(d, '\n', n) || std::memchr(d, '\r', n))
            return true;
        w.Advance(n);
    }
    return false;
}

} // namespace

TInterleavedScanResult ScanInterleavedBlocks(const TInterleavedScanInput& in,
                                             const TParallelReading& reading,
                                             const std::function<bool()>& poll, bool& stopped) {
    stopped = false;
    TInterleavedScanResult nothing;
    nothing.End = in.From;
    nothing.State = in.State;
    nothing.RowSizes = in.RowSizes;
    const auto taxa = static_cast<std::int32_t>(in.RawLabels->size());
    if (taxa < 1 || in.Rows.size() != in.RawLabels->size() || !RowsMatch(in))
        return nothing;
    const std::size_t capacity =
        *std::min_element(in.RowCapacities.begin(), in.RowCapacities.end());

    // The threads find the plain pieces of every chunk and write them where
    // the blocks go when all are alike.
    const std::int64_t size = in.Bytes->Size();
    const std::vector<std::int64_t> starts = reading.ChunkStarts(in.From, size);
    const auto count = static_cast<std::int32_t>(starts.size());
    std::vector<TChunkScan> chunks(starts.size());
    const TChunkScanner scanner(in);
    const TBlockGuess guess = scanner.Guess();
    std::atomic<std::int32_t> stoppedChunk{INT_MAX};
    std::atomic<bool> stop{false};
    const auto next = [&starts, count](std::int32_t k) {
        return k + 1 < count ? starts[static_cast<std::size_t>(k) + 1] : INT64_MAX;
    };
    if (!RunReadChunks(
            reading, count,
            [&](std::int32_t k) {
                scanner.Find(chunks[static_cast<std::size_t>(k)],
                             starts[static_cast<std::size_t>(k)], next(k), k, stoppedChunk, guess);
            },
            poll, stop)) {
        stopped = true;
        return nothing;
    }

    // The chunks in turn, as the reader would read them: each must begin
    // where the last ended, with the taxon the reader expects and, inside a
    // block, that block's length, and must fit the rows.
    TBlockState s = in.State;
    std::int64_t at = in.From;
    TLines lines;
    std::int64_t pieces = 0;
    std::int32_t lastTaxon = -1;
    std::size_t used = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        TChunkScan& c = chunks[k];
        if (c.Start < 0)
            continue;
        if (c.Start != at || c.Pieces == 0)
            break;
        const std::int32_t expected = s.BlockTaxa == taxa ? 0 : s.BlockTaxa;
        if (c.FirstTaxon != expected || (expected != 0 && c.HeadLength != s.BlockLength))
            break;
        TBlockState after = s;
        c.HeadDest = s.BlockStart;
        c.BlockDest = std::int64_t{s.SitesSoFar} + s.BlockSites;
        std::int64_t blockStart = s.BlockStart;
        std::int64_t blockLength = s.BlockLength;
        if (!c.BlockLengths.empty()) {
            blockStart = c.BlockDest;
            for (std::size_t b = 0; b + 1 < c.BlockLengths.size(); ++b)
                blockStart += c.BlockLengths[b];
            blockLength = c.BlockLengths.back();
        }
        if (blockStart + blockLength >= static_cast<std::int64_t>(capacity) ||
            blockStart + blockLength > INT32_MAX)
            break;
        if (c.BlockLengths.empty()) {
            after.BlockTaxa += c.HeadPieces;
        } else {
            after.SitesSoFar = after.BlockStart = static_cast<std::int32_t>(blockStart);
            after.BlockSites = after.BlockLength = static_cast<std::int32_t>(blockLength);
            after.BlockTaxa = c.LastBlockTaxa;
        }
        // A line too long for the reader's buffer is the reader's to refuse.
        if (c.Lines.Long ||
            (lines.Last >= 0 && c.Lines.First >= 0 && c.Lines.First - lines.Last >= in.LongLine))
            return nothing;
        s = after;
        at = c.Stop;
        lines.Ends += c.Lines.Ends;
        if (c.Lines.Last >= 0)
            lines.Last = c.Lines.Last;
        lines.AfterCR = c.Lines.AfterCR;
        pieces += c.Pieces;
        lastTaxon = c.LastTaxon;
        used = k + 1;
        if (!c.ReachedEnd)
            break;
    }
    if (at == in.From ||
        (lines.Last >= 0 && !LineFits(*in.Bytes, lines.Last, at, in.LongLine, in.WindowBytes)))
        return nothing;

    // Residues the first reading put anywhere else than where they belong
    // (a wrong guess, or a chunk past the last one taken) may lie on taken
    // ones: then every taken chunk is written again, else only those the
    // first reading did not write in full.
    bool again = false;
    for (std::size_t k = 0; k < chunks.size(); ++k)
        again = again || (chunks[k].Wrote && (k >= used || !chunks[k].WroteInPlace()));
    std::vector<std::int32_t> rewrite;
    for (std::size_t k = 0; k < used; ++k)
        if (chunks[k].Start >= 0 && (again || !chunks[k].WroteInPlace()))
            rewrite.push_back(static_cast<std::int32_t>(k));
    if (!RunReadChunks(
            reading, static_cast<std::int32_t>(rewrite.size()),
            [&](std::int32_t i) {
                scanner.Write(
                    chunks[static_cast<std::size_t>(rewrite[static_cast<std::size_t>(i)])]);
            },
            poll, stop)) {
        stopped = true;
        return nothing;
    }
    for (const std::int32_t k : rewrite)
        if (!chunks[static_cast<std::size_t>(k)].Written)
            return nothing; // the file changed under the read: the reader reads it again
    // A head piece's block began before its chunk: its identical symbols
    // take the block's first residues now that those are surely written.
    for (std::size_t k = 0; k < used; ++k) {
        const TChunkScan& c = chunks[k];
        for (std::int32_t t = c.FirstTaxon;
             c.Start >= 0 && t > 0 && t < c.FirstTaxon + c.HeadPieces; ++t)
            ResolveIdenticalSymbols(in.Rows[static_cast<std::size_t>(t)] + c.HeadDest,
                                    in.Rows[0] + c.HeadDest, static_cast<std::size_t>(c.HeadLength),
                                    in.Identical);
    }

    TInterleavedScanResult r;
    r.End = at;
    r.State = s;
    r.RowSizes.resize(in.RowSizes.size());
    for (std::int32_t t = 0; t < taxa; ++t)
        r.RowSizes[static_cast<std::size_t>(t)] =
            static_cast<std::size_t>(s.BlockStart) +
            (t < s.BlockTaxa ? static_cast<std::size_t>(s.BlockLength) : 0);
    r.Pieces = pieces;
    r.LastTaxon = lastTaxon;
    r.LineEnds = lines.Ends;
    r.LastLineEnd = lines.Last;
    r.AfterCR = lines.AfterCR;
    return r;
}

} // namespace zelk
