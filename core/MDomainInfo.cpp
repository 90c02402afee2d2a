/*
 * Stores named site ranges and the per-site marks that point to them, and answers questions about
 * codon position, labels and use. One record layout serves a single domain, the domain list and
 * the site marks, so its writer and reader must change together. The stream readers parse and
 * check into local objects first and change their target only after the last check. The marks hold
 * plain pointers to domains owned elsewhere, so those domains must outlive them. SetNoOfSites has
 * to size the marks before sites are labelled or a mark block is read.
 */
#include "core/MDomainInfo.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// Stands for "no label" in the per-site text, so a space cannot serve as a label and never enters
// the label list.
constexpr char BlankLabel = ' ';

// Field order and widths are the stored format. With both texts empty a record takes two counts,
// three int32 values and three flags: 8 + 12 + 3 = 23 bytes, the minimum the block readers check.
void WriteDomainRecord(std::ostream& stream, const TDomainInfo& d) {
    WriteCountedText(stream, d.Name);
    WriteCountedText(stream, d.GeneName); // no bytes follow a zero count
    WriteBool(stream, d.IsGene);
    WriteBool(stream, d.IsCoding);
    WriteInt32(stream, d.CodonStart);
    WriteInt32(stream, d.FromSite);
    WriteInt32(stream, d.ToSite);
    WriteBool(stream, d.IsUsed);
}

// The reads must follow WriteDomainRecord field by field. Site ranges are not checked here; the
// site marks do that themselves, since only they know the number of sites.
TDomainInfo ReadDomainRecord(TBinaryReader& reader) {
    TDomainInfo d;
    d.Name = reader.ReadCountedText();
    d.GeneName = reader.ReadCountedText();
    d.IsGene = reader.ReadBool();
    d.IsCoding = reader.ReadBool();
    d.CodonStart = reader.ReadInt32();
    d.FromSite = reader.ReadInt32();
    d.ToSite = reader.ReadInt32();
    d.IsUsed = reader.ReadBool();
    return d;
}

// Puts the stream back where a refused read started, then rethrows.
template <typename Read> void ReadOrRewind(std::istream& stream, Read read) {
    const std::istream::pos_type start = stream.tellg();
    try {
        read();
    } catch (...) {
        // The error flags must go first, because seekg does nothing on a stream that is still in a
        // failed state.
        stream.clear();
        // tellg gives -1 when the position is not known, and then there is nowhere to go back to.
        if (start != std::istream::pos_type(-1))
            stream.seekg(start);
        throw;
    }
}

} // namespace

// ---- TDomainInfo ----------------------------------------------------------------

std::int32_t TDomainInfo::NoOfSites() const {
    if (FromSite == -1 || ToSite == -1)
        return -1;
    // Both ends belong to the range: sites 10 to 12 are 3 sites.
    return ToSite - FromSite + 1;
}

TSiteAttr TDomainInfo::GetSiteCodonPosition(std::int32_t site) const {
    if (!IsCoding)
        return {zlk0thBase};
    // C++ '%' truncates, so a site before FromSite gives a negative remainder.
    std::int32_t p = ((site - FromSite) % 3) - CodonStart;
    // Inside the range the remainder is 0 to 2, so with a CodonStart of 0 to 2 the difference is
    // never below -2 and one addition is enough. With FromSite 10 and CodonStart 1, site 10 gives
    // 0 - 1 = -1, then 2, the 3rd base; site 11 gives 0, the 1st base.
    if (p < 0)
        p += 3;
    switch (p) {
    case 0:
        return {zlk1stBase};
    case 1:
        return {zlk2ndBase};
    case 2:
        return {zlk3rdBase};
    default:
        return {zlk0thBase};
    }
}

// CodonStart is an offset from 0 but is shown counting from 1, so a stored 1 reads as 2.
std::string TDomainInfo::CodingText() const {
    return IsCoding ? "Coding; CodonStart = " + std::to_string(CodonStart + 1) + ";" : "";
}

std::string TDomainInfo::RangeText() const {
    if (FromSite < 0)
        return "(Undefined)";
    // Sites are shown counting from 1: FromSite 0 and ToSite 9 give "(1 - 10)".
    return Concat({"(", std::to_string(FromSite + 1), " - ", std::to_string(ToSite + 1), ")"});
}

std::string TDomainInfo::Description() const {
    if (IsGene)
        return "Gene: " + Name;
    return Name + " " + RangeText() + " " + CodingText();
}

