/*
 * Reads aligned sequences, whole or in interleaved blocks, into one row of characters per taxon.
 * ReadHeader comes first, then ReadData, whose loop sends each "#" to a sequence piece and each
 * "!" to a gene, domain or mark command, while shared counters hold the place in the alignment.
 * The first block ends when the first taxon's name returns; later blocks must repeat the order of
 * names, and large ones may be scanned in bulk. Once the read has succeeded, the rows can be
 * copied, moved out or lent from their shared block.
 */
#include "datafiles/MLexSeq.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "core/LargePageBlock.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/MByteScan.h"
#include "datafiles/MInterleavedScan.h"

namespace zelk {

namespace {

// These bytes are kept out of the fast runs even when one is chosen as a symbol, so that line
// ends, comments and statement marks reach the tokens.
bool IsSpecialOrBlank(unsigned char c) {
    return c <= ' ' || std::strchr("!\"#;=[]{}", c) != nullptr;
}
std::int32_t IntOf(const std::string& value) {
    std::int32_t n = 0;
    TTokenizer::TryStrToInt(value, n); // the keyword list's "int" type has checked it
    return n;
}

constexpr const char* ClassName = "TLexSeq";

// An input's bytes as they are, counting the bytes read of them (on any
// thread: each read of a window adds once).
class TCountedBytes final : public IInputBytes {
public:
    explicit TCountedBytes(const IInputBytes& in) : FIn(in) {}
    std::int64_t Size() const override { return FIn.Size(); }
    std::int64_t ReadAt(char* to, std::int64_t n, std::int64_t offset) const override {
        const std::int64_t got = FIn.ReadAt(to, n, offset);
        // A negative result must not lower the count. Relaxed order is enough, since only the
        // total matters and no other data depends on it.
        FRead.fetch_add(std::max<std::int64_t>(got, 0), std::memory_order_relaxed);
        return got;
    }
    std::int64_t Read() const { return FRead.load(std::memory_order_relaxed); }

private:
    // Held by reference, so the wrapped input must outlive this object.
    const IInputBytes& FIn;
    mutable std::atomic<std::int64_t> FRead{0};
};

} // namespace

TLexSeq::TLexSeq(IReaderCallbacks& callbacks)
    : TTokenizer(callbacks), FAllDomainInfo(std::make_unique<TAllDomainInfo>()) {
    FIdenticalSym = '.';
    FIndelSym = '-';
    OnFormatOption = [this](const std::string& name, const std::string& value) {
        HandleFormatOption(name, value);
    };
    OnFormatEnd = [this] { ApplyDefaultFormat(); };
}

// ---- Header and Format options ---------------------------------------------------------

void TLexSeq::ReadHeader() {
    if (TTokenizer::ReadHeader() == heCommand) {
        // The header has consumed the command word. Pushed back and flagged, it becomes the first
        // thing ReadBody handles.
        PushBack();
        FPendingCommand = true;
    }
}

// Used for the Format statement and again for each gene or domain command, so an option inside a
// command can change the data type or a symbol for the characters after it. ReadDomainCommand
// rebuilds the accept tables for that reason.
void TLexSeq::HandleFormatOption(const std::string& name, const std::string& value) {
    const std::string n = LowerCase(name);
    const std::string v = LowerCase(value);
    if (n == "datatype") {
        if (v == "dna" || v == "rna" || v == "nucleotide")
            FDataType = snNucleotide;
        else if (v == "protein")
            FDataType = snProtein;
        else
            ParseError("Invalid Property");
    } else if (n == "ntaxa" || n == "nseqs" || n == "nsites") {
        // Zero is accepted and acts like a count that was not given, since the later checks and
        // the memory reserve test for values above 0.
        const std::int32_t count = IntOf(value);
        if (count < 0)
            ParseError("The number of " + std::string(n == "nsites" ? "sites" : "sequences") +
                       " (" + name + "=" + value + ") must not be negative.");
        (n == "nsites" ? FDeclaredSites : FDeclaredTaxa) = count;
    } else if (n == "dataformat") {
        if (v == "continuous" || v == "noninterleaved")
            FDataFormat = snContinuous;
        else if (v == "blockwise" || v == "interleaved")
            FDataFormat = snBlockwise;
        else
            ParseError("Invalid Property");
    } else if (n == "indel" || n == "missing" || n == "identical" || n == "matchchar") {
        const char c = v.empty() ? '\0' : v[0];
        if (FDataType != snNoToken && !IsSymbolAllowedForDataType(c))
            ParseError("Invalid Property");
        (n == "indel" ? FIndelSym : n == "missing" ? FMissingSym : FIdenticalSym) = c;
    } else if (n == "codetable")
        FCodeTable = value;
    else if (n == "codonstart") {
        // The codon position of the domain's first site.
        const std::int32_t start = IntOf(value);
        if (start < 1 || start > 3)
            ParseError("CodonStart must be 1, 2 or 3, not " + value + ".");
        // Counted from 1 in the file and from 0 in the domain record: "CodonStart=3" is kept as 2.
        FCodonStart = start - 1;
    } else if (n == "domain")
        FDomainName = value;
    else if (n == "gene")
        FGeneName = value;
    else if (n == "property") {
        // Only noted here. CloseDomain turns exon and coding into a coding domain, and
        // ReadDomainCommand acts on DomainEnd.
        if (v == "exon")
            FDomainProperty = snExon;
        else if (v == "coding")
            FDomainProperty = snCoding;
        else if (v == "intron")
            FDomainProperty = snIntron;
        else if (v == "noncoding")
            FDomainProperty = snNoncoding;
        else if (v == "domainend")
            FDomainProperty = snDomainEnd;
        else
            ParseError("Invalid Property");
    } else
        ParseError("Invalid statement in the Format command.");
}

// Runs at the end of a Format statement and again from ReadData, so data without that statement
// gets the default as well. ReadBody finds the layout from repeated names, not from this code.
void TLexSeq::ApplyDefaultFormat() {
    if (FDataFormat == snNoToken)
        FDataFormat = snBlockwise;
    // A symbol given before the data type was not checked when it was read.
    CheckSymbolsForDataType();
}

bool TLexSeq::IsValidSymbol(char c) const {
    if (c == FIndelSym || c == FMissingSym || c == FIdenticalSym)
        return true;
    return IsResidueLetter(FDataType, c);
}

// One entry per byte value lets TakeRunView test a character by a lookup. The identical symbol is
// left out of FAcceptFirst: in a block's first sequence it then ends the run and reaches the error
// in ReadSequence.
void TLexSeq::BuildAcceptTables() {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<char>(b);
        const bool ok = !IsSpecialOrBlank(static_cast<unsigned char>(b)) && IsValidSymbol(c);
        FAcceptOther[static_cast<std::size_t>(b)] = ok;
        FAcceptFirst[static_cast<std::size_t>(b)] = ok && c != FIdenticalSym;
    }
}

