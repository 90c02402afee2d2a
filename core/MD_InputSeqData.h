// The active sequence data set: the loaded alignment's taxa, sites, genes and
// domains, site labels and genetic code, with the per-site attributes that
// analyses select sites by (recomputed lazily, one group at a time), the
// translated view of coding data, and the data subsets that analyses take.
// A reader creates it, sets its fields and calls Initialize; the global
// D_InputSeqData holds it while it is active. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/MCodons.h"
#include "core/MDomainInfo.h"
#include "core/MLongintList.h"
#include "core/MOtuInfo.h"
#include "core/MPartitionData.h"
#include "core/TPort.h"
#include "core/TSeqSubset.h"
#include "core/ZelkConsts.h"

namespace zelk {

class TNexusFile; // the parsed NEXUS file (data-file layer)
class TRuntimeProgress;
class TSequenceList;
class TPleaseWait;
struct TMotifSearchShared;
struct TMotifSearchData;
struct TSeqStatsOptions;
struct TSeqExportOptions;
struct TSeqExportView;
class TSeqExportSink;

using TIncludedSitesArray = std::vector<std::int32_t>;
// One attribute set per site, in one flat block.
using TSiteAttrArray = std::vector<TSiteAttr>;

enum TToDoSvType {
    svUpdateCodonSiteType,
    svUpdateNucVar,
    svUpdateAminoVar,
    svUpdateBasicCounts,
    svUpdateDegeneracy,
    svUpdateCodonStarts,
    svUpdateAASeq,
    svUpdateSpecial
};
ZELK_ENUM_NAMES(TToDoSvType, "svUpdateCodonSiteType", "svUpdateNucVar", "svUpdateAminoVar",
                "svUpdateBasicCounts", "svUpdateDegeneracy", "svUpdateCodonStarts", "svUpdateAASeq",
                "svUpdateSpecial");

// The attribute groups still to be recomputed; value n is bit n (the byte the
// data sessions store).
struct TToDoSv {
    std::uint8_t Bits = 0;

    constexpr TToDoSv() = default;
    constexpr TToDoSv(std::initializer_list<TToDoSvType> values) {
        for (const TToDoSvType v : values)
            Include(v);
    }
    constexpr bool Contains(TToDoSvType v) const { return (Bits >> static_cast<unsigned>(v)) & 1u; }
    constexpr void Include(TToDoSvType v) {
        Bits = static_cast<std::uint8_t>(Bits | (1u << static_cast<unsigned>(v)));
    }
    constexpr void Exclude(TToDoSvType v) {
        Bits = static_cast<std::uint8_t>(Bits & ~(1u << static_cast<unsigned>(v)));
    }
    constexpr bool Empty() const { return Bits == 0; }
    friend constexpr bool operator==(const TToDoSv&, const TToDoSv&) = default;
};

// What the data set reads of the sequence explorer window: whether it shows
// only the selected taxa (either of its two selection flags). The window layer
// installs it; without one every taxon is shown.
class ISeqDataExplorerTaxaView {
public:
    virtual ~ISeqDataExplorerTaxaView() = default;
    virtual bool ShowsSelectedTaxaOnly() const = 0;
};
// The port, and its installed view (one that shows every taxon when none is).
TPort<const ISeqDataExplorerTaxaView>& SeqDataExplorerTaxaViewPort();
const ISeqDataExplorerTaxaView& SeqDataExplorerTaxaView();

class TD_InputSeqData {
public:
    TD_InputSeqData();
    // Frees everything the set owns; a failure on the way is reported in a
    // warning box and the destruction completes.
    ~TD_InputSeqData();
    TD_InputSeqData(const TD_InputSeqData&) = delete;
    TD_InputSeqData& operator=(const TD_InputSeqData&) = delete;

