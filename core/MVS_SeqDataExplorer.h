// The non-visual state of the sequence explorer, kept and restored with data
// sessions. Only the record and the taxon-order lookups live here so far; the
// operations that reach the explorer window and the active data join it with
// the data windows. The explorer's font is kept by the window layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MLongintList.h"
#include "ZelkConsts.h"

class TVS_SeqDataExplorer {
public:
    std::int32_t SpecialAttrPercent = 0;
    TLongintList TaxonOrder; // display position -> taxon index
    std::vector<std::string> ViewLines;
    std::array<bool, 8> ViewFlags{};
    std::int32_t NoOfTaxa = 0;
    std::int32_t CurRow = -1;
    std::int32_t CurCol = -1;
    bool IsTranslated = false;
    std::int32_t Position3 = -1;
    std::int32_t Position4 = -1;
    TSiteAttrType SpecialAttr = zlkNone;
    bool SelectionFlag = false;
    std::int64_t Value64 = 0;
    std::int32_t Value32 = 65535;
    std::array<std::int32_t, 3> MorePositions{-1, -1, -1};
    bool Applying = false;

    // Sets view flag index (0 .. 7) unless a saved view is being applied.
    void SetViewFlag(std::size_t index, bool value);
    // The taxon shown at display position i: the taxon order's entry i when it
    // has one, else i itself.
    std::int32_t DisplayTaxon(std::int32_t i) const;
    // Extends the taxon order with zeros until it has entry i, then sets it.
    void SetDisplayTaxon(std::int32_t i, std::int32_t taxon);
};

// The one sequence view state; null while no sequence data is shown.
extern std::unique_ptr<TVS_SeqDataExplorer> VS_SeqDataExplorer;