// ---- Body -------------------------------------------------------------------------------

bool TLexSeq::ReadData() {
    CheckSymbolsDiffer();
    ApplyDefaultFormat();
    ShowStage("Reading sequences");
    ReadBody();
    ProgressDone();
    ShowStage("Done Reading");
    return true;
}

// Tested by subtraction, because the sum itself could overflow: with room for 5 more sites, adding
// 10 raises.
void TLexSeq::AddSites(std::int32_t sites) {
    if (sites > std::numeric_limits<std::int32_t>::max() - FSitesSoFar)
        ParseError("Too many sites");
    FSitesSoFar += sites;
}

// In the first block the number of taxa is still unknown, so nothing is checked. Later, 3 pieces
// where the block should have 5 raise.
void TLexSeq::CheckBlockComplete() const {
    if (!FFirstBlock && FBlockTaxa < FTaxaPerBlock)
        ParseError("Previous block did not contain enough sequences.");
}

// Only a clear yes lets the read go on; every other answer raises the text as a parse error.
void TLexSeq::AskCountMismatch(const std::string& text) const {
    if (FCallbacks.AskQuestion(text + "Ignore the difference and proceed with what ZELK read?",
                               mbYesNo, mrNo) != mrYes)
        ParseError(text);
}

// Site counts are added to FSitesSoFar only when a block ends, and FBlockSites is set to 0 each
// time so that no block is counted twice. The end of a block shows itself by a command, a
// returning name, a full count of taxa or the end of the data.
void TLexSeq::ReadBody() {
    SetOneCharLimit(false);
    FSitesSoFar = FTaxaPerBlock = FBlocks = FBlockSites = FBlockTaxa = 0;
    FBlockStart = FBlockEnd = FBlockLength = 0;
    FScannedBytes = 0;
    FFirstBlock = true;
    BuildAcceptTables();
    // Declared counts that fit in the rest of the file size each row once
    // (reserved memory is touched only as it is written); others grow.
    FRows.clear();
    FPieceCount = 0;
    FRowReserve = 0;
    const std::int64_t left = FileSize() - SourceOffset();
    FShared.reset();
    FSharedStart = nullptr;
    FSharedRows = 0;
    // The counts are used only if the rest of the file could hold them: 50 taxa of 1000 sites need
    // 50000 bytes left. The product is taken in 64 bits, and without a taxon count a single row is
    // tested.
    if (FDeclaredSites > 0 &&
        std::int64_t{FDeclaredSites} * std::max<std::int64_t>(FDeclaredTaxa, 1) <= left) {
        // One byte more for the closing 0: 1000 sites reserve 1001 bytes.
        FRowReserve = static_cast<std::size_t>(FDeclaredSites) + 1;
        // A single row needs no shared block; AppendToRow gives it its own memory of FRowReserve
        // bytes.
        if (FDeclaredTaxa > 1) {
            // One block for all declared rows, its inner part in large pages:
            // far fewer page faults than a block per taxon.
            FSharedRows = static_cast<std::size_t>(FDeclaredTaxa);
            TLargePageBlock block = AllocateLargePageBlock(FSharedRows * FRowReserve);
            // The owner keeps the memory alive, while the rows are placed from Start.
            FShared = std::move(block.Owner);
            FSharedStart = block.Start;
            // Every row of a large file is touched soon (the first block
            // touches them all): the memory is taken on many threads at once.
            if (static_cast<std::int64_t>(FSharedRows * FRowReserve) >= FReading.MinBytes)
                PopulateInParallel(FSharedStart, FSharedRows * FRowReserve, FReading.ThreadCount());
        }
    }
    if (FPendingCommand) {
        NextToken(); // the command word the header left
        ReadDomainCommand(FSitesSoFar, true);
        FPendingCommand = false;
    }
    for (;;) {
        const char tok = NextToken();
        if (tok == toEOF)
            break;
        switch (tok) {
        case '!': {
            NextTokenSkipComments();
            const bool isDomain = Token() == toSymbol && (TokenIs("Gene") || TokenIs("Domain"));
            const bool isLabel = Token() == toSymbol && TokenIs("Label");
            if (!isDomain && !isLabel)
                ParseError("All command statements in sequence data files must begin with gene, "
                           "domain or mark keywords.");
            // Checked before the sum below is formed, which could otherwise overflow.
            if (FBlockSites > std::numeric_limits<std::int32_t>::max() - FBlockStart)
                ParseError("Too many sites");
            // The last site, inclusive: a block of 60 sites starting at 100 ends at 159.
            FBlockEnd = FBlockStart + FBlockSites - 1;
            if (isDomain) {
                CheckBlockComplete();
                // The sites must be added before the command is read, because FSitesSoFar is both
                // the end of the old domain and the start of the new one. With no piece read since
                // the last command there is nothing to add.
                if (FBlockTaxa > 0 && (FFirstBlock || FBlockTaxa == FTaxaPerBlock))
                    AddSites(FBlockSites);
                ReadDomainCommand(FSitesSoFar, true);
                // Cleared only after the command, since ReadDomainCommand takes the number of taxa
                // per block from FBlockTaxa if it is still unknown.
                FBlockSites = FBlockTaxa = 0;
            } else {
                // A mark statement in the middle of a block would mark the
                // wrong sites and let the block's counts drift.
                CheckBlockComplete();
                // A mark ends the block, so the pieces read so far give the number of taxa.
                // FFirstBlock itself stays set until the first name returns.
                if (FFirstBlock) {
                    FTaxaPerBlock = FBlockTaxa;
                    FBlockTaxa = 0;
                }
                AddSites(FBlockSites);
                if (FBlockSites == 0)
                    ParseError("No sequence data in the current block, so Mark statement is "
                               "invalid.");
                ReadMarkCommand(FBlockStart, FBlockEnd);
                // These sites are counted already. In a later block FBlockTaxa stays full, so the
                // next "#" adds 0 sites and begins a new block.
                FBlockSites = 0;
            }
            break;
        }
        case '"':
            SkipTo('"');
            break;
        case '[':
            SkipTo(']');
            break;
        case '#':
            // The bulk scan starts right after this "#". On false it has not moved the input, and
            // the "#" is pushed back for the token path.
            if (!FFirstBlock && ScanPlainPieces())
                break;
            PushBack();
            // A full later block is counted here. The end of the first block cannot be seen yet;
            // ReadSequence finds it when the first name returns.
            if (!FFirstBlock && FBlockTaxa == FTaxaPerBlock) {
                AddSites(FBlockSites);
                FBlockSites = FBlockTaxa = 0;
            }
            ReadSequence();
            break;
        default:
            ParseError("Unexpected symbol : " + TokenText());
        }
    }

    // The last block's sites must be in the total before the domain closes, or its last site would
    // come out too low.
    if (FDomainOpen) {
        AddSites(FBlockSites);
        FBlockSites = 0;
        ReadDomainCommand(FSitesSoFar, false);
    }
    if (FBlockSites > 0)
        AddSites(FBlockSites);
    FBlockSites = 0;

    if (FDeclaredSites > 0 && FDeclaredSites != FSitesSoFar)
        AskCountMismatch("The specified number of sites in the format statement (" +
                         std::to_string(FDeclaredSites) +
                         ") does not match the number of sites found by ZELK (" +
                         std::to_string(FSitesSoFar) + ").  ");
    FNoOfSites = FSitesSoFar;
    // Still 0 when all data was one block with no command after a sequence: then every piece was a
    // new taxon.
    if (FTaxaPerBlock == 0)
        FTaxaPerBlock = FBlockTaxa;
    // At the end a later block is either untouched or full; anything between means that sequences
    // are absent.
    if (FBlockTaxa != 0 && FBlockTaxa != FTaxaPerBlock)
        ParseError("Expecting : " + std::to_string(FTaxaPerBlock) + ", but found only : " +
                   std::to_string(FBlockTaxa) + " sequences in the last block.");
    if (FDeclaredTaxa > 0 && FDeclaredTaxa != FTaxaPerBlock)
        AskCountMismatch("The specified number of sequences in the format statement (" +
                         std::to_string(FDeclaredTaxa) +
                         ") does not match the number of sequences found by ZELK (" +
                         std::to_string(FTaxaPerBlock) + ").  ");
    FNoOfOtus = FTaxaPerBlock;
    if (FNoOfOtus == 0)
        ParseError("No sequences found");
    if (FNoOfSites == 0)
        ParseError("All Sequences are of length zero");
    // New names after a command split the first block would otherwise be
    // taken as later stretches of other taxa.
    if (OtuCount() != FNoOfOtus)
        ParseError("Different blocks appear to have different number of sequences");
}