    // ---- Fields (set by the reader before Initialize) ----
    std::string DataFileName;
    // Motif search: percent done of each running search thread, whether all
    // have finished (no search runs), and the window they report to.
    std::vector<std::int32_t> SearchProgress;
    bool SearchDone = true;
    std::unique_ptr<TRuntimeProgress> SearchProgressWindow;
    TIncludedSitesArray IncludedSites; // 1-based sites kept by the last subset build
    bool IsNuc = false;
    bool IsAmino = false;
    char GapSym = '-';
    char MissSym = '?';
    char IdenSym = '.';
    bool IsCoding = false;
    std::array<char, 64> CodeTable{}; // a NUL first character: no table
    std::string CodeTableName;
    std::int32_t NoOfTaxa = -1;
    std::unique_ptr<TAllOtuInfo> OtuInfos;
    // Sites of the current view: nucleotide or amino-acid sites, or codons while translated.
    std::int32_t NoOfSites = -1;
    std::int32_t NoOfNucSites = 0;
    std::unique_ptr<TAllSiteDomainMark> DomainMarks;
    // 0-based sites of the 1st, 2nd and 3rd base of each complete codon.
    std::unique_ptr<TLongintList> Codon1stPos, Codon2ndPos, Codon3rdPos;
    const char* FirstSeqData = nullptr; // GetSequence(0); not owned
    std::unique_ptr<TCodonInfo> CodonInfo;
    // Nucleotide data: NoOfNucSites entries; amino-acid data: NoOfSites. While
    // translated, the amino-acid attributes of codon j are in entry j.
    TSiteAttrArray SiteAttrArray;
    std::array<std::int32_t, zlkLast + 1> SiteCounts{}; // indexed by TSiteAttrType
    std::int32_t NoOfUsedSites = 0;
    std::int32_t NoOfUsedCodingSites = 0;
    std::int32_t MaxTaxaNameLen = 0;
    TToDoSv ToDoSv;
    std::unique_ptr<TLongintList> UsedOtuList; // display position -> taxon index
    TDomainInfo* CurrentDomain = nullptr;      // not owned
    TSearchResult CurrentSearchResult;         // the hit the explorer is to show
    std::unique_ptr<TAllDomainInfo> AllDomainInfo;
    std::vector<std::unique_ptr<TSearchResult>> FSearchResults;

    // ---- Life cycle ----
    // Sizes the attribute block, builds the display list and computes the
    // codon position of every site; every other group is marked pending.
    void Initialize();
    // Hands a taxon's sequence block (NoOfNucSites + 1 characters, or
    // NoOfSites + 1 for amino-acid data) to the set, which keeps it for as long
    // as it lives, and points the taxon's Data at it.
    void AdoptSequenceData(TOtuInfo& otu, std::unique_ptr<char[]> block);
    // Hands over a block that holds the sequences of several taxa, whose Data
    // the caller points into it; the set keeps it for as long as it lives.
    void AdoptSharedSequenceBlock(std::unique_ptr<char[]> block);

    // A restored data session: every taxon gets a translation block of (sites
    // div 3) + 1 characters, filled at once when the view is translated (the
    // codon lists and the code table must then be there).
    void RestoreTranslationBlocks(bool translated);

    // ---- Data session ----
    // Writes the data session of this data set, its view state and the main
    // window's title and description. The file is written to a new file in
    // its folder that then replaces it, so a failure leaves any earlier file
    // as it was. Errors are shown, not passed on.
    void SaveSession(const std::string& fileName);
    // A counted text; a failure raises "Unable to write string \"text\" to
    // file " and the reason.
    static void WriteSessionString(std::ostream& stream, const std::string& text);
    // The first size (1 to 4) bytes of value, little-endian; a failure raises
    // "Unable to write integer \"value of size size to file " and the reason.
    static void WriteSessionInteger(std::ostream& stream, std::int32_t value, std::int32_t size);

    // ---- Sequences ----
    // The data block of the taxon at display position i (its translation while translated).
    const char* GetSequence(std::int32_t i) const;
    // One TSequence per taxon, in taxon order; the caller owns the list.
    std::unique_ptr<TSequenceList> GetSequenceList() const;
    std::string GetTaxonName(std::int32_t i) const;
    std::string GetGroupName(std::int32_t i) const;
    std::string GetSpeciesName(std::int32_t i) const;
    std::string GetPopName(std::int32_t i) const;
    bool IsTaxonUsed(std::int32_t i) const;

    // ---- Genetic code ----
    // table must hold 64 characters (up to a NUL, when it has one).
    void SetCodeTable(std::string_view table);
    std::string GetCodeTable() const;
    char CodonToAmino(char b1, char b2, char b3) const;

    // ---- Domains and labels (sites of the current view) ----
    TDomainInfo* GetDomainOfSite(std::int32_t site) const;
    std::string GetDomainName(std::int32_t site) const;
    std::string GetGeneName(std::int32_t site) const;
    char GetSiteLabel(std::int32_t site) const;
    std::int32_t NoOfDomains() const;
    std::int32_t NoOfSiteLabels() const;
    char SiteLabelAt(std::int32_t i) const;

