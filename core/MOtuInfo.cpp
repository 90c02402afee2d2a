/*
 * Keeps the taxa of a data set in an ordered list of owned slots, and filters, sorts, loads and
 * saves them. A slot may be unfilled, so the queries and sorts test each pointer before using it.
 * Sorting and moving reorder only the slots: each taxon carries its Id and its Data pointer along,
 * while the distance rows stay where they were allocated. Loading fills a temporary object and
 * moves it in at the end, and saving checks every taxon before it writes. The free functions at
 * the end choose the active data set and number the groups of a taxon list.
 */
#include "core/MOtuInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/BinaryStreamIO.h"
#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// Text order ignoring ASCII case; other bytes compare as unsigned values and a
// common prefix orders the shorter text first.
int CompareTextAscii(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The unsigned cast puts bytes above 127 after the ASCII characters; with a signed char
        // they would be negative and sort first.
        const auto ca = static_cast<unsigned char>(UpperChar(a[i]));
        const auto cb = static_cast<unsigned char>(UpperChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // Reached when one text is a prefix of the other: "Ab" against "abc" gives -1, "Ab" against
    // "AB" gives 0.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Text order in which an empty text comes after every other (before, when descending).
int CompareNonEmptyFirst(const std::string& a, const std::string& b, bool descending) {
    if (a.empty() || b.empty()) {
        // Two empty texts must compare equal, both to keep the ordering consistent and to let the
        // stable sort preserve their current order.
        if (a.empty() == b.empty())
            return 0;
        const int emptyAfter = a.empty() ? 1 : -1;
        return descending ? -emptyAfter : emptyAfter;
    }
    const int c = CompareTextAscii(a, b);
    return descending ? -c : c;
}

using TOtuPtr = std::unique_ptr<TOtuInfo>;

// The sort is stable, so taxa with equal keys keep their previous order; sorting by name and then
// by species leaves names in order within each species.
template <typename Compare> void SortOtus(std::vector<TOtuPtr>& otus, Compare compare) {
    // Unfilled slots go last; they have no fields to compare.
    std::stable_sort(otus.begin(), otus.end(), [&](const TOtuPtr& a, const TOtuPtr& b) {
        // A filled slot precedes an unfilled one, and two unfilled slots are equal. Returning true
        // for such a pair both ways round would break the strict ordering std::stable_sort
        // requires.
        if (!a || !b)
            return a && !b;
        return compare(*a, *b) < 0;
    });
}

// Dereferences every slot without a test, so the caller must first make sure that none is
// unfilled.
std::string Joined(const std::vector<TOtuPtr>& otus, std::string TOtuInfo::*field) {
    std::string text;
    for (std::size_t i = 0; i < otus.size(); ++i) {
        if (i > 0)
            text += ',';
        text += (*otus[i]).*field;
    }
    return text;
}

} // namespace

// ---- TAllOtuInfo ----------------------------------------------------------------

void TAllOtuInfo::SetNoOfOtus(std::int32_t n) {
    if (FNoOfOtus > 0)
        RaiseErrorMessage(4523, "Memory error in TAllOtuInfo.SetNoOfOtus", true);
    FOtus.clear();
    FOtus.resize(static_cast<std::size_t>(std::max(n, 0)));
    FNoOfOtus = n;
}

TOtuInfo* TAllOtuInfo::Otu(std::int32_t i) const {
    if (i >= static_cast<std::int32_t>(FOtus.size()))
        throw Exception("Out of Bounds.");
    // A negative index has to be caught before the cast to std::size_t below, which would turn it
    // into a huge one.
    if (i < 0)
        throw std::out_of_range("TAllOtuInfo index out of bounds (" + std::to_string(i) + ")");
    return FOtus[static_cast<std::size_t>(i)].get();
}

// Ownership of the former entry passes to the caller. If the result is dropped, that taxon is
// destroyed and raw pointers to it from Otu or GetUsedOtus dangle.
std::unique_ptr<TOtuInfo> TAllOtuInfo::SetOtu(std::int32_t i, std::unique_ptr<TOtuInfo> t) {
    Otu(i); // range check
    return std::exchange(FOtus[static_cast<std::size_t>(i)], std::move(t));
}

// The pointers stay owned by the slots. Hidden taxa are included, unlike in GetUsedIndexes.
void TAllOtuInfo::GetUsedOtus(std::vector<TOtuInfo*>& list, bool OnlyWithGroup) const {
    list.clear();
    for (const TOtuPtr& otu : FOtus)
        if (otu && otu->IsUsed && (!OnlyWithGroup || !otu->GpName.empty()))
            list.push_back(otu.get());
}

// The first taxon is whatever stands in slot 0, used or not, so it can be missing from list. With
// no slots, or an unfilled slot 0, both texts come back empty.
void TAllOtuInfo::GetUsedOtusAndFirst(std::vector<TOtuInfo*>& list, bool OnlyWithGroup,
                                      std::string& FirstData, std::string& FirstName) const {
    GetUsedOtus(list, OnlyWithGroup);
    FirstData.clear();
    FirstName.clear();
    if (FOtus.empty() || !FOtus.front())
        return;
    const TOtuInfo& first = *FOtus.front();
    // Sequence data is a zero-terminated block of characters.
    if (first.Data)
        FirstData = static_cast<const char*>(first.Data);
    FirstName = first.Name;
}

// The first match in current slot order wins, so with duplicate names the result can change after
// a sort.
TOtuInfo* TAllOtuInfo::FindOtuByName(std::string_view name) const {
    for (const TOtuPtr& otu : FOtus)
        if (otu && SameText(otu->Name, name))
            return otu.get();
    return nullptr;
}

// The indexes are current slot positions, not Ids, so a sort or a move makes them stale.
std::int32_t TAllOtuInfo::GetUsedIndexes(TLongintList* idx) const {
    if (!idx)
        return 0;
    idx->Clear();
    for (std::size_t i = 0; i < FOtus.size(); ++i)
        if (FOtus[i] && FOtus[i]->IsUsed && !FOtus[i]->IsHidden)
            idx->Add(static_cast<std::int32_t>(i));
    return idx->Count();
}

// Counts hidden taxa too, so the result can exceed that of GetUsedIndexes.
std::int32_t TAllOtuInfo::NoOfUsedOtus() const {
    return static_cast<std::int32_t>(std::count_if(
        FOtus.begin(), FOtus.end(), [](const TOtuPtr& otu) { return otu && otu->IsUsed; }));
}

void TAllOtuInfo::MoveOtu(std::int32_t from, std::int32_t to) {
    const auto count = static_cast<std::int32_t>(FOtus.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        throw std::out_of_range("TAllOtuInfo move out of bounds (" + std::to_string(from) + " -> " +
                                std::to_string(to) + ")");
    TOtuPtr moved = std::move(FOtus[static_cast<std::size_t>(from)]);
    // Erasing first makes to the final position of the taxon: moving 0 to 2 in A B C D leaves B C
    // D, then inserting at 2 gives B C A D. After the erase, to is at most the new size, so the
    // insert position stays valid.
    FOtus.erase(FOtus.begin() + from);
    FOtus.insert(FOtus.begin() + to, std::move(moved));
}

bool TAllOtuInfo::HasOutgroup() const {
    return std::any_of(FOtus.begin(), FOtus.end(),
                       [](const TOtuPtr& otu) { return otu && otu->IsOutgroupMember; });
}

bool TAllOtuInfo::HasUsedOutgroup() const {
    return std::any_of(FOtus.begin(), FOtus.end(), [](const TOtuPtr& otu) {
        return otu && otu->IsOutgroupMember && otu->IsUsed;
    });
}

void TAllOtuInfo::SortById() {
    SortOtus(FOtus,
             [](const TOtuInfo& a, const TOtuInfo& b) { return a.Id < b.Id ? -1 : (a.Id > b.Id); });
}

void TAllOtuInfo::SortByGroupAsc() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        return CompareNonEmptyFirst(a.GpName, b.GpName, false);
    });
}