// Reads one piece: the name, then characters up to the first token that is no symbol. In the first
// block a new name adds a taxon; later the name must be the expected one and its characters extend
// that taxon's row.
void TLexSeq::ReadSequence() {
    const std::string& raw = ReadOtuNameToken();
    if (!FFirstBlock) {
        if (FBlockTaxa == FTaxaPerBlock)
            FBlockSites = FBlockTaxa = 0;
        // The first piece of a block fixes its start, which a mark command after the block uses.
        if (FBlockTaxa == 0)
            FBlockStart = FSitesSoFar;
        // Also keeps FBlockTaxa a valid index into the labels and names used below.
        if (FBlockTaxa >= OtuCount())
            ParseError("Different blocks appear to have different number of sequences");
    }
    // A later block's label as first written is that taxon's: nothing to split.
    const bool known = !FFirstBlock && raw == FRawLabels[static_cast<std::size_t>(FBlockTaxa)];
    if (!known) {
        // A copy, because raw is only a reference to the tokenizer's string and the full label is
        // needed again after it has been split.
        const std::string rawLabel = raw;
        SplitLabel(rawLabel);
        const std::string& name = LabelName();
        if (FFirstBlock) {
            // Names differing only in case count as the same taxon.
            const std::string key = LowerCase(name);
            const auto found = FNameIndex.find(key);
            if (found == FNameIndex.end()) {
                // Entered before the name is added to the list, so the count is still the new
                // taxon's index.
                FNameIndex.emplace(key, OtuCount());
                FOtuNames.push_back(name);
                FOtuGroups.push_back(LabelIsOutgroup() ? std::string("outgroup") : LabelGroup());
                FOtuSpecies.push_back(LabelSpecies());
                FOtuPopulations.push_back(LabelPopulation());
                FOtuOutgroup.push_back(LabelIsOutgroup());
                FRawLabels.push_back(rawLabel);
            } else {
                // Only the first taxon's name can open a new block: A, B, C, A begins the second
                // block, while A, B, C, B is a duplicate and raises.
                if (found->second != 0)
                    ParseError("ZELK has detected two sequences with the same name, but the data "
                               "does not appear to be in proper interleaved format.  Check for "
                               "duplicate names.");
                FFirstBlock = false;
                ++FBlocks;
                if (FTaxaPerBlock == 0)
                    FTaxaPerBlock = OtuCount();
                else if (FBlockTaxa > 0 && FBlockTaxa != FTaxaPerBlock)
                    ParseError("Different blocks appear to have different number of sequences");
                // Closes the first block: with 60 sites read and none counted before, the new
                // block starts at 60. The current piece then becomes its first one and passes
                // through the checks below.
                AddSites(FBlockSites);
                FBlockSites = FBlockTaxa = 0;
                FBlockStart = FSitesSoFar;
            }
        }
        // Not an "else": the branch above may have just ended the first block, and this piece must
        // then be checked like any later one.
        if (!FFirstBlock) {
            const std::string& expected = FOtuNames[static_cast<std::size_t>(FBlockTaxa)];
            if (!SameText(expected, name))
                ParseError("Expecting Sequence " + expected + ", but found " + name + ".");
            const std::string& group = LabelGroup();
            // A later block may leave the group out, but a group given must match the one stored,
            // ignoring case.
            if (!group.empty() &&
                !SameText(group, FOtuGroups[static_cast<std::size_t>(FBlockTaxa)]))
                ParseError("Conflicting Group designations [" + expected + "," + group +
                           " for Sequence " + name + ".");
        }
    }
    // In the first block a piece is the newest taxon's, later the block's next.
    FPieceTaxon = static_cast<std::size_t>(FFirstBlock ? OtuCount() - 1 : FBlockTaxa);

    // The characters: long runs go through the fast path, everything else
    // (comments, line ends, invalid characters) through the tokens. They go
    // straight into the taxon's row.
    const bool firstOfBlock = FBlockTaxa == 0;
    if (firstOfBlock)
        FBlockFirstTaxon = FPieceTaxon;
    if (FRows.size() <= FPieceTaxon) {
        FRows.resize(FPieceTaxon + 1);
        // Row k begins k times the reserve into the shared block: with 1001 bytes per row, row 2
        // begins at 2002. Taxa beyond the declared count get memory of their own in AppendToRow.
        if (FPieceTaxon < FSharedRows) {
            FRows[FPieceTaxon].Data = FSharedStart + FPieceTaxon * FRowReserve;
            FRows[FPieceTaxon].Capacity = FRowReserve;
        }
    }
    TRow& row = FRows[FPieceTaxon];
    // Kept as an offset and not as a pointer, since appending may move the row.
    const std::size_t start = row.Size;
    const auto& accept = firstOfBlock ? FAcceptFirst : FAcceptOther;
    SetTokenMode(tmCharacter);
    SetOneCharLimit(true);
    for (;;) {
        const std::string_view run = TakeRunView(accept);
        // Copied before the next token is read, because a view owns no characters.
        AppendToRow(row, run.data(), run.size());
        if (NextTokenSkipComments() != toSymbol)
            break;
        const char c = TokenText()[0];
        if (!IsValidSymbol(c))
            ParseError(std::string("Invalid base found: ") + c);
        if (c == FIdenticalSym && firstOfBlock)
            ParseError("Cannot use identical symbol in the first sequence");
        // A character that came as a token, such as the first one after a comment, joins the row
        // and the next run goes on from there.
        AppendToRow(row, &c, 1);
    }
    // The token that ended the piece belongs to ReadBody, which must read on in the default mode.
    PushBack();
    SetOneCharLimit(false);
    SetTokenMode(tmDefault);

    const std::size_t length = row.Size - start;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        ParseError("Too many sites");
    const auto len = static_cast<std::int32_t>(length);
    FBlockSites = std::max(FBlockSites, len);
    // The first piece sets the length for the block, and every other piece must match it. Blocks
    // may differ from each other in length.
    if (firstOfBlock)
        FBlockLength = len;
    else if (len != FBlockLength)
        ParseError("Aligned sequences must be equal lengths.");
    if (!firstOfBlock) {
        // An identical symbol copies the block's first taxon's character.
        const TRow& ref = FRows[FBlockFirstTaxon];
        // Limited to what the first taxon holds from the same offset. The comparison comes before
        // the subtraction, as the sizes are unsigned and would wrap if that row ended before the
        // start.
        const std::size_t shared = ref.Size > start ? std::min(length, ref.Size - start) : 0;
        ResolveIdenticalSymbols(row.Data + start, ref.Data + start, shared, FIdenticalSym);
    }
    ++FPieceCount;
    ++FBlockTaxa;
}

