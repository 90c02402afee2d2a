/*
 * Restores a saved sequence or distance session and makes it the active data, or copies its
 * sequences into a caller's list. ReadDataSessionFile reads the header fields, then passes the
 * same stream to a payload reader chosen by the kind number and by whether a target list was
 * given. The fields carry no tags, so the stream position is the only link between the readers,
 * and each read must keep its place in the order. The payload readers fill local objects, which
 * the install functions then move into the program-wide data, view and window pointers. Errors
 * travel as exceptions up to ReadDataSessionFile, where they end.
 */
#include "datafiles/MDataSession.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "core/LargePageBlock.h"
#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/MainWindowState.h"
#include "core/TActiveData.h"
#include "core/TInputFile.h"
#include "core/TResidueTable.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

// The header only forward-declares the data and view classes, and a unique_ptr needs the complete
// type to delete its object. These members are therefore defaulted here, where the full class
// headers are included; defaulting them in the header would not compile for files that see only
// the forward declarations.
TSeqDataSession::TSeqDataSession() = default;
TSeqDataSession::TSeqDataSession(TSeqDataSession&&) noexcept = default;
TSeqDataSession& TSeqDataSession::operator=(TSeqDataSession&&) noexcept = default;
TSeqDataSession::~TSeqDataSession() = default;
TDistDataSession::TDistDataSession() = default;
TDistDataSession::TDistDataSession(TDistDataSession&&) noexcept = default;
TDistDataSession& TDistDataSession::operator=(TDistDataSession&&) noexcept = default;
TDistDataSession::~TDistDataSession() = default;

namespace {

// One more than the highest index, so that zlkLast itself is a valid index into SiteCounts.
constexpr std::int32_t SessionAttrCount = zlkLast + 1;

// ProcessMessages lets the progress window handle its pending events, since the reading runs in
// one long call that would otherwise not give it a turn.
void Status(TRuntimeProgress& progress, const std::string& text) {
    progress.UpdateRunStatusInfo("Status", text);
    progress.ProcessMessages();
}

// An int32 count of items of at least itemBytes each; refused as damaged
// when negative or when the rest of the file cannot hold them.
std::int32_t ReadCount(TBinaryReader& reader, std::int64_t itemBytes) {
    const std::int32_t n = reader.ReadInt32();
    if (n < 0)
        reader.Damaged();
    // The count is widened before the multiplication, because the product can pass the int32
    // range: 1,000,000,000 items of 4 bytes are 4,000,000,000 bytes, above the limit of
    // 2,147,483,647.
    reader.Require(static_cast<std::int64_t>(n) * itemBytes);
    return n;
}

// An int list whose entries must lie in [0, limit).
std::unique_ptr<TLongintList> ReadIndexList(TBinaryReader& reader, std::int32_t limit) {
    // A count of 0 gives an empty list, not a null pointer. With limit 3 the values 0, 1 and 2 are
    // accepted and 3 is refused. Order and duplicates are not checked.
    const std::int32_t n = ReadCount(reader, 4);
    auto list = std::make_unique<TLongintList>();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t v = reader.ReadInt32();
        if (v < 0 || v >= limit)
            reader.Damaged();
        list->Add(v);
    }
    return list;
}

std::vector<std::string> ReadNameList(TBinaryReader& reader) {
    return SplitAtChar(ReadStringFromStream(reader), ',', false);
}

// A name no writer of this program writes: one with a control character.
void CheckSessionName(const std::string& name, const char* what) {
    if (HasControlCharacter(name))
        throw EDamagedStream(std::string("The session is damaged: a ") + what +
                             " holds a control character.");
}