void TAllOtuInfo::SortByGroupDes() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        return CompareNonEmptyFirst(a.GpName, b.GpName, true);
    });
}

void TAllOtuInfo::SortBySpeciesAsc() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        return CompareNonEmptyFirst(a.SpName, b.SpName, false);
    });
}

void TAllOtuInfo::SortBySpeciesDes() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        return CompareNonEmptyFirst(a.SpName, b.SpName, true);
    });
}

void TAllOtuInfo::SortByPopulationAsc() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        return CompareNonEmptyFirst(a.PopName, b.PopName, false);
    });
}

void TAllOtuInfo::SortByPopulationDes() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        return CompareNonEmptyFirst(a.PopName, b.PopName, true);
    });
}

// Compares plainly, without the rule for empty labels: an empty name comes first here and last in
// SortByNameDes.
void TAllOtuInfo::SortByNameAsc() {
    SortOtus(FOtus,
             [](const TOtuInfo& a, const TOtuInfo& b) { return CompareTextAscii(a.Name, b.Name); });
}

// Swapping the arguments reverses the order, while taxa with equal names still keep their current
// order.
void TAllOtuInfo::SortByNameDes() {
    SortOtus(FOtus,
             [](const TOtuInfo& a, const TOtuInfo& b) { return CompareTextAscii(b.Name, a.Name); });
}

