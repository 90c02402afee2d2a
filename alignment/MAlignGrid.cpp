// The grid's data, column descriptions, selection, metrics and motif search.
#include "alignment/MAlignGrid.h"

#include <algorithm>

#include "core/MSeqDataSearchThreads.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

// ---- Column descriptions --------------------------------------------------------

TColList::TColList(TDrawGrid* owner) : FSlots(10), FOwner(owner) {}

// Counts the filled slots, not the vector's size, because empty slots are kept as null pointers.
std::int32_t TColList::Count() const {
    return static_cast<std::int32_t>(
        std::count_if(FSlots.begin(), FSlots.end(), [](const auto& c) { return c != nullptr; }));
}

// Appends at index Count(), which is the first free slot as long as the filled slots have no hole
// before them.
void TColList::Add(std::unique_ptr<TCol> col) {
    const std::int32_t n = Count();
    if (static_cast<std::size_t>(n) >= FSlots.size())
        FSlots.resize(static_cast<std::size_t>(n) + 1);
    FSlots[static_cast<std::size_t>(n)] = std::move(col);
    // SiteToCol works from the number of descriptions while CurrentSite and GotoSite work from
    // FixedCols(), so both must agree to name the same column.
    if (FOwner)
        FOwner->SetFixedCols(n + 1);
    // Leaves exactly one empty slot after the new one. After the first Add, Items(1) gives null
    // and Items(2) raises.
    FSlots.resize(static_cast<std::size_t>(n) + 2);
}

void TColList::AddColumn(const std::string& title, bool flag2) {
    auto col = std::make_unique<TCol>();
    col->Title = title;
    col->Flag2 = flag2;
    col->Width = 80;
    Add(std::move(col));
}

TCol* TColList::Items(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= FSlots.size())
        throw Exception("Accessing a col that does not exist!");
    return FSlots[static_cast<std::size_t>(i)].get();
}

void TColList::SetItems(std::int32_t i, std::unique_ptr<TCol> col) {
    if (i < 0 || static_cast<std::size_t>(i) >= FSlots.size())
        throw Exception("Accessing a col that does not exist!");
    FSlots[static_cast<std::size_t>(i)] = std::move(col);
}

// Makes deep copies, so the two lists share no descriptions. An empty source changes nothing, and
// self-assignment must return early because Clear would destroy the columns about to be copied.
void TColList::Assign(const TColList& other) {
    if (&other == this || other.Count() == 0)
        return;
    Clear();
    for (const auto& col : other.FSlots)
        if (col)
            Add(std::make_unique<TCol>(*col));
}

// Empties the slots but keeps their number, and leaves the owner's FixedCols as it was until the
// next Add.
void TColList::Clear() {
    for (auto& col : FSlots)
        col.reset();
}

// ---- The grid -------------------------------------------------------------------

namespace {

// One static object serves every grid built without metrics, so the pointer a grid keeps to it
// stays valid.
const TFixedFontMetrics& DefaultMetrics() {
    static const TFixedFontMetrics metrics;
    return metrics;
}

} // namespace

// The host and any metrics passed in are kept by reference and pointer, not owned, so they must
// outlive their use by the grid.
TAlignGrid::TAlignGrid(IAlignGridHost& host, const IGridFontMetrics* metrics)
    : FHost(host), FMetrics(metrics ? metrics : &DefaultMetrics()), FColumns(this) {
    for (const char c : std::string("?ABCDGHKMNRSTUVWY"))
        DnaChars.insert(c);
    for (const char c : std::string("*?ACDEFGHIKLMNPQRSTVWXY"))
        ProteinChars.insert(c);
    // The name column: every site conversion and drawing step needs it.
    FColumns.AddColumn("Name", true);
}

TAlignGrid::~TAlignGrid() = default;

void TAlignGrid::SetShowFixedRow(bool value) {
    if (value == FShowFixedRow)
        return;
    FShowFixedRow = value;
    SetFixedRows(value ? 1 : 0);
}

