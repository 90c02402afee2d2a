#include "core/MD_InputSeqData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/BinaryStreamIO.h"
#include "core/CodeTables.h"
#include "core/MD_Sequences.h"
#include "core/MPleaseWait.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MSeqDataSearchThreads.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/MainWindowState.h"
#include "core/TWorkerPool.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// Without an explorer window every taxon is shown.
class TAllTaxaView final : public ISeqDataExplorerTaxaView {
public:
    bool ShowsSelectedTaxaOnly() const override { return false; }
};

const ISeqDataExplorerTaxaView& AllTaxaView() {
    static const TAllTaxaView view;
    return view;
}

// The busy indicator of one attribute update: the percentage moves once per
// 1 % of the work. Work below 100 units has no percentage steps at all.
class TAttrBusy {
public:
    // The window opens when one percent of the work exceeds threshold, or at once on request: with
    // threshold 400 the work has to reach 40100 units. FShown remembers the choice, so the
    // destructor hides only a window that this object has shown.
    TAttrBusy(const char* action, std::int64_t work, std::int64_t threshold, bool showAtOnce)
        : FStep(work / 100) {
        FWait.SetCaption(ZelkShortVersion() + ": Updating site attributes");
        FWait.SetAction(action);
        FShown = showAtOnce || FStep > threshold;
        if (FShown)
            FWait.Show();
    }
    ~TAttrBusy() {
        if (FShown)
            FWait.Hide();
    }
    TAttrBusy(const TAttrBusy&) = delete;
    TAttrBusy& operator=(const TAttrBusy&) = delete;

    // done counts from the start of the work, not since the last call. With work 1000 FStep is 10,
    // so 350 done gives 35. The window is touched only when the percentage changes, which keeps
    // calls from tight loops cheap.
    void Done(std::int64_t done) {
        if (FStep <= 0)
            return;
        const std::int64_t percent = done / FStep;
        if (percent != FPercent) {
            FPercent = percent;
            FWait.SetPercentDone(static_cast<std::int32_t>(percent));
        }
    }

private:
    TPleaseWait FWait;
    std::int64_t FStep;
    std::int64_t FPercent = 0;
    bool FShown = false;
};

// The attributes one variability rule sets.
struct TVarAttrs {
    // Nucleotide and amino-acid results have marks of their own, so both can stand in one
    // SiteAttrArray entry. UpdateBasicCounts later copies the set that fits the view to the
    // general marks.
    TSiteAttrType Gap, Missing, Const, Var, ParsimInfo, Singleton;
};
constexpr TVarAttrs NucVarAttrs{zlkNucGap, zlkNucMissing,    zlkNucConst,
                                zlkNucVar, zlkNucParsimInfo, zlkNucSingleton};
constexpr TVarAttrs AminoVarAttrs{zlkAminoGap, zlkAminoMissing,    zlkAminoConst,
                                  zlkAminoVar, zlkAminoParsimInfo, zlkAminoSingleton};

// Class of each character: a residue index below NumValid, then gap, then missing.
struct TResidueClasses {
    std::array<std::uint8_t, 256> Of{};
    std::int32_t NumValid = 0;
    // With NumValid 4 the classes are 0 to 3 for residues, 4 for the gap and 5 for missing; a row
    // of counts is therefore NumValid + 2 wide.
    std::uint8_t GapClass() const { return static_cast<std::uint8_t>(NumValid); }
    std::uint8_t MissingClass() const { return static_cast<std::uint8_t>(NumValid + 1); }
};

// Covers all 256 byte values, so a look-up needs no range test. Letters are upper-cased first,
// which puts both cases into one class.
TResidueClasses MakeResidueClasses(bool nucleotides, char gapSym) {
    TResidueClasses r;
    r.NumValid = nucleotides ? 4 : 20;
    for (int i = 0; i < 256; ++i) {
        const char u = UpperChar(static_cast<char>(i));
        // Missing is the starting point: a byte that neither the alphabet nor the gap symbol
        // claims stays in this class.
        std::uint8_t cls = r.MissingClass();
        if (nucleotides) {
            const std::uint8_t idx = NucLetterToIndex(u); // T and U share index 1
            if (idx < 4)
                cls = idx;
        } else if (IsAminoLetter(u)) {
            cls = AminoLetterToIndex(u);
        }
        // A residue keeps its class even when the gap symbol is the same letter; the gap takes
        // over only bytes that would otherwise count as missing.
        if (cls == r.MissingClass() && u == gapSym)
            cls = r.GapClass();
        r.Of[static_cast<std::size_t>(i)] = cls;
    }
    return r;
}

// The bytes of each residue class and of the gap, when every one of these
// classes has one to four bytes (nucleotides: A a, C c, G g, T t U u, the
// gap); the lists are padded with their first byte.
struct TClassBytes {
    static constexpr std::size_t MaxClasses = 5;
    std::array<std::array<unsigned char, 4>, MaxClasses> Bytes{};
    std::size_t Classes = 0; // residues and the gap; 0: the classes do not fit
};

// Returns Classes 0 when the sets do not fit, and CountTile then uses the table. Amino acids have
// 21 counted classes, more than MaxClasses, so they go through the table; nucleotides have 5.
TClassBytes ClassBytesOf(const TResidueClasses& classes) {
    TClassBytes out;
    const auto counted = static_cast<std::size_t>(classes.NumValid) + 1;
    if (counted > TClassBytes::MaxClasses)
        return out;
    std::array<std::size_t, TClassBytes::MaxClasses> size{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t k = classes.Of[b];
        // Bytes of the missing class are not listed; CountTile finds their number by subtraction.
        if (k >= counted)
            continue;
        if (size[k] == 4)
            return out;
        out.Bytes[k][size[k]++] = static_cast<unsigned char>(b);
    }
    for (std::size_t k = 0; k < counted; ++k) {
        // A class without any byte has nothing to pad with, for example the gap when its symbol
        // already counts as a residue.
        if (size[k] == 0)
            return out;
        // Repeating a byte cannot count a residue twice, because CountTile joins the four
        // comparisons with a bitwise or. A gap symbol '-' becomes four equal bytes.
        for (std::size_t j = size[k]; j < 4; ++j)
            out.Bytes[k][j] = out.Bytes[k][0];
    }
    out.Classes = counted;
    return out;
}

// counts[i * width + class] of the tile's n sites from s0: through byte sets
// on whole vectors (byte counters, added up every 255 rows), else a table
// look-up per residue. The missing class holds what no other class took.
void CountTile(const std::vector<const char*>& rows, std::int32_t s0, std::int32_t n,
               const TResidueClasses& classes, const TClassBytes& bytes,
               std::vector<std::uint8_t>& small, std::vector<std::int32_t>& counts) {
    // counts holds one run of width numbers per site: residues first, then the gap, then missing.
    // n may be smaller than the buffers allow, as in the last tile.
    const std::size_t width = static_cast<std::size_t>(classes.NumValid) + 2;
    std::fill(counts.begin(), counts.end(), 0);
    if (bytes.Classes == 0) {
        for (const char* row : rows) {
            const char* p = row + s0;
            std::int32_t* c = counts.data();
            for (std::int32_t i = 0; i < n; ++i, c += width)
                ++c[classes.Of[static_cast<unsigned char>(p[i])]];
        }
        return;
    }
    const auto tile = static_cast<std::size_t>(n);
    // small keeps one run of n byte counters per class, while counts keeps the classes of a site
    // together, so adding up also turns the layout round. The byte counters restart from zero
    // afterwards.
    const auto flush = [&] {
        for (std::size_t k = 0; k < bytes.Classes; ++k)
            for (std::size_t i = 0; i < tile; ++i)
                counts[i * width + k] += small[k * tile + i];
        std::fill(small.begin(), small.end(), std::uint8_t{0});
    };
    std::fill(small.begin(), small.end(), std::uint8_t{0});
    std::int32_t batch = 0;
    for (const char* row : rows) {
        const auto* p = reinterpret_cast<const unsigned char*>(row + s0);
        for (std::size_t k = 0; k < bytes.Classes; ++k) {
            const auto [v0, v1, v2, v3] = bytes.Bytes[k];
            std::uint8_t* const c = small.data() + k * tile;
            for (std::size_t i = 0; i < tile; ++i) {
                const unsigned char x = p[i];
                c[i] = static_cast<std::uint8_t>(c[i] +
                                                 ((x == v0) | (x == v1) | (x == v2) | (x == v3)));
            }
        }
        // One row adds at most 1 to a byte counter, so after 255 rows it may stand at 255 and one
        // more would wrap to 0. With 600 rows the counters are added up at 255, at 510 and, for
        // the remaining 90, after the loop.
        if (++batch == 255) {
            flush();
            batch = 0;
        }
    }
    flush();
    const auto taxa = static_cast<std::int32_t>(rows.size());
    const std::size_t missing = classes.MissingClass();
    for (std::size_t i = 0; i < tile; ++i) {
        std::int32_t* c = counts.data() + i * width;
        std::int32_t taken = 0;
        for (std::size_t k = 0; k < bytes.Classes; ++k)
            taken += c[k];
        // Each row puts one byte into one class, so whatever the listed classes leave over is
        // missing: 10 rows with 7 residues and 1 gap give 2.
        c[missing] = taxa - taken;
    }
}

// Runs body(first, end) over tiles [0, tiles), each tile's results its own:
// on the processors when the work (bytes read) is large, else in turn on the
// calling thread; the busy indicator shows doneAfter(tiles done) either way.
void ForEachTile(std::int64_t tiles, std::int64_t work, TAttrBusy& busy,
                 const std::function<std::int64_t(std::int64_t tilesDone)>& doneAfter,
                 const std::function<void(std::int64_t first, std::int64_t end)>& body) {
    // Work below 8388608 bytes stays on the calling thread. The number of threads is also capped
    // by the tiles, so a single tile starts no pool and zero tiles run nothing.
    constexpr std::int64_t ParallelWork = std::int64_t{8} << 20;
    const auto threads = static_cast<std::int32_t>(
        std::min<std::int64_t>(work >= ParallelWork ? TWorkerPool::ProcessorCount() : 1, tiles));
    if (threads <= 1) {
        for (std::int64_t t = 0; t < tiles; ++t) {
            body(t, t + 1);
            busy.Done(doneAfter(t + 1));
        }
        return;
    }
    // From here body runs on several threads at once, so it may write only to places that belong
    // to its own tiles. The bodies passed in below keep their scratch buffers to themselves for
    // this reason.
    TWorkerPool pool(threads);
    pool.ParallelFor(tiles, 1, body, [&](std::int64_t done) {
        busy.Done(doneAfter(done));
        return false;
    });
}

// The variability rule for the n sites of one tile from s0.
void VariabilityOfTile(const std::vector<const char*>& rows, std::int32_t s0, std::int32_t n,
                       const TResidueClasses& classes, const TClassBytes& bytes, const TVarAttrs& a,
                       TSiteAttr* attrs, std::vector<std::uint8_t>& small,
                       std::vector<std::int32_t>& counts) {
    const std::size_t width = static_cast<std::size_t>(classes.NumValid) + 2;
    CountTile(rows, s0, n, classes, bytes, small, counts);
    const std::int32_t* c = counts.data();
    for (std::int32_t i = 0; i < n; ++i, c += width) {
        TSiteAttr& attr = attrs[s0 + i];
        // All six marks are cleared first, because the rule runs again after the taxa in use have
        // changed and old results must not survive.
        for (const TSiteAttrType t : {a.Const, a.Gap, a.Missing, a.Var, a.ParsimInfo, a.Singleton})
            attr.Exclude(t);
        if (c[classes.GapClass()] > 0)
            attr.Include(a.Gap);
        if (c[classes.MissingClass()] > 0)
            attr.Include(a.Missing);
        // Traced: A 3, C 2 give valid 5, distinct 2, repeated 2, so the site is variable and
        // parsimony-informative. A 4, G 1 give repeated 1, so variable and singleton. A 1, G 1
        // give valid 2, so variable only.
        std::int32_t valid = 0, distinct = 0, repeated = 0;
        for (std::int32_t r = 0; r < classes.NumValid; ++r) {
            valid += c[r];
            distinct += c[r] > 0;
            repeated += c[r] >= 2;
        }
        // With no residue or a single one there is nothing to compare: the site is neither
        // constant nor variable, though its gap and missing marks stand.
        if (valid <= 1)
            continue;
        if (distinct < 2) {
            attr.Include(a.Const);
            continue;
        }
        attr.Include(a.Var);
        if (repeated >= 2)
            attr.Include(a.ParsimInfo);
        else if (valid > 2)
            attr.Include(a.Singleton);
    }
}

