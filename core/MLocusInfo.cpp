/*
 * Manages the allele names of a locus in a list that may not exist yet, a state kept apart from an
 * empty list.
 */
#include "core/MLocusInfo.h"

#include <algorithm>
#include <stdexcept>

namespace zelk {

void TLocusInfo::AddAllele(const std::string& name) {
    if (!FAlleles)
        FAlleles.emplace();
    // Duplicate names are not filtered out.
    FAlleles->push_back(name);
}

std::string TLocusInfo::Allele(std::int32_t index) const {
    if (!FAlleles)
        return {};
    if (index < 0 || index >= NoOfAlleles())
        throw std::out_of_range("TLocusInfo allele index out of bounds (" + std::to_string(index) +
                                ")");
    return (*FAlleles)[static_cast<std::size_t>(index)];
}

bool TLocusInfo::HasAllele(const std::string& name) const {
    return FAlleles && std::find(FAlleles->begin(), FAlleles->end(), name) != FAlleles->end();
}

std::int32_t TLocusInfo::NoOfAlleles() const {
    return FAlleles ? static_cast<std::int32_t>(FAlleles->size()) : 0;
}

void TLocusInfo::Assign(const TLocusInfo& source) {
    // Without this test the clear below would empty the source before its alleles are copied.
    if (&source == this)
        return;
    LocusName = source.LocusName;
    IsUsed = source.IsUsed;
    // The list exists after this even when the source has none, so Alleles() then gives an empty
    // list and not null.
    if (!FAlleles)
        FAlleles.emplace();
    FAlleles->clear();
    if (source.FAlleles)
        FAlleles->insert(FAlleles->end(), source.FAlleles->begin(), source.FAlleles->end());
}

std::string TLocusInfo::Description() const {
    return "Locus: " + LocusName + " with " + std::to_string(NoOfAlleles()) + " alleles";
}

} // namespace zelk