// Every residue one the data kind allows with the data set's gap and
// missing symbols; the session has no checksum, so this is what shows the
// damage that made a byte impossible.
void CheckSessionSequences(const TD_InputSeqData& data) {
    // The symbols are checked before the residue table is built from two of them. The identical
    // symbol only has to be visible; it is not handed to the table.
    for (const char c : {data.GapSym, data.MissSym, data.IdenSym})
        if (!IsVisibleChar(c))
            throw EDamagedStream("The session is damaged: its gap, missing or identical symbol "
                                 "is " +
                                 ByteForMessage(c) + ".");
    const TSnTokenCode type = data.IsNuc ? snNucleotide : snProtein;
    const TResidueTable table(type, data.GapSym, data.MissSym);
    // The row length comes from DomainMarks, so DomainMarks must already be sized and OtuInfos
    // filled when this function runs. Each Data pointer must reach at least this many bytes.
    const auto sites = static_cast<std::size_t>(data.DomainMarks->NoOfSites());
    for (std::int32_t i = 0; i < data.NoOfTaxa; ++i) {
        const TOtuInfo& otu = *data.OtuInfos->Otu(i);
        const std::string_view row(static_cast<const char*>(otu.Data), sites);
        // FindInvalid gives a zero-based index and the message counts sites from 1, so a bad byte
        // at index 0 is reported at site 1.
        if (const std::size_t at = table.FindInvalid(row); at != TResidueTable::npos)
            throw EDamagedStream("The session is damaged: the sequence of taxon \"" + otu.Name +
                                 "\" holds " + ByteForMessage(row[at]) + " at site " +
                                 std::to_string(at + 1) + ", which is no " +
                                 (data.IsNuc ? "nucleotide" : "amino-acid") + " residue.");
    }
}

// S1 to S12 as the alignment reader needs them.
struct TSeqHead {
    bool IsNuc = false, IsCoding = false, IsAmino = false, Translated = false;
    std::vector<std::string> Names, Groups;
    std::int32_t NoOfSites = 0, NoOfUsedSites = 0, MarkSites = 0;
    std::array<std::int32_t, SessionAttrCount> SiteCounts{};
};

TSeqHead ReadSeqHead(TBinaryReader& reader, TRuntimeProgress& progress, std::int64_t size) {
    TSeqHead h;
    // The first number is the length of a reserved block. The block is read only to move the
    // stream past it; a length of 0 or below skips nothing.
    const std::int32_t reserved = reader.ReadInt32();
    if (reserved > 0)
        reader.ReadBytes(reserved);
    h.IsNuc = ReadSessionBool(reader);
    h.IsCoding = ReadSessionBool(reader);
    h.IsAmino = ReadSessionBool(reader);
    h.Translated = ReadSessionBool(reader);
    // Exactly one of the two flags must be set: both true and both false are refused. Later code
    // can therefore treat "not IsNuc" as amino-acid data.
    if (h.IsNuc == h.IsAmino)
        throw EDamagedStream("The session is damaged: its data are not marked as either "
                             "nucleotide or amino-acid data.");
    Status(progress, "Reading in Taxonomy information");
    const std::string names = ReadStringFromStream(reader);
    if (names.empty())
        throw Exception("The session holds no taxa.");
    h.Names = SplitAtChar(names, ',', false);
    h.Groups = ReadNameList(reader);
    // A name holding "," splits into two: the lists no longer line up.
    if (h.Groups.size() != h.Names.size())
        throw Exception("The taxon names and group names of the session do not line up.");
    // The size check above makes one index valid in both lists, so entry i of Groups belongs to
    // entry i of Names.
    for (std::size_t i = 0; i < h.Names.size(); ++i) {
        CheckSessionName(h.Names[i], "taxon name");
        CheckSessionName(h.Groups[i], "group name");
    }
    h.NoOfSites = reader.ReadInt32();
    h.NoOfUsedSites = reader.ReadInt32();
    // MarkSites is the length of each stored sequence and sizes everything kept per site.
    // NoOfSites can differ from it in a translated session, and ReadSeqDataSession compares the
    // two once the codon positions are known.
    h.MarkSites = reader.ReadInt32();
    if (h.MarkSites <= 0)
        throw Exception("The session holds no sites.");
    // The sequences, the two flags per taxon and the 4 attribute bytes per
    // site must all be there before anything is sized by these counts.
    const auto taxa = static_cast<std::int64_t>(h.Names.size());
    // Later code counts taxa in an int32. With both factors inside that range, the int64 product
    // in the next check cannot overflow.
    if (taxa > std::numeric_limits<std::int32_t>::max())
        reader.Damaged();
    reader.Require(taxa * h.MarkSites);
    UpdateSessionProgress(reader, size, progress);
    Status(progress, "Reading in site attribute information");
    // The file states its own number of counts, which need not equal SessionAttrCount. Surplus
    // values are still read, so that the stream stays in step, and are then dropped. Entries the
    // file does not supply keep the 0 they were initialized with.
    const std::int32_t n = ReadCount(reader, 4);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t v = reader.ReadInt32();
        if (i < SessionAttrCount)
            h.SiteCounts[static_cast<std::size_t>(i)] = v;
    }
    // Checked a second time because the site counts have used up bytes since the first check, and
    // the sequences come next in the stream.
    reader.Require(taxa * h.MarkSites);
    return h;
}