// The variability rule over the rows (one per used taxon) for sites
// 0 .. sites-1, written into attrs[0 .. sites-1]. Sites are taken in tiles so
// that every row is read contiguously; the counts are those of a column walk.
void ApplyVariability(const std::vector<const char*>& rows, std::int32_t sites,
                      const TResidueClasses& classes, const TVarAttrs& a, TSiteAttr* attrs,
                      TAttrBusy& busy) {
    constexpr std::int32_t Tile = 1024;
    const std::size_t width = static_cast<std::size_t>(classes.NumValid) + 2;
    const TClassBytes bytes = ClassBytesOf(classes);
    const auto taxa = static_cast<std::int64_t>(rows.size());
    // Rounds up: 2500 sites make (2500 + 1023) / 1024 = 3 tiles, the last with 2500 - 2048 = 452
    // sites.
    const std::int64_t tiles = (std::int64_t{sites} + Tile - 1) / Tile;
    ForEachTile(
        tiles, taxa * sites, busy,
        [&](std::int64_t done) { return std::min<std::int64_t>(done * Tile, sites) * taxa; },
        [&](std::int64_t first, std::int64_t end) {
            // The buffers are made inside the body, so threads do not share them. Tiles write to
            // separate stretches of attrs, so no lock is needed.
            std::vector<std::int32_t> counts(static_cast<std::size_t>(Tile) * width);
            std::vector<std::uint8_t> small(TClassBytes::MaxClasses *
                                            static_cast<std::size_t>(Tile));
            for (std::int64_t tile = first; tile < end; ++tile)
                VariabilityOfTile(rows, static_cast<std::int32_t>(tile) * Tile,
                                  std::min(Tile, sites - static_cast<std::int32_t>(tile) * Tile),
                                  classes, bytes, a, attrs, small, counts);
        });
}

// Base of a codon letter in either case (T and U 0, C 1, A 2, G 3), else
// 0xC0: the base codes that TCodons::CodonIndex combines.
constexpr std::array<std::uint8_t, 256> CodonBaseTable() {
    // 0xC0 lies above the two bits of a real base, so a single unknown letter shows in the or of
    // three codes: C, A, N give 1 | 2 | 0xC0, which exceeds 3. UpdateDegeneracy tests codons this
    // way.
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = 0xC0;
    for (const char* p = "TtUu"; *p; ++p)
        t[static_cast<unsigned char>(*p)] = 0;
    t['C'] = t['c'] = 1;
    t['A'] = t['a'] = 2;
    t['G'] = t['g'] = 3;
    return t;
}
constexpr std::array<std::uint8_t, 256> CodonBase = CodonBaseTable();

// Two different domains of one gene count as the same, so a codon may begin in one and end in the
// next. Two sites without a domain match as well, since both pointers are null.
bool SameCodonDomain(const TDomainInfo* a, const TDomainInfo* b) {
    if (a == b)
        return true;
    return a && b && a->GeneName == b->GeneName;
}

} // namespace

// A function-local static is set up at first use, so the port can be asked for at any time during
// start-up. Until another view is put in, it answers with AllTaxaView.
TPort<const ISeqDataExplorerTaxaView>& SeqDataExplorerTaxaViewPort() {
    static TPort<const ISeqDataExplorerTaxaView> port(&AllTaxaView);
    return port;
}

const ISeqDataExplorerTaxaView& SeqDataExplorerTaxaView() {
    return SeqDataExplorerTaxaViewPort().Get();
}

// ---- Life cycle -------------------------------------------------------------------

TD_InputSeqData::TD_InputSeqData() = default;

// Tears down in an order that leaves no pointer into freed memory: the search is detached first,
// the taxa lose their Data and AminoData pointers, and then the blocks behind them go. An
// exception that leaves a destructor ends the program, so errors become a message instead.
TD_InputSeqData::~TD_InputSeqData() {
    try {
        DetachMotifSearch(FSearchShared);
        SiteAttrArray.clear();
        FNexusFile.reset();
        CodonInfo.reset();
        Codon1stPos.reset();
        Codon2ndPos.reset();
        Codon3rdPos.reset();
        UsedOtuList.reset();
        if (OtuInfos)
            for (std::int32_t i = 0; i < OtuInfos->NoOfOtus(); ++i)
                if (TOtuInfo* otu = OtuInfos->Otu(i)) {
                    otu->AminoData = nullptr;
                    otu->Data = nullptr;
                }
        FAminoBlock.reset();
        FDataBlocks.clear();
        OtuInfos.reset();
        DomainMarks.reset();
        AllDomainInfo.reset();
        FSearchResults.clear();
    } catch (const std::exception& e) {
        try {
            ZelkUI().MessageDlg(std::string(),
                                "ZELK Encountered an error while closing the file.  Please submit "
                                "a bug report with details about how this happened, the data "
                                "file, and this information: \n\r" +
                                    std::string(e.what()),
                                mtWarning, mbOK, 0);
        } catch (...) {
            // The message could not be shown; destruction completes all the same.
        }
    }
}

// The taxon gets a plain pointer and FDataBlocks the ownership. Moving the unique_ptr does not
// move the characters, so Data stays valid until FDataBlocks is cleared.
void TD_InputSeqData::AdoptSequenceData(TOtuInfo& otu, std::unique_ptr<char[]> block) {
    otu.Data = block.get();
    FDataBlocks.push_back(std::move(block));
}

// Takes ownership only: no taxon is passed, so pointing Data into the block is left to the caller.
void TD_InputSeqData::AdoptSharedSequenceBlock(std::unique_ptr<char[]> block) {
    FDataBlocks.push_back(std::move(block));
}

void TD_InputSeqData::Initialize() {
    SiteAttrArray.assign(static_cast<std::size_t>(std::max(NoOfSites, 0)), TSiteAttr{});
    if (IsNuc) {
        NoOfNucSites = NoOfSites;
        IsAmino = false;
    }
    UsedOtuList = std::make_unique<TLongintList>();
    UpdateUsedOtuList();
    // GetSequence goes through the display list, so UpdateUsedOtuList has to run before this.
    FirstSeqData = UsedOtuList->Count() > 0 ? GetSequence(0) : nullptr;

    // The assignment drops the flags of earlier data. Codon position marks come first because
    // UpdateCodonStarts and the site selection read them.
    ToDoSv = {svUpdateCodonSiteType};
    UpdateCodonSiteType();
    ToDoSv.Include(svUpdateBasicCounts);
    if (IsAmino) {
        ToDoSv.Include(svUpdateAminoVar);
    } else if (IsNuc) {
        ToDoSv.Include(svUpdateNucVar);
        ToDoSv.Include(svUpdateSpecial);
    }
    if (IsCodingNuc()) {
        if (!CodonInfo)
            CodonInfo = std::make_unique<TCodonInfo>();
        if (CodeTable[0] == '\0')
            SetCodeTable(StandardCodeTable());
        CodonInfo->SetCodeTable(std::string_view(CodeTable.data(), CodeTable.size()));
        // The lists start empty; the svUpdateCodonStarts flag set below has UpdateCodonStarts fill
        // them before they are used.
        Codon1stPos = std::make_unique<TLongintList>();
        Codon2ndPos = std::make_unique<TLongintList>();
        Codon3rdPos = std::make_unique<TLongintList>();
        for (const TToDoSvType t :
             {svUpdateAminoVar, svUpdateDegeneracy, svUpdateCodonStarts, svUpdateAASeq})
            ToDoSv.Include(t);
    }
    // With no flags stored, the next CheckUsedTaxa takes the current choice of taxa as its
    // starting point instead of seeing a change.
    FAttrUsedFlags.clear();
}

// ---- Sequences ----------------------------------------------------------------------

const char* TD_InputSeqData::GetSequence(std::int32_t i) const {
    // i is a position in the display list, not a taxon index. The result points to the translation
    // while codons are shown and to the stored sequence otherwise; the memory stays with the data
    // set. Failures leave as an Exception with one common prefix, whichever type they had.
    try {
        if (!UsedOtuList || !OtuInfos)
            throw Exception("no taxa");
        const TOtuInfo* otu = OtuInfos->Otu(UsedOtuList->Items(i));
        if (!otu)
            throw Exception("no taxon at display position " + std::to_string(i));
        return static_cast<const char*>(IsTranslated() ? otu->AminoData : otu->Data);
    } catch (const Exception& e) {
        throw Exception("Error in GetSequence: " + e.Message());
    } catch (const std::exception& e) {
        throw Exception(std::string("Error in GetSequence: ") + e.what());
    }
}

// Lists every taxon, in use or not, in taxa order, and takes Data even while the translation is
// shown. A taxon without Data is added with its names alone.
std::unique_ptr<TSequenceList> TD_InputSeqData::GetSequenceList() const {
    auto list = std::make_unique<TSequenceList>();
    if (OtuInfos)
        for (std::int32_t i = 0; i < OtuInfos->NoOfOtus(); ++i) {
            const TOtuInfo* otu = OtuInfos->Otu(i);
            if (!otu)
                continue;
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = otu->Name;
            seq->GpName = otu->GpName;
            if (otu->Data)
                seq->SetSeqData(static_cast<const char*>(otu->Data));
            list->Add(std::move(seq));
        }
    list->Title = MainWindowState().DataTitle();
    list->IsNuc = IsNuc;
    list->IsCoding = IsCoding;
    return list;
}

namespace {
// The one bounds check behind the name getters and IsTaxonUsed: a position outside the list, a
// negative entry or absent taxa give null, which they turn into an empty string or False.
const TOtuInfo* OtuAtDisplay(const TAllOtuInfo* otus, const TLongintList* used, std::int32_t i) {
    if (!otus || !used || i < 0 || i >= used->Count())
        return nullptr;
    const std::int32_t taxon = used->Items(i);
    return taxon < 0 ? nullptr : otus->Otu(taxon);
}
} // namespace

std::string TD_InputSeqData::GetTaxonName(std::int32_t i) const {
    const TOtuInfo* otu = OtuAtDisplay(OtuInfos.get(), UsedOtuList.get(), i);
    return otu ? otu->Name : std::string();
}

std::string TD_InputSeqData::GetGroupName(std::int32_t i) const {
    const TOtuInfo* otu = OtuAtDisplay(OtuInfos.get(), UsedOtuList.get(), i);
    return otu ? otu->GpName : std::string();
}

std::string TD_InputSeqData::GetSpeciesName(std::int32_t i) const {
    const TOtuInfo* otu = OtuAtDisplay(OtuInfos.get(), UsedOtuList.get(), i);
    return otu ? otu->SpName : std::string();
}

std::string TD_InputSeqData::GetPopName(std::int32_t i) const {
    const TOtuInfo* otu = OtuAtDisplay(OtuInfos.get(), UsedOtuList.get(), i);
    return otu ? otu->PopName : std::string();
}

bool TD_InputSeqData::IsTaxonUsed(std::int32_t i) const {
    const TOtuInfo* otu = OtuAtDisplay(OtuInfos.get(), UsedOtuList.get(), i);
    return otu && otu->IsUsed;
}

// ---- Genetic code -------------------------------------------------------------------

void TD_InputSeqData::SetCodeTable(std::string_view table) {
    // A table handed over with its terminating NUL (as sessions store it)
    // counts up to that NUL.
    table = table.substr(0, table.find('\0'));
    if (!CodonInfo)
        CodonInfo = std::make_unique<TCodonInfo>();
    // Runs before the copy, so a refused text leaves CodeTable as it was and an overlong one is
    // not copied past the end of the array.
    CodonInfo->SetCodeTable(table); // rejects a text of any other length
    std::copy(table.begin(), table.end(), CodeTable.begin());
}

// Reads up to the first NUL, or the whole array when it has none.
std::string TD_InputSeqData::GetCodeTable() const {
    const auto end = std::find(CodeTable.begin(), CodeTable.end(), '\0');
    return std::string(CodeTable.begin(), end);
}

char TD_InputSeqData::CodonToAmino(char b1, char b2, char b3) const {
    // The answer for a codon that is not translated. With '-' as GapSym, a, -, G gives '-' and a,
    // c, G gives '?', both because lower case is turned away below. A gap is reported as '-'
    // whatever GapSym is.
    const char otherwise = (b1 == GapSym || b2 == GapSym || b3 == GapSym) ? '-' : '?';
    // Upper-case bases only: the callers upper-case the data first.
    const auto isLower = [](char c) { return UpperChar(c) != c; };
    if (isLower(b1) || isLower(b2) || isLower(b3))
        return otherwise;
    const char codon[3] = {b1, b2, b3};
    return TCodons::TranslateCodon(std::string_view(codon, 3), CodeTable, otherwise);
}

