/*
 * Resolves display positions through a taxon order that may be shorter than the taxon list, and
 * refreshes the taxon count.
 */
#include "core/MVS_DistDataExplorer.h"

#include "core/MD_InputDistData.h"

namespace zelk {

std::int32_t TVS_DistDataExplorer::DisplayTaxon(std::int32_t i) const {
    return (i >= 0 && i < TaxonOrder.Count()) ? TaxonOrder.Items(i) : i;
}

void TVS_DistDataExplorer::SetDisplayTaxon(std::int32_t i, std::int32_t taxon) {
    // SetItems needs an existing entry, so gaps are filled first.
    while (TaxonOrder.Count() <= i)
        TaxonOrder.Add(0);
    TaxonOrder.SetItems(i, taxon);
}

void TVS_DistDataExplorer::UpdateOtuCount() {
    NoOfTaxa = D_InputDistData && D_InputDistData->OtuInfos()
                   ? D_InputDistData->OtuInfos()->NoOfUsedOtus()
                   : 0;
}

} // namespace zelk
