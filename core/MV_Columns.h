// The columns of the sequence explorer and the list that holds them. A change
// of a column that sits in a list is announced through the list to its owner
// window, which redraws its columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

class ISeqDataExplorer;
class TColList;

enum TSortOrder { soNone, soAscending, soDescending };

class TCol {
public:
    TCol() = default;
    TCol(const TCol&) = delete;
    TCol& operator=(const TCol&) = delete;

    // Copies the name, the flags, the sort order, Visible and Width (not the
    // position and not the list).
    void Assign(const TCol& source);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    std::int32_t Position() const { return FPosition; }
    void SetPosition(std::int32_t value);
    // soNone -> soAscending -> soDescending -> soAscending ...
    void ToggleSortOrder();

    std::string Name;
    bool Flag1 = true;
    TSortOrder SortOrder = soNone;
    bool Flag2 = true;
    bool Flag3 = false;
    std::int32_t Width = 0;

    TColList* List() const { return FList; }

private:
    friend class TColList;
    void Changed();
    bool FVisible = true;
    std::int32_t FPosition = 0;
    TColList* FList = nullptr; // not owned
};

class TColList {
public:
    // The owner (may be null) is told of every change; it is not owned.
    explicit TColList(ISeqDataExplorer* owner = nullptr) : FOwner(owner) {}
    TColList(const TColList&) = delete;
    TColList& operator=(const TColList&) = delete;

    // A new column with the name, Flag1 := flag and Width 80, added.
    TCol& AddColumn(const std::string& name, bool flag);
    // Takes the column; it belongs to this list from now on.
    TCol& Add(std::unique_ptr<TCol> col);
    // Replaces the column at index (0 .. Count - 1); the old one is freed.
    void Put(std::int32_t index, std::unique_ptr<TCol> col);
    // Copies of the source's columns (when it has any) and its owner.
    void Assign(const TColList& source);
    void Clear();
    // Tells the owner window that the columns changed.
    void Changed();

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    // Raises "Accessing a col that does not exist!" for an index outside the list.
    TCol& Items(std::int32_t index) const;
    // The first column named so (letter case ignored), or null; an empty name
    // raises as Items does.
    TCol* ItemByName(const std::string& name) const;
    std::int32_t IndexOf(const TCol* col) const;
    std::int32_t VisibleCount() const;
    // The index-th visible column, or null.
    TCol* VisibleItems(std::int32_t index) const;
    std::int32_t VisibleIndexOf(const TCol* col) const;
    ISeqDataExplorer* Owner() const { return FOwner; }

private:
    std::vector<std::unique_ptr<TCol>> FItems;
    ISeqDataExplorer* FOwner;
};

} // namespace zelk