// ---- Domains and labels -------------------------------------------------------------

TDomainInfo* TD_InputSeqData::GetDomainOfSite(std::int32_t site) const {
    // While the translation is shown, site counts codons. It is then mapped to the codon's first
    // base, whose domain speaks for the whole codon, so the codon lists have to be filled by then;
    // Translate sees to that.
    if (!DomainMarks)
        return nullptr;
    if (IsTranslated())
        site = Codon1stPos->Items(site);
    return DomainMarks->Items(site);
}

std::string TD_InputSeqData::GetDomainName(std::int32_t site) const {
    const TDomainInfo* d = GetDomainOfSite(site);
    return d ? d->Name : std::string();
}

std::string TD_InputSeqData::GetGeneName(std::int32_t site) const {
    const TDomainInfo* d = GetDomainOfSite(site);
    return d ? d->GeneName : std::string();
}

char TD_InputSeqData::GetSiteLabel(std::int32_t site) const {
    if (!DomainMarks)
        return '_';
    if (!IsTranslated())
        return DomainMarks->SiteLabel(site);
    // A codon has a label only when its three bases agree: x, x, x give x, while x, x, y give the
    // same '_' as no label at all.
    const char a = DomainMarks->SiteLabel(Codon1stPos->Items(site));
    const char b = DomainMarks->SiteLabel(Codon2ndPos->Items(site));
    const char c = DomainMarks->SiteLabel(Codon3rdPos->Items(site));
    return (a == b && b == c) ? a : '_';
}

std::int32_t TD_InputSeqData::NoOfDomains() const {
    return DomainMarks ? DomainMarks->NoOfDomains() : 0;
}

std::int32_t TD_InputSeqData::NoOfSiteLabels() const {
    return DomainMarks ? DomainMarks->NoOfLabels() : 0;
}

char TD_InputSeqData::SiteLabelAt(std::int32_t i) const {
    // DomainMarks has to exist here. NoOfSiteLabels is 0 without it, so a loop bounded by that
    // number does not reach this call.
    return DomainMarks->LabelAt(i);
}

// ---- Site attributes ----------------------------------------------------------------

bool TD_InputSeqData::SiteHasAttr(std::int32_t site, TSiteAttrType attr) const {
    // at() checks the index, so a site outside the array throws std::out_of_range instead of
    // reading foreign memory.
    return SiteAttrArray.at(static_cast<std::size_t>(site)).Contains(attr);
}

std::int32_t TD_InputSeqData::CountAttrOver(TSiteAttrType attr, std::int32_t sites) const {
    // sites is brought into the range from 0 to the size of the array, so a negative number counts
    // nothing and a number that is too large counts what exists.
    const auto n = std::min(static_cast<std::size_t>(std::max(sites, 0)), SiteAttrArray.size());
    return static_cast<std::int32_t>(
        std::count_if(SiteAttrArray.begin(), SiteAttrArray.begin() + static_cast<std::ptrdiff_t>(n),
                      [attr](const TSiteAttr& a) { return a.Contains(attr); }));
}

std::int32_t TD_InputSeqData::CountSitesWithAttr(TSiteAttrType attr) const {
    return CountAttrOver(attr, NoOfSites);
}

// Only the slots of the listed attributes change; the other entries of SiteCounts keep the value
// of their last update.
void TD_InputSeqData::CountAttrs(std::initializer_list<TSiteAttrType> attrs, std::int32_t sites) {
    for (const TSiteAttrType a : attrs)
        SiteCounts[static_cast<std::size_t>(a)] = CountAttrOver(a, sites);
}

// Without domain marks every site is in use. A codon is in use only when all three of its bases
// are, so taking one base out of use takes out the codon.
bool TD_InputSeqData::IsSiteInUse(std::int32_t site) const {
    if (!DomainMarks)
        return true;
    if (IsTranslated())
        return DomainMarks->IsSiteUsed(Codon1stPos->Items(site)) &&
               DomainMarks->IsSiteUsed(Codon2ndPos->Items(site)) &&
               DomainMarks->IsSiteUsed(Codon3rdPos->Items(site));
    return DomainMarks->IsSiteUsed(site);
}

// One flag per taxon index, with False for a null taxon so that the positions stay aligned;
// CheckUsedTaxa compares two such lists.
std::vector<bool> TD_InputSeqData::UsedFlags() const {
    std::vector<bool> flags;
    if (OtuInfos)
        for (std::int32_t i = 0; i < OtuInfos->NoOfOtus(); ++i) {
            const TOtuInfo* otu = OtuInfos->Otu(i);
            flags.push_back(otu && otu->IsUsed);
        }
    return flags;
}

// Rows come in taxa order, not in display order, and are plain pointers into the data set's
// blocks. With amino set, the translation has to be built first.
std::vector<const char*> TD_InputSeqData::UsedTaxaData(bool amino) const {
    std::vector<const char*> rows;
    if (OtuInfos)
        for (std::int32_t i = 0; i < OtuInfos->NoOfOtus(); ++i) {
            const TOtuInfo* otu = OtuInfos->Otu(i);
            if (otu && otu->IsUsed)
                rows.push_back(static_cast<const char*>(amino ? otu->AminoData : otu->Data));
        }
    return rows;
}

// Marks what is computed from the taxa in use. Codon positions, codon starts and the translation
// do not depend on that choice, so their flags are left alone.
void TD_InputSeqData::MarkTaxaDependentGroups() {
    ToDoSv.Include(svUpdateBasicCounts);
    ToDoSv.Include(svUpdateSpecial);
    if (IsAmino || IsCodingNuc())
        ToDoSv.Include(svUpdateAminoVar);
    if (IsNuc)
        ToDoSv.Include(svUpdateNucVar);
    if (IsCodingNuc())
        ToDoSv.Include(svUpdateDegeneracy);
}

void TD_InputSeqData::UpdateCodonSiteType() {
    TAttrBusy busy("Site/Codon position types", NoOfSites, 0, false);
    if (!IsNuc) {
        // Data other than nucleotides have no codon positions, so each site counts as non-coding.
        for (std::size_t s = 0; s < SiteAttrArray.size(); ++s)
            SiteAttrArray[s].Include(zlk0thBase);
    } else {
        for (std::int32_t s = 0; s < NoOfNucSites; ++s) {
            TSiteAttr& attr = SiteAttrArray[static_cast<std::size_t>(s)];
            for (const TSiteAttrType t : {zlk0thBase, zlk1stBase, zlk2ndBase, zlk3rdBase})
                attr.Exclude(t);
            const TDomainInfo* d = DomainMarks ? DomainMarks->Items(s) : nullptr;
            if (!d) {
                attr.Include(zlk0thBase);
            } else {
                const TSiteAttr pos = d->GetSiteCodonPosition(s);
                // The position bits are added with or, so attributes of other kinds already in the
                // entry survive.
                for (std::size_t b = 0; b < attr.Bytes.size(); ++b)
                    attr.Bytes[b] |= pos.Bytes[b];
            }
            busy.Done(s + 1);
        }
    }
    ToDoSv.Exclude(svUpdateCodonSiteType);
}

void TD_InputSeqData::UpdateCodonStarts() {
    // Finds codons as a first, second and third base in turn, passing over non-coding sites
    // between them. Entry j of the three lists together is codon j, so a codon goes into all three
    // lists or into none.
    TAttrBusy busy("Identifying codons", NoOfNucSites, 0, false);
    if (!Codon1stPos) {
        Codon1stPos = std::make_unique<TLongintList>();
        Codon2ndPos = std::make_unique<TLongintList>();
        Codon3rdPos = std::make_unique<TLongintList>();
    }
    Codon1stPos->Clear();
    Codon2ndPos->Clear();
    Codon3rdPos->Clear();
    const auto domainOf = [this](std::int32_t s) -> const TDomainInfo* {
        return DomainMarks ? DomainMarks->Items(s) : nullptr;
    };
    // The first site after from that is not non-coding, when it holds want and
    // shares the codon's domain rule with from; else -1.
    const auto nextBase = [&](std::int32_t from, TSiteAttrType want) {
        // Traced: a first base at 3, a second at 4, non-coding sites 5 and 6 and a third base at 7
        // make the codon 3, 4, 7. If the next coding site holds another position, or lies in a
        // domain of another gene, the codon is incomplete and dropped.
        std::int32_t s = from + 1;
        while (s < NoOfNucSites && SiteAttrArray[static_cast<std::size_t>(s)].Contains(zlk0thBase))
            ++s;
        if (s >= NoOfNucSites || !SiteAttrArray[static_cast<std::size_t>(s)].Contains(want) ||
            !SameCodonDomain(domainOf(from), domainOf(s)))
            return -1;
        return s;
    };
    for (std::int32_t s1 = 0; s1 < NoOfNucSites; ++s1) {
        if (!SiteAttrArray[static_cast<std::size_t>(s1)].Contains(zlk1stBase))
            continue;
        const std::int32_t s2 = nextBase(s1, zlk2ndBase);
        const std::int32_t s3 = s2 < 0 ? -1 : nextBase(s2, zlk3rdBase);
        if (s3 >= 0) {
            Codon1stPos->Add(s1);
            Codon2ndPos->Add(s2);
            Codon3rdPos->Add(s3);
        }
        busy.Done(s1 + 1);
    }

    // A fresh translation block for every taxon.
    const std::size_t codons = static_cast<std::size_t>(NoOfCodons());
    const std::int32_t taxa = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    // Filled by the translation (Translate) before anything reads it.
    FAminoBlock.reset();
    // One block serves all taxa, with codons + 1 bytes each for the closing NUL: 3 taxa with 100
    // codons take 303 bytes, and taxon 2 starts at 202. The old block is gone by now, so
    // translations have to be built again and AminoData pointers taken earlier must not be used.
    FAminoBlock =
        std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(taxa) * (codons + 1));
    for (std::int32_t i = 0; i < taxa; ++i)
        if (TOtuInfo* otu = OtuInfos->Otu(i))
            otu->AminoData = FAminoBlock.get() + static_cast<std::size_t>(i) * (codons + 1);
    ToDoSv.Exclude(svUpdateCodonStarts);
}

void TD_InputSeqData::UpdateNucVar() {
    // Writes only the zlkNuc marks, so amino-acid results in the same entries are untouched. The
    // general marks follow in UpdateBasicCounts.
    const std::vector<const char*> rows = UsedTaxaData(false);
    TAttrBusy busy("Nucleotide variability", std::int64_t{NoOfTaxa} * NoOfSites, 400, false);
    ToDoSv.Exclude(svUpdateNucVar);
    ApplyVariability(rows, NoOfNucSites, MakeResidueClasses(true, GapSym), NucVarAttrs,
                     SiteAttrArray.data(), busy);
}

void TD_InputSeqData::UpdateAminoVar() {
    // For nucleotide data the rows are the translations, which must have been built;
    // UpdateSiteAttributes therefore calls this for such data only while the translation is shown.
    // Result j then belongs to codon j but goes into entry j, which also describes nucleotide site
    // j.
    const bool fromCodons = IsNuc;
    const std::int32_t sites = fromCodons ? NoOfCodons() : NoOfSites;
    const std::vector<const char*> rows = UsedTaxaData(fromCodons);
    TAttrBusy busy("Amino acid variability", std::int64_t{NoOfTaxa} * sites, 0, false);
    ToDoSv.Exclude(svUpdateAminoVar);
    ApplyVariability(rows, sites, MakeResidueClasses(false, GapSym), AminoVarAttrs,
                     SiteAttrArray.data(), busy);
}

