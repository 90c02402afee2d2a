// The options of a sequence export and what it reads of the sequence explorer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ZelkConsts.h"

namespace zelk {

// Exactly one Format field is meant to be set.
struct TSeqExportOptions {
    bool IsNucData = true; // False: protein
    bool FilterCodonPositions = false;
    bool Skip1stPositions = false;
    bool Skip2ndPositions = false;
    bool Skip3rdPositions = false;
    bool SkipNoncodingSites = false;
    bool SkipMissingSites = false; // sites with missing data in any taxon
    bool SkipGapSites = false;     // sites with a gap in any taxon
    bool SiteNumbersAtLineEnd = false;
    bool SiteNumberHeader = false;
    bool Interleaved = false;
    bool HighlightedSitesOnly = false;
    bool UnhighlightedSitesOnly = false; // both set: no restriction
    bool FormatNexusBlocks = false;      // TAXA and CHARACTERS blocks
    bool FormatNexusData = false;        // one DATA block
    bool FormatZelk = false;             // the text data format
    bool FormatPhylip = false;
    bool FormatWorkbook = false; // the table, written to the file name
    bool FormatCsv = false;      // the table's comma-separated rows
    bool FormatFasta = false;
    bool IsCoding = false;
    bool TaxonNumbersAsNames = false; // "TX" and the 0-based position
    std::int32_t SitesPerLine = 60;   // rounded down to whole codons with IsCoding
    std::string Title;
    std::string Description; // nothing is written for an empty one
};

// The explorer's display choices that the export follows.
struct TSeqExportView {
    bool ShowIdenticalSymbol = false; // later taxa show IdenSym where they agree
    bool ShowGroupColumn = false;
    bool ShowSpeciesColumn = false;
    bool ShowPopulationColumn = false;
    TSiteAttrType HighlightedAttr = zlkNone;
};

// Where the lines of an export go, one call per line, without its line end.
class TSeqExportSink {
public:
    virtual ~TSeqExportSink() = default;
    virtual void Line(std::string_view line) = 0;
};

} // namespace zelk
