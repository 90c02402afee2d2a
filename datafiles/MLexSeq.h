// The reader of aligned sequences in the text data format: the header and its
// Format options, sequences in sequential or interleaved layout (told apart by
// a taxon name seen a second time), gene/domain commands that divide the sites
// and Label statements that mark single sites. What it read stays here until
// the store builds the active sequence data from it; the gene/domain list and
// the site marks are taken over by that store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MDomainInfo.h"
#include "core/MLongintList.h"
#include "datafiles/MParallelRead.h"
#include "datafiles/MTokenizer.h"

namespace zelk {

// The per-site genes/domains of what a reader read: marks for noOfSites
// sites, a domain named "Data" over every site added when none was read, and
// the sites of each domain (not of a gene, and only one with a start) given
// to it.
std::unique_ptr<TAllSiteDomainMark> BuildReaderSiteDomainMarks(TAllDomainInfo& domains,
                                                               std::int32_t noOfSites);

class TLexSeq : public TTokenizer {
public:
    explicit TLexSeq(IReaderCallbacks& callbacks = HeadlessReaderCallbacks());

    // The header of the text data format; a "!" followed by another word is
    // left for the body, which reads it as its first command.
    void ReadHeader();
    // Reads the body; true, or an exception (a parse error naming its line).
    bool ReadData();

    std::int32_t NoOfSites() const { return FNoOfSites; }
    const std::string& CodeTable() const { return FCodeTable; }

    // Taxon i's whole sequence (NoOfSites characters and a closing 0), each
    // identical symbol replaced by the first taxon's character of its block.
    std::unique_ptr<char[]> GetSequence(std::int32_t i) const;
    // The same block itself, handed over without a copy; the taxon's sequence
    // is gone from the reader afterwards (a second call fails).
    std::unique_ptr<char[]> TakeSequence(std::int32_t i);
    // When the declared counts fit the file, the rows of the declared taxa
    // share one block (one allocation, in large pages where the system
    // offers them): taxon i's sequence in it (checked as TakeSequence does),
    // or null for a taxon whose row is a block of its own.
    char* SequenceInSharedBlock(std::int32_t i);
    // The shared block itself, for the owner of the sequences in it; null
    // when there is none. The reader's rows in it are gone afterwards.
    std::unique_ptr<char[]> TakeSharedBlock();

    std::int32_t NoOfDomains() const { return FAllDomainInfo ? FAllDomainInfo->Count() : 0; }
    std::int32_t NoOfMarks() const { return FMarkSites.Count(); }
    std::int32_t MarkSite(std::int32_t i) const { return FMarkSites.Items(i); }
    char MarkLabel(std::int32_t i) const { return FMarkLabels.at(static_cast<std::size_t>(i)); }

    // Builds the per-site domains and labels once (after a successful read).
    void BuildSiteDomainMarks();
    // The lists as built; null once taken.
    TAllDomainInfo* AllDomainInfo() const { return FAllDomainInfo.get(); }
    TAllSiteDomainMark* AllSiteDomainMark() const { return FAllSiteDomainMark.get(); }
    // The store takes ownership of the lists.
    std::unique_ptr<TAllDomainInfo> TakeAllDomainInfo() { return std::move(FAllDomainInfo); }
    std::unique_ptr<TAllSiteDomainMark> TakeAllSiteDomainMark() {
        return std::move(FAllSiteDomainMark);
    }

    // The taxa per block and the number of blocks of what was read; names
    // that do not fill whole blocks fail with " Recheck the data file.".
    void CountBlocks(std::int32_t& taxaPerBlock, std::int32_t& blocks) const;

    // Whether a character may stand in a sequence of the current data type.
    bool IsValidSymbol(char c) const;