void TD_InputSeqData::UpdateDegeneracy() {
    // The codon lists must be complete before NoOfCodons and the walk below use them.
    if (ToDoSv.Contains(svUpdateCodonStarts))
        UpdateCodonStarts();
    const std::int32_t codons = NoOfCodons();
    TAttrBusy busy("Codon position degeneracy", std::int64_t{NoOfTaxa} * codons, 133, false);
    ToDoSv.Exclude(svUpdateDegeneracy);
    // The general fold marks are copies made by UpdateBasicCounts, so new zlkCod marks require it
    // to run again.
    ToDoSv.Include(svUpdateBasicCounts);
    for (std::int32_t s = 0; s < NoOfNucSites; ++s)
        for (const TSiteAttrType t :
             {zlk0Fold, zlk2Fold, zlk4Fold, zlkCod0Fold, zlkCod2Fold, zlkCod4Fold})
            SiteAttrArray[static_cast<std::size_t>(s)].Exclude(t);

    // The fold class of every codon position as one bit (0-fold 1, 2-fold 2,
    // 4-fold 4; 0 for any other redundancy), looked up once.
    std::array<std::array<std::uint8_t, 3>, 64> foldBit{};
    for (std::uint8_t code = 0; code < 64; ++code)
        for (std::int32_t k = 0; k < 3; ++k) {
            // A redundancy other than 0, 2 or 4 leaves no bit, so such a codon neither marks its
            // site nor spoils the class that other codons give it.
            const std::int32_t r = CodonInfo->GetRedundancy(code, k);
            foldBit[code][static_cast<std::size_t>(k)] = r == 0 ? 1 : r == 2 ? 2 : r == 4 ? 4 : 0;
        }

    // Codons are taken in tiles so that every row is read contiguously. Each
    // codon column gathers the set of valid codons it shows (one bit per
    // codon, no branch per taxon); the fold classes of its positions follow
    // from that set (0: none, or more than one). The tiles keep their classes
    // apart, and a site is marked afterwards, in codon order, only when it
    // showed one class.
    constexpr std::int32_t Tile = 512;
    const std::vector<const char*> rows = UsedTaxaData(false);
    const std::vector<std::int32_t>& p1 = Codon1stPos->Values();
    const std::vector<std::int32_t>& p2 = Codon2ndPos->Values();
    const std::vector<std::int32_t>& p3 = Codon3rdPos->Values();
    // Taking away the lowest bit leaves something only when two classes are present: 5 & 4 is 4,
    // while 4 & 3 is 0 and no bits stay 0.
    const auto twoOrMore = [](std::uint8_t bits) { return (bits & (bits - 1)) != 0; };
    std::vector<std::array<std::uint8_t, 3>> folds(static_cast<std::size_t>(std::max(codons, 0)));
    const std::int64_t tiles = (std::int64_t{codons} + Tile - 1) / Tile;
    ForEachTile(
        tiles, std::int64_t{3} * codons * static_cast<std::int64_t>(rows.size()), busy,
        [&](std::int64_t done) { return std::min<std::int64_t>(done * Tile, codons) * NoOfTaxa; },
        [&](std::int64_t first, std::int64_t end) {
            std::array<std::uint64_t, Tile> codonsSeen{};
            for (std::int64_t tile = first; tile < end; ++tile) {
                const auto j0 = static_cast<std::int32_t>(tile) * Tile;
                const std::int32_t n = std::min(Tile, codons - j0);
                const std::int32_t* const q1 = p1.data() + j0;
                const std::int32_t* const q2 = p2.data() + j0;
                const std::int32_t* const q3 = p3.data() + j0;
                std::fill(codonsSeen.begin(), codonsSeen.end(), std::uint64_t{0});
                for (const char* row : rows)
                    for (std::int32_t i = 0; i < n; ++i) {
                        const unsigned b1 = CodonBase[static_cast<unsigned char>(row[q1[i]])];
                        const unsigned b2 = CodonBase[static_cast<unsigned char>(row[q2[i]])];
                        const unsigned b3 = CodonBase[static_cast<unsigned char>(row[q3[i]])];
                        // With T 0, C 1, A 2, G 3 the codon ATG gives 16 * 2 + 4 * 0 + 3 = 35. An
                        // unknown letter brings in 0xC0: the mask keeps the shift below 64, and
                        // valid is then 0, so no bit is set.
                        const unsigned code = (16 * b1 + 4 * b2 + b3) & 63u;
                        const auto valid = static_cast<std::uint64_t>((b1 | b2 | b3) <= 3);
                        codonsSeen[static_cast<std::size_t>(i)] |= valid << code;
                    }
                for (std::int32_t i = 0; i < n; ++i) {
                    std::array<std::uint8_t, 3> bits{};
                    // Visits each codon of the set once: countr_zero names the lowest set bit, and
                    // set & (set - 1) removes it. A codon costs one step however many taxa show
                    // it.
                    for (std::uint64_t set = codonsSeen[static_cast<std::size_t>(i)]; set != 0;
                         set &= set - 1) {
                        const auto& fold = foldBit[static_cast<std::size_t>(std::countr_zero(set))];
                        for (std::size_t k = 0; k < 3; ++k)
                            bits[k] = static_cast<std::uint8_t>(bits[k] | fold[k]);
                    }
                    // A position seen both as 0-fold and as 2-fold has bits 3; it is reset to 0
                    // and its site stays unmarked.
                    for (std::uint8_t& b : bits)
                        if (twoOrMore(b))
                            b = 0;
                    folds[static_cast<std::size_t>(j0 + i)] = bits;
                }
            }
        });
    // Runs on the calling thread after all tiles are done, so SiteAttrArray has a single writer
    // here.
    for (std::int32_t j = 0; j < codons; ++j) {
        const std::array<std::int32_t, 3> site{p1[static_cast<std::size_t>(j)],
                                               p2[static_cast<std::size_t>(j)],
                                               p3[static_cast<std::size_t>(j)]};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint8_t b = folds[static_cast<std::size_t>(j)][k];
            if (b != 0)
                SiteAttrArray[static_cast<std::size_t>(site[k])].Include(b == 1   ? zlkCod0Fold
                                                                         : b == 2 ? zlkCod2Fold
                                                                                  : zlkCod4Fold);
        }
    }
}

void TD_InputSeqData::UpdateSpecial() {
    // The view state chooses the special mark. Without a view none is chosen, and the loop only
    // clears old marks.
    TSiteAttrType special = zlkNone;
    std::int32_t p = 100;
    if (VS_SeqDataExplorer) {
        // 0 percent counts as not set; the 100 that replaces it is stored in the view state as
        // well.
        if (VS_SeqDataExplorer->SpecialAttrPercent == 0)
            VS_SeqDataExplorer->SpecialAttrPercent = 100;
        special = VS_SeqDataExplorer->SpecialAttr;
        p = VS_SeqDataExplorer->SpecialAttrPercent;
    }
    const std::int32_t sites = std::min(NoOfSites, static_cast<std::int32_t>(SiteAttrArray.size()));
    TAttrBusy busy("Partial Deletion", std::int64_t{NoOfTaxa} * sites, 0, false);
    ToDoSv.Exclude(svUpdateSpecial);
    const bool translated = IsTranslated();
    const std::vector<const char*> rows = UsedTaxaData(translated);
    const bool nucleotides = IsNuc && !translated;
    // With NoOfTaxa 20 and 90 percent the coverage limit is 20 * 10 / 100 = 2: a site lacking a
    // residue in 2 taxa is marked, one lacking it in 3 is not.
    const double coverageLimit = NoOfTaxa * (100 - p) / 100.0;
    const double cpgLimit = p * static_cast<double>(NoOfTaxa) / 100.0;
    bool carried = false;
    for (std::int32_t s = 0; s < sites; ++s) {
        TSiteAttr& attr = SiteAttrArray[static_cast<std::size_t>(s)];
        attr.Exclude(zlkCoverage);
        attr.Exclude(zlkCpG);
        // The second site of a pair takes its mark from the first and is not tested as the start
        // of another pair, so marked pairs do not overlap.
        if (carried) {
            attr.Include(zlkCpG);
            carried = false;
        } else if (special == zlkCoverage) {
            std::int32_t lacking = 0;
            for (const char* row : rows) {
                const char c = UpperChar(row[s]);
                lacking += nucleotides ? !IsNucleotideLetter(c) : !IsAminoLetter(c);
            }
            if (lacking <= coverageLimit)
                attr.Include(zlkCoverage);
        } else if (special == zlkCpG && s + 1 < sites) {
            // The last site has no next site to pair with.
            std::int32_t cg = 0, tg = 0, ca = 0;
            for (const char* row : rows) {
                const char a = UpperChar(row[s]);
                const char b = UpperChar(row[s + 1]);
                cg += a == 'C' && b == 'G';
                tg += (a == 'T' || a == 'U') && b == 'G';
                ca += a == 'C' && b == 'A';
            }
            // CG, TG and CA each have to reach the limit alone: with NoOfTaxa 10 and 50 percent
            // the limit is 5, so 5 CG suffice while 3 CG and 4 TG do not.
            if (cg >= cpgLimit || tg >= cpgLimit || ca >= cpgLimit) {
                attr.Include(zlkCpG);
                carried = true;
            }
        }
        busy.Done(std::int64_t{s + 1} * NoOfTaxa);
    }
}

void TD_InputSeqData::UpdateBasicCounts() {
    // Fills the general marks and counts, which are copies of the nucleotide or amino-acid marks
    // limited to sites in use. The detailed marks must be current first, which is why
    // UpdateSiteAttributes calls this last.
    const bool translated = IsTranslated();
    const auto copyIf = [](TSiteAttr& a, TSiteAttrType from, TSiteAttrType to) {
        if (a.Contains(from))
            a.Include(to);
    };
    if (IsNuc && !translated) {
        NoOfUsedSites = 0;
        for (std::int32_t s = 0; s < NoOfNucSites; ++s) {
            TSiteAttr& a = SiteAttrArray[static_cast<std::size_t>(s)];
            // Cleared before the test of use, so a site that was taken out of use loses its
            // general marks.
            for (const TSiteAttrType t :
                 {zlkGap, zlkMissing, zlkConst, zlkVar, zlkParsimInfo, zlkSingleton})
                a.Exclude(t);
            if (!IsSiteInUse(s))
                continue;
            ++NoOfUsedSites;
            copyIf(a, zlkNucConst, zlkConst);
            copyIf(a, zlkNucVar, zlkVar);
            copyIf(a, zlkNucParsimInfo, zlkParsimInfo);
            copyIf(a, zlkNucSingleton, zlkSingleton);
            copyIf(a, zlkNucGap, zlkGap);
            copyIf(a, zlkNucMissing, zlkMissing);
        }
        CountAttrs({zlkConst, zlkVar, zlkParsimInfo, zlkSingleton}, NoOfNucSites);
    }
    if (IsCodingNuc()) {
        // Degeneracy belongs to nucleotide sites, also while codons are shown.
        NoOfUsedCodingSites = 0;
        for (std::int32_t s = 0; s < NoOfNucSites; ++s) {
            TSiteAttr& a = SiteAttrArray[static_cast<std::size_t>(s)];
            a.Exclude(zlk0Fold);
            a.Exclude(zlk2Fold);
            a.Exclude(zlk4Fold);
            // DomainMarks is asked directly, not through IsSiteInUse, because s is a nucleotide
            // site here and IsSiteInUse would read it as a codon number while the translation is
            // shown.
            if (a.Contains(zlk0thBase) || (DomainMarks && !DomainMarks->IsSiteUsed(s)))
                continue;
            ++NoOfUsedCodingSites;
            copyIf(a, zlkCod0Fold, zlk0Fold);
            copyIf(a, zlkCod2Fold, zlk2Fold);
            copyIf(a, zlkCod4Fold, zlk4Fold);
            if (!translated) {
                copyIf(a, zlkNucGap, zlkGap);
                copyIf(a, zlkNucMissing, zlkMissing);
            }
        }
        CountAttrs({zlk0Fold, zlk2Fold, zlk4Fold}, NoOfNucSites);
    }
    if (IsAmino || translated) {
        NoOfUsedSites = 0;
        // While translated, NoOfSites is the number of codons. Entries beyond it are not visited,
        // and the counts below stop at the same limit.
        const std::int32_t sites = NoOfSites;
        for (std::int32_t s = 0; s < sites; ++s) {
            TSiteAttr& a = SiteAttrArray[static_cast<std::size_t>(s)];
            // While translated this entry also holds nucleotide site s: its
            // general gap and missing marks must describe the codon.
            for (const TSiteAttrType t :
                 {zlkConst, zlkVar, zlkParsimInfo, zlkSingleton, zlkGap, zlkMissing})
                a.Exclude(t);
            if (!IsSiteInUse(s))
                continue;
            ++NoOfUsedSites;
            copyIf(a, zlkAminoConst, zlkConst);
            copyIf(a, zlkAminoVar, zlkVar);
            copyIf(a, zlkAminoParsimInfo, zlkParsimInfo);
            copyIf(a, zlkAminoSingleton, zlkSingleton);
            copyIf(a, zlkAminoGap, zlkGap);
            copyIf(a, zlkAminoMissing, zlkMissing);
        }
        CountAttrs({zlkConst, zlkVar, zlkParsimInfo, zlkSingleton}, sites);
    }
    ToDoSv.Exclude(svUpdateBasicCounts);
}

void TD_InputSeqData::CheckUsedTaxa() {
    // Compares the taxa's flags with those of the last call, so code that changes IsUsed need not
    // report it. The first call after Initialize only records them.
    std::vector<bool> used = UsedFlags();
    if (!FAttrUsedFlags.empty() && used != FAttrUsedFlags)
        MarkTaxaDependentGroups();
    FAttrUsedFlags = std::move(used);
}