void TAllOtuInfo::SortByGroupAndName() {
    SortOtus(FOtus, [](const TOtuInfo& a, const TOtuInfo& b) {
        // Taxa without a group compare as equal in CompareNonEmptyFirst, so they are ordered by
        // name here and form one block after all the groups.
        if (a.GpName.empty() && b.GpName.empty())
            return CompareTextAscii(a.Name, b.Name);
        const int byGroup = CompareNonEmptyFirst(a.GpName, b.GpName, false);
        if (byGroup != 0 || a.GpName.empty() || b.GpName.empty())
            return byGroup;
        return CompareTextAscii(a.Name, b.Name);
    });
}

// positionOfId runs twice for each comparison, so it should be cheap, and it must give the same
// answer for an Id throughout the sort.
void TAllOtuInfo::SortByDisplayOrder(
    const std::function<std::int32_t(std::int32_t id)>& positionOfId) {
    SortOtus(FOtus, [&](const TOtuInfo& a, const TOtuInfo& b) {
        const std::int32_t pa = positionOfId(a.Id);
        const std::int32_t pb = positionOfId(b.Id);
        return pa < pb ? -1 : (pa > pb);
    });
}

void TAllOtuInfo::SortByDisplayOrder() {
    const TLongintList* order = nullptr;
    if (VS_SeqDataExplorer)
        order = &VS_SeqDataExplorer->TaxonOrder;
    else if (VS_DistDataExplorer)
        order = &VS_DistDataExplorer->TaxonOrder;
    // A taxon missing from the order comes after every listed one, by Id.
    SortByDisplayOrder([order](std::int32_t id) {
        if (!order)
            return id;
        const std::int32_t pos = order->IndexOf(id);
        // Listed taxa take positions 0 to Count - 1, so adding Count puts the others behind them:
        // with 4 listed, missing Ids 2 and 7 get 6 and 11.
        return pos >= 0 ? pos : order->Count() + std::max(id, 0);
    });
}

void TAllOtuInfo::ReadFromStream(std::istream& stream, bool SkipDistances) {
    if (FNoOfOtus > 0)
        RaiseErrorMessage(4523, "Memory error in TAllOtuInfo.SetNoOfOtus", true);
    const std::istream::pos_type start = stream.tellg();
    try {
        TBinaryReader reader(stream, "the taxa block");
        const std::vector<std::string> names = SplitAtChar(reader.ReadCountedText(), ',', false);
        const std::vector<std::string> groups = SplitAtChar(reader.ReadCountedText(), ',', false);
        const std::vector<std::string> species = SplitAtChar(reader.ReadCountedText(), ',', false);
        const std::vector<std::string> pops = SplitAtChar(reader.ReadCountedText(), ',', false);
        const std::size_t n = names.size();
        // The name list sets the number of taxa. Shorter label lists are refused because they are
        // indexed up to n below; surplus labels are ignored.
        if (groups.size() < n || species.size() < n || pops.size() < n)
            reader.Damaged();
        if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            reader.Damaged();
        const auto count = static_cast<std::int64_t>(n);
        reader.Require(5 * count); // Ids and used flags
        // Checks that n * n doubles of 8 bytes remain after the Ids and flags, before any row is
        // allocated. Dividing avoids overflow in 8 * n * n. For n = 3, 87 remaining bytes give (87
        // - 15) / 8 / 3 = 3 and pass; 86 give 2 and are refused. A negative Remaining skips the
        // test.
        if (!SkipDistances && count > 0 && reader.Remaining() >= 0 &&
            count > (reader.Remaining() - 5 * count) / 8 / count)
            reader.Damaged();

        // Everything is read into a separate object, so an exception part way leaves this one
        // unchanged.
        TAllOtuInfo read;
        read.SetNoOfOtus(static_cast<std::int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Name = names[i];
            otu->GpName = groups[i];
            otu->SpName = species[i];
            otu->PopName = pops[i];
            read.FOtus[i] = std::move(otu);
        }
        // All Ids are stored first and then all used flags, so the two loops cannot be merged.
        for (const TOtuPtr& otu : read.FOtus)
            otu->Id = reader.ReadInt32();
        for (const TOtuPtr& otu : read.FOtus)
            otu->IsUsed = reader.ReadBool();
        read.FDistanceRows.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<double>& row = read.FDistanceRows[i];
            // The row gets its full size before its address is taken below, since a later resize
            // could move it. Moving the outer vector into this object keeps each row's buffer, so
            // the Data pointers stay valid. With SkipDistances the row stays at zeros.
            row.resize(n);
            if (!SkipDistances)
                for (double& d : row)
                    d = reader.ReadDouble();
            read.FOtus[i]->Data = row.data();
        }
        *this = std::move(read);
    } catch (...) {
        // The error state must be cleared first, because seekg does nothing on a failed stream.
        // The stream then returns to the start of the block, if that position was known.
        stream.clear();
        if (start != std::istream::pos_type(-1))
            stream.seekg(start);
        throw;
    }
}