    // ---- Site attributes ----
    bool SiteHasAttr(std::int32_t site, TSiteAttrType attr) const;
    std::int32_t CountSitesWithAttr(TSiteAttrType attr) const;
    // Runs every pending attribute group, after CheckUsedTaxa.
    void UpdateSiteAttributes();
    // Marks the groups that depend on the taxa in use (variability,
    // degeneracy, special marks, counts) when the taxa's used flags changed
    // since the attributes were last brought up to date. Anything that stores
    // ToDoSv with the attributes calls it first.
    void CheckUsedTaxa();
    bool IsSiteInUse(std::int32_t site) const;

    // ---- Taxa in use and hand-over ----
    void UpdateUsedOtuList();
    void SetAllDomainInfo(std::unique_ptr<TAllDomainInfo> domains);
    void SetNexusFile(std::shared_ptr<TNexusFile> file);
    TNexusFile* NexusFile() const { return FNexusFile.get(); }
    std::int32_t DisplayIndexOfOtu(std::int32_t taxonIndex) const;

    // ---- Offered ----
    static bool IsNucleotide(char ch);
    // Name searches over the display list; positions are 1-based, -1 = none.
    std::int32_t SearchTaxonNameForward(const std::string& query, std::int32_t start,
                                        TRuntimeProgress& progress) const;
    std::int32_t SearchTaxonNameBackward(const std::string& query, std::int32_t start,
                                         TRuntimeProgress& progress) const;
    std::int32_t SearchGroupNameForward(const std::string& query, std::int32_t start,
                                        TRuntimeProgress& progress) const;
    std::int32_t SearchGroupNameBackward(const std::string& query, std::int32_t start,
                                         TRuntimeProgress& progress) const;

    // ---- Translation ----
    bool Translate();
    void Untranslate();
    bool IsTranslated() const;

    // ---- Data subsets for analyses ----
    // LabelsUsed: texts whose first characters are the chosen site labels
    // (null = none). Buffers are owned by the caller through Seqs.
    using TSeqBuffers = std::vector<std::unique_ptr<char[]>>;
    void PrepareDataSubset(TDataSubsetOptions Options, TSeqBuffers& Seqs,
                           const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs,
                           std::int32_t& NoOfSubsetSites,
                           const std::vector<std::string>* LabelsUsed,
                           const std::string& RecodeScheme, double SiteCoverage);
    // The subset of PrepareDataSubset as a value that owns its rows and the
    // sites taken. Launchers take it on the GUI thread and hand it to their
    // workers, which never read the active data set.
    TSeqSubset TakeSubset(TDataSubsetOptions Options, const std::vector<TOtuInfo*>& Otus,
                          const std::vector<std::string>* LabelsUsed,
                          const std::string& RecodeScheme, double SiteCoverage);
    void PrepareDataSubsetList(TDataSubsetOptions Options, std::vector<std::string>& Strings,
                               const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs,
                               std::int32_t& NoOfSubsetSites,
                               const std::vector<std::string>* LabelsUsed,
                               const std::string& RecodeScheme, double SiteCoverage);
    // ConstContribute, the steps of the sites that are not informative, is a
    // sum over sites and is 64-bit.
    void PrepareSubsetBuffers(TDataSubsetOptions Options, TSeqBuffers& Seqs,
                              const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs,
                              std::int32_t& NoOfSubsetSites, std::int32_t& NoOfInfoSites,
                              std::int64_t& ConstContribute,
                              const std::vector<std::string>* LabelsUsed,
                              const std::string& RecodeScheme, double SiteCoverage);
    // SiteNumbers receives the 1-based site of the first base of each taken codon.
    void PrepareCodonDataForSelection(TLongintList& SiteNumbers, TDataSubsetOptions Options,
                                      TSeqBuffers& Seqs, const std::vector<TOtuInfo*>& Otus,
                                      std::int32_t& NoOfSeqs, std::int32_t& NoOfSubsetSites,
                                      const std::vector<std::string>* LabelsUsed,
                                      double SiteCoverage);
    void PrepareDataSubsetByDomain(TDataSubsetOptions Options,
                                   TAList<std::vector<std::string>>& Subsets,
                                   const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs,
                                   std::int32_t& NoOfSubsetSites,
                                   const std::vector<std::string>* LabelsUsed,
                                   const std::string& RecodeScheme, double SiteCoverage);
    void GetSelectedOtuList(std::vector<TOtuInfo*>& list) const;
    std::int32_t CountSitesToUse(TDataSubsetOptions Options,
                                 const std::vector<std::string>* LabelsUsed) const;
    static std::int32_t MaxMissingTaxa(TDataSubsetOptions Options, std::int32_t TaxaCount,
                                       double SiteCoverage);