void TD_InputSeqData::UpdateSiteAttributes() {
    // Has to come first, because a changed choice of taxa sets flags that are tested below.
    CheckUsedTaxa();

    const bool translated = IsTranslated();
    // Nucleotide variability waits while the translation is shown: its flag stays set, and the
    // work is done at the first call after Untranslate.
    if (ToDoSv.Contains(svUpdateNucVar) && IsNuc && !translated) {
        UpdateNucVar();
        CountAttrs({zlkNucConst, zlkNucVar, zlkNucParsimInfo, zlkNucSingleton}, NoOfSites);
    }
    if (ToDoSv.Contains(svUpdateSpecial)) {
        UpdateSpecial();
        const TSiteAttrType special =
            VS_SeqDataExplorer ? VS_SeqDataExplorer->SpecialAttr : zlkNone;
        CountAttrs({special, zlkCpG}, NoOfSites);
    }
    // For nucleotide data this reads the translated rows, so the flag stays pending until the
    // translation is shown.
    if (ToDoSv.Contains(svUpdateAminoVar) && (IsAmino || (translated && IsCodingNuc()))) {
        UpdateAminoVar();
        CountAttrs({zlkAminoConst, zlkAminoVar, zlkAminoParsimInfo, zlkAminoSingleton}, NoOfSites);
    }
    // Degeneracy belongs to the nucleotide sites whatever the view shows.
    if (ToDoSv.Contains(svUpdateDegeneracy) && IsCodingNuc())
        UpdateDegeneracy();
    // Stands last because it copies marks set above, and because UpdateDegeneracy sets this very
    // flag.
    if (ToDoSv.Contains(svUpdateBasicCounts))
        UpdateBasicCounts();
}

// ---- Taxa in use and hand-over ------------------------------------------------------

void TD_InputSeqData::UpdateUsedOtuList() {
    if (!UsedOtuList)
        UsedOtuList = std::make_unique<TLongintList>();
    // In this case GetUsedIndexes gets the list to fill, and the number it returns goes to the
    // view. Otherwise the list is simply 0, 1, 2 and so on, and the view's NoOfTaxa is left as it
    // is.
    if (SeqDataExplorerTaxaView().ShowsSelectedTaxaOnly() && OtuInfos) {
        const std::int32_t n = OtuInfos->GetUsedIndexes(UsedOtuList.get());
        if (VS_SeqDataExplorer)
            VS_SeqDataExplorer->NoOfTaxa = n;
        return;
    }
    UsedOtuList->Clear();
    const std::int32_t n = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    for (std::int32_t i = 0; i < n; ++i)
        UsedOtuList->Add(i);
}

void TD_InputSeqData::SetAllDomainInfo(std::unique_ptr<TAllDomainInfo> domains) {
    AllDomainInfo = std::move(domains);
}

void TD_InputSeqData::SetNexusFile(std::shared_ptr<TNexusFile> file) {
    FNexusFile = std::move(file);
}

std::int32_t TD_InputSeqData::DisplayIndexOfOtu(std::int32_t taxonIndex) const {
    // The result 0 means the first position, but also that the taxon is not listed or not in use,
    // so it cannot serve as a test of whether a taxon is shown.
    if (!UsedOtuList || !OtuInfos)
        return 0;
    for (std::int32_t i = 0; i < UsedOtuList->Count(); ++i)
        if (UsedOtuList->Items(i) == taxonIndex) {
            const TOtuInfo* otu = OtuInfos->Otu(taxonIndex);
            if (otu && otu->IsUsed)
                return i;
        }
    return 0;
}

// ---- Offered ----------------------------------------------------------------------

bool TD_InputSeqData::IsNucleotide(char ch) {
    // Accepts the plain bases in either case; ambiguity letters such as N or R are refused.
    switch (UpperChar(ch)) {
    case 'A':
    case 'C':
    case 'G':
    case 'T':
    case 'U':
        return true;
    default:
        return false;
    }
}

std::int32_t TD_InputSeqData::SearchNames(bool groups, bool forward, const std::string& query,
                                          std::int32_t start, TRuntimeProgress& progress) const {
    // start and the result are 1-based display positions, hence the p - 1 in the getters; -1 means
    // not found. The entry at start is itself tested, so a search for the next match has to begin
    // one further on.
    const std::int32_t count = UsedOtuList ? UsedOtuList->Count() : 0;
    if (count == 0)
        return -1;
    const std::string upperQuery = [&] {
        std::string u = query;
        for (char& c : u)
            c = UpperChar(c);
        return u;
    }();
    const auto upper = [](std::string s) {
        for (char& c : s)
            c = UpperChar(c);
        return s;
    };
    const std::string anywhere =
        groups ? "For query anywhere in Group" : "For query anywhere in Taxa";
    const std::array<std::string, 3> passText{"For an exact match ...", "For \"begins with\" ...",
                                              anywhere};
    // Each pass runs through the whole range before the next begins, so a better match further
    // away wins: with the names Rat2 and Rat, the query rat from 1 returns 2, although Rat2 begins
    // with it. The search does not wrap round at the end of the list.
    for (std::size_t pass = 0; pass < 3; ++pass) {
        progress.UpdatePercent(0);
        progress.UpdateRunStatusInfo("Searching", passText[pass]);
        const std::int32_t last = forward ? count : 1;
        const std::int32_t step = forward ? 1 : -1;
        for (std::int32_t p = start; forward ? p <= last : p >= last; p += step) {
            const std::string name = upper(groups ? GetGroupName(p - 1) : GetTaxonName(p - 1));
            // An empty query counts as the beginning of any name, so the second pass answers it
            // with start unless the first pass met an empty name.
            const bool match = pass == 0   ? name == upperQuery
                               : pass == 1 ? name.compare(0, upperQuery.size(), upperQuery) == 0
                                           : name.find(upperQuery) != std::string::npos;
            if (match)
                return p;
            progress.UpdatePercent(PercentDone(std::int64_t{p} + 1, count));
        }
    }
    return -1;
}

std::int32_t TD_InputSeqData::SearchTaxonNameForward(const std::string& query, std::int32_t start,
                                                     TRuntimeProgress& progress) const {
    return SearchNames(false, true, query, start, progress);
}

std::int32_t TD_InputSeqData::SearchTaxonNameBackward(const std::string& query, std::int32_t start,
                                                      TRuntimeProgress& progress) const {
    return SearchNames(false, false, query, start, progress);
}

std::int32_t TD_InputSeqData::SearchGroupNameForward(const std::string& query, std::int32_t start,
                                                     TRuntimeProgress& progress) const {
    return SearchNames(true, true, query, start, progress);
}

std::int32_t TD_InputSeqData::SearchGroupNameBackward(const std::string& query, std::int32_t start,
                                                      TRuntimeProgress& progress) const {
    return SearchNames(true, false, query, start, progress);
}

// ---- Translation ----------------------------------------------------------------------

bool TD_InputSeqData::IsTranslated() const {
    // The switch is kept in the view state, so without a view the data count as untranslated, as
    // do data that are not nucleotides.
    return IsNuc && VS_SeqDataExplorer && VS_SeqDataExplorer->IsTranslated;
}

void TD_InputSeqData::BuildAminoSeqs() {
    // Translates every taxon that has data, in use or not, so a change of the taxa in use needs no
    // new translation. The codon lists, the memory behind AminoData and the code table have to be
    // ready before the call.
    const std::int32_t codons = NoOfCodons();
    TAttrBusy busy("Translating...", std::int64_t{NoOfTaxa} * codons, 0, true);
    const std::vector<std::int32_t>& p1 = Codon1stPos->Values();
    const std::vector<std::int32_t>& p2 = Codon2ndPos->Values();
    const std::vector<std::int32_t>& p3 = Codon3rdPos->Values();
    const std::int32_t taxa = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    for (std::int32_t i = 0; i < taxa; ++i) {
        const TOtuInfo* otu = OtuInfos->Otu(i);
        if (!otu || !otu->Data || !otu->AminoData)
            continue;
        const auto* data = static_cast<const char*>(otu->Data);
        auto* amino = static_cast<char*>(otu->AminoData);
        for (std::size_t j = 0; j < p1.size(); ++j)
            amino[j] = CodonToAmino(UpperChar(data[p1[j]]), UpperChar(data[p2[j]]),
                                    UpperChar(data[p3[j]]));
        // Uses the extra byte that each taxon has in the block.
        amino[p1.size()] = '\0';
        busy.Done(std::int64_t{i + 1} * codons);
    }
}

bool TD_InputSeqData::Translate() {
    // The translation is built once and kept; later switches to the codon view only change the
    // state below.
    if (ToDoSv.Contains(svUpdateAASeq)) {
        if (ToDoSv.Contains(svUpdateCodonStarts))
            UpdateCodonStarts();
        if (NoOfCodons() == 0)
            RaiseErrorMessage(
                4523, "There are 0 full codons in the data, so no translation is possible.", true);
        BuildAminoSeqs();
        ToDoSv.Exclude(svUpdateAASeq);
    }
    if (NoOfCodons() == 0)
        RaiseErrorMessage(4523, "There are 0 full codons in the data, so no translation possible.",
                          true);
    // Tested before NoOfSites changes, so the object stays in its nucleotide state when this
    // throws.
    if (!VS_SeqDataExplorer)
        throw Exception("The sequence view state is missing, so the data cannot be translated.");
    // The view's switch must be set before GetSequence is called, which picks the translated or
    // the stored sequence by it. The general marks still describe nucleotide sites, hence the flag
    // for UpdateBasicCounts.
    NoOfSites = NoOfCodons();
    VS_SeqDataExplorer->IsTranslated = true;
    FirstSeqData = UsedOtuList && UsedOtuList->Count() > 0 ? GetSequence(0) : nullptr;
    ToDoSv.Include(svUpdateBasicCounts);
    return true;
}

void TD_InputSeqData::Untranslate() {
    // Undoes the state change at the end of Translate. The translated sequences are kept for the
    // next switch.
    NoOfSites = NoOfNucSites;
    if (VS_SeqDataExplorer)
        VS_SeqDataExplorer->IsTranslated = false;
    FirstSeqData = UsedOtuList && UsedOtuList->Count() > 0 ? GetSequence(0) : nullptr;
    ToDoSv.Include(svUpdateBasicCounts);
}

// ---- Data subsets for analyses ----------------------------------------------------------

struct TD_InputSeqData::TSubsetWalk {
    // The state of one walk over the alignment's columns, made by StartSubsetWalk. Rows[k] and
    // Column[k] belong to taxon k of the request, so the order of the request is the order of the
    // output.
    TDataSubsetOptions Options;
    bool CodonMode = false;
    bool Recoding = false;
    TRecodeMap RecodeMap{};
    std::array<char, 256> Letters{}; // each letter upper-cased and recoded, outside codon mode
    std::int32_t Limit = 0;
    std::vector<const char*> Rows; // the requested taxa's nucleotide (or amino-acid) data
    // The writer sees this very buffer and must copy what it needs before the next column
    // overwrites it.
    std::string Column;            // one entry per taxon, reused for every site
};

std::int32_t TD_InputSeqData::MaxMissingTaxa(TDataSubsetOptions Options, std::int32_t TaxaCount,
                                             double SiteCoverage) {
    // The result is the number of taxa that may lack a residue before a site is dropped: none
    // under complete deletion, all of them when neither deletion option is set.
    if (Options.Contains(dsoCompleteDeletion))
        return 0;
    if (!Options.Contains(dsoPartialDeletion))
        return TaxaCount;
    // Both the fraction and the product are held in single precision, which
    // decides the ceiling (100 taxa at 15 % give 16, at 7 % give 7).
    const auto c = static_cast<float>(SiteCoverage / 100.0);
    const auto x = static_cast<float>(static_cast<double>(TaxaCount) * static_cast<double>(c));
    // 10 taxa at 75 percent give 7.5, rounded up to 8 that must have a residue, so 2 may lack it.
    // At least 1 is demanded, so a coverage of 0 still drops a site at which all taxa lack one.
    auto r = static_cast<std::int32_t>(std::ceil(x));
    if (r < 1)
        r = 1;
    return TaxaCount - r;
}

