/*
 * Keeps the sequence explorer's view state and forwards window operations to V_SeqDataExplorer,
 * doing nothing there when it is null. Session flags come under one numbering and are split
 * between two arrays. View line changes reach the window only while the lines are bound, which
 * Initialize does.
 */
#include "core/MVS_SeqDataExplorer.h"

#include "core/MD_InputSeqData.h"
#include "core/MDataWindows.h"

namespace zelk {

// While Applying is set the value is dropped before the index is checked; otherwise an index above
// 7 throws from at().
void TVS_SeqDataExplorer::SetViewFlag(std::size_t index, bool value) {
    if (!Applying)
        ViewFlags.at(index) = value;
}

namespace {
constexpr std::size_t FirstViewFlagPlace = 5;
bool IsViewFlagPlace(std::size_t place) {
    return place >= FirstViewFlagPlace && place < FirstViewFlagPlace + 8;
}
// Closes the gap left by the eight view flags: place 4 stays 4, place 13 becomes 5 and place 20
// becomes 12, the last display flag. Place 21 gives 13, which at() rejects.
std::size_t DisplayFlagIndex(std::size_t place) {
    return place < FirstViewFlagPlace ? place : place - 8;
}
} // namespace

bool TVS_SeqDataExplorer::SessionFlag(std::size_t place) const {
    if (IsViewFlagPlace(place))
        return ViewFlags.at(place - FirstViewFlagPlace);
    return DisplayFlags.at(DisplayFlagIndex(place));
}

void TVS_SeqDataExplorer::SetSessionFlag(std::size_t place, bool value) {
    if (IsViewFlagPlace(place))
        SetViewFlag(place - FirstViewFlagPlace, value);
    else
        DisplayFlags.at(DisplayFlagIndex(place)) = value;
}

std::int32_t TVS_SeqDataExplorer::DisplayTaxon(std::int32_t i) const {
    return (i >= 0 && i < TaxonOrder.Count()) ? TaxonOrder.Items(i) : i;
}

void TVS_SeqDataExplorer::SetDisplayTaxon(std::int32_t i, std::int32_t taxon) {
    while (TaxonOrder.Count() <= i)
        TaxonOrder.Add(0);
    TaxonOrder.SetItems(i, taxon);
}

void TVS_SeqDataExplorer::SetViewLine(std::size_t index, const std::string& text) {
    FViewLines.at(index) = text;
    ViewLinesChanged();
}

void TVS_SeqDataExplorer::AddViewLine(const std::string& text) {
    FViewLines.push_back(text);
    ViewLinesChanged();
}

void TVS_SeqDataExplorer::ViewLinesChanged() {
    if (FViewLinesBound && V_SeqDataExplorer)
        V_SeqDataExplorer->ViewLinesChanged();
}

void TVS_SeqDataExplorer::EnableExplorer() {
    if (V_SeqDataExplorer)
        V_SeqDataExplorer->SetEnabled(true);
}

void TVS_SeqDataExplorer::SetTopRow(std::int32_t n) {
    if (V_SeqDataExplorer)
        V_SeqDataExplorer->SetTopRow(n);
}

void TVS_SeqDataExplorer::SetPosition(std::int32_t a, std::int32_t b) {
    if (V_SeqDataExplorer)
        V_SeqDataExplorer->SetPosition(a, b);
}

void TVS_SeqDataExplorer::Initialize() {
    NoOfTaxa =
        D_InputSeqData && D_InputSeqData->OtuInfos ? D_InputSeqData->OtuInfos->NoOfUsedOtus() : 0;
    // Filled directly, so no announcement goes out per line; the SetViewLine call below, made
    // after binding, sends a single one for the whole reset.
    FViewLines.assign(11, std::string());
    FViewLinesBound = true;
    SpecialAttr = zlkNone;
    SetViewLine(0, "");
}

bool TVS_SeqDataExplorer::GetSiteMark(std::int32_t site) const {
    return D_InputSeqData && D_InputSeqData->SiteHasAttr(site, SpecialAttr);
}

} // namespace zelk