void TAlignGrid::SetShowFixedCol(bool value) {
    if (value == FShowFixedCol)
        return;
    FShowFixedCol = value;
    SetFixedCols(value ? 1 : 0);
}

void TAlignGrid::Repaint() {
    FHost.Invalidate();
}

void TAlignGrid::TakeFocus() {
    if (FHost.IsShowing())
        FHost.SetFocus();
}

bool TAlignGrid::Focused() const {
    return FHost.HasFocus();
}

void TAlignGrid::SequencesChanged() {
    FConsensusCache.clear();
    FConservedCache.clear();
}

// Any index outside the list gives null. That includes the -1 which CurrentSeq() yields on the
// header row.
TSequence* TAlignGrid::Sequence(std::int32_t i) {
    return i >= 0 && i < NoOfSeqs() ? &FSequences.Items(i) : nullptr;
}

const TSequence* TAlignGrid::Sequence(std::int32_t i) const {
    return i >= 0 && i < NoOfSeqs() ? &FSequences.Items(i) : nullptr;
}

std::int32_t TAlignGrid::SeqLength(std::int32_t i) const {
    const TSequence* seq = Sequence(i);
    return seq ? static_cast<std::int32_t>(seq->NucSeq.size()) : 0;
}

// Turns the cursor column into a 1-based site, capped at the sequence's length. Without gaps it
// becomes a residue number: with one fixed column, column 5 on "A--CG" is site 5, less two gaps,
// so 3.
std::int32_t TAlignGrid::CurrentSite(bool countGaps) const {
    if (IsEmpty())
        return 0;
    std::int32_t s = std::min(Col() - FixedCols() + 1, SeqLength(CurrentSeq()));
    // On the header row SeqLength(-1) is 0, so s is not positive here and Data is not asked for
    // sequence -1.
    if (!countGaps && s > 0) {
        const std::string& d = Data(CurrentSeq());
        s -= static_cast<std::int32_t>(std::count(d.begin(), d.begin() + s, '-'));
    }
    return std::max(s, 0);
}

std::int32_t TAlignGrid::ColOfResidue(std::int32_t i, std::int32_t site, std::int32_t k) const {
    const std::string& d = Data(i);
    std::int32_t seen = 0;
    // The counter rises only on non-gap characters because && stops at a gap. For "A-CG" from site
    // 1 with k = 2, the match is at p = 3.
    for (std::int32_t p = std::max(site, 1); p <= static_cast<std::int32_t>(d.size()); ++p)
        if (d[static_cast<std::size_t>(p - 1)] != '-' && ++seen == k)
            return FixedCols() + p - 1;
    return -1;
}

void TAlignGrid::GotoSite(std::int32_t site, bool countGaps) {
    const std::int32_t i = CurrentSeq();
    if (site <= 0 || site > SeqLength(i))
        return;
    // The range check above uses the length with gaps, so a residue number can pass it and still
    // not exist. ColOfResidue then gives -1 and the selection stays as it is.
    const std::int32_t c = countGaps ? FixedCols() + site - 1 : ColOfResidue(i, 1, site);
    if (c < 0)
        return;
    const TGridRect s = Selection();
    SetSelection({c, s.Top, c, s.Bottom});
    ScrollToSelection();
}

// ---- Metrics --------------------------------------------------------------------

void TAlignGrid::UpdateColCount() {
    // One column more than the sites need, so there is a cell after the end of the longest
    // sequence.
    SetColCount(MaxNoOfSites() + FixedCols() + 1);
}

void TAlignGrid::UpdateRowCount() {
    // An empty grid still keeps one row below the fixed ones.
    SetRowCount(IsEmpty() ? FixedRows() + 1 : NoOfSeqs() + FixedRows());
}

void TAlignGrid::UpdateGridSize() {
    UpdateColCount();
    UpdateRowCount();
}