// A taxon's sequence of sites bytes into row (room for sites + 1), zero-terminated.
void ReadSequenceInto(TBinaryReader& reader, char* row, std::int32_t sites,
                      const std::string& name) {
    reader.Require(sites);
    reader.ReadInto(row, sites);
    // The terminator is written at index sites, just outside the range searched below. The search
    // covers only bytes from the file, where a zero would end the text early for code that treats
    // the row as a C string.
    row[static_cast<std::size_t>(sites)] = '\0';
    if (std::memchr(row, '\0', static_cast<std::size_t>(sites)))
        throw Exception("The sequence of taxon \"" + name + "\" holds a zero byte.");
}

std::string ReadSequenceBytes(TBinaryReader& reader, std::int32_t sites, const std::string& name) {
    // ReadSequenceInto writes sites + 1 bytes, so the string is made one longer and loses the
    // terminator again with pop_back. For 10 sites it holds 11 characters while reading and 10 on
    // return.
    std::string row(static_cast<std::size_t>(sites) + 1, '\0');
    ReadSequenceInto(reader, row.data(), sites, name);
    row.pop_back();
    return row;
}

// The genes/domains list of the sites: each run's domain, once, in site
// order; a record that sites point to is kept even when that walk passes it
// over (one ending at site 0, or nested in another with the same last site).
std::unique_ptr<TAllDomainInfo> DomainsOfSites(const TAllSiteDomainMark& marks,
                                               std::vector<std::unique_ptr<TDomainInfo>>& records) {
    // Ownership moves from records to the returned list, but the objects stay at the same address,
    // so the plain pointers held by marks remain valid. Records that no site points to stay in
    // records and are destroyed with the caller's vector.
    auto domains = std::make_unique<TAllDomainInfo>();
    std::vector<const TDomainInfo*> added;
    auto take = [&](const TDomainInfo* d) {
        // A domain that was already taken is no longer in records, so the search fails and nothing
        // is added twice. This covers a domain that turns up again after another one has
        // interrupted its run.
        const auto it = std::find_if(records.begin(), records.end(),
                                     [d](const auto& r) { return r.get() == d; });
        if (it == records.end())
            return;
        added.push_back(d);
        domains->Add(std::move(*it));
        records.erase(it);
    };
    // A new run is recognized by a change of ToSite. If sites 0 to 4 point to a domain with ToSite
    // 9 and sites 5 to 9 to a nested one that also has ToSite 9, the first is taken at site 0 and
    // sets last to 9. The nested one then looks like the same run and is left for the second loop.
    std::int32_t last = 0;
    for (std::int32_t s = 0; s < marks.NoOfSites(); ++s) {
        const TDomainInfo* d = marks.Items(s);
        if (d && d->ToSite != last) {
            take(d);
            last = d->ToSite;
        }
    }
    // Domains found here are appended after those of the first loop, so they stand at the end of
    // the list and not at their place in site order.
    for (std::int32_t s = 0; s < marks.NoOfSites(); ++s) {
        const TDomainInfo* d = marks.Items(s);
        if (d && std::find(added.begin(), added.end(), d) == added.end())
            take(d);
    }
    return domains;
}

} // namespace

std::string ReadStringFromStream(TBinaryReader& reader) {
    try {
        // A count of -1, like 0, uses up only the 4 count bytes. Whatever standard exception the
        // reader raises leaves here as a plain Exception that carries its text.
        const std::int32_t n = reader.ReadInt32();
        return n > 0 ? reader.ReadBytes(n) : std::string();
    } catch (const std::exception& e) {
        throw Exception(std::string("Unable to read string from file Error: ") + e.what());
    }
}

bool ReadSessionBool(TBinaryReader& reader) {
    return reader.ReadBool();
}