void TDomainInfo::WriteToStream(std::ostream& stream) const {
    WriteDomainRecord(stream, *this);
}

void TDomainInfo::ReadFromStream(std::istream& stream) {
    ReadOrRewind(stream, [&] {
        TBinaryReader reader(stream, "a domain record");
        *this = ReadDomainRecord(reader);
    });
}

// ---- TAllDomainInfo -------------------------------------------------------------

TDomainInfo* TAllDomainInfo::Items(std::int32_t i) const {
    if (i < 0 || i >= Count())
        throw std::out_of_range("TAllDomainInfo index out of bounds (" + std::to_string(i) + ")");
    // The list keeps ownership. The result is null when a null entry was stored in this slot.
    return FItems[static_cast<std::size_t>(i)].get();
}

std::unique_ptr<TDomainInfo> TAllDomainInfo::SetItems(std::int32_t i,
                                                      std::unique_ptr<TDomainInfo> d) {
    // Runs before the exchange, so a bad index throws with the list unchanged. The former entry
    // lives on only while the caller keeps the result; site marks pointing to it would dangle
    // afterwards.
    Items(i); // range check
    return std::exchange(FItems[static_cast<std::size_t>(i)], std::move(d));
}

// The returned pointer stays valid while the list grows, because growth moves the owning pointers
// and not the domains.
TDomainInfo* TAllDomainInfo::Add(std::unique_ptr<TDomainInfo> d) {
    FItems.push_back(std::move(d));
    return FItems.back().get();
}

void TAllDomainInfo::WriteToStream(std::ostream& stream) const {
    WriteInt32(stream, Count());
    // A null entry is written as a default record so that the number of records matches the count;
    // it comes back as a real domain with an undefined range.
    for (const auto& d : FItems)
        WriteDomainRecord(stream, d ? *d : TDomainInfo{});
}

void TAllDomainInfo::ReadFromStream(std::istream& stream) {
    ReadOrRewind(stream, [&] {
        TBinaryReader reader(stream, "the domain list");
        // The count is widened to 64 bits before the multiplication below: 100,000,000 records
        // would need 2,300,000,000 bytes, more than an int32 holds.
        const std::int32_t n = reader.ReadInt32();
        // A record takes at least 23 bytes.
        reader.Require(static_cast<std::int64_t>(n) * 23);
        // Collects the records apart from FItems, so an exception in a later record leaves the
        // list as it was.
        std::vector<std::unique_ptr<TDomainInfo>> read;
        for (std::int32_t i = 0; i < n; ++i)
            read.push_back(std::make_unique<TDomainInfo>(ReadDomainRecord(reader)));
        for (auto& d : read)
            FItems.push_back(std::move(d));
    });
}

// ---- TAllSiteDomainMark ---------------------------------------------------------

void TAllSiteDomainMark::SetNoOfSites(std::int32_t n) {
    // Only a positive size blocks a second call; after a size of 0 the marks can still be sized.
    if (FNoOfSites > 0)
        RaiseErrorMessage(-1, "TAllSiteDomainMark", true);
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    FDomainOfSite.assign(size, nullptr);
    FSiteLabels.assign(size, BlankLabel);
    FLabels.clear();
    FNoOfSites = n;
}

bool TAllSiteDomainMark::HasCodingDomain() const {
    return std::any_of(FDomainOfSite.begin(), FDomainOfSite.end(),
                       [](const TDomainInfo* d) { return d && d->IsCoding; });
}

char TAllSiteDomainMark::SiteLabel(std::int32_t site) const {
    // A negative site turns into a huge unsigned index, so at() throws std::out_of_range for it as
    // well.
    const char ch = FSiteLabels.at(static_cast<std::size_t>(site));
    return ch == BlankLabel ? '_' : ch;
}

void TAllSiteDomainMark::SetSiteLabel(std::int32_t site, char ch) {
    char& label = FSiteLabels.at(static_cast<std::size_t>(site));
    // Besides saving work, this keeps the counter right: blanking a blank site must not lower it.
    if (label == ch)
        return;
    // The counter follows the sites that carry a label: giving another label to
    // a labelled site leaves it unchanged.
    if (ch == BlankLabel) {
        --FNoOfLabelledSites;
    } else {
        // A new label starts out selected, and it stays in the list after its last site is
        // blanked. Setting a blank site to 'A', then 'B', then blank leaves both labels listed,
        // while the counter goes 1, 1, 0.
        if (LabelIndex(ch) < 0)
            FLabels.push_back({ch, true});
        if (label == BlankLabel)
            ++FNoOfLabelledSites;
    }
    label = ch;
}