void TAlignGrid::AdjustColWidths() {
    // The limit is column 0's width before the default width resets it.
    int limit = ColWidths(0);
    SetDefaultColWidth(FMetrics->TextWidth(Font, "W") + 1);
    if (IsEmpty())
        return;
    // The first run with sequences caps the name column at 60% of the grid's width, 300 of 500
    // pixels. Later runs cap it at its current width, so they can narrow the column but not widen
    // it.
    if (!NameWidthSet) {
        limit = Width() * 60 / 100;
        NameWidthSet = true;
    }
    const int blanks = FMetrics->TextWidth(Font, "     ");
    // Sizes the fixed columns by their titles. Column 0 is only provisional here, since the
    // longest sequence name decides it below.
    for (std::int32_t k = 0; k < FColumns.Count(); ++k)
        if (const TCol* col = FColumns.Items(k))
            SetColWidths(k, FMetrics->TextWidth(Font, col->Title) + blanks);
    int w = 0;
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i)
        w = std::max(w, FMetrics->TextWidth(Font, FSequences.Items(i).SeqName));
    w = std::min(w + blanks, limit);
    // Leaves space beside the names for one letter, the scroll bar and 4 pixels, however long the
    // names are.
    const int room = Width() - FMetrics->TextWidth(Font, "W") - 4 - FMetrics->ScrollBarWidth();
    if (w > room)
        w = room;
    SetColWidths(0, w);
}

void TAlignGrid::AdjustRowHeight() {
    const std::int32_t h = Font.Height();
    // A negative height is scaled by 4/3 with the integer division first, so -12 and -13 both give
    // 4 * 4 + 2 = 18. A positive height just gets 2 added.
    SetDefaultRowHeight(h < 0 ? (-h / 3) * 4 + 2 : h + 2);
}

void TAlignGrid::AdjustMetrics() {
    AdjustColWidths();
    AdjustRowHeight();
}

// Run this once the sequences are in place. It drops the undo records and cached symbols, which
// refer to earlier contents, then sizes the grid before placing the cursor on the first data cell.
// An empty grid is left untouched, undo list included.
void TAlignGrid::Initialize() {
    if (IsEmpty())
        return;
    FUndoList.Clear();
    SequencesChanged();
    SetFixedCols(FixedCols());
    SetFixedRows(FixedRows());
    AdjustMetrics();
    UpdateGridSize();
    // Range selection has to be on here, because IsBlockSelected and SelectSite both refuse to
    // work without it.
    SetOptions((Options() & ~(goColMoving | goEditing | goAlwaysShowEditor)) | goRangeSelect |
               goDrawFocusSelected);
    MoveCurrent(FixedCols(), FixedRows(), true, true);
    Repaint();
    Modified = false;
}

// Removes the sequences and what refers to them, but keeps the column descriptions and the search
// text. The size is updated last, when NoOfSeqs() is already 0.
void TAlignGrid::Clear() {
    FSequences.Clear();
    FUndoList.Clear();
    SequencesChanged();
    AdjustMetrics();
    UpdateGridSize();
    Modified = false;
}

// ---- Selection ------------------------------------------------------------------

bool TAlignGrid::IsBlockSelected() const {
    const TGridRect s = Selection();
    // A selection that begins in the name columns stands for whole sequences, so it does not count
    // as a block; neither does a single cell.
    const bool inFixed = s.Left >= 0 && s.Left <= FColumns.Count() - 1;
    return (Options() & goRangeSelect) && !inFixed && (s.Right > s.Left || s.Bottom > s.Top);
}

// Only the left edge is tested against the name columns; the selection may reach any distance to
// the right. The header row must not be part of it.
bool TAlignGrid::IsSeqSelected() const {
    const TGridRect s = Selection();
    return !IsEmpty() && s.Left >= 0 && s.Left <= FColumns.Count() - 1 && s.Top > 0 &&
           s.Bottom <= NoOfSeqs();
}