    // ---- Statistics (core/MSeqDataStats.cpp) ----
    // Each report puts its text lines, or its table rows, into output, or
    // writes the table to fileName (options.Output). Taxa in use and sites of
    // used genes and domains count.
    void ComputeAminoAcidComposition(std::vector<std::string>& output, const std::string& fileName,
                                     const TSeqStatsOptions& options);
    void ComputeNucleotideComposition(std::vector<std::string>& output, const std::string& fileName,
                                      const TSeqStatsOptions& options);
    // Raises "You need to select at least two sequences." with fewer than two taxa in use.
    void ComputeNucPairFrequencies(std::vector<std::string>& output, const std::string& fileName,
                                   const TSeqStatsOptions& options, bool directional);
    void ComputeCodonUsage(std::vector<std::string>& output, const std::string& fileName,
                           const TSeqStatsOptions& options);
    // Raises MaxTaxaNameLen to the longest taxon name (never lowers it).
    void UpdateMaxNameLength();

    // ---- Export (core/MSeqDataExport.cpp) ----
    // Clears output and fills it with the export of the taxa in use and the
    // sites the options include: the text data format, NEXUS, PHYLIP or FASTA
    // lines, or the table's rows; the workbook is written to fileName as
    // comma-separated text. Errors leave as Exception with output empty.
    bool ExportSequences(const std::string& fileName, std::vector<std::string>& output,
                         const TSeqExportOptions& options, const TSeqExportView& view);
    // The same lines handed to sink as they are made, straight from the rows;
    // on an error the sink may have received a part of them.
    bool ExportSequences(const std::string& fileName, TSeqExportSink& sink,
                         const TSeqExportOptions& options, const TSeqExportView& view);
    // The export written to fileName (the table's rows for the comma-separated
    // output) through a new file renamed into place, so a failed export leaves
    // the file as it was.
    bool ExportSequencesToFile(const std::string& fileName, const TSeqExportOptions& options,
                               const TSeqExportView& view);
    // Appends a minimal NEXUS file of the sequences, named TX0, TX1, ...; each
    // sequence must hold at least noOfSites characters.
    void ExportNexus(std::vector<std::string>& lines, const std::vector<std::string>& sequences,
                     std::int32_t noOfSites) const;