void UpdateSessionProgress(const TBinaryReader& reader, std::int64_t size,
                           TRuntimeProgress& progress) {
    // Multiplying before dividing keeps the integer result useful: with size 2000 and 500 bytes
    // left, 1500 * 100 / 2000 gives 75, whereas 1500 / 2000 would give 0. The test on size also
    // prevents a division by zero.
    if (size > 0 && reader.Remaining() >= 0)
        progress.UpdatePercent(static_cast<int>((size - reader.Remaining()) * 100 / size));
    progress.ProcessMessages();
}

TSeqDataSession ReadSeqDataSession(std::istream& stream, std::int32_t, TRuntimeProgress& progress) {
    TBinaryReader reader(stream, "the session file");
    // Measured after the file header has been read, so the percentage covers the payload and
    // starts near 0. The version parameter has no name because the layout read here does not
    // depend on it.
    const std::int64_t size = reader.Remaining();
    Status(progress, "Reading data from saved session");
    TSeqDataSession session;
    session.View = std::make_unique<TVS_SeqDataExplorer>();
    session.Data = std::make_unique<TD_InputSeqData>();
    TD_InputSeqData& data = *session.Data;
    TVS_SeqDataExplorer& view = *session.View;

    TSeqHead h = ReadSeqHead(reader, progress, size);
    data.IsNuc = h.IsNuc;
    data.IsCoding = h.IsCoding;
    data.IsAmino = h.IsAmino;
    view.IsTranslated = h.Translated;
    const auto taxa = static_cast<std::int32_t>(h.Names.size());
    const std::int32_t sites = h.MarkSites;
    data.NoOfTaxa = taxa;
    data.NoOfSites = h.NoOfSites;
    data.NoOfUsedSites = h.NoOfUsedSites;
    data.SiteCounts = h.SiteCounts;
    data.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    // Sized long before the domains themselves are read, because CheckSessionSequences takes the
    // row length from here.
    data.DomainMarks->SetNoOfSites(sites);

    Status(progress, "Reading in sequences");
    // The rows share one block (the header checked that the file holds them),
    // read straight into place.
    const auto row = static_cast<std::size_t>(sites) + 1;
    // Each row has one extra byte for its terminator. With 3 taxa of 10 sites a row is 11 bytes,
    // the block 33, and the third taxon starts at offset 22.
    TLargePageBlock block = AllocateLargePageBlock(static_cast<std::size_t>(taxa) * row);
    auto otus = std::make_unique<TAllOtuInfo>();
    otus->SetNoOfOtus(taxa);
    for (std::int32_t i = 0; i < taxa; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = h.Names[static_cast<std::size_t>(i)];
        otu->GpName = h.Groups[static_cast<std::size_t>(i)];
        otu->IsUsed = true;
        char* sequence = block.Start + static_cast<std::size_t>(i) * row;
        ReadSequenceInto(reader, sequence, sites, otu->Name);
        otu->Data = sequence;
        otus->SetOtu(i, std::move(otu));
    }
    // The taxa hold plain pointers into the block, so the data set must take over its owner.
    // Otherwise the memory would be released when this function returns and each Data pointer
    // would dangle.
    data.AdoptSharedSequenceBlock(std::move(block.Owner));
    data.OtuInfos = std::move(otus);
    UpdateSessionProgress(reader, size, progress);

    const std::string symbols = reader.ReadBytes(3);
    data.GapSym = symbols[0];
    data.MissSym = symbols[1];
    data.IdenSym = symbols[2];
    // The symbols follow the sequences in the file, so the residues can be checked only now and
    // not while the rows are being read.
    CheckSessionSequences(data);
    if (data.IsNuc && data.IsCoding) {
        Status(progress, "Reading in Codon Positions");
        data.Codon1stPos = ReadIndexList(reader, sites);
        data.Codon2ndPos = ReadIndexList(reader, sites);
        data.Codon3rdPos = ReadIndexList(reader, sites);
        // Equal counts are needed because entry k of the three lists together describes codon k.
        if (data.Codon2ndPos->Count() != data.Codon1stPos->Count() ||
            data.Codon3rdPos->Count() != data.Codon1stPos->Count())
            throw Exception("The codon positions of the session do not line up.");
    }
    Status(progress, "Re-creating objects from data");
    data.UsedOtuList = ReadIndexList(reader, taxa);
    // The flags are stored as two separate runs, all the IsUsed values first and then all the
    // IsHidden values. Merging the two loops would read the wrong bytes. The IsUsed values replace
    // the true that was set when the taxa were created.
    for (std::int32_t i = 0; i < taxa; ++i)
        data.OtuInfos->Otu(i)->IsUsed = ReadSessionBool(reader);
    for (std::int32_t i = 0; i < taxa; ++i)
        data.OtuInfos->Otu(i)->IsHidden = ReadSessionBool(reader);

    Status(progress, "Reading in attributes of each site");
    // Tested before the attribute array is allocated, so a large site count in a short file is
    // refused first. The count is widened so that the product fits.
    reader.Require(static_cast<std::int64_t>(sites) * 4);
    data.SiteAttrArray.assign(static_cast<std::size_t>(sites), TSiteAttr{});
    for (std::int32_t s = 0; s < sites; ++s) {
        const std::string bytes = reader.ReadBytes(4);
        // Members 32 to 35 are not in the file: they start empty.
        std::memcpy(data.SiteAttrArray[static_cast<std::size_t>(s)].Bytes.data(), bytes.data(), 4);
        if ((s + 1) % 200 == 0)
            UpdateSessionProgress(reader, size, progress);
    }
    data.NoOfUsedCodingSites = reader.ReadInt32();

    Status(progress, "Reading in Domains");
    std::vector<std::unique_ptr<TDomainInfo>> records;
    // The domain records are read straight from the stream and not through reader. The rest of the
    // payload therefore goes through a new reader, created once the stream stands after them.
    data.DomainMarks->ReadFromStream(stream, records);
    TBinaryReader tail(stream, "the session file");

    Status(progress, "Reading in CodeTable");
    data.CodeTableName = ReadStringFromStream(tail);
    const std::string table = ReadStringFromStream(tail);
    // An empty text leaves the code table that the data set already has. Any other text needs 64
    // letters, one for each of the 4 * 4 * 4 codons.
    if (!table.empty()) {
        if (table.size() != 64)
            throw Exception("The code table of the session does not hold 64 letters.");
        data.SetCodeTable(table);
    }
    // An index outside the sites, such as -1, means that there is no current domain. A site
    // without a domain gives null as well.
    const std::int32_t currentSite = tail.ReadInt32();
    data.CurrentDomain =
        currentSite >= 0 && currentSite < sites ? data.DomainMarks->Items(currentSite) : nullptr;
    // The explorer's three blank lines.
    for (int i = 0; i < 3; ++i)
        view.AddViewLine(" ");
    if (data.IsNuc)
        data.NoOfNucSites = sites;
    // In a translated session NoOfSites counts codons: 300 stored sites with 100 codon positions
    // need NoOfSites to be 100. Without codon lists the expected number is 0. In a session that is
    // not translated it must equal the stored row length.
    if (h.Translated ? data.NoOfSites != (data.Codon1stPos ? data.Codon1stPos->Count() : 0)
                     : data.NoOfSites != sites)
        throw Exception("The number of sites of the session does not match its sequences.");

    Status(progress, "Preparing visual");
    // Has to follow the assignment of the domain marks, since it walks them to decide which
    // records to keep. The current domain is among those kept, because it was itself taken from a
    // site.
    data.SetAllDomainInfo(DomainsOfSites(*data.DomainMarks, records));
    data.DomainMarks->IsDirty = false;

    Status(progress, "Reading in visual preferences");
    view.HighlightColour = tail.ReadInt32();
    for (std::size_t f = 0; f < TVS_SeqDataExplorer::NoOfSessionFlags; ++f)
        view.SetSessionFlag(f, ReadSessionBool(tail));
    view.FontName = ReadStringFromStream(tail);
    view.FontCharset = tail.ReadInt32();
    view.FontColour = tail.ReadInt32();
    view.FontSize = tail.ReadInt32();
    tail.ReadInt32(); // reserved
    // A result takes at least 24 bytes.
    const std::int32_t results = ReadCount(tail, 24);
    // The minimum of 24 bytes is three int32 fields, 12 bytes, plus the 4-byte counts of three
    // texts, another 12. With 48 bytes left, a count of 3 would be refused.
    for (std::int32_t i = 0; i < results; ++i) {
        auto r = std::make_unique<TSearchResult>();
        r->StartSite = tail.ReadInt32();
        r->SeqIndex = tail.ReadInt32();
        r->EndSite = tail.ReadInt32();
        r->Query = ReadStringFromStream(tail);
        r->MatchedQuery = ReadStringFromStream(tail);
        r->MatchedSegment = ReadStringFromStream(tail);
        data.FSearchResults.push_back(std::move(r));
    }
    view.ViewTexts[0] = ReadStringFromStream(tail);
    view.ViewTexts[1] = ReadStringFromStream(tail);
    view.ViewValues[0] = tail.ReadInt32();
    view.ViewValues[1] = tail.ReadInt32();
    // This is the number of bytes that hold the pending updates. Only one byte is supported, and
    // it is copied whole into Bits.
    const std::int32_t todo = tail.ReadInt32();
    if (todo != 1)
        throw Exception("The session's list of pending updates is damaged.");
    data.ToDoSv.Bits = static_cast<std::uint8_t>(tail.ReadBytes(1)[0]);
    // Points at the first row in the shared block and copies nothing, so it is valid only as long
    // as the data set keeps that block.
    data.FirstSeqData = static_cast<const char*>(data.OtuInfos->Otu(0)->Data);
    data.RestoreTranslationBlocks(h.Translated);
    return session;
}

