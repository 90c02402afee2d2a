// The non-visual state of the distance explorer, kept and restored with
// distance data sessions. Only the record and the taxon-order lookups live
// here so far; UpdateOtuCount joins it with the active distance data. The
// explorer's font is kept here as the plain settings that sessions store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/MLongintList.h"

namespace zelk {

class TVS_DistDataExplorer {
public:
    TLongintList TaxonOrder;    // display position -> taxon index
    bool Flag1 = false;         // show only the taxa in use
    std::int32_t NoOfTaxa = -1; // taxa shown when Flag1 is set
    // Positions 0 and 1 are the two view integers that sessions store.
    std::array<std::int32_t, 6> Positions{-1, -1, -1, -1, -1, -1};
    bool Flag2 = false;
    std::int32_t Value32 = 0;
    // The explorer's font; an empty name is the window's default font.
    std::string FontName;
    std::int32_t FontCharset = 1; // 0 .. 255; 1 is the default character set
    std::int32_t FontSize = 10;

    // The taxon shown at display position i: the taxon order's entry i when it
    // has one, else i itself.
    std::int32_t DisplayTaxon(std::int32_t i) const;
    // Extends the taxon order with zeros until it has entry i, then sets it.
    void SetDisplayTaxon(std::int32_t i, std::int32_t taxon);
    // NoOfTaxa := the number of taxa in use of the active distance data (0
    // without it).
    void UpdateOtuCount();
};

// The one distance view state; null while no distance data is shown. A slot of
// ActiveData() (core/TActiveData).
extern std::unique_ptr<TVS_DistDataExplorer>& VS_DistDataExplorer;

} // namespace zelk
