// What a gene-duplication tree records: whether the gene and species trees
// are rooted, whether a species tree was used, and the counts found. Owned
// by its analysis-information object; stored in tree sessions.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace zelk {

class TGeneDupsInfo {
public:
    bool GeneTreeRooted = false;
    bool SpeciesTreeRooted = false;
    bool UsedSpeciesTree = false;
    std::int32_t NumConfigs = 0;
    std::int32_t NumGeneDups = 0;
    std::int32_t NumSpeciations = 0;
    std::int32_t NumSpecies = 0;
    std::int32_t GeneDupsRootIndex = -1;

    void Assign(const TGeneDupsInfo& source) { *this = source; }
    // Three Boolean bytes, then five int32 (little-endian). A failure is
    // shown ("Oh no! An error has occurred: " + the message); the writer then
    // answers false, the reader too and leaves the record unchanged.
    bool WriteToFile(std::ostream& stream) const;
    bool ReadFromFile(std::istream& stream);
};

} // namespace zelk