bool TD_InputSeqData::IsSiteToUse(TDataSubsetOptions Options,
                                  const std::vector<std::string>* LabelsUsed, std::int32_t s1,
                                  std::int32_t s2, std::int32_t s3) const {
    // s1 is the site or a codon's first base; s2 and s3 are -1 outside codon mode and are read
    // only under dsoUseCodon. The label options look at s1 alone, while all three bases of a codon
    // are tested for being in use.
    if (DomainMarks) {
        bool used;
        if (Options.Contains(dsoUseOnlyLabelledSites))
            used = DomainMarks->IsLabelledSiteUsed(s1, LabelsUsed != nullptr);
        else if (Options.Contains(dsoUseOnlyUnlabelledSites))
            used = DomainMarks->IsUnlabelledSiteUsed(s1);
        else
            used = DomainMarks->IsSiteUsed(s1);
        if (!used)
            return false;
    }
    if (!IsCodingNuc())
        return true;
    if (Options.Contains(dsoUseNuc)) {
        const TSiteAttr& a = SiteAttrArray[static_cast<std::size_t>(s1)];
        // A site passes only when the option for its own position is set: without dsoUse3rdPos,
        // for example, sites marked zlk3rdBase are refused.
        return !((a.Contains(zlk1stBase) && !Options.Contains(dsoUse1stPos)) ||
                 (a.Contains(zlk2ndBase) && !Options.Contains(dsoUse2ndPos)) ||
                 (a.Contains(zlk3rdBase) && !Options.Contains(dsoUse3rdPos)) ||
                 (a.Contains(zlk0thBase) && !Options.Contains(dsoUseNonCod)));
    }
    if (Options.Contains(dsoUseCodon))
        return !DomainMarks || (DomainMarks->IsSiteUsed(s1) && DomainMarks->IsSiteUsed(s2) &&
                                DomainMarks->IsSiteUsed(s3));
    return true;
}

std::int32_t TD_InputSeqData::CountSitesToUse(TDataSubsetOptions Options,
                                              const std::vector<std::string>* LabelsUsed) const {
    // Counts columns, not bases, so a codon adds 1. Missing data are not looked at; the number is
    // therefore an upper bound of what the walk takes, and the builds size their buffers by it.
    std::int32_t count = 0;
    if (IsCodingNuc() && Options.Contains(dsoUseCodon)) {
        for (std::int32_t j = 0; j < NoOfCodons(); ++j)
            count += IsSiteToUse(Options, LabelsUsed, Codon1stPos->Items(j), Codon2ndPos->Items(j),
                                 Codon3rdPos->Items(j));
        return count;
    }
    const std::int32_t n = IsNuc ? NoOfNucSites : NoOfSites;
    for (std::int32_t s = 0; s < n; ++s)
        count += IsSiteToUse(Options, LabelsUsed, s, -1, -1);
    return count;
}

void TD_InputSeqData::GetSelectedOtuList(std::vector<TOtuInfo*>& list) const {
    list.clear();
    const TAllOtuInfo* otus = GetActiveOtuInfo();
    if (!otus)
        return;
    for (std::int32_t i = 0; i < otus->NoOfOtus(); ++i) {
        TOtuInfo* otu = otus->Otu(i);
        if (otu && otu->IsUsed)
            list.push_back(otu);
    }
}

TD_InputSeqData::TSubsetWalk TD_InputSeqData::StartSubsetWalk(TDataSubsetOptions Options,
                                                              const std::vector<TOtuInfo*>& Otus,
                                                              const std::string& RecodeScheme,
                                                              double SiteCoverage) const {
    TSubsetWalk walk;
    walk.Options = Options;
    walk.CodonMode = IsCodingNuc() && Options.Contains(dsoUseCodon);
    walk.Recoding = Options.Contains(dsoRecodeBases) && !RecodeScheme.empty();
    if (walk.Recoding)
        BuildRecodeMap(RecodeScheme, walk.RecodeMap, Options.Contains(dsoUseAmino) ? 'X' : 'N');
    // Upper-casing and recoding are folded into one table, so the walk does both with one look-up.
    // Codon mode does not use it: there the bases have to be translated as they are, and recoding
    // applies to the amino acid.
    for (std::size_t c = 0; c < walk.Letters.size(); ++c) {
        const char upper = UpperChar(static_cast<char>(c));
        walk.Letters[c] = walk.Recoding ? RecodeLetter(upper, walk.RecodeMap) : upper;
    }
    walk.Limit = MaxMissingTaxa(Options, static_cast<std::int32_t>(Otus.size()), SiteCoverage);
    walk.Rows.reserve(Otus.size());
    // Data is taken even while the translation is shown; codon mode translates from the
    // nucleotides itself.
    for (const TOtuInfo* otu : Otus)
        walk.Rows.push_back(static_cast<const char*>(otu->Data));
    walk.Column.resize(Otus.size());
    return walk;
}

void TD_InputSeqData::WalkSubsetColumns(
    TSubsetWalk& walk, std::int32_t first, std::int32_t last,
    const std::vector<std::string>* LabelsUsed,
    const std::function<void(std::string_view, std::int32_t, std::int32_t, std::int32_t)>& take) {
    // Calls take for each accepted column from first to last, both included. A column has to pass
    // IsSiteToUse and then the limit of missing data; amino-acid and codon columns are also
    // dropped when any taxon shows a stop.
    const TDataSubsetOptions opt = walk.Options;
    std::string& col = walk.Column;
    const std::size_t taxa = walk.Rows.size();
    const std::span<const char> codeTable(CodeTable.data(), CodeTable.size());
    const auto recode = [&walk](char c) {
        return walk.Recoding ? RecodeLetter(c, walk.RecodeMap) : c;
    };

    if (!walk.CodonMode) {
        for (std::int32_t s = first; s <= last; ++s) {
            if (!IsSiteToUse(opt, LabelsUsed, s, -1, -1))
                continue;
            for (std::size_t k = 0; k < taxa; ++k)
                col[k] = walk.Letters[static_cast<unsigned char>(walk.Rows[k][s])];
            // Stays False when neither alphabet is asked for, so such a request takes no column.
            bool taken = false;
            if (opt.Contains(dsoUseNuc))
                taken = CountNonNucleotide(col) <= walk.Limit;
            else if (opt.Contains(dsoUseAmino))
                taken = CountNonAmino(col) <= walk.Limit && !HasStopLetter(col);
            if (!taken)
                continue;
            // Letters turn into indexes only after the tests above, which read letters.
            if (opt.Contains(dsoDistMap))
                for (char& c : col)
                    c = static_cast<char>(opt.Contains(dsoUseNuc) ? NucLetterToIndex(c)
                                                                  : AminoLetterToIndex(c));
            take(col, s, -1, -1);
        }
        return;
    }

    std::vector<std::uint8_t> codes(taxa);
    for (std::int32_t j = 0; j < NoOfCodons(); ++j) {
        const std::int32_t s1 = Codon1stPos->Items(j), s2 = Codon2ndPos->Items(j),
                           s3 = Codon3rdPos->Items(j);
        // A codon belongs to the range only as a whole: the codon 3, 4, 7 is left out of the range
        // 0 to 6.
        if (s1 < first || s3 > last || !IsSiteToUse(opt, LabelsUsed, s1, s2, s3))
            continue;
        bool taken;
        if (!opt.Contains(dsoUseAmino)) {
            for (std::size_t k = 0; k < taxa; ++k) {
                const char* row = walk.Rows[k];
                const char codon[3] = {UpperChar(row[s1]), UpperChar(row[s2]), UpperChar(row[s3])};
                // A codon with an unknown letter has a code above 63 and counts as missing. The
                // column receives the code itself, not a letter.
                codes[k] = TCodons::CodonIndex(std::string_view(codon, 3));
                col[k] = static_cast<char>(codes[k]);
            }
            taken = CountCodesAbove63(codes) <= walk.Limit && !HasStopCodon(codes, codeTable);
        } else {
            for (std::size_t k = 0; k < taxa; ++k) {
                const char* row = walk.Rows[k];
                // Translated afresh from the nucleotides, so this branch does not depend on
                // Translate having run.
                col[k] = recode(UpperChar(
                    CodonToAmino(UpperChar(row[s1]), UpperChar(row[s2]), UpperChar(row[s3]))));
            }
            taken = CountNonAmino(col) <= walk.Limit && !HasStopLetter(col);
            if (taken && opt.Contains(dsoDistMap))
                for (char& c : col)
                    c = static_cast<char>(AminoLetterToIndex(c));
        }
        if (taken)
            take(col, s1, s2, s3);
    }
}

namespace {

// A subset build whose errors leave nothing half-built: running out of
// memory and other library errors become error 4523, the system's own
// errors go on as they are; clear() drops what was built first.
template <class Clear, class Build> void GuardSubsetBuild(Clear clear, Build build) {
    // The order of the handlers matters: bad_alloc is a std::exception, so the general handler
    // would take it if it stood first. clear runs before the error is raised, because raising
    // leaves the function.
    try {
        build();
    } catch (const std::bad_alloc&) {
        clear();
        RaiseErrorMessage(4523, "Not enough memory to complete processing.", true);
    } catch (const Exception&) {
        clear();
        throw;
    } catch (const std::exception& e) {
        clear();
        RaiseErrorMessage(4523, e.what(), true);
    }
}

// The column taker of a subset build: writes each taken column into rows at
// pos, moves pos on and records the column's sites, 1-based, in included.
template <class Rows>
auto ColumnWriter(Rows& rows, std::size_t& pos, TIncludedSitesArray& included) {
    // The lambda keeps references, so rows, pos and included have to outlive the walk. Sites are
    // stored 1-based: site 0 adds 1, and the codon 3, 4, 7 adds 4, 5, 8 while pos moves on by one.
    // A codon column thus has three entries in included.
    return [&rows, &pos, &included](std::string_view col, std::int32_t s1, std::int32_t s2,
                                    std::int32_t s3) {
        for (std::size_t k = 0; k < col.size(); ++k)
            rows[k][pos] = col[k];
        ++pos;
        included.push_back(s1 + 1);
        if (s2 >= 0) {
            included.push_back(s2 + 1);
            included.push_back(s3 + 1);
        }
    };
}

} // namespace

std::int32_t
TD_InputSeqData::WriteSubsetRows(TDataSubsetOptions Options, const std::vector<TOtuInfo*>& Otus,
                                 const std::vector<std::string>* LabelsUsed,
                                 const std::string& RecodeScheme, double SiteCoverage,
                                 const std::function<std::vector<char*>(std::size_t sites)>& rows) {
    // Shared by the subset builds. rows is called once with the number of candidate columns and
    // must return one pointer per taxon to at least that many bytes. The result is the number of
    // columns written, possibly 0; -1 means that no site qualified and rows was not called.
    IncludedSites.clear();
    const bool codonMode = IsCodingNuc() && Options.Contains(dsoUseCodon);
    // The label selection holds only for this build, however it ends.
    struct TLabelSelection {
        TAllSiteDomainMark* Marks;
        ~TLabelSelection() {
            if (Marks)
                Marks->SetSelectedLabels(nullptr);
        }
    } selection{DomainMarks.get()};
    // Needed before the count, which runs over the codon lists.
    if (codonMode && ToDoSv.Contains(svUpdateCodonStarts))
        UpdateCodonStarts();
    // Set before both the count and the walk. The two ask DomainMarks about the same sites and
    // must get the same answers, or the walk could write more columns than the m that were allowed
    // for.
    if (DomainMarks)
        DomainMarks->SetSelectedLabels(LabelsUsed);
    const std::int32_t m = CountSitesToUse(Options, LabelsUsed);
    if (m == 0)
        return -1;
    TSubsetWalk walk = StartSubsetWalk(Options, Otus, RecodeScheme, SiteCoverage);
    const std::vector<char*> out = rows(static_cast<std::size_t>(m));
    std::size_t pos = 0;
    const std::int32_t last = (IsNuc ? NoOfNucSites : NoOfSites) - 1;
    WalkSubsetColumns(walk, 0, last, LabelsUsed, ColumnWriter(out, pos, IncludedSites));
    return static_cast<std::int32_t>(pos);
}

void TD_InputSeqData::PrepareDataSubset(TDataSubsetOptions Options, TSeqBuffers& Seqs,
                                        const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs,
                                        std::int32_t& NoOfSubsetSites,
                                        const std::vector<std::string>* LabelsUsed,
                                        const std::string& RecodeScheme, double SiteCoverage) {
    // The results are emptied first, so an early return leaves an empty subset and not the
    // previous one.
    NoOfSeqs = 0;
    NoOfSubsetSites = 0;
    Seqs.clear();
    IncludedSites.clear();
    GuardSubsetBuild(
        [&] {
            Seqs.clear();
            IncludedSites.clear();
        },
        [&] {
            std::size_t size = 0;
            const std::int32_t sites = WriteSubsetRows(
                Options, Otus, LabelsUsed, RecodeScheme, SiteCoverage, [&](std::size_t m) {
                    // One byte more than the candidates leaves room for a closing NUL. The memory
                    // is not initialised; the part that the walk leaves unwritten is filled with
                    // zeros below.
                    size = m + 1;
                    std::vector<char*> rows;
                    for (std::size_t k = 0; k < Otus.size(); ++k) {
                        Seqs.push_back(std::make_unique_for_overwrite<char[]>(size));
                        rows.push_back(Seqs.back().get());
                    }
                    return rows;
                });
            if (sites < 0)
                return;
            // Zeros after the sites taken, as far as the sites counted.
            for (const std::unique_ptr<char[]>& row : Seqs)
                std::fill(row.get() + sites, row.get() + size, '\0');
            // In codon mode a data byte can itself be 0, as for TTT, so readers must go by this
            // length and not by the first NUL.
            NoOfSubsetSites = sites;
            NoOfSeqs = static_cast<std::int32_t>(Otus.size());
        });
}