TDistDataSession ReadDistDataSession(std::istream& stream, std::int32_t,
                                     TRuntimeProgress& progress) {
    Status(progress, "Opening Distance Data File");
    TDistDataSession session;
    session.Data = std::make_unique<TD_InputDistdata>();
    session.View = std::make_unique<TVS_DistDataExplorer>();
    Status(progress, "Restoring Organizational Taxa Unit info and Distances");
    auto otus = std::make_unique<TAllOtuInfo>();
    otus->ReadFromStream(stream, false);
    const std::int32_t n = otus->NoOfOtus();
    if (n <= 0)
        throw Exception("The session holds no taxa.");
    // A taxon's Id is the column of its distance in the other taxa's rows:
    // each one names a different column.
    std::vector<bool> idSeen(static_cast<std::size_t>(n), false);
    // The ids must be a permutation of 0 to n - 1. For three taxa 2, 0, 1 passes, while 0, 0, 1
    // fails on the second taxon because column 0 is already marked.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t id = otus->Otu(i)->Id;
        if (id < 0 || id >= n || idSeen[static_cast<std::size_t>(id)])
            throw Exception("The taxa of the session are numbered wrongly.");
        idSeen[static_cast<std::size_t>(id)] = true;
        const TOtuInfo& otu = *otus->Otu(i);
        CheckSessionName(otu.Name, "taxon name");
        CheckSessionName(otu.GpName, "group name");
        CheckSessionName(otu.SpName, "species name");
        CheckSessionName(otu.PopName, "population name");
        // A distance no reader gives (not a number, infinite, below 0 but not
        // the missing value) shows damage.
        const auto* row = static_cast<const double*>(otu.Data);
        // All n entries are tested, including the taxon's distance to itself. The missing value is
        // exempt from the sign test only; it must still be finite.
        for (std::int32_t j = 0; j < n; ++j)
            if (!std::isfinite(row[j]) || (row[j] < 0.0 && !IsMissingDistance(row[j])))
                throw EDamagedStream("The session is damaged: a distance of taxon \"" + otu.Name +
                                     "\" is not a distance.");
    }
    // Created only here because the taxa and their distances were read directly from the stream.
    TBinaryReader reader(stream, "the session file");
    // Negative entries stand for no taxon; the others must name one.
    const std::int32_t used = ReadCount(reader, 4);
    // ReadIndexList is not used for this list because it refuses negative entries, which are kept
    // here.
    TLongintList usedList;
    for (std::int32_t i = 0; i < used; ++i) {
        const std::int32_t v = reader.ReadInt32();
        if (v >= n)
            reader.Damaged();
        usedList.Add(v);
    }
    Status(progress, "Preparing visual");
    TVS_DistDataExplorer& view = *session.View;
    Status(progress, "Applying saved visual status");
    view.Flag1 = ReadSessionBool(reader);
    view.Flag2 = ReadSessionBool(reader);
    view.Positions[0] = reader.ReadInt32();
    view.Positions[1] = reader.ReadInt32();
    view.FontName = ReadStringFromStream(reader);
    view.FontCharset = reader.ReadInt32();
    view.FontSize = reader.ReadInt32();
    reader.ReadInt32(); // reserved
    session.Data->SetNoOfOtus(n);
    session.Data->SetOtuInfos(std::move(otus));
    session.Data->SetUsedOtuList(std::move(usedList));
    session.Data->CheckDistances();
    return session;
}

