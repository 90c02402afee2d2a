// The non-visual state of the sequence explorer, kept and restored with data
// sessions, and the operations that forward to the explorer window
// (V_SeqDataExplorer). The explorer's font is kept by the window layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MLongintList.h"
#include "core/ZelkConsts.h"

namespace zelk {

class TVS_SeqDataExplorer {
public:
    std::int32_t SpecialAttrPercent = 0;
    TLongintList TaxonOrder; // display position -> taxon index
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

    // Settings of the explorer window that only data sessions keep.
    std::int32_t HighlightColour = 0;
    // The session's explorer flags other than the eight view flags.
    std::array<bool, 13> DisplayFlags{};
    std::string FontName; // empty: the window's default font
    std::int32_t FontCharset = 1;
    std::int32_t FontColour = 0;
    std::int32_t FontSize = 10;
    std::array<std::string, 2> ViewTexts;
    std::array<std::int32_t, 2> ViewValues{1, 1};

    // The 21 explorer flags of a data session, by their 0-based place in the
    // file: places 5 to 12 are the eight view flags (the seven highlighting
    // flags and the highlighted-sites-only flag), the others DisplayFlags.
    static constexpr std::size_t NoOfSessionFlags = 21;
    bool SessionFlag(std::size_t place) const;
    // The view flags go through SetViewFlag (ignored while applying).
    void SetSessionFlag(std::size_t place, bool value);

    // The explorer's view lines; once bound (Initialize) every change is
    // announced to the explorer window.
    const std::vector<std::string>& ViewLines() const { return FViewLines; }
    void SetViewLine(std::size_t index, const std::string& text);
    void AddViewLine(const std::string& text);
    void BindViewLines(bool bound) { FViewLinesBound = bound; }

    // Sets view flag index (0 .. 7) unless a saved view is being applied.
    void SetViewFlag(std::size_t index, bool value);
    // The taxon shown at display position i: the taxon order's entry i when it
    // has one, else i itself.
    std::int32_t DisplayTaxon(std::int32_t i) const;
    // Extends the taxon order with zeros until it has entry i, then sets it.
    void SetDisplayTaxon(std::int32_t i, std::int32_t taxon);

    // From the active sequence data: the number of taxa in use, eleven empty
    // view lines bound to the explorer window, no special attribute.
    void Initialize();
    // Whether the site's attributes in the active sequence data hold the
    // special attribute.
    bool GetSiteMark(std::int32_t site) const;
    // Enable the explorer window, or forward to it (nothing without one).
    void EnableExplorer();
    void SetTopRow(std::int32_t n);
    void SetPosition(std::int32_t a, std::int32_t b);

private:
    void ViewLinesChanged();
    std::vector<std::string> FViewLines;
    bool FViewLinesBound = false;
};

// The one sequence view state; null while no sequence data is shown. A slot of
// ActiveData() (core/TActiveData).
extern std::unique_ptr<TVS_SeqDataExplorer>& VS_SeqDataExplorer;

} // namespace zelk