void TD_InputSeqData::PrepareDataSubsetList(TDataSubsetOptions Options,
                                            std::vector<std::string>& Strings,
                                            const std::vector<TOtuInfo*>& Otus,
                                            std::int32_t& NoOfSeqs, std::int32_t& NoOfSubsetSites,
                                            const std::vector<std::string>* LabelsUsed,
                                            const std::string& RecodeScheme, double SiteCoverage) {
    NoOfSeqs = 0;
    NoOfSubsetSites = 0;
    Strings.clear();
    IncludedSites.clear();
    // The strings are written in place: no buffers copied afterwards.
    GuardSubsetBuild(
        [&] {
            Strings.clear();
            IncludedSites.clear();
        },
        [&] {
            const std::int32_t sites = WriteSubsetRows(Options, Otus, LabelsUsed, RecodeScheme,
                                                       SiteCoverage, [&](std::size_t m) {
                                                           // All strings exist before the first data() is
                                                           // taken, because growing the vector later could move
                                                           // them and leave the pointers invalid. For the same
                                                           // reason the strings keep their length until the
                                                           // walk is over.
                                                           Strings.resize(Otus.size());
                                                           std::vector<char*> rows;
                                                           for (std::string& row : Strings) {
                                                               row.resize(m);
                                                               rows.push_back(row.data());
                                                           }
                                                           return rows;
                                                       });
            if (sites < 0)
                return;
            // Cuts off the room of candidates that the walk rejected, so each string is exactly
            // NoOfSubsetSites long.
            for (std::string& row : Strings)
                row.resize(static_cast<std::size_t>(sites));
            NoOfSubsetSites = sites;
            NoOfSeqs = static_cast<std::int32_t>(Otus.size());
        });
}

TSeqSubset TD_InputSeqData::TakeSubset(TDataSubsetOptions Options,
                                       const std::vector<TOtuInfo*>& Otus,
                                       const std::vector<std::string>* LabelsUsed,
                                       const std::string& RecodeScheme, double SiteCoverage) {
    TSeqSubset subset;
    PrepareDataSubsetList(Options, subset.Seqs, Otus, subset.NoOfSeqs, subset.NoOfSubsetSites,
                          LabelsUsed, RecodeScheme, SiteCoverage);
    // Copied into the result, because the next build clears the member.
    subset.IncludedSites = IncludedSites;
    return subset;
}

void TD_InputSeqData::PrepareSubsetBuffers(TDataSubsetOptions Options, TSeqBuffers& Seqs,
                                           const std::vector<TOtuInfo*>& Otus,
                                           std::int32_t& NoOfSeqs, std::int32_t& NoOfSubsetSites,
                                           std::int32_t& NoOfInfoSites,
                                           std::int64_t& ConstContribute,
                                           const std::vector<std::string>* LabelsUsed,
                                           const std::string& RecodeScheme, double SiteCoverage) {
    NoOfInfoSites = 0;
    ConstContribute = 0;
    Seqs.clear();
    // The first build gives plain rows in temp; the loop below classifies their columns and writes
    // them, encoded if asked for, to the caller's buffers.
    TSeqBuffers temp;
    PrepareDataSubset(Options, temp, Otus, NoOfSeqs, NoOfSubsetSites, LabelsUsed, RecodeScheme,
                      SiteCoverage);
    const bool map = Options.Contains(dsoParsimMap);
    // Amino-acid sets are 32 bits wide and take four bytes per site, while nucleotide sets are
    // stored in one.
    const std::size_t width = (map && Options.Contains(dsoUseAmino)) ? 4 : 1;
    const auto sites = static_cast<std::size_t>(NoOfSubsetSites);
    // make_unique zeroes the memory, so each row ends in one zero element after its last site.
    for (std::size_t k = 0; k < temp.size(); ++k)
        Seqs.push_back(std::make_unique<char[]>((sites + 1) * width));
    std::string col(temp.size(), ' ');
    for (std::size_t s = 0; s < sites; ++s) {
        for (std::size_t k = 0; k < temp.size(); ++k)
            col[k] = UpperChar(temp[k][s]);
        std::int32_t changes = 0;
        bool informative = false;
        if (Options.Contains(dsoUseNuc))
            informative = IsParsimInfoNuc(col, changes);
        else if (Options.Contains(dsoUseAmino))
            informative = IsParsimInfoAmino(col, changes);
        // A site that is not parsimony-informative needs the same number of changes on every tree,
        // so its changes are summed apart in ConstContribute.
        if (informative)
            ++NoOfInfoSites;
        else
            ConstContribute += changes;
        for (std::size_t k = 0; k < temp.size(); ++k) {
            char* out = Seqs[k].get();
            if (!map) {
                out[s] = col[k];
            } else if (Options.Contains(dsoUseNuc)) {
                out[s] = static_cast<char>(NucLetterToBits(col[k]));
            } else if (Options.Contains(dsoUseAmino)) {
                const std::uint32_t bits = AminoLetterToBits(col[k]);
                // A value of 300, that is 0x12C, becomes the bytes 44, 1, 0, 0 whatever the
                // processor's own byte order.
                for (std::size_t b = 0; b < 4; ++b) // little-endian, as the engines read it
                    out[s * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xFFu);
            } else {
                out[s] = col[k];
            }
        }
    }
}

void TD_InputSeqData::PrepareCodonDataForSelection(
    TLongintList& SiteNumbers, TDataSubsetOptions Options, TSeqBuffers& Seqs,
    const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs, std::int32_t& NoOfSubsetSites,
    const std::vector<std::string>* LabelsUsed, double SiteCoverage) {
    // Writes accepted codons as three letters each and the site of each codon's first base to
    // SiteNumbers, so entry c of that list belongs to the letters 3c to 3c + 2 of each row.
    NoOfSeqs = 0;
    NoOfSubsetSites = 0;
    SiteNumbers.Clear();
    Seqs.clear();
    struct TLabelSelection {
        TAllSiteDomainMark* Marks;
        ~TLabelSelection() {
            if (Marks)
                Marks->SetSelectedLabels(nullptr);
        }
    } selection{DomainMarks.get()};
    try {
        // Initialize makes the codon lists for coding nucleotides only, so they may be absent
        // here.
        if (ToDoSv.Contains(svUpdateCodonStarts) || !Codon1stPos)
            UpdateCodonStarts();
        if (DomainMarks)
            DomainMarks->SetSelectedLabels(LabelsUsed);
        // Step 1 of the site selection (domains and labels) on each base.
        const TDataSubsetOptions labelsOnly = [&] {
            TDataSubsetOptions o;
            for (const dsoDataSubsetOption v : {dsoUseOnlyLabelledSites, dsoUseOnlyUnlabelledSites})
                if (Options.Contains(v))
                    o.Include(v);
            return o;
        }();
        // IsSiteToUse tests the label of a codon's first base; this is asked of each base, so a
        // codon qualifies only when all three pass.
        const auto passes = [&](std::int32_t s) {
            if (!DomainMarks)
                return true;
            if (labelsOnly.Contains(dsoUseOnlyLabelledSites))
                return DomainMarks->IsLabelledSiteUsed(s, LabelsUsed != nullptr);
            if (labelsOnly.Contains(dsoUseOnlyUnlabelledSites))
                return DomainMarks->IsUnlabelledSiteUsed(s);
            return DomainMarks->IsSiteUsed(s);
        };
        std::vector<std::int32_t> qualifying;
        for (std::int32_t j = 0; j < NoOfCodons(); ++j)
            if (passes(Codon1stPos->Items(j)) && passes(Codon2ndPos->Items(j)) &&
                passes(Codon3rdPos->Items(j)))
                qualifying.push_back(j);
        if (qualifying.empty())
            return;
        // An upper bound: three letters for each qualifying codon. The rows are zeroed, so
        // whatever rejected codons leave over at the end reads as NUL.
        const std::size_t m = 3 * qualifying.size();
        const std::int32_t limit =
            MaxMissingTaxa(Options, static_cast<std::int32_t>(Otus.size()), SiteCoverage);
        for (std::size_t k = 0; k < Otus.size(); ++k)
            Seqs.push_back(std::make_unique<char[]>(m + 1));
        const std::size_t taxa = Otus.size();
        std::array<std::string, 3> cols{std::string(taxa, ' '), std::string(taxa, ' '),
                                        std::string(taxa, ' ')};
        std::vector<std::uint8_t> codes(taxa);
        const std::span<const char> codeTable(CodeTable.data(), CodeTable.size());
        std::size_t pos = 0;
        for (const std::int32_t j : qualifying) {
            const std::array<std::int32_t, 3> site{Codon1stPos->Items(j), Codon2ndPos->Items(j),
                                                   Codon3rdPos->Items(j)};
            // A codon that is a gap in every taxon is left out even where the limit would let it
            // through, as it does when no deletion option is set.
            bool allGaps = true;
            for (std::size_t k = 0; k < taxa; ++k) {
                const auto* row = static_cast<const char*>(Otus[k]->Data);
                for (std::size_t b = 0; b < 3; ++b) {
                    cols[b][k] = UpperChar(row[site[b]]);
                    allGaps = allGaps && cols[b][k] == GapSym;
                }
                const char codon[3] = {cols[0][k], cols[1][k], cols[2][k]};
                codes[k] = TCodons::CodonIndex(std::string_view(codon, 3));
            }
            // The limit applies to each of the three columns by itself, not to their sum. A stop
            // codon in a single taxon is enough to drop the codon.
            const bool taken =
                CountNonNucleotide(cols[0]) <= limit && CountNonNucleotide(cols[1]) <= limit &&
                CountNonNucleotide(cols[2]) <= limit && !HasStopCodon(codes, codeTable) && !allGaps;
            if (!taken)
                continue;
            // The real alignment site of the codon's first base (1-based).
            SiteNumbers.Add(site[0] + 1);
            for (std::size_t k = 0; k < taxa; ++k)
                for (std::size_t b = 0; b < 3; ++b)
                    Seqs[k][pos + b] = cols[b][k];
            pos += 3;
        }
        // Counts bases, so 50 accepted codons give 150.
        NoOfSubsetSites = static_cast<std::int32_t>(pos);
        NoOfSeqs = static_cast<std::int32_t>(taxa);
    } catch (const std::exception&) {
        // All four outputs are reset before the error is raised, so the caller is not left with
        // part of a result.
        SiteNumbers.Clear();
        Seqs.clear();
        NoOfSeqs = 0;
        NoOfSubsetSites = 0;
        RaiseErrorMessage(4523, "Failed to prepare data for codon based test of selection.", true);
    }
}