void ReadSeqDataSessionForAlignment(std::istream& stream, std::int32_t, TRuntimeProgress& progress,
                                    TSequenceList& target) {
    TBinaryReader reader(stream, "the session file");
    const std::int64_t size = reader.Remaining();
    Status(progress, "Reading data from saved session");
    const TSeqHead h = ReadSeqHead(reader, progress, size);
    Status(progress, "Reading in sequences");
    // The taxa are collected in a local list first. A damaged sequence raises before the loop that
    // fills target, so target then keeps its flags and its sequences unchanged.
    TSequenceList read;
    for (std::size_t i = 0; i < h.Names.size(); ++i) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = h.Names[i];
        seq->NucSeq = ReadSequenceBytes(reader, h.MarkSites, h.Names[i]);
        // The symbols come after the sequences and are not read here: every
        // byte must at least be a printable one.
        for (const char c : seq->NucSeq)
            if (!IsVisibleChar(c))
                throw EDamagedStream("The session is damaged: the sequence of taxon \"" +
                                     h.Names[i] + "\" holds " + ByteForMessage(c) + ".");
        seq->GpName = h.Groups[i];
        read.Add(std::move(seq));
    }
    // These flags overwrite those of target even if it already holds sequences.
    target.IsNuc = h.IsNuc;
    target.IsCoding = h.IsCoding;
    for (std::int32_t i = 0; i < read.Count(); ++i) {
        auto seq = std::make_unique<TSequence>();
        seq->Assign(read.Items(i));
        target.Add(std::move(seq));
    }
}