// The index is the label's place in the list, with -1 for a label not in use.
std::int32_t TAllSiteDomainMark::LabelIndex(char ch) const {
    const auto it =
        std::find_if(FLabels.begin(), FLabels.end(), [ch](const TLabel& l) { return l.Ch == ch; });
    return it == FLabels.end() ? -1 : static_cast<std::int32_t>(it - FLabels.begin());
}

char TAllSiteDomainMark::LabelAt(std::int32_t i) const {
    if (i < 0 || i >= NoOfLabels())
        throw std::out_of_range("Label index out of bounds (" + std::to_string(i) + ")");
    return FLabels[static_cast<std::size_t>(i)].Ch;
}

std::size_t TAllSiteDomainMark::CheckedLabel(char ch) const {
    const std::int32_t i = LabelIndex(ch);
    if (i < 0)
        throw std::out_of_range(std::string("Label not in use (") + ch + ")");
    return static_cast<std::size_t>(i);
}

bool TAllSiteDomainMark::IsLabelSelected(char ch) const {
    return FLabels[CheckedLabel(ch)].Selected;
}

void TAllSiteDomainMark::SetLabelSelected(char ch, bool b) {
    FLabels[CheckedLabel(ch)].Selected = b;
}

void TAllSiteDomainMark::SetSelectedLabels(const std::vector<std::string>* list) {
    for (TLabel& l : FLabels)
        l.Selected = false;
    // A null list therefore leaves every label unselected.
    if (!list)
        return;
    for (const std::string& text : *list) {
        if (text.empty())
            continue;
        // Only the first character counts, so "Alpha" selects 'A'. Characters that are not labels
        // in use are passed over without an error.
        const std::int32_t i = LabelIndex(text.front());
        if (i >= 0)
            FLabels[static_cast<std::size_t>(i)].Selected = true;
    }
}

bool TAllSiteDomainMark::IsSiteUsed(std::int32_t site) const {
    if (site < 0 || site >= static_cast<std::int32_t>(FDomainOfSite.size()))
        throw Exception("Tried to get DomainInfo for site: " + std::to_string(site));
    const TDomainInfo* d = FDomainOfSite[static_cast<std::size_t>(site)];
    // A site without a domain follows the common UseUnassignedSites switch.
    return d ? d->IsUsed : UseUnassignedSites;
}

bool TAllSiteDomainMark::IsUnlabelledSiteUsed(std::int32_t site) const {
    // IsSiteUsed comes first because it checks the range; the label access after it does not.
    return IsSiteUsed(site) && FSiteLabels[static_cast<std::size_t>(site)] == BlankLabel;
}

bool TAllSiteDomainMark::IsLabelledSiteUsed(std::int32_t site, bool CheckSelection) const {
    if (!IsSiteUsed(site))
        return false;
    // Without the selection check the label plays no part, and a used site counts even when its
    // label is blank.
    if (!CheckSelection)
        return true;
    const char ch = FSiteLabels[static_cast<std::size_t>(site)];
    // The blank test must come first: a blank is never in the label list, and IsLabelSelected
    // throws for characters missing there.
    return ch != BlankLabel && IsLabelSelected(ch);
}

void TAllSiteDomainMark::GetUsedDomains(TDomainInfoArray& arr) const {
    arr.clear();
    for (std::size_t i = 0; i < FDomainOfSite.size(); ++i) {
        TDomainInfo* d = FDomainOfSite[i];
        // Comparing with the previous site finds run starts only, so a domain interrupted by
        // another one is listed again: sites A A B A give A, B, A.
        const bool startsRun = i == 0 || d != FDomainOfSite[i - 1];
        if (startsRun && d && d->IsUsed)
            arr.push_back(d);
    }
}

// Unassigned sites end a run but are not counted. WriteToStream uses this number as its record
// count, so its loop must pick the same run starts.
std::int32_t TAllSiteDomainMark::NoOfDomains() const {
    std::int32_t runs = 0;
    for (std::size_t i = 0; i < FDomainOfSite.size(); ++i)
        if (FDomainOfSite[i] && (i == 0 || FDomainOfSite[i] != FDomainOfSite[i - 1]))
            ++runs;
    return runs;
}

