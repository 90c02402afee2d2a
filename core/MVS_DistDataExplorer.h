// The non-visual state of the distance explorer. Only the record and the
// taxon-order lookups live here so far; UpdateOtuCount joins it with the active
// distance data. The explorer's font is kept by the window layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "MLongintList.h"

class TVS_DistDataExplorer {
public:
    TLongintList TaxonOrder; // display position -> taxon index
    bool Flag1 = false;
    std::int32_t NoOfTaxa = -1;
    std::array<std::int32_t, 6> Positions{-1, -1, -1, -1, -1, -1};
    bool Flag2 = false;
    std::int32_t Value32 = 0;

    // The taxon shown at display position i: the taxon order's entry i when it
    // has one, else i itself.
    std::int32_t DisplayTaxon(std::int32_t i) const;
    // Extends the taxon order with zeros until it has entry i, then sets it.
    void SetDisplayTaxon(std::int32_t i, std::int32_t taxon);
};

// The one distance view state; null while no distance data is shown.
extern std::unique_ptr<TVS_DistDataExplorer> VS_DistDataExplorer;