namespace {

const char* const SessionError = "Unable to open Zelk Session file : ";

void InstallSeqSession(TSeqDataSession session) {
    // The previous sequence data are closed before the new ones are moved in, so a failure below
    // does not bring them back. The catch block closes whatever was installed so far and passes
    // the exception on.
    ActiveData().CloseSeqData();
    try {
        VS_SeqDataExplorer = std::move(session.View);
        D_InputSeqData = std::move(session.Data);
        TaxaGpsDlg = DataWindowFactory().CreateTaxaGpsDlg();
        GeneDomainDlg = DataWindowFactory().CreateGeneDomainDlg();
        V_SeqDataExplorer = DataWindowFactory().CreateSeqDataExplorer();
        VS_SeqDataExplorer->BindViewLines(true);
        D_InputSeqData->UpdateUsedOtuList();
        // The windows take the new data only after the global pointers are set and the list of
        // used taxa is updated. Keep that order when adding a window.
        TaxaGpsDlg->TakeNewData();
        GeneDomainDlg->TakeNewData();
        V_SeqDataExplorer->TakeNewData();
        // Applying is true just for the duration of ApplyViewState. If that call raises, the flag
        // is not cleared here; the catch block closes the data instead.
        VS_SeqDataExplorer->Applying = true;
        V_SeqDataExplorer->ApplyViewState();
        VS_SeqDataExplorer->Applying = false;
    } catch (...) {
        ActiveData().CloseSeqData();
        throw;
    }
}

void InstallDistSession(TDistDataSession session) {
    // Only CloseDistData is called here, not CloseSeqData. The caller therefore looks at
    // D_InputSeqData afterwards to decide which data type to report.
    ActiveData().CloseDistData();
    try {
        VS_DistDataExplorer = std::move(session.View);
        D_InputDistData = std::move(session.Data);
        TaxaGpsDlg = DataWindowFactory().CreateTaxaGpsDlg();
        V_DistDataExplorer = DataWindowFactory().CreateDistDataExplorer();
        TaxaGpsDlg->TakeNewData();
        V_DistDataExplorer->TakeNewData();
    } catch (...) {
        ActiveData().CloseDistData();
        throw;
    }
}

} // namespace