// Hands the rest of the input to the interleaved scanner, which works on whole windows and appends
// straight to the rows. True means that the counters and the input position have moved past what
// it took; false leaves them for the token path.
bool TLexSeq::ScanPlainPieces() {
    const IInputBytes* const bytes = InputBytes();
    const std::int64_t from = SourceOffset();
    const auto taxa = static_cast<std::size_t>(OtuCount());
    // Worth it only for a large remainder, and possible only once the first block has settled one
    // row and one label per taxon. The first taxon must also be the one that identical symbols
    // refer to.
    if (!FScanWorthTrying || !bytes || bytes->Size() - from < FReading.MinBytes || taxa == 0 ||
        FTaxaPerBlock != OtuCount() || FRows.size() != taxa || FRawLabels.size() != taxa ||
        FBlockFirstTaxon != 0)
        return false;
    const TCountedBytes counted(*bytes);
    TInterleavedScanInput in;
    in.Bytes = &counted;
    in.From = from;
    in.RawLabels = &FRawLabels;
    in.LabelStart = &LabelStartChars();
    in.LabelChars = &LabelChars();
    in.AcceptFirst = &FAcceptFirst;
    in.AcceptOther = &FAcceptOther;
    in.Identical = FIdenticalSym;
    // The scanner gets each row's place, present size and room.
    for (const TRow& row : FRows) {
        in.Rows.push_back(row.Data);
        in.RowSizes.push_back(row.Size);
        in.RowCapacities.push_back(row.Capacity);
    }
    in.State = {FBlockTaxa, FBlockSites, FBlockLength, FBlockStart, FSitesSoFar};
    in.LongLine = static_cast<std::int64_t>(BufferSize);
    in.WindowBytes = FReading.WindowSize();
    bool stopped = false;
    const TInterleavedScanResult r = ScanInterleavedBlocks(
        in, FReading, [this] { return StopPressed(); }, stopped);
    // Added before the stop is raised, so an interrupted scan is counted too.
    FScannedBytes += counted.Read();
    // The scan reports a stop through the flag, and the exception is raised here on the calling
    // thread.
    if (stopped)
        RaiseUserStop();
    // Each try reads on through the rest of the file: one that took nothing
    // is not made again at every later label.
    FScanWorthTrying = r.End != from && r.End - from >= FReading.MinBytes;
    if (r.End == from)
        return false;
    // The counters take the values that the token path would have reached, so ReadBody can
    // continue in the middle of a block.
    FBlockTaxa = r.State.BlockTaxa;
    FBlockSites = r.State.BlockSites;
    FBlockLength = r.State.BlockLength;
    FBlockStart = r.State.BlockStart;
    FSitesSoFar = r.State.SitesSoFar;
    // Only the sizes come back; the rows stay where they were.
    for (std::size_t t = 0; t < taxa; ++t)
        FRows[t].Size = r.RowSizes[t];
    FPieceCount += static_cast<std::size_t>(r.Pieces);
    FPieceTaxon = static_cast<std::size_t>(r.LastTaxon);
    // Moves the tokenizer to the end of the scanned part and passes on its line ends, so that a
    // later parse error can name its line.
    SkipAheadTo(r.End, r.LineEnds, r.LastLineEnd, r.AfterCR);
    return true;
}