    // How a large interleaved file is shared among threads (the default:
    // ParallelReadingPort's when the reader was made).
    void SetParallelReading(const TParallelReading& reading) { FReading = reading; }
    // The bytes the several-thread scans of the last read fetched from the
    // file, windows read ahead included: their work, a measure for tests.
    std::int64_t ScannedBytes() const { return FScannedBytes; }

private:
    void HandleFormatOption(const std::string& name, const std::string& value);
    void ApplyDefaultFormat();
    void CheckBlockComplete() const;

    void ReadBody();
    void ReadSequence();
    void ReadDomainCommand(std::int32_t sitesSoFar, bool readStatement);
    void ReadMarkCommand(std::int32_t blockStart, std::int32_t blockEnd);
    void CloseDomain(std::int32_t sitesSoFar);
    void AskCountMismatch(const std::string& text) const;
    void AddSites(std::int32_t sites);
    void BuildAcceptTables();
    // At a label's "#" outside the first block: the plain pieces from here
    // read on several threads (ScanInterleavedBlocks), the reader moved on
    // past them. False when nothing was taken.
    bool ScanPlainPieces();

    std::int32_t FNoOfSites = 0;
    std::string FCodeTable;
    std::int32_t FDeclaredTaxa = 0;
    std::int32_t FDeclaredSites = 0;

    // Each taxon's sequence, its pieces written straight into it as they are
    // read (identical symbols resolved on the way), so the store takes the
    // block without a copy. Room beyond Size is reserved, not touched.
    struct TRow {
        char* Data = nullptr;        // Own's, or a slice of the shared block
        std::unique_ptr<char[]> Own; // null while the row is in the shared block
        std::size_t Size = 0;
        std::size_t Capacity = 0;
    };
    std::unique_ptr<char[]> FShared;
    char* FSharedStart = nullptr;
    std::size_t FSharedRows = 0;
    std::vector<TRow> FRows;
    std::size_t FPieceCount = 0;
    // The room a new row gets: the declared sites when the declared counts
    // fit in the file, else none (the row grows as it is read).
    std::size_t FRowReserve = 0;
    void AppendToRow(TRow& row, const char* bytes, std::size_t n);
    void CheckSequenceIndex(std::int32_t i) const;
    // The taxon the next piece belongs to, and the first taxon of the block.
    std::size_t FPieceTaxon = 0;
    std::size_t FBlockFirstTaxon = 0;
    // The raw label text of each taxon as first read: a later block's label
    // that is byte for byte the same needs no splitting or comparing.
    std::vector<std::string> FRawLabels;

    std::unique_ptr<TAllDomainInfo> FAllDomainInfo;
    std::unique_ptr<TAllSiteDomainMark> FAllSiteDomainMark;
    bool FMarksBuilt = false;

    TLongintList FMarkSites;
    std::string FMarkLabels;

    // The gene/domain being defined.
    bool FDomainOpen = false;
    std::int32_t FDomainStart = -1;
    std::string FDomainName;
    std::string FGeneName;
    TSnTokenCode FDomainProperty = snNoncoding;
    std::int32_t FCodonStart = 0;

    // Block bookkeeping.
    std::int32_t FSitesSoFar = 0;
    std::int32_t FTaxaPerBlock = 0;
    std::int32_t FBlocks = 0;
    std::int32_t FBlockSites = 0;
    std::int32_t FBlockTaxa = 0;
    std::int32_t FBlockStart = 0;
    std::int32_t FBlockEnd = 0;
    std::int32_t FBlockLength = 0;
    bool FFirstBlock = true;
    bool FPendingCommand = false;

    // Lower-case names of the first block, for the repeat test.
    std::unordered_map<std::string, std::int32_t> FNameIndex;
    // Bytes taken by the fast path: the valid symbols, without the identical
    // symbol for the first taxon of a block.
    std::array<bool, 256> FAcceptFirst{};
    std::array<bool, 256> FAcceptOther{};

    TParallelReading FReading = ParallelReadingPort().Get();
    // A scan that took nothing, or less than FReading.MinBytes, is not tried
    // again.
    bool FScanWorthTrying = true;
    std::int64_t FScannedBytes = 0;
};

} // namespace zelk