// Whole sites are selected when the rectangle starts in the header row. Both edges must lie on
// real sites, so the extra column after the last site does not qualify.
bool TAlignGrid::IsSiteSelected() const {
    const TGridRect s = Selection();
    return !IsEmpty() && s.Top == 0 && s.Left >= SiteToCol(1) &&
           s.Right <= SiteToCol(MaxNoOfSites());
}

bool TAlignGrid::IsCellSelected(std::int32_t c, std::int32_t r) const {
    // The cursor cell counts as selected even when there is neither a block nor a sequence
    // selection.
    if (c == Col() && r == Row())
        return true;
    if (!IsBlockSelected() && !IsSeqSelected())
        return false;
    const TGridRect s = Selection();
    return c >= s.Left && c <= s.Right && r >= s.Top && r <= s.Bottom;
}

std::int32_t TAlignGrid::SelectedSiteCount() const {
    const TGridRect s = Selection();
    if (s.Left > FColumns.Count() - 1)
        return s.Right - s.Left + 1;
    // A selection from the name column counts only its sites: with one fixed column, columns 0 to
    // 5 hold 5 sites.
    return s.Right - s.Left - (FColumns.Count() - 1);
}

std::int32_t TAlignGrid::SelectedSeqCount() const {
    const TGridRect s = Selection();
    // The header row is not a sequence: rows 0 to 3 are 3 sequences, rows 2 to 3 are 2.
    return s.Top == 0 ? s.Bottom - s.Top : s.Bottom - s.Top + 1;
}

// Gives 1-based sites, with column 0 meaning from the first site. With one fixed column and 10
// sites, columns 3 to 11 give 3 to 10, because the extra last column is clipped.
void TAlignGrid::GetSelSites(std::int32_t& first, std::int32_t& last) const {
    const TGridRect s = Selection();
    first = s.Left == 0 ? 1 : s.Left - FixedCols() + 1;
    if (s.Right > 1 && s.Right >= MaxNoOfSites() + FixedCols())
        last = MaxNoOfSites();
    else
        last = s.Right - FixedCols() + 1;
    // A selection that lies only in a single name column has no sites and comes out as 0, 0.
    if (last == 0)
        first = 0;
}

// Gives 0-based sequence indices, unlike the 1-based sites of GetSelSites. With one fixed row,
// rows 2 to 4 are sequences 1 to 3, and the header row alone gives 0 and -1, an empty range.
void TAlignGrid::GetSelSeqs(std::int32_t& first, std::int32_t& last) const {
    const TGridRect s = Selection();
    first = s.Top == 0 ? 0 : s.Top - FixedRows();
    if (NoOfSeqs() > 0 && s.Bottom >= NoOfSeqs() + FixedRows())
        last = NoOfSeqs() - 1;
    else
        last = s.Bottom - FixedRows();
    if (last == 0)
        first = 0;
}

TAlignGrid::TSelRange TAlignGrid::SelRange() const {
    TSelRange r;
    GetSelSites(r.First, r.Last);
    GetSelSeqs(r.S1, r.S2);
    return r;
}

void TAlignGrid::SelectSequence(std::int32_t i) {
    SetSelection({0, i + 1, ColCount() - 1, i + 1});
    AnchorCol = 0;
    AnchorRow = FixedRows() + i;
}

// Takes a grid column, not a site number, and selects it from the header row down, which is the
// shape IsSiteSelected looks for.
void TAlignGrid::SelectSite(std::int32_t c) {
    if (!(c == MaxNoOfSites() + 1 || c <= MaxNoOfSites()) || !(Options() & goRangeSelect))
        return;
    SetSelection({c, 0, c, NoOfSeqs()});
    AnchorCol = c;
    AnchorRow = 0;
}