bool ReadDataSessionFile(const std::string& fileName, TSequenceList* target) {
    TRuntimeProgress progress;
    try {
        const std::unique_ptr<std::istream> file = OpenInputFile(fileName);
        progress.SetCaption(ZelkShortVersion() + ": Reading Saved Session File");
        progress.AddRunStatusInfo("Session File", fileName);
        progress.AddRunStatusInfo("Status", "Reading header");
        progress.ShowAnalysisOptions();
        progress.Show();
        progress.ProcessMessages();
        // Read from the file as it goes: each sequence lands in its row
        // directly. Every count is checked against the bytes that remain.
        std::istream& stream = *file;

        std::int32_t version = 0, kind = 0;
        std::string title, description;
        {
            TBinaryReader reader(stream, "the session file");
            // A file with fewer than 4 bytes gives an empty marker and so ends in the "does not
            // appear to be" message instead of a read error.
            const std::string marker = reader.Remaining() >= 4 ? reader.ReadBytes(4) : "";
            if (marker == "#BAD")
                throw Exception("The file selected is a ZELK session file, but appears to have "
                                "been not fully saved when it was created");
            if (marker != "#ZDS")
                throw Exception("The file selected does not appear to be a Zelk Session File, it "
                                "may be corrupt");
            version = reader.ReadInt32();
            // Version 1 and below bring up a notice, and reading then continues in the same way as
            // for later versions.
            if (version < 2) {
                progress.Hide();
                ShowHelpMessageBox("This Zelk Session file was created with an older version of "
                                   "Zelk; only settings that are compatable with this version of "
                                   "Zelk will be restored",
                                   0);
            }
            kind = reader.ReadInt32();
            title = ReadStringFromStream(reader);
            description = ReadStringFromStream(reader);
            progress.ProcessMessages();
        }

        // Reads at the current stream position, so it must run directly after a payload reader
        // that has consumed its whole payload. The closing marker is the same four characters as
        // the opening one.
        auto checkMarker = [&stream] {
            TBinaryReader reader(stream, "the session file");
            if (reader.Remaining() < 4 || reader.ReadBytes(4) != "#ZDS")
                throw Exception("Data integrity marker at the end of the file was not found");
        };
        // This value stays for a distance session when no sequence data are open. In the other
        // cases it is replaced below by the type of the sequence data.
        TSnTokenCode told = snDistance;
        if (!target) {
            if (kind == 1) {
                TSeqDataSession session = ReadSeqDataSession(stream, version, progress);
                progress.Hide();
                progress.ProcessMessages();
                // Must stay ahead of the install call, because installing is the first step that
                // closes the active data.
                checkMarker();
                // The type is read and the file name stored before the session is moved, since
                // session.Data is null afterwards.
                told = session.Data->IsNuc ? snNucleotide : snProtein;
                session.Data->DataFileName = fileName;
                InstallSeqSession(std::move(session));
            } else if (kind == 2) {
                TDistDataSession session = ReadDistDataSession(stream, version, progress);
                progress.Hide();
                progress.ProcessMessages();
                checkMarker();
                InstallDistSession(std::move(session));
                if (D_InputSeqData)
                    told = D_InputSeqData->IsNuc ? snNucleotide : snProtein;
            } else {
                throw Exception("Can not identify Type of Zelk Session, please upgrade to the "
                                "newest version of Zelk to open this file");
            }
        } else {
            if (kind == 1)
                ReadSeqDataSessionForAlignment(stream, version, progress, *target);
            else
                ZelkUI().ShowMessage("This is a distance file, it contains no sequences and can "
                                     "not be open for alignment.");
            progress.Hide();
            progress.ProcessMessages();
            if (D_InputSeqData)
                told = D_InputSeqData->IsNuc ? snNucleotide : snProtein;
        }
        MainWindowState().UpdateActiveDataInfo(fileName, title, description, told);
        return true;
    } catch (const std::exception& e) {
        // Errors from the install functions arrive here too, after those functions have closed the
        // partly installed data.
        progress.Hide();
        ShowErrorMessage(Exception(SessionError + std::string(e.what())));
    }
    return false;
}

} // namespace zelk