    // ---- Motif search and its results (core/MSeqDataSearch.cpp) ----
    void AddSearchResult(std::unique_ptr<TSearchResult> result);
    std::int32_t SearchResultCount() const;
    // Raises "Out of Bounds error, accessing invalid index of FSearchResults".
    const TSearchResult& SearchResult(std::int32_t i) const;
    void ClearSearchResults();
    void SetCurrentSearchResult(const TSearchResult& result);
    // After the explorer moved the taxon at display position from to position
    // to (both 1-based), the hits follow their taxa.
    void MoveSearchResults(std::int32_t from, std::int32_t to);
    // One worker thread per motif of more than 2 letters, over a copy of the
    // sequences; the hits arrive in the result list (or, with selectFound, as
    // the current result) through synchronised calls. Motifs that are not
    // sequence letters are refused before any thread starts.
    void SearchMotifsThreaded(const std::vector<std::string>& motifs, std::int32_t startOtu,
                              std::int32_t startSite, bool stopAtFirst, bool selectFound,
                              TRuntimeProgress* progress);
    // Asks the running search threads to stop; the search still completes.
    void StopMotifSearch();
    // Whether search threads run, and waiting until none does.
    bool MotifSearchRunning() const;
    void WaitForMotifSearch();
    // Stepwise search on the calling thread allowing the given number of
    // mismatching letters, and the search for each motif's fewest mismatches.
    void SearchMotifs(const std::vector<std::string>& motifs, std::string& message,
                      std::int32_t ambiguities, TRuntimeProgress& progress);
    void SearchBestMatches(const std::vector<std::string>& motifs, std::string& message,
                           TRuntimeProgress& progress);
    // Whether the motif (upper-cased letters) matches the taxon at display
    // position taxon from site start with at most ambiguities mismatches; the
    // hit is added to the list when addHit is set.
    bool MatchMotifAt(const std::string& motif, std::int32_t taxon, std::int32_t start,
                      std::int32_t ambiguities, bool addHit);
    // The hits sorted by taxon and site: text lines (EXtext), table rows
    // (EXcsvDisp, EXcsvSave) or the table written to fileName (EXexcelDisp,
    // EXexcelSave). busy may be null.
    void ExportSearchResults(std::vector<std::string>& output, const std::string& fileName,
                             TExportType kind, TPleaseWait* busy);
    // Adds every variant of the motif with letters replaced by ".", down to stopDepth.
    static void GenerateMotifVariants(const std::string& motif, std::int32_t depth,
                                      std::int32_t stopDepth, std::set<std::string>& list);
    // Called by the search threads under the shared lock.
    void MotifSearchProgress(std::int32_t thread, std::int32_t percent);
    void CheckMotifSearchDone();

private:
    void UpdateCodonSiteType();
    void UpdateCodonStarts();
    void UpdateNucVar();
    void UpdateAminoVar();
    void UpdateDegeneracy();
    void UpdateSpecial();
    void UpdateBasicCounts();
    void BuildAminoSeqs();
    void CountAttrs(std::initializer_list<TSiteAttrType> attrs, std::int32_t sites);
    std::int32_t CountAttrOver(TSiteAttrType attr, std::int32_t sites) const;
    void MarkTaxaDependentGroups();
    std::vector<bool> UsedFlags() const;
    std::vector<const char*> UsedTaxaData(bool amino) const;
    bool IsCodingNuc() const { return IsNuc && IsCoding; }
    std::int32_t NoOfCodons() const { return Codon1stPos ? Codon1stPos->Count() : 0; }
    bool IsSiteToUse(TDataSubsetOptions Options, const std::vector<std::string>* LabelsUsed,
                     std::int32_t s1, std::int32_t s2, std::int32_t s3) const;
    std::int32_t SearchNames(bool groups, bool forward, const std::string& query,
                             std::int32_t start, TRuntimeProgress& progress) const;
    // The session file's bytes, "#BAD" first and replaced by "#ZDS" at the end.
    void WriteSession(std::ostream& out, std::int32_t taxa, std::int32_t sites);
    // One subset build: the request, the taxa's data and the reusable column.
    struct TSubsetWalk;
    TSubsetWalk StartSubsetWalk(TDataSubsetOptions Options, const std::vector<TOtuInfo*>& Otus,
                                const std::string& RecodeScheme, double SiteCoverage) const;
    // Walks the sites (codons in codon mode) from first to last that pass the
    // site selection and hands each taken column, as written to the buffers,
    // to take together with its 0-based sites (s2, s3 are -1 outside codon mode).
    void WalkSubsetColumns(TSubsetWalk& walk, std::int32_t first, std::int32_t last,
                           const std::vector<std::string>* LabelsUsed,
                           const std::function<void(std::string_view column, std::int32_t s1,
                                                    std::int32_t s2, std::int32_t s3)>& take);

    // The subset's columns written into the rows that rows(m) gives, one a
    // taxon of Otus, each for at most the m sites the selection counts; the
    // number of sites taken, or -1 when the selection counts none (rows is
    // not called then). IncludedSites holds the sites taken.
    std::int32_t WriteSubsetRows(TDataSubsetOptions Options, const std::vector<TOtuInfo*>& Otus,
                                 const std::vector<std::string>* LabelsUsed,
                                 const std::string& RecodeScheme, double SiteCoverage,
                                 const std::function<std::vector<char*>(std::size_t sites)>& rows);

    std::vector<std::unique_ptr<char[]>> FDataBlocks; // sequence blocks handed over by the reader
    std::unique_ptr<char[]> FAminoBlock;              // every taxon's AminoData, one after another
    std::shared_ptr<TNexusFile> FNexusFile;
    std::vector<bool> FAttrUsedFlags; // taxa in use when the variability was last computed
    std::shared_ptr<TMotifSearchShared> FSearchShared;   // of the running or last threaded search
    std::shared_ptr<const TMotifSearchData> FSearchData; // the sequences it searched
    std::int32_t SearchMotif(const std::string& motif, std::int32_t ambiguities, bool addHits,
                             TRuntimeProgress& progress, std::int32_t j, std::int32_t n,
                             bool bestMatch, bool& stopped);
    bool LetterMatches(char c, char m) const;
};

// The active sequence data set; null when no sequence data is loaded. A slot
// of ActiveData() (core/TActiveData).
extern std::unique_ptr<TD_InputSeqData>& D_InputSeqData;

} // namespace zelk