void TAlignGrid::SelectRows() {
    const TGridRect s = Selection();
    // Starting at row 1 keeps the header out, as IsSeqSelected requires.
    const std::int32_t t = s.Top == 0 ? 1 : s.Top;
    SetSelection({0, t, ColCount() - 1, s.Bottom});
    AnchorCol = 0;
    AnchorRow = t;
}

void TAlignGrid::SelectColumns() {
    const TGridRect s = Selection();
    // Starting at column 1 keeps the first name column out, since a left edge there would mean
    // whole sequences.
    const std::int32_t l = s.Left == 0 ? 1 : s.Left;
    SetSelection({l, 0, s.Right, NoOfSeqs()});
    AnchorCol = l;
    AnchorRow = 0;
}

// Left and right are grid columns, but top and bottom are 0-based sequence indices, moved down a
// row for the header: 0 to 2 selects rows 1 to 3. A left edge in the name columns moves to the
// first site.
void TAlignGrid::SetBlock(std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom) {
    if (left <= SiteToCol(0))
        left = SiteToCol(1);
    top = std::max(top, 0);
    right = std::min(right, ColCount());
    bottom = std::min(bottom, RowCount());
    // These come after the other limits, so the rectangle can never end before it starts.
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    SetSelection({left, top + 1, right, bottom + 1});
    Repaint();
}

void TAlignGrid::SelectAll() {
    // Without any sites, one column is still selected, so the rectangle stays valid.
    const std::int32_t right = MaxNoOfSites() > 0 ? SiteToCol(MaxNoOfSites()) : SiteToCol(1);
    SetSelection({SiteToCol(1), 1, right, IsEmpty() ? 1 : NoOfSeqs()});
    Repaint();
}

void TAlignGrid::CollapseSelection() {
    SetSelection({Col(), Row(), Col(), Row()});
}

void TAlignGrid::ScrollToSelection() {
    const TGridRect s = Selection();
    const std::int32_t visible = VisibleColCount();
    // Nothing moves when the whole selection is already in view.
    if (s.Left >= LeftCol() && s.Right < LeftCol() + visible)
        return;
    // Centres the selection: for columns 100 to 109 with 40 visible, the view starts at (209 - 40)
    // / 2 = 84.
    std::int32_t left = (s.Left + s.Right - visible) / 2;
    left = std::min(std::max(left, 1), ColCount() - visible + 1);
    SetLeftCol(left);
    Repaint();
}

// ---- Search ---------------------------------------------------------------------

void TAlignGrid::SetSearchText(const std::string& text) {
    // The motif is stored in upper case without blanks, so "ac g-t" becomes "ACG-T". The dash
    // stays, because its presence decides whether gaps are matched or skipped.
    FSearchText.clear();
    for (const char c : text)
        if (c != ' ')
            FSearchText += UpperChar(c);
}

// Compares the motif with the start of word and ignores anything beyond its length. An empty motif
// or a shorter word never matches.
bool TAlignGrid::MatchesSearch(const std::string& word) const {
    if (FSearchText.empty() || word.size() < FSearchText.size())
        return false;
    bool match = false;
    for (std::size_t k = 0; k < FSearchText.size(); ++k) {
        const char m = FSearchText[k];
        const char c = UpperChar(word[k]);
        // Only the motif's letters act as wildcards. In proteins X accepts anything; in
        // nucleotides the motif letter's class is searched for the sequence letter, whose own
        // ambiguity is not expanded.
        if (!IsDNA())
            match = m == 'X' || c == m;
        else if (const char* set = NucleotideCodeClass(m); !set)
            match = true; // N
        else
            match = c == m || std::string_view(set).find(c) != std::string_view::npos;
        if (!match)
            break;
    }
    return match;
}