std::int32_t TAllSiteDomainMark::GetNoOfUnassignedSites() {
    // The count is kept between calls. SetItems does not touch it, so code that changes marks sets
    // IsDirty to get a recount; the flag is not cleared here, and each call recounts while it is
    // set.
    if (NoOfUnassignedSites == -1 || IsDirty)
        NoOfUnassignedSites = static_cast<std::int32_t>(
            std::count(FDomainOfSite.begin(), FDomainOfSite.end(), nullptr));
    return NoOfUnassignedSites;
}

void TAllSiteDomainMark::WriteToStream(std::ostream& stream) const {
    WriteInt32(stream, NoOfDomains());
    for (std::size_t i = 0; i < FDomainOfSite.size(); ++i) {
        const TDomainInfo* d = FDomainOfSite[i];
        if (d && (i == 0 || d != FDomainOfSite[i - 1]))
            WriteDomainRecord(stream, *d);
    }
    WriteCountedText(stream, FSiteLabels);
    WriteBool(stream, IsDirty);
    WriteBool(stream, UseUnassignedSites);
    WriteInt32(stream, FNoOfLabelledSites);
    // One line per label, for example "A\nB\n". The selected flags are not stored.
    std::string labelText;
    for (const TLabel& l : FLabels) {
        labelText += l.Ch;
        labelText += '\n';
    }
    WriteCountedText(stream, labelText);
}

void TAllSiteDomainMark::ReadFromStream(std::istream& stream,
                                        std::vector<std::unique_ptr<TDomainInfo>>& records) {
    ReadOrRewind(stream, [&] {
        TBinaryReader reader(stream, "the site marks");
        const std::int32_t n = reader.ReadInt32();
        // A record takes at least 23 bytes.
        reader.Require(static_cast<std::int64_t>(n) * 23);
        std::vector<std::unique_ptr<TDomainInfo>> read;
        for (std::int32_t i = 0; i < n; ++i) {
            auto d = std::make_unique<TDomainInfo>(ReadDomainRecord(reader));
            // A record with an undefined or empty range marks no site.
            if (d->FromSite >= 0 && d->ToSite >= d->FromSite && d->ToSite >= FNoOfSites)
                reader.Damaged();
            read.push_back(std::move(d));
        }
        std::string labels = reader.ReadCountedText();
        // The text holds one character per site, so any other length belongs to other marks.
        if (static_cast<std::int64_t>(labels.size()) != FNoOfSites)
            reader.Damaged();
        const bool dirty = reader.ReadBool();
        const bool useUnassigned = reader.ReadBool();
        const std::int32_t labelled = reader.ReadInt32();
        const std::string labelText = reader.ReadCountedText();
        // The stored counter must agree with the labels themselves, since SetSiteLabel later only
        // adjusts it by one.
        std::int32_t counted = 0;
        for (const char ch : labels)
            if (ch != BlankLabel)
                ++counted;
        if (counted != labelled)
            reader.Damaged();
        // The list is rebuilt without duplicates in stored order, with every label selected.
        std::vector<TLabel> labelList;
        auto addLabel = [&](char ch) {
            if (ch == BlankLabel)
                return;
            if (std::none_of(labelList.begin(), labelList.end(),
                             [ch](const TLabel& l) { return l.Ch == ch; }))
                labelList.push_back({ch, true});
        };
        for (const std::string& line : SplitAtChar(labelText, '\n', true))
            addLabel(line.front());
        // Every label of a site is in the list, so its selection can be asked.
        for (const char ch : labels)
            addLabel(ch);

        // The marks change only from here on, after the last check. The ranges were tested against
        // FNoOfSites above, so the unchecked index stays inside the array. Where ranges overlap,
        // the later record wins.
        for (const auto& d : read)
            if (d->FromSite >= 0 && d->ToSite >= d->FromSite)
                for (std::int32_t site = d->FromSite; site <= d->ToSite; ++site)
                    FDomainOfSite[static_cast<std::size_t>(site)] = d.get();
        FSiteLabels = std::move(labels);
        FNoOfLabelledSites = labelled;
        FLabels = std::move(labelList);
        IsDirty = dirty;
        UseUnassignedSites = useUnassigned;
        // Moving the owners does not move the domains, so the pointers just stored in the marks
        // stay valid.
        for (auto& d : read)
            records.push_back(std::move(d));
    });
}

} // namespace zelk