void TD_InputSeqData::PrepareDataSubsetByDomain(
    TDataSubsetOptions Options, TAList<std::vector<std::string>>& Subsets,
    const std::vector<TOtuInfo*>& Otus, std::int32_t& NoOfSeqs, std::int32_t& NoOfSubsetSites,
    const std::vector<std::string>* LabelsUsed, const std::string& RecodeScheme,
    double SiteCoverage) {
    NoOfSeqs = 0;
    NoOfSubsetSites = 0;
    IncludedSites.clear();
    struct TLabelSelection {
        TAllSiteDomainMark* Marks;
        ~TLabelSelection() {
            if (Marks)
                Marks->SetSelectedLabels(nullptr);
        }
    } selection{DomainMarks.get()};
    try {
        const bool codonMode = IsCodingNuc() && Options.Contains(dsoUseCodon);
        if (codonMode && ToDoSv.Contains(svUpdateCodonStarts))
            UpdateCodonStarts();
        // Without domain marks there is nothing to split by, and Subsets gets no entry.
        if (!DomainMarks)
            return;
        DomainMarks->SetSelectedLabels(LabelsUsed);
        const std::int32_t m = CountSitesToUse(Options, LabelsUsed);
        if (m == 0)
            return;
        TSubsetWalk walk = StartSubsetWalk(Options, Otus, RecodeScheme, SiteCoverage);
        // A domain's columns are among the m counted ones and pos starts from 0 for each domain,
        // so one set of rows serves them all.
        std::vector<std::string> rows(Otus.size(), std::string(static_cast<std::size_t>(m), ' '));
        TDomainInfoArray domains;
        DomainMarks->GetUsedDomains(domains);
        std::size_t total = 0;
        for (const TDomainInfo* d : domains) {
            // A domain without a valid range gets no list, so an index in Subsets need not equal
            // the domain's index.
            if (d->FromSite < 0 || d->ToSite < d->FromSite)
                continue;
            std::size_t pos = 0;
            // IncludedSites is not cleared between domains and so lists the sites of all subsets
            // one after another; NoOfSubsetSites is likewise the total. In codon mode a codon that
            // reaches beyond the domain's range is not taken for it.
            WalkSubsetColumns(walk, d->FromSite, d->ToSite, LabelsUsed,
                              ColumnWriter(rows, pos, IncludedSites));
            auto list = std::make_unique<std::vector<std::string>>();
            // Only the first pos characters belong to this domain; the rest may stem from a longer
            // one before it. A domain whose columns were all rejected still gets its list, of
            // empty strings.
            for (const std::string& row : rows)
                list->push_back(row.substr(0, pos));
            Subsets.Add(std::move(list));
            total += pos;
        }
        NoOfSubsetSites = static_cast<std::int32_t>(total);
        NoOfSeqs = static_cast<std::int32_t>(Otus.size());
    } catch (const Exception& e) {
        RaiseErrorMessage(
            4523, "An error occurred when preparing the sequence data: " + e.Message(), true);
    } catch (const std::exception& e) {
        RaiseErrorMessage(
            4523, std::string("An error occurred when preparing the sequence data: ") + e.what(),
            true);
    }
}

// ---- Data session ---------------------------------------------------------------

void TD_InputSeqData::RestoreTranslationBlocks(bool translated) {
    const std::int32_t taxa = OtuInfos ? OtuInfos->NoOfOtus() : 0;
    // Sized by the nucleotide sites and not by the codon lists: 100 sites give 100 / 3 + 1 = 34
    // bytes per taxon, the last one for the NUL.
    const auto perTaxon = static_cast<std::size_t>(std::max(NoOfNucSites, 0) / 3) + 1;
    FAminoBlock = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(taxa) * perTaxon);
    for (std::int32_t i = 0; i < taxa; ++i)
        if (TOtuInfo* otu = OtuInfos->Otu(i)) {
            otu->AminoData = FAminoBlock.get() + static_cast<std::size_t>(i) * perTaxon;
            // Each translation starts as an empty string, so the uninitialised block is not read
            // when the view is not translated.
            static_cast<char*>(otu->AminoData)[0] = '\0';
        }
    if (!translated)
        return;
    // Checked here because BuildAminoSeqs takes the codon lists and the code table as given.
    if (!IsCodingNuc() || NoOfCodons() == 0 || CodeTable[0] == '\0')
        throw Exception("A translated view needs coding data with codons and a code table.");
    BuildAminoSeqs();
}

void TD_InputSeqData::WriteSessionString(std::ostream& stream, const std::string& text) {
    try {
        WriteCountedText(stream, text);
        // By default a stream records a failed write in its state and does not throw, so the state
        // is tested after writing.
        if (!stream)
            throw Exception("the stream refused the bytes");
    } catch (const std::exception& e) {
        throw Exception("Unable to write string \"" + text + "\" to file " + e.what());
    }
}

void TD_InputSeqData::WriteSessionInteger(std::ostream& stream, std::int32_t value,
                                          std::int32_t size) {
    try {
        if (size < 1 || size > 4)
            throw Exception("an integer has 1 to 4 bytes");
        // The lowest byte goes first, whatever the processor: 300 in 2 bytes is 44, 1. The
        // unsigned pattern serves negative values too, so -1 in 4 bytes is 0xFF four times.
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::int32_t i = 0; i < size; ++i)
            stream.put(static_cast<char>((bits >> (8 * i)) & 0xFFu));
        if (!stream)
            throw Exception("the stream refused the bytes");
    } catch (const std::exception& e) {
        throw Exception("Unable to write integer \"" + std::to_string(value) + " of size " +
                        std::to_string(size) + " to file " + e.what());
    }
}

namespace {

std::string JoinedNames(const TAllOtuInfo& otus, bool groups) {
    std::string text;
    // Name i belongs to taxon i, and an empty name keeps its place between the commas; a comma
    // inside a name would shift all names after it. The taxa must not be null, which SaveSession
    // checks beforehand.
    for (std::int32_t i = 0; i < otus.NoOfOtus(); ++i) {
        const TOtuInfo* otu = otus.Otu(i);
        const std::string& name = groups ? otu->GpName : otu->Name;
        if (name.find(',') != std::string::npos)
            throw Exception(std::string("The ") + (groups ? "group name" : "taxon name") + " \"" +
                            name +
                            "\" contains a comma, which separates the names in a session file.");
        if (i > 0)
            text += ',';
        text += name;
    }
    return text;
}

void WriteIntList(std::ostream& out, const TLongintList* list) {
    // A null list is written as length 0, so a count stands in the file in either case.
    const std::int32_t n = list ? list->Count() : 0;
    TD_InputSeqData::WriteSessionInteger(out, n, 4);
    for (std::int32_t i = 0; i < n; ++i)
        TD_InputSeqData::WriteSessionInteger(out, list->Items(i), 4);
}

} // namespace

void TD_InputSeqData::SaveSession(const std::string& fileName) {
    try {
        // The data are checked before any file is written. Errors end in a message here and are
        // not passed on to the caller.
        if (!OtuInfos || OtuInfos->NoOfOtus() <= 0 || !DomainMarks)
            throw Exception("There are no sequences to save.");
        const std::int32_t taxa = OtuInfos->NoOfOtus();
        // The number of sites to write for each stored sequence; NoOfSites would not do, because
        // it counts codons while the translation is shown.
        const std::int32_t sites = DomainMarks->NoOfSites();
        for (std::int32_t i = 0; i < taxa; ++i) {
            const TOtuInfo* otu = OtuInfos->Otu(i);
            if (!otu || !otu->Data)
                throw Exception("A taxon has no sequence to save.");
        }
        CheckUsedTaxa();
        // WriteSession reads the view state through a reference, so it has to exist.
        if (!VS_SeqDataExplorer)
            VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
        // The file is streamed to disk in bounded pieces: nothing the size of
        // the sequences is built in memory.
        WriteFileReplacingWith(fileName,
                               [&](std::ostream& out) { WriteSession(out, taxa, sites); });
    } catch (const EFileWriteFailure& e) {
        // The file and the one reason the system gave: a full disk in the
        // words the user knows, any other reason (a read-only or missing
        // folder) as it is, not as a full disk.
        ShowErrorMessage(Exception(
            e.Reason() == DiskFullReason
                ? "Unable to fully write file, please make sure hard disk is not full : " +
                      e.Target()
                : "Unable to fully write file " + e.Target() + ": " + e.Reason()));
    } catch (const std::bad_alloc&) {
        ShowErrorMessage(Exception("Unable to create file \"" + fileName +
                                   "\" : there is not enough memory for the session"));
    } catch (const std::exception& e) {
        ShowErrorMessage(
            Exception(std::string("Unable to write file, please try again : ") + e.what()));
    }
}

void TD_InputSeqData::WriteSession(std::ostream& out, std::int32_t taxa, std::int32_t sites) {
    // The fields carry no names, so their order and sizes are the format: a reader has to take
    // them in exactly this order, and a field added or moved here changes it.
    const IMainWindowState& state = MainWindowState();
    TVS_SeqDataExplorer& view = *VS_SeqDataExplorer;
    const auto writeInt = [&out](std::int32_t v) { WriteSessionInteger(out, v, 4); };
    const auto writeBool = [&out](bool b) { out.put(b ? '\1' : '\0'); };

    // Placeholder and marker are both four bytes long, so the later overwrite shifts nothing.
    // Output that breaks off midway still begins with the placeholder.
    WriteBytes(out, "#BAD"); // replaced by the real marker once everything is written
    writeInt(2);             // format version
    writeInt(1);             // data kind: sequences
    WriteSessionString(out, state.DataTitle());
    WriteSessionString(out, state.DataDescription());
    writeInt(0); // reserved block
    writeBool(IsNuc);
    writeBool(IsCoding);
    writeBool(IsAmino);
    writeBool(view.IsTranslated);
    WriteSessionString(out, JoinedNames(*OtuInfos, false));
    WriteSessionString(out, JoinedNames(*OtuInfos, true));
    writeInt(NoOfSites);
    writeInt(NoOfUsedSites);
    writeInt(sites);
    writeInt(static_cast<std::int32_t>(SiteCounts.size()));
    for (const std::int32_t count : SiteCounts)
        writeInt(count);
    for (std::int32_t i = 0; i < taxa; ++i) {
        const auto* data = static_cast<const char*>(OtuInfos->Otu(i)->Data);
        // The write below takes exactly sites bytes, so a sequence that ended earlier would be
        // read past its end. strnlen itself looks no further than sites.
        if (static_cast<std::int64_t>(::strnlen(data, static_cast<std::size_t>(sites))) < sites)
            throw Exception("The sequence of taxon \"" + OtuInfos->Otu(i)->Name +
                            "\" is shorter than the alignment.");
        out.write(data, sites);
    }
    out.put(GapSym);
    out.put(MissSym);
    out.put(IdenSym);
    // Present only for coding nucleotides; the type flags written above tell a reader whether to
    // expect the three lists.
    if (IsNuc && IsCoding) {
        WriteIntList(out, Codon1stPos.get());
        WriteIntList(out, Codon2ndPos.get());
        WriteIntList(out, Codon3rdPos.get());
    }
    WriteIntList(out, UsedOtuList.get());
    for (std::int32_t i = 0; i < taxa; ++i)
        writeBool(OtuInfos->Otu(i)->IsUsed);
    for (std::int32_t i = 0; i < taxa; ++i)
        writeBool(OtuInfos->Otu(i)->IsHidden);
    {
        // Four bytes per site, with zeros where SiteAttrArray is shorter than the alignment, so
        // the size of the block follows from sites alone.
        std::string attrs(static_cast<std::size_t>(sites) * 4, '\0');
        const std::size_t have = std::min(SiteAttrArray.size(), static_cast<std::size_t>(sites));
        for (std::size_t s = 0; s < have; ++s)
            std::memcpy(attrs.data() + 4 * s, SiteAttrArray[s].Bytes.data(), 4);
        out.write(attrs.data(), static_cast<std::streamsize>(attrs.size()));
    }
    writeInt(NoOfUsedCodingSites);
    DomainMarks->WriteToStream(out);
    WriteSessionString(out, CodeTableName);
    WriteSessionString(out, GetCodeTable());
    // A pointer means nothing in a file, so the current domain is written as the first site that
    // lies in it, or 0 when no site matches.
    std::int32_t currentSite = 0;
    for (std::int32_t s = 0; s < sites; ++s)
        if (DomainMarks->Items(s) == CurrentDomain) {
            currentSite = s;
            break;
        }
    writeInt(currentSite);
    writeInt(view.HighlightColour);
    for (std::size_t f = 0; f < TVS_SeqDataExplorer::NoOfSessionFlags; ++f)
        writeBool(view.SessionFlag(f));
    WriteSessionString(out, view.FontName);
    writeInt(view.FontCharset);
    writeInt(view.FontColour);
    writeInt(view.FontSize);
    writeInt(0); // reserved
    writeInt(static_cast<std::int32_t>(FSearchResults.size()));
    for (const auto& r : FSearchResults) {
        writeInt(r->StartSite);
        writeInt(r->SeqIndex);
        writeInt(r->EndSite);
        WriteSessionString(out, r->Query);
        WriteSessionString(out, r->MatchedQuery);
        WriteSessionString(out, r->MatchedSegment);
    }
    WriteSessionString(out, view.ViewTexts[0]);
    WriteSessionString(out, view.ViewTexts[1]);
    // v is a reference, so raising a value below 1 changes the view state in memory as well as the
    // file.
    for (std::int32_t& v : view.ViewValues) {
        v = std::max(v, 1);
        writeInt(v);
    }
    writeInt(1);
    // The pending updates go into the file as one byte; without them a reader could not tell
    // current attributes from outdated ones.
    out.put(static_cast<char>(ToDoSv.Bits));
    WriteBytes(out, "#ZDS");
    // Everything is written: the real marker replaces the placeholder.
    out.seekp(0);
    WriteBytes(out, "#ZDS");
}

} // namespace zelk