bool TAlignGrid::HitAt(const std::string& d, std::int32_t p, bool gapped) const {
    const auto l = static_cast<std::int32_t>(FSearchText.size());
    const auto len = static_cast<std::int32_t>(d.size());
    if (p < 1 || p > len)
        return false;
    if (gapped)
        return p + l - 1 <= len && MatchesSearch(d.substr(static_cast<std::size_t>(p - 1),
                                                          static_cast<std::size_t>(l)));
    // A hit must start on a residue. Otherwise the motif "AC" in "--AC" would be reported at sites
    // 1, 2 and 3 instead of only 3.
    if (d[static_cast<std::size_t>(p - 1)] == '-')
        return false;
    // The next L residues from p, gaps skipped.
    std::string word;
    for (std::int32_t q = p; q <= len && static_cast<std::int32_t>(word.size()) < l; ++q)
        if (d[static_cast<std::size_t>(q - 1)] != '-')
            word += d[static_cast<std::size_t>(q - 1)];
    // Too few residues left before the end of the sequence means no hit.
    return static_cast<std::int32_t>(word.size()) == l && MatchesSearch(word);
}

// Returns the 1-based site of the nearest hit in this one sequence, or 0. The start site itself is
// tested, and the search does not wrap around at either end.
std::int32_t TAlignGrid::Find(std::int32_t i, std::int32_t from, bool forward, bool gapped) const {
    const TSequence* seq = Sequence(i);
    const auto l = static_cast<std::int32_t>(FSearchText.size());
    if (!seq || l == 0)
        return 0;
    const std::string& d = seq->NucSeq;
    const auto len = static_cast<std::int32_t>(d.size());
    if (forward) {
        if (!gapped && l > len - from + 1)
            return 0;
        for (std::int32_t p = std::max(from, 1); p <= len - l + 1; ++p)
            if (HitAt(d, p, gapped))
                return p;
    } else {
        // Starting positions too close to the end are turned down by HitAt, so only the start
        // needs limiting here. A start below 1 skips the loop and gives 0.
        for (std::int32_t p = std::min(from, len); p >= 1; --p)
            if (HitAt(d, p, gapped))
                return p;
    }
    return 0;
}

std::int32_t TAlignGrid::FindForward(std::int32_t i, std::int32_t from) const {
    return Find(i, from, true, false);
}

std::int32_t TAlignGrid::FindBackward(std::int32_t i, std::int32_t from) const {
    return Find(i, from, false, false);
}

std::int32_t TAlignGrid::FindForwardGapped(std::int32_t i, std::int32_t from) const {
    return Find(i, from, true, true);
}

std::int32_t TAlignGrid::FindBackwardGapped(std::int32_t i, std::int32_t from) const {
    return Find(i, from, false, true);
}

namespace {

// Runs one find from the site in the current row's sequence and selects the
// hit: from its first column to the column of its last residue.
bool FindIn(TAlignGrid& grid, std::int32_t fromSite,
            std::int32_t (TAlignGrid::*find)(std::int32_t, std::int32_t) const, bool gapsIgnored,
            std::int32_t seq, std::int32_t row) {
    const std::int32_t p = (grid.*find)(seq, fromSite);
    if (p > 0) {
        const auto l = static_cast<std::int32_t>(grid.SearchText().size());
        const std::int32_t first = grid.FixedCols() + p - 1;
        std::int32_t last = first + l - 1;
        // With gaps skipped, a hit can span more columns than the motif has letters. "ACG" found
        // in "A--CG" at site 1 covers 5 columns, so the last one is found by counting residues.
        if (gapsIgnored) {
            const std::string& d = grid.Sequence(seq)->NucSeq;
            std::int32_t seen = 0;
            for (std::int32_t q = p; q <= static_cast<std::int32_t>(d.size()); ++q)
                if (d[static_cast<std::size_t>(q - 1)] != '-' && ++seen == l) {
                    last = grid.FixedCols() + q - 1;
                    break;
                }
        }
        grid.SetSelection({first, row, last, row});
    }
    // Runs after a miss too: the old selection is kept and brought back into view.
    grid.ScrollToSelection();
    grid.Repaint();
    return p > 0;
}

} // namespace

