#include "MVS_SeqDataExplorer.h"

std::unique_ptr<TVS_SeqDataExplorer> VS_SeqDataExplorer;

void TVS_SeqDataExplorer::SetViewFlag(std::size_t index, bool value) {
    if (!Applying)
        ViewFlags.at(index) = value;
}

std::int32_t TVS_SeqDataExplorer::DisplayTaxon(std::int32_t i) const {
    return (i >= 0 && i < TaxonOrder.Count()) ? TaxonOrder.Items(i) : i;
}

void TVS_SeqDataExplorer::SetDisplayTaxon(std::int32_t i, std::int32_t taxon) {
    while (TaxonOrder.Count() <= i)
        TaxonOrder.Add(0);
    TaxonOrder.SetItems(i, taxon);
}