void TAllOtuInfo::WriteToStream(std::ostream& stream, TOtuDataType DataKind) const {
    // Data is untyped and is read as doubles below, so other kinds of data must be stopped here.
    if (DataKind != DataDist)
        throw Exception("Only distance data can be saved in a taxa block.");
    if (FOtus.empty())
        throw Exception("There are no taxa to save.");
    // The loops below and Joined rely on this check and dereference each taxon and its row freely.
    for (const TOtuPtr& otu : FOtus)
        if (!otu || !otu->Data)
            throw Exception("Cannot save the taxa: a taxon has no distances.");
    const auto refuseComma = [](const TOtuInfo& otu, const std::string& text, const char* what) {
        if (text.find(',') != std::string::npos)
            throw Exception(std::string("Cannot save the taxa: the ") + what + " \"" + text +
                            "\" of taxon \"" + otu.Name +
                            "\" contains a comma, which separates the names in the file.");
    };
    for (const TOtuPtr& otu : FOtus) {
        refuseComma(*otu, otu->Name, "name");
        refuseComma(*otu, otu->GpName, "group name");
        refuseComma(*otu, otu->SpName, "species name");
        refuseComma(*otu, otu->PopName, "population name");
    }

    // The block is assembled in memory in the order ReadFromStream expects and goes to the stream
    // in one piece.
    std::ostringstream block;
    WriteCountedText(block, Joined(FOtus, &TOtuInfo::Name));
    WriteCountedText(block, Joined(FOtus, &TOtuInfo::GpName));
    WriteCountedText(block, Joined(FOtus, &TOtuInfo::SpName));
    WriteCountedText(block, Joined(FOtus, &TOtuInfo::PopName));
    for (const TOtuPtr& otu : FOtus)
        WriteInt32(block, otu->Id);
    for (const TOtuPtr& otu : FOtus)
        WriteBool(block, otu->IsUsed);
    for (const TOtuPtr& otu : FOtus) {
        // Each row must hold at least as many doubles as there are slots.
        const auto* row = static_cast<const double*>(otu->Data);
        for (std::size_t j = 0; j < FOtus.size(); ++j)
            WriteDouble(block, row[j]);
    }
    WriteBytes(stream, block.view());
    if (!stream)
        throw Exception("Writing the taxa block failed.");
}

// ---- Plain functions ------------------------------------------------------------

TAllOtuInfo* GetActiveOtuInfo() {
    // Sequence data without a taxa list does not count as active, and the distance data is tried
    // next.
    if (D_InputSeqData && D_InputSeqData->OtuInfos)
        return D_InputSeqData->OtuInfos.get();
    return D_InputDistData ? D_InputDistData->OtuInfos() : nullptr;
}

std::int32_t CountDistinctGroups(const std::vector<TOtuInfo*>* list) {
    if (!list)
        return 0;
    std::int32_t count = 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string& name = (*list)[i]->GpName;
        if (name.empty())
            continue;
        // A name is counted only at its last appearance: for A, B, A the first A is skipped and
        // the result is 2.
        const bool later =
            std::any_of(list->begin() + static_cast<std::ptrdiff_t>(i) + 1, list->end(),
                        [&](const TOtuInfo* o) { return o->GpName == name; });
        if (!later)
            ++count;
    }
    return count;
}

void GetGroupIndexes(const std::vector<TOtuInfo*>& list, std::span<std::int32_t> ids) {
    if (ids.empty())
        return;
    std::fill(ids.begin(), ids.end(), -1);
    // The shorter of the two lengths bounds the work, so surplus ids stay -1 and surplus taxa get
    // no number.
    const std::size_t count = std::min(list.size(), ids.size());
    std::int32_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& group = list[i]->GpName;
        if (group.empty())
            return;
        // An earlier taxon of the same group has already numbered this one. For groups A, B, a the
        // numbers are 0, 1, 0.
        if (ids[i] >= 0)
            continue;
        ids[i] = next;
        for (std::size_t j = i + 1; j < count; ++j)
            if (SameText(list[j]->GpName, group))
                ids[j] = next;
        ++next;
    }
}

} // namespace zelk