bool TAlignGrid::FindFirst() {
    if (FSearchText.empty())
        return false;
    // A dash in the motif makes gaps count as characters to match; without one the search skips
    // them.
    const bool gapped = FSearchText.find('-') != std::string::npos;
    return FindIn(*this, 1, gapped ? &TAlignGrid::FindForwardGapped : &TAlignGrid::FindForward,
                  !gapped, CurrentSeq(), Row());
}

bool TAlignGrid::FindNext() {
    if (FSearchText.empty())
        return false;
    const bool gapped = FSearchText.find('-') != std::string::npos;
    // The left edge of the selection marks the last hit. Going on from the next site also finds
    // overlapping hits: "AA" in "AAAA" is found at 1, 2 and 3.
    const std::int32_t site = Selection().Left - FixedCols() + 1;
    return FindIn(*this, site + 1,
                  gapped ? &TAlignGrid::FindForwardGapped : &TAlignGrid::FindForward, !gapped,
                  CurrentSeq(), Row());
}

bool TAlignGrid::FindPrevious() {
    if (FSearchText.empty())
        return false;
    const bool gapped = FSearchText.find('-') != std::string::npos;
    const std::int32_t site = Selection().Left - FixedCols() + 1;
    // From site 1 this passes 0, for which the backward search reports no hit.
    return FindIn(*this, site - 1,
                  gapped ? &TAlignGrid::FindBackwardGapped : &TAlignGrid::FindBackward, !gapped,
                  CurrentSeq(), Row());
}

// Gathers just enough of the sequence around the site that every motif-long stretch of it would
// cover a residue at that site, then tests each stretch. No list of hits is kept, so the answer
// follows the current data and motif.
bool TAlignGrid::IsInSearchHit(std::int32_t i, std::int32_t site) const {
    const TSequence* seq = Sequence(i);
    const auto l = static_cast<std::int32_t>(FSearchText.size());
    if (!seq || l == 0 || site < 1)
        return false;
    const std::string& d = seq->NucSeq;
    const auto len = static_cast<std::int32_t>(d.size());
    std::string collection;
    if (FSearchText.find('-') == std::string::npos) {
        std::string back;
        for (std::int32_t p = std::min(site, len);
             p >= 1 && static_cast<std::int32_t>(back.size()) < l; --p)
            if (d[static_cast<std::size_t>(p - 1)] != '-')
                back += d[static_cast<std::size_t>(p - 1)];
        const bool cellIsGap = site > len || d[static_cast<std::size_t>(site - 1)] == '-';
        if (cellIsGap && static_cast<std::int32_t>(back.size()) == l)
            return false;
        // The residues were gathered leftwards and must be turned round. For a motif of 3 at site
        // 3 of "ACGTA", "GCA" becomes "ACG" and the loop below adds "TA".
        collection.assign(back.rbegin(), back.rend());
        std::int32_t added = 0;
        for (std::int32_t p = site + 1; p <= len && added < l - 1; ++p)
            if (d[static_cast<std::size_t>(p - 1)] != '-') {
                collection += d[static_cast<std::size_t>(p - 1)];
                ++added;
            }
    } else {
        // Takes up to l - 1 characters on each side, gaps included. For l = 3, site 10 gives sites
        // 8 to 12, while site 2 starts at 1 and takes 4 characters.
        const std::int32_t start = site < l ? 1 : site - l + 1;
        const std::int32_t count = site < l ? l + site - 1 : 2 * l - 1;
        // substr throws when its start lies beyond the end, which can happen for a site past a
        // short sequence.
        if (start <= len)
            collection =
                d.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
    }
    // Adding l on the left, rather than subtracting it from the size, avoids unsigned wrap-around
    // when fewer than l characters were gathered.
    for (std::size_t k = 0; k + static_cast<std::size_t>(l) <= collection.size(); ++k)
        if (MatchesSearch(collection.substr(k, static_cast<std::size_t>(l))))
            return true;
    return false;
}

} // namespace zelk
