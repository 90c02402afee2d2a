// Taxa (OTUs) of a data set and their groups: one TOtuInfo per taxon, held in
// order by one TAllOtuInfo; the group count and group numbering functions; the
// taxa block of distance data sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/MLongintList.h"
#include "core/ZelkConsts.h"

namespace zelk {

class TOtuInfo {
public:
    std::int32_t Id = -1; // index in the data file; key of the display-order sort
    std::string Name;
    std::string GpName; // empty = no group
    std::string SpName;
    std::string PopName;
    bool IsUsed = false;
    bool IsHidden = false;
    // Not owned: the sequence characters or the distance row, freed by the
    // data set that holds the taxa.
    void* Data = nullptr;
    void* AminoData = nullptr; // translation of Data (nucleotide data only)
    bool IsOutgroupMember = false;

    // Copies every field; the data pointers are shared, not copied.
    void Assign(const TOtuInfo& source) { *this = source; }
};

class TAllOtuInfo {
public:
    std::int32_t NoOfOtus() const { return FNoOfOtus; }
    // Allowed once: creates n empty slots for the caller to fill.
    void SetNoOfOtus(std::int32_t n);

    // The taxon in slot i (null for an unfilled slot). i at or beyond the
    // number of slots raises "Out of Bounds."; a negative i std::out_of_range.
    TOtuInfo* Otu(std::int32_t i) const;
    // Stores t in slot i and hands back the former entry.
    std::unique_ptr<TOtuInfo> SetOtu(std::int32_t i, std::unique_ptr<TOtuInfo> t);

    void GetUsedOtus(std::vector<TOtuInfo*>& list, bool OnlyWithGroup) const;
    // GetUsedOtus, and the data (as text) and name of taxon 0.
    void GetUsedOtusAndFirst(std::vector<TOtuInfo*>& list, bool OnlyWithGroup,
                             std::string& FirstData, std::string& FirstName) const;
    TOtuInfo* FindOtuByName(std::string_view name) const;
    // The indexes of the taxa in use and not hidden; 0 for a null idx.
    std::int32_t GetUsedIndexes(TLongintList* idx) const;
    std::int32_t NoOfUsedOtus() const;
    void MoveOtu(std::int32_t from, std::int32_t to);
    bool HasOutgroup() const;
    bool HasUsedOutgroup() const;

    void SortById();
    void SortByGroupAsc();
    void SortByGroupDes();
    void SortBySpeciesAsc();
    void SortBySpeciesDes();
    void SortByPopulationAsc();
    void SortByPopulationDes();
    void SortByNameAsc();
    void SortByNameDes();
    void SortByGroupAndName();
    // Ascending display position of each taxon's Id, as the given source tells it.
    void SortByDisplayOrder(const std::function<std::int32_t(std::int32_t id)>& positionOfId);
    // Display positions from the sequence view state when sequence data is
    // shown, else from the distance view state (the Id itself when neither is).
    void SortByDisplayOrder();

    // The taxa block of a distance data session. Reading fills a TAllOtuInfo
    // without taxa and gives each taxon a row of NoOfOtus doubles (owned here),
    // read from the stream unless SkipDistances. A damaged block raises
    // EDamagedStream and leaves this object as it was.
    void ReadFromStream(std::istream& stream, bool SkipDistances);
    // Writes the block with DataDist (the only kind sessions store). A name,
    // group, species or population label holding "," is refused before
    // anything is written.
    void WriteToStream(std::ostream& stream, TOtuDataType DataKind) const;

private:
    std::int32_t FNoOfOtus = 0;
    std::vector<std::unique_ptr<TOtuInfo>> FOtus;
    std::vector<std::vector<double>> FDistanceRows; // rows allocated by ReadFromStream
};

// The taxa of the active sequence data (D_InputSeqData), else of the active
// distance data (D_InputDistData), else null.
TAllOtuInfo* GetActiveOtuInfo();
// Distinct non-empty group names (case-sensitive) among the taxa of list; 0 for null.
std::int32_t CountDistinctGroups(const std::vector<TOtuInfo*>* list);
// Group number of each taxon of list, numbered from 0 by first appearance
// (ASCII case ignored); -1 from the first taxon without a group on.
void GetGroupIndexes(const std::vector<TOtuInfo*>& list, std::span<std::int32_t> ids);

} // namespace zelk
