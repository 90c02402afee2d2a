/*
 * Holds the explorer's columns in display order and tells the owner window to refresh when they
 * change. A column reports to its list, and the list to its owner; either link may be null, and
 * then the report stops there. Only the setters report: direct writes to public fields such as
 * Name or Width do not.
 */
#include "core/MV_Columns.h"

#include <algorithm>

#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

constexpr const char* NoSuchCol = "Accessing a col that does not exist!";

} // namespace

void TCol::Assign(const TCol& source) {
    Name = source.Name;
    Flag1 = source.Flag1;
    SortOrder = source.SortOrder;
    Flag2 = source.Flag2;
    Flag3 = source.Flag3;
    // Goes through the setter, so a target already in a list triggers a refresh; Width is assigned
    // after that refresh.
    SetVisible(source.FVisible);
    Width = source.Width;
}

void TCol::SetVisible(bool value) {
    FVisible = value;
    Changed();
}

void TCol::SetPosition(std::int32_t value) {
    FPosition = value;
    Changed();
}

void TCol::ToggleSortOrder() {
    SortOrder = SortOrder == soAscending ? soDescending : soAscending;
}

void TCol::Changed() {
    if (FList)
        FList->Changed();
}

TCol& TColList::AddColumn(const std::string& name, bool flag) {
    auto col = std::make_unique<TCol>();
    col->Name = name;
    col->Flag1 = flag;
    col->Width = 80;
    // Added only once its fields are set, so the refresh sees the finished column.
    return Add(std::move(col));
}

TCol& TColList::Add(std::unique_ptr<TCol> col) {
    if (!col)
        throw Exception(NoSuchCol);
    // The back link must be set before Changed can travel from the column to this list.
    col->FList = this;
    FItems.push_back(std::move(col));
    // The reference stays valid when the vector grows, because the vector moves pointers and not
    // the columns; it ends when the column is replaced or cleared.
    TCol& added = *FItems.back();
    Changed();
    return added;
}

void TColList::Put(std::int32_t index, std::unique_ptr<TCol> col) {
    if (!col || index < 0 || index >= Count())
        throw Exception(NoSuchCol);
    col->FList = this;
    FItems[static_cast<std::size_t>(index)] = std::move(col);
    Changed();
}

void TColList::Assign(const TColList& source) {
    if (&source == this)
        return;
    // An empty source leaves the present columns in place, yet its owner is still taken over
    // below.
    if (source.Count() > 0) {
        Clear();
        for (const auto& from : source.FItems) {
            auto col = std::make_unique<TCol>();
            col->Assign(*from);
            Add(std::move(col));
        }
    }
    // Switched last, so the refreshes from Clear and Add above go to the previous owner.
    FOwner = source.FOwner;
}

void TColList::Clear() {
    FItems.clear();
    Changed();
}

void TColList::Changed() {
    if (FOwner)
        FOwner->RefreshColumns();
}

TCol& TColList::Items(std::int32_t index) const {
    if (index < 0 || index >= Count())
        throw Exception(NoSuchCol);
    return *FItems[static_cast<std::size_t>(index)];
}

TCol* TColList::ItemByName(const std::string& name) const {
    const std::string wanted = Trim(name);
    if (wanted.empty())
        throw Exception(NoSuchCol);
    for (const auto& col : FItems)
        if (SameText(col->Name, wanted, crLocale))
            return col.get();
    return nullptr;
}

std::int32_t TColList::IndexOf(const TCol* col) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == col)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t TColList::VisibleCount() const {
    return static_cast<std::int32_t>(
        std::count_if(FItems.begin(), FItems.end(), [](const auto& c) { return c->Visible(); }));
}

TCol* TColList::VisibleItems(std::int32_t index) const {
    std::int32_t n = 0;
    // The counter advances on visible columns only: with columns A, hidden B and C, index 1 passes
    // A as 0, skips B and returns C.
    for (const auto& col : FItems)
        if (col->Visible() && n++ == index)
            return col.get();
    return nullptr;
}

// Inverse of VisibleItems; a hidden column gives -1 even when it is in the list.
std::int32_t TColList::VisibleIndexOf(const TCol* col) const {
    std::int32_t n = 0;
    for (const auto& c : FItems) {
        if (!c->Visible())
            continue;
        if (c.get() == col)
            return n;
        ++n;
    }
    return -1;
}

} // namespace zelk