void TLexSeq::AppendToRow(TRow& row, const char* bytes, std::size_t n) {
    // Also keeps a null pointer of an empty run or a new row out of the copy below.
    if (n == 0)
        return;
    // One byte more than the sites for the closing 0.
    if (row.Size + n + 1 > row.Capacity) {
        // At least doubling keeps the number of copies low on long rows: 60 characters in 64 bytes
        // plus 10 more need 71 and get 128. A declared length is reserved at once.
        const std::size_t capacity =
            std::max({row.Size + n + 1, 2 * row.Capacity, FRowReserve, std::size_t{64}});
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (row.Size > 0)
            std::memcpy(grown.get(), row.Data, row.Size);
        // The assignment frees the row's former own memory, so the old characters must be copied
        // first. A row that outgrows the shared block moves out of it the same way.
        row.Own = std::move(grown);
        row.Data = row.Own.get();
        row.Capacity = capacity;
    }
    std::memcpy(row.Data + row.Size, bytes, n);
    row.Size += n;
}

// ---- Genes, domains and marks -----------------------------------------------------------

void TLexSeq::CloseDomain(std::int32_t sitesSoFar) {
    auto d = std::make_unique<TDomainInfo>();
    d->Name = FDomainName;
    d->FromSite = FDomainStart;
    // Inclusive and counted from 0: started at 300 with 450 sites so far, the domain ends at 449.
    d->ToSite = sitesSoFar - 1;
    if (!FGeneName.empty())
        d->GeneName = FGeneName;
    d->IsCoding = false;
    if (FDataType == snNucleotide && (FDomainProperty == snExon || FDomainProperty == snCoding)) {
        d->IsCoding = true;
        d->CodonStart = FCodonStart;
    }
    FAllDomainInfo->Add(std::move(d));
    FDomainName.clear();
    FGeneName.clear();
    FDomainProperty = snNoncoding;
    FDomainOpen = false;
}

// Ends the open domain, then reads the options of a new one up to the semicolon; with
// readStatement false it only ends. The caller must have added the finished block's sites, because
// sitesSoFar bounds both domains.
void TLexSeq::ReadDomainCommand(std::int32_t sitesSoFar, bool readStatement) {
    if (FDomainOpen)
        CloseDomain(sitesSoFar);
    else
        FDomainProperty = snNoncoding;
    // A command in the first block splits it, so the pieces read so far give the number of taxa
    // for each stretch.
    if (FBlockTaxa > 0 && FTaxaPerBlock == 0)
        FTaxaPerBlock = FBlockTaxa;
    if (!readStatement)
        return;
    // The command word is the first option's name.
    while (Token() != ';') {
        if (Token() == '#' || Token() == '!')
            ParseError(" all command statements should end with a semicolon.");
        std::string name, value;
        ReadNameValue(name, value);
        HandleFormatOption(name, value);
        NextTokenSkipComments();
    }
    // An option may have changed the data type or a symbol.
    BuildAcceptTables();
    if (FDomainProperty == snDomainEnd) {
        // The names of a closing command name nothing that follows.
        FDomainName.clear();
        FGeneName.clear();
        return;
    }
    FDomainStart = std::max(sitesSoFar, 0);
    // A gene without a domain name supplies one: "abc" becomes "abc data".
    if (!FGeneName.empty() && FDomainName.empty())
        FDomainName = FGeneName + " data";
    if (FDomainName.empty())
        ParseError("No Gene/Domain name given.");
    FDomainOpen = true;
}

void TLexSeq::ReadMarkCommand(std::int32_t blockStart, std::int32_t blockEnd) {
    // Rejects a start below 0 and a block without sites, whose end would lie before its start.
    if (blockStart < 0 || blockEnd < blockStart)
        ParseError("Please put the Mark statement on the line immediately following the sequence "
                   "block.");
    std::int32_t site = blockStart;
    SetOneCharLimit(true);
    for (;;) {
        const char tok = NextTokenSkipComments();
        if (tok == ';')
            break;
        // The end of the data has no semicolon either.
        if (tok == '#' || tok == '!' || tok == toEOF)
            ParseError("All mark statements must end with a semicolon");
        // Fewer labels than sites are accepted and leave the rest unmarked; one too many raises.
        if (site > blockEnd)
            ParseError("Mark statements contains too many labels");
        const char c = TokenText()[0];
        if (!IsValidNameChar(c))
            ParseError("Invalid site mark found.");
        // An underscore takes up a site without marking it: "A__B" on a block starting at 100
        // marks 100 and 103.
        if (c != '_') {
            // Both lists grow together, so entry k of one belongs to entry k of the other.
            // BuildSiteDomainMarks depends on this.
            FMarkSites.Add(site);
            FMarkLabels += c;
        }
        ++site;
    }
    SetOneCharLimit(false);
}

// ---- Hand-over ------------------------------------------------------------------------------

void TLexSeq::CheckSequenceIndex(std::int32_t i) const {
    // Guards all the methods that hand out a sequence. After a successful read each row has
    // exactly FNoOfSites characters; a row already given away is empty, so asking for it again
    // raises here.
    if (i < 0 || i >= FNoOfOtus)
        RaiseErrorMessage(HC_Unexpected_Error, std::string("Index overrun in ") + ClassName + ".");
    const auto k = static_cast<std::size_t>(i);
    const std::size_t size = k < FRows.size() ? FRows[k].Size : 0;
    if (size != static_cast<std::size_t>(FNoOfSites) || !FRows[k].Data)
        RaiseErrorMessage(HC_Unexpected_Error,
                          std::string("Site count mismatch in ") + ClassName + ".");
}

std::unique_ptr<char[]> TLexSeq::GetSequence(std::int32_t i) const {
    CheckSequenceIndex(i);
    const TRow& row = FRows[static_cast<std::size_t>(i)];
    auto out = std::make_unique_for_overwrite<char[]>(row.Size + 1);
    std::memcpy(out.get(), row.Data, row.Size);
    out[row.Size] = '\0';
    return out;
}

// Gives the row away without a copy where it can. The reader's row is empty afterwards, so each
// sequence can be taken once and GetSequence no longer works for it.
std::unique_ptr<char[]> TLexSeq::TakeSequence(std::int32_t i) {
    CheckSequenceIndex(i);
    TRow& row = FRows[static_cast<std::size_t>(i)];
    // A part of the shared block cannot be released by itself.
    if (!row.Own) {
        // A row in the shared block: its own copy.
        row.Own = GetSequence(i);
    } else
        row.Data[row.Size] = '\0'; // the row always has room for it
    std::unique_ptr<char[]> out = std::move(row.Own);
    row = TRow{};
    return out;
}

std::unique_ptr<char[]> TLexSeq::TakeSharedBlock() {
    // These rows point into memory the caller is about to own, so they are emptied; rows with
    // their own memory remain. Pointers from SequenceInSharedBlock must be fetched before this
    // call, and stay valid as long as the returned block lives.
    for (TRow& row : FRows)
        if (!row.Own)
            row = TRow{};
    FSharedStart = nullptr;
    FSharedRows = 0;
    return std::move(FShared);
}

char* TLexSeq::SequenceInSharedBlock(std::int32_t i) {
    CheckSequenceIndex(i);
    TRow& row = FRows[static_cast<std::size_t>(i)];
    // Null tells the caller that this row lies outside the shared block and has to be taken with
    // TakeSequence or GetSequence.
    if (row.Own)
        return nullptr;
    row.Data[row.Size] = '\0';
    return row.Data;
}

std::unique_ptr<TAllSiteDomainMark> BuildReaderSiteDomainMarks(TAllDomainInfo& domains,
                                                               std::int32_t noOfSites) {
    auto marks = std::make_unique<TAllSiteDomainMark>();
    marks->SetNoOfSites(noOfSites);
    // Without any domain the whole data becomes one named "Data". It is added to the caller's own
    // list, whose count therefore changes.
    if (domains.Count() == 0) {
        auto d = std::make_unique<TDomainInfo>();
        d->Name = "Data";
        d->FromSite = 0;
        d->ToSite = noOfSites - 1;
        domains.Add(std::move(d));
    }
    for (std::int32_t k = 0; k < domains.Count(); ++k) {
        TDomainInfo* d = domains.Items(k);
        if (!d->IsDomain() || d->FromSite < 0)
            continue;
        // Bounded by the last site, so a domain cannot mark beyond the data. An empty domain ends
        // before it starts and marks nothing.
        const std::int32_t last = std::min(d->ToSite, noOfSites - 1);
        for (std::int32_t site = d->FromSite; site <= last; ++site)
            marks->SetItems(site, d);
    }
    return marks;
}

void TLexSeq::BuildSiteDomainMarks() {
    if (FMarksBuilt)
        return;
    // Later calls return at once, so domains or marks added after the first call have no effect on
    // the result.
    FMarksBuilt = true;
    if (!FAllDomainInfo)
        FAllDomainInfo = std::make_unique<TAllDomainInfo>();
    FAllSiteDomainMark = BuildReaderSiteDomainMarks(*FAllDomainInfo, FNoOfSites);
    for (std::int32_t k = 0; k < FMarkSites.Count(); ++k) {
        const std::int32_t site = FMarkSites.Items(k);
        if (site >= 0 && site < FNoOfSites)
            FAllSiteDomainMark->SetSiteLabel(site, FMarkLabels[static_cast<std::size_t>(k)]);
    }
}

// Works from the number of pieces read, since every block holds one piece per taxon: 12 pieces of
// 4 taxa are 3 blocks, while 13 raise.
void TLexSeq::CountBlocks(std::int32_t& taxaPerBlock, std::int32_t& blocks) const {
    taxaPerBlock = OtuCount();
    const std::size_t pieces = FPieceCount;
    if (taxaPerBlock == 0 || pieces % static_cast<std::size_t>(taxaPerBlock) != 0)
        ParseError(" Recheck the data file.");
    blocks = static_cast<std::int32_t>(pieces / static_cast<std::size_t>(taxaPerBlock));
}

} // namespace zelk
