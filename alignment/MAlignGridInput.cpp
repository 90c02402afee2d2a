// The grid's keys and mouse, the header row's consensus lines and the
// painting of its cells.
#include <algorithm>
#include <bit>
#include <cmath>

#include "alignment/MAlignGrid.h"
#include "core/RoundHalfEven.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// The twenty residues and the gap, in the order the consensus lines count them.
constexpr std::string_view ProteinSymbols = "ACDEFGHIKLMNPQRSTVWY-";

// A = 1, T = 2, C = 4, G = 8, gap = 16.
char IupacLetter(std::uint32_t bits) {
    // Indexed by the bit set: A and G give 1 + 8 = 9, which is 'R'. The empty set and the full one
    // both give 'N'. Above 16 a gap is mixed with bases, and that is 'N' too.
    static constexpr std::string_view letters = "NATWCMYHGRKDSVBN";
    if (bits < 16)
        return letters[bits];
    return bits == 16 ? '-' : 'N';
}

// The set of bases a letter may stand for, in the bits IupacLetter takes back: 'R' is 1 | 8 = 9. U
// shares the bit of T. Characters not listed, '?' among them, give 0 and so add nothing to a union
// or a count.
std::uint32_t BaseSet(char c) {
    switch (UpperChar(c)) {
    case 'A':
        return 1;
    case 'T':
    case 'U':
        return 2;
    case 'C':
        return 4;
    case 'G':
        return 8;
    case 'R':
        return 1 | 8;
    case 'Y':
        return 4 | 2;
    case 'K':
        return 8 | 2;
    case 'M':
        return 1 | 4;
    case 'S':
        return 4 | 8;
    case 'W':
        return 1 | 2;
    case 'B':
        return 4 | 8 | 2;
    case 'D':
        return 1 | 8 | 2;
    case 'H':
        return 1 | 4 | 2;
    case 'V':
        return 1 | 4 | 8;
    case 'N':
        return 15;
    case '-':
        return 16;
    default:
        return 0;
    }
}

} // namespace

// ---- Consensus and colours ---------------------------------------------------------

char TAlignGrid::ConsensusChar(std::int32_t site) const {
    // Sites count from 1, the characters of Data() from 0, hence the site - 1 throughout. A blank
    // result means that the header shows nothing at this site.
    if (site < 1)
        return ' ';
    // Letters are worked out on first request and kept, with '\1' for a site not yet done. A new
    // style or data type starts the cache afresh. The sequences themselves are not compared, so
    // code that edits them has to empty the cache.
    if (FConsensusCache.empty() || FConsensusStyle != FixedRowStyle || FConsensusDna != IsDNA()) {
        FConsensusCache.assign(Sz(MaxNoOfSites() + 1), '\1');
        FConsensusStyle = FixedRowStyle;
        FConsensusDna = IsDNA();
    }
    // Slot 0 is unused, so the cache has one more entry than there are sites and can be indexed by
    // the site directly.
    if (Sz(site) >= FConsensusCache.size())
        return ' ';
    char& cached = FConsensusCache[Sz(site)];
    if (cached != '\1')
        return cached;
    const std::int32_t n = NoOfSeqs();
    char result = ' ';
    if (FixedRowStyle == frConserved) {
        // Up to the shortest length each sequence has a character here, so the loop needs no
        // length test of its own. A single sequence is never marked as conserved.
        if (n >= 2 && site <= MinNoOfSites()) {
            const char first = UpperChar(Data(0)[Sz(site - 1)]);
            bool all = true;
            for (std::int32_t i = 1; i < n && all; ++i)
                all = UpperChar(Data(i)[Sz(site - 1)]) == first;
            if (all)
                result = '*';
        }
    } else if (site <= MaxNoOfSites()) {
        if (FixedRowStyle == frMajorityConsensus && !IsDNA()) {
            std::int32_t counts[21] = {};
            for (std::int32_t i = 0; i < n; ++i) {
                // Sequences that end before this site have no vote.
                if (SeqLength(i) < site)
                    continue;
                const std::size_t k = ProteinSymbols.find(UpperChar(Data(i)[Sz(site - 1)]));
                if (k != std::string_view::npos)
                    ++counts[k];
            }
            // A tie gives 'X', but a later, higher count still wins: counts A 2, C 2, D 3 take the
            // result from 'A' through 'X' to 'D'. If nothing was counted, the 'X' set here
            // remains.
            std::int32_t best = 0;
            result = 'X';
            for (std::size_t k = 0; k < ProteinSymbols.size(); ++k) {
                if (counts[k] > best) {
                    best = counts[k];
                    result = ProteinSymbols[k];
                } else if (counts[k] == best && best > 0) {
                    result = 'X';
                }
            }
        } else if (FixedRowStyle == frMajorityConsensus) {
            // A, T, C, G, gap.
            std::int32_t counts[5] = {};
            for (std::int32_t i = 0; i < n; ++i) {
                if (SeqLength(i) < site)
                    continue;
                const std::uint32_t set = BaseSet(Data(i)[Sz(site - 1)]);
                // A gap weighs as much as one unambiguous base.
                if (set == 16) {
                    counts[4] += 4;
                    continue;
                }
                const int bases = std::popcount(set & 15u);
                // An ambiguity code shares its vote among its bases: 4 for one base, 2 each for
                // two, 1 each for three, none for 'N'. The letters A, A and R give A 4 + 4 + 2 =
                // 10 and G 2, so the result is 'A'.
                const int weight = bases == 1 ? 4 : bases == 2 ? 2 : bases == 3 ? 1 : 0;
                for (int b = 0; b < 4; ++b)
                    if (set & (1u << b))
                        counts[b] += weight;
            }
            // Starts below zero so that a site without any votes still enters the loop's first
            // branch: all four bases then tie at 0, and the set 15 becomes 'N'.
            std::int32_t best = -1;
            std::uint32_t bits = 0;
            for (int b = 0; b < 5; ++b) {
                if (counts[b] > best) {
                    best = counts[b];
                    bits = 1u << b;
                } else if (counts[b] == best && b < 4) {
                    // Tied bases are merged into one ambiguity code, A with G to 9 and so 'R'. A
                    // gap takes no part in ties, so it needs strictly more votes than the best
                    // base.
                    bits |= 1u << b;
                }
            }
            result = IupacLetter(bits);
        } else if (!IsDNA()) {
            // One bit for each position in ProteinSymbols, the gap included.
            std::uint32_t bits = 0;
            for (std::int32_t i = 0; i < n; ++i) {
                if (SeqLength(i) < site)
                    continue;
                const std::size_t k = ProteinSymbols.find(UpperChar(Data(i)[Sz(site - 1)]));
                if (k != std::string_view::npos)
                    bits |= 1u << k;
            }
            // With exactly one bit set, the count of trailing zeros is the index of that symbol. A
            // mix, even of one residue with gaps, or no known symbol at all gives 'X'.
            result = std::popcount(bits) == 1 ? ProteinSymbols[Sz(std::countr_zero(bits))] : 'X';
        } else {
            // The union of all bases seen, without regard to how often: A and T give 3, 'W'. Gaps
            // alone give '-', gaps with bases 'N'.
            std::uint32_t bits = 0;
            for (std::int32_t i = 0; i < n; ++i)
                if (SeqLength(i) >= site)
                    bits |= BaseSet(Data(i)[Sz(site - 1)]);
            result = IupacLetter(bits);
        }
    }
    cached = result;
    return result;
}

// Returns the symbol whose share of the sequences, in rounded percent, reaches ConservedThreshold,
// or 0 if there is none. DrawDataCell compares each letter with it to decide on highlighting.
char TAlignGrid::ConservedSymbol(std::int32_t site) const {
    if (site < 1 || IsEmpty())
        return 0;
    if (FConservedCache.empty() || FConservedThreshold != ConservedThreshold ||
        FConsensusDna != IsDNA()) {
        FConservedCache.assign(Sz(MaxNoOfSites() + 1), '\1');
        FConservedThreshold = ConservedThreshold;
    }
    if (Sz(site) >= FConservedCache.size())
        return 0;
    char& cached = FConservedCache[Sz(site)];
    // 0 is a valid stored answer here, so the mark for a site not yet done has to be another
    // value.
    if (cached != '\1')
        return cached;
    const std::string_view symbols = IsDNA() ? std::string_view("ATCG-") : ProteinSymbols;
    std::vector<std::int32_t> counts(symbols.size(), 0);
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        if (SeqLength(i) < site)
            continue;
        // The symbol list for nucleotides has T but no U, so RNA letters are counted as T.
        // Ambiguity codes are in neither list and count for no symbol.
        char c = UpperChar(Data(i)[Sz(site - 1)]);
        if (IsDNA() && c == 'U')
            c = 'T';
        const std::size_t k = symbols.find(c);
        if (k != std::string_view::npos)
            ++counts[k];
    }
    // The share is taken of all sequences, also those too short to reach the site: 2 of 3 is 66.7,
    // rounded to 67, and meets a threshold of 67.
    char result = 0;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        // A whole percent kept as a double; NoOfSeqs() > 0 here (IsEmpty above).
        const double share = RoundHalfEven(counts[k] * 100.0 / NoOfSeqs());
        if (share >= ConservedThreshold) {
            // At thresholds of 50 or less two symbols can qualify, and the earlier in the list
            // wins: A and G at 50 percent each give 'A'.
            result = symbols[k];
            break;
        }
    }
    cached = result;
    return result;
}

// White doubles as the value for no fill: DrawDataCell adds no paint operation for it, so gaps
// stay unpainted.
TColor TAlignGrid::ResidueBackground(char c) const {
    c = UpperChar(c);
    if (c == '-')
        return clWhite;
    if (IsDNA()) {
        switch (c) {
        case 'A':
            return 0x00DD00;
        case 'C':
            return 0x0088FF;
        case 'G':
            return 0xAA00FF;
        case 'T':
        case 'U':
            return 0xFF4400;
        default:
            return clSilver;
        }
    }
    // The protein palette of the data views; U and anything else grey.
    const TColor color = AminoAcidColor(c);
    return c == 'U' || color == clWhite ? clSilver : color;
}

// For letters on a white cell; DrawDataCell uses black on a coloured one. Nucleotides have darker
// shades of their own here, while proteins reuse their background colour.
TColor TAlignGrid::ResidueLetterColor(char c) const {
    c = UpperChar(c);
    if (c == '-')
        return clBlack;
    if (IsDNA()) {
        switch (c) {
        case 'A':
            return 0x008000;
        case 'C':
            return 0x0000FF;
        case 'G':
            return 0x800080;
        case 'T':
        case 'U':
            return 0xFF0000;
        default:
            return clBlack;
        }
    }
    // Residues without a colour of their own come back silver and are written in black. Pure
    // yellow is replaced by the deeper 0xFFDD00, the other colours are used as they are.
    const TColor background = ResidueBackground(c);
    if (background == clSilver)
        return clBlack;
    return background == 0xFFFF00 ? 0xFFDD00 : background;
}

// ---- Keys ----------------------------------------------------------------------------

namespace {

// Scrolls by pages until the start of the selection is in view.
std::int32_t PageTo(std::int32_t start, std::int32_t view, std::int32_t visible,
                    std::int32_t count) {
    // Moving back, whole pages are taken off until start is no longer left of the view: start 5,
    // view 41 and 20 visible go 41, 21, 1. Within the first page the view snaps to 1 and cannot
    // drop below it.
    std::int32_t p = view;
    while (start < p) {
        if (p <= visible) {
            p = 1;
            break;
        }
        p -= visible;
    }
    for (;;) {
        if (start < p + visible)
            return p;
        // The last page is aligned to the end instead of running past it. With start 95, view 1,
        // 20 visible and a count of 100, p steps to 61, where 100 <= 61 + 40 holds, and the result
        // is 81, showing 81 to 100.
        if (count <= p + 2 * visible)
            return count - visible + 1;
        p += visible;
    }
}

} // namespace

void TAlignGrid::KeyDown(int& key, TShiftState shift) {
    // The handler sees the key even on an empty grid and gets it by reference, so it may change
    // what is handled below.
    if (OnKeyDown)
        OnKeyDown(key, shift);
    if (IsEmpty())
        return;
    // Keys with Shift, or with more than one of Alt and Ctrl, and the keys
    // the grid does not handle itself go to the plain grid.
    const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl);
    bool handled = false;
    if (mods == ssAlt)
        handled = AltKeyDown(key);
    else if (mods == ssCtrl)
        handled = CtrlKeyDown(key);
    else if (mods == 0)
        handled = PlainKeyDown(key);
    if (!handled)
        TDrawGrid::KeyDown(key, shift);
}

bool TAlignGrid::AltKeyDown(int key) {
    switch (key) {
    case vk::Left:
        MoveBlockLeft();
        return true;
    case vk::Up:
        MoveSelectedSequencesUp();
        return true;
    case vk::Right:
        MoveBlockRight();
        return true;
    case vk::Down:
        MoveSelectedSequencesDown();
        return true;
    default:
        return false;
    }
}

// Ctrl with an arrow moves a whole-column or whole-row selection by one page, and Ctrl+Delete
// removes gaps. An arrow without a matching selection, or at the edge, returns false and so goes
// to the plain grid.
bool TAlignGrid::CtrlKeyDown(int key) {
    const TGridRect s = Selection();
    if (key == vk::Left && IsSiteSelected() && s.Left > 1) {
        // The selection shrinks to one column, a page away from its left edge but not before
        // column 1: with 20 visible, 30 goes to 10 and 8 goes to 1. The other directions follow
        // the same pattern.
        const std::int32_t c = std::max(1, s.Left - VisibleColCount());
        SetSelection({c, s.Top, c, s.Bottom});
        SetLeftCol(PageTo(c, LeftCol(), VisibleColCount(), MaxNoOfSites()));
    } else if (key == vk::Right && IsSiteSelected() && s.Right < MaxNoOfSites()) {
        const std::int32_t c = std::min(MaxNoOfSites(), s.Left + VisibleColCount());
        SetSelection({c, s.Top, c, s.Bottom});
        SetLeftCol(PageTo(c, LeftCol(), VisibleColCount(), MaxNoOfSites()));
    } else if (key == vk::Up && IsSeqSelected() && s.Top > 1) {
        const std::int32_t r = std::max(1, s.Top - VisibleRowCount());
        SetSelection({s.Left, r, s.Right, r});
        SetTopRow(PageTo(r, TopRow(), VisibleRowCount(), NoOfSeqs()));
    } else if (key == vk::Down && IsSeqSelected() && s.Bottom < NoOfSeqs()) {
        const std::int32_t r = std::min(NoOfSeqs(), s.Top + VisibleRowCount());
        SetSelection({s.Left, r, s.Right, r});
        SetTopRow(PageTo(r, TopRow(), VisibleRowCount(), NoOfSeqs()));
    } else if (key == vk::Delete) {
        DeleteGaps();
    } else {
        return false;
    }
    return true;
}

// Returning false hands the key to the plain grid, so each case does so when it has nothing of its
// own to do. s is a copy from before any change; the scrolling tests below therefore add the step
// again.
bool TAlignGrid::PlainKeyDown(int key) {
    const TGridRect s = Selection();
    switch (key) {
    case vk::Back: {
        const std::int32_t site = Col() - FixedCols(); // left of the cursor
        const std::int32_t i = CurrentSeq();
        // The range is tested before Data is indexed. With only AlignEnabled set a gap may be
        // deleted but no residue; with EditEnabled both may.
        const bool gapLeft = site >= 1 && site <= SeqLength(i) && Data(i)[Sz(site - 1)] == '-';
        if (IsBlockSelected() || Col() == FixedCols() ||
            !(EditEnabled || (AlignEnabled && gapLeft)))
            return false;
        // The character left of the cursor is removed, and the cursor then follows it one column
        // back, so it stays on the same residue.
        DeleteResidues(i, site, 1);
        SetCol(Col() - 1);
        UpdateColCount();
        Repaint();
        return true;
    }
    case vk::Escape:
        if (!IsBlockSelected() && !IsSeqSelected())
            return false;
        CollapseSelection();
        return true;
    case vk::Left:
        if (IsSiteSelected()) {
            // Both edges move together, so the width of the selection is kept. At the first column
            // the key does nothing but still counts as handled.
            if (s.Left >= 2) {
                SetSelection({s.Left - 1, s.Top, s.Right - 1, s.Bottom});
                if (s.Left - 1 < LeftCol())
                    SetLeftCol(s.Left - 1);
            }
        } else if (IsSeqSelected()) {
            // From whole rows, Left goes to the last visible column and Right to the first. Up and
            // Down do the same with rows when whole columns are selected.
            SetCol(LeftCol() + VisibleColCount() - 1);
        } else {
            return false;
        }
        return true;
    case vk::Right:
        if (IsSiteSelected()) {
            if (s.Right < MaxNoOfSites()) {
                SetSelection({s.Left + 1, s.Top, s.Right + 1, s.Bottom});
                if (s.Right + 1 >= LeftCol() + VisibleColCount())
                    SetLeftCol(s.Right + 1 - VisibleColCount());
            }
        } else if (IsSeqSelected()) {
            SetCol(LeftCol());
        } else {
            return false;
        }
        return true;
    case vk::Up:
        if (IsSeqSelected()) {
            if (s.Top >= 2) {
                SetSelection({s.Left, s.Top - 1, s.Right, s.Bottom - 1});
                if (s.Top - 1 < TopRow())
                    SetTopRow(s.Top - 1);
            }
        } else if (IsSiteSelected()) {
            SetRow(TopRow() + VisibleRowCount() - 1);
        } else {
            return false;
        }
        return true;
    case vk::Down:
        if (IsSeqSelected()) {
            if (s.Bottom < NoOfSeqs()) {
                SetSelection({s.Left, s.Top + 1, s.Right, s.Bottom + 1});
                if (s.Bottom + 1 >= TopRow() + VisibleRowCount())
                    SetTopRow(s.Bottom + 1 - VisibleRowCount());
            }
        } else if (IsSiteSelected()) {
            SetRow(TopRow());
        } else {
            return false;
        }
        return true;
    case vk::Delete:
        // Deleting whole sequences needs EditEnabled. For other selections AlignEnabled alone is
        // enough, but then only gaps are removed, so the residues survive. While the name editor
        // is open the key is left to others.
        if (IsSeqSelected()) {
            if (!EditEnabled)
                return false;
            DeleteSelection();
        } else if (FNameEditor.Visible) {
            return false;
        } else if (EditEnabled) {
            DeleteSelection();
        } else if (AlignEnabled) {
            DeleteGaps();
        } else {
            return false;
        }
        return true;
    default:
        return false;
    }
}

void TAlignGrid::KeyPress(char& key) {
    TDrawGrid::KeyPress(key);
    if (IsEmpty())
        return;
    // A typed blank is a gap as well. This branch depends on AlignEnabled alone, so EditEnabled by
    // itself does not let gaps be typed.
    if (key == '-' || key == ' ') {
        if (AlignEnabled)
            InsertGap();
    } else if (EditEnabled && Sequence(CurrentSeq())) {
        const std::set<char>& letters = IsDNA() ? DnaChars : ProteinChars;
        if (letters.count(UpperChar(key))) {
            // Inserted at the cursor's own site, counted from 1, and in the case it was typed;
            // upper case serves only for the check. The column count is updated before the cursor
            // moves, since the longest sequence may have grown.
            InsertString(CurrentSeq(), Col() - FixedCols() + 1, std::string(1, key));
            UpdateColCount();
            MoveCursorAfterTyping();
        }
    }
    Repaint();
}

// ---- Mouse ---------------------------------------------------------------------------

bool TAlignGrid::IsNameCell(std::int32_t c, std::int32_t r) const {
    return c >= 0 && c < FColumns.Count() && r >= 1 && r <= NoOfSeqs();
}

// Tests the modifiers in a fixed order: Ctrl, then Shift, then a double click, then the plain
// click. With several held, the first one decides. Columns hold names and sites, row 0 is the
// header, and sequence r - 1 is in row r.
void TAlignGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (IsEmpty())
        return;
    if (FNameEditor.Visible) {
        // Leaving the editor can fail and keep it open; the click is then dropped so that the name
        // being typed is not lost.
        NameEditorExit();
        if (FNameEditor.Visible)
            return;
    }
    std::int32_t c, r;
    MouseToCell(x, y, c, r);
    const bool left = button == mbLeft;
    const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl | ssDouble);
    const TGridRect s = Selection();
    if (left && (mods & ssCtrl)) {
        // ToggleMarks takes no cell, so the plain grid handles the click first and the marks
        // follow the grid's own state.
        TDrawGrid::MouseDown(button, shift, x, y);
        if (c >= 1)
            ToggleMarks();
        return;
    }
    if (left && (mods & ssShift)) {
        if (IsNameCell(c, r)) {
            // Extends from the anchor row in either direction: anchor 5 and a click on row 2
            // select 2 to 5. Without whole rows selected, or without range selection, just the
            // clicked sequence is taken.
            if (IsSeqSelected() && AnchorRow >= 1 && (Options() & goRangeSelect))
                SetSelection({s.Left, std::min(r, AnchorRow), s.Right, std::max(r, AnchorRow)});
            else
                SelectSequence(r - 1);
        } else if (r == 0 && c > 0 && AnchorCol > 0) {
            if (IsSiteSelected())
                SetSelection({std::min(c, AnchorCol), s.Top, std::max(c, AnchorCol), s.Bottom});
            else
                SelectSite(c);
        }
        TDrawGrid::MouseDown(button, shift, x, y);
        return;
    }
    if (left && (mods & ssDouble)) {
        // A double click on the first column edits the name, on the second the group name. It ends
        // here without the plain grid, which would otherwise act on the click under the open
        // editor.
        if (r >= 1 && r <= NoOfSeqs() && EditEnabled && (c == 0 || c == 1)) {
            if (c == 0)
                EditName(r - 1);
            else
                EditGroupName(r - 1);
            return;
        }
        if (c >= 0 && r >= 0)
            TDrawGrid::MouseDown(button, shift, x, y);
        return;
    }
    if (left && mods == 0) {
        if (r == 0) {
            if ((c > FColumns.Count() - 1 && c <= MaxNoOfSites()) || c == MaxNoOfSites() + 1)
                SelectSite(c);
        } else if (IsNameCell(c, r)) {
            // A click on a row outside the selection selects that sequence; one inside it
            // collapses the selection to a single cell.
            const bool inside = IsSeqSelected() && r >= s.Top && r <= s.Bottom;
            if (!inside) {
                SelectSequence(r - FixedRows());
            } else {
                SetSelection({LeftCol(), r, LeftCol(), r});
                // Both anchors move to that cell, so a later Shift+click extends from here and not
                // from the old start.
                AnchorCol = LeftCol();
                AnchorRow = r;
            }
        }
        TDrawGrid::MouseDown(button, shift, x, y);
        return;
    }
    if (c >= 0 && r >= 0)
        TDrawGrid::MouseDown(button, shift, x, y);
}

// Dragging with the left button alone widens a selection of whole columns; with a modifier or
// another button held, just the plain grid reacts.
void TAlignGrid::MouseMove(TShiftState shift, int x, int y) {
    TDrawGrid::MouseMove(shift, x, y);
    if ((shift & (ssLeft | ssShift | ssAlt | ssCtrl | ssRight | ssMiddle)) != ssLeft ||
        !(Options() & goRangeSelect) || !IsSiteSelected())
        return;
    std::int32_t c, r;
    MouseToCell(x, y, c, r);
    if (GridState() == gsSelecting || GridState() == gsColSizing) {
        // Over the fixed columns the view scrolls back by one column for each mouse move, and the
        // new first column becomes the end of the selection. The test against FColumns.Count()
        // stops this once the view is back at the start.
        if (x >= 0 && x < Width() && c >= 0 && c < LeftCol() && LeftCol() > FColumns.Count()) {
            SetLeftCol(LeftCol() - 1);
            c = LeftCol();
        } else if (x >= Width() && LeftCol() + VisibleColCount() - 1 <= MaxNoOfSites()) {
            SetLeftCol(LeftCol() + 1);
        }
    }
    if (c >= SiteToCol(1) && c <= SiteToCol(MaxNoOfSites())) {
        const TGridRect s = Selection();
        // The range runs between the anchor and the mouse, whichever is further left: anchor 10
        // and column 6 give 6 to 10, and dragging back past 10 turns it over.
        SetSelection({std::min(c, AnchorCol), s.Top, std::max(c, AnchorCol), s.Bottom});
    }
}

// ---- Drawing -------------------------------------------------------------------------

void TAlignGrid::AddLetter(TCellPaint& paint, const TPixelRect& rect, char letter,
                           TColor color) const {
    const std::string text(1, letter);
    // Centred by the default column width, not by the rectangle: a width of 13 and a letter of 7
    // leave (13 - 7) / 2 = 3 pixels on the left.
    paint.Ops.push_back(TPaintOp::TextAt(
        color, rect,
        {rect.Left + (DefaultColWidth() - FMetrics->TextWidth(Font, text)) / 2, rect.Top + 1},
        text));
}

void TAlignGrid::DrawFixedCell(std::int32_t c, std::int32_t r, const TPixelRect& rect,
                               TCellPaint& paint) {
    const TColor font = IsCellSelected(c, r) ? clNavy : clBlack;
    auto text = [&](const std::string& s) {
        paint.Ops.push_back(TPaintOp::TextAt(font, rect, {rect.Left + 1, rect.Top + 1}, s));
    };
    // Fixed columns past the end of FColumns have no description; d is then null and their header
    // stays empty.
    const TCol* d = c < FColumns.Count() ? FColumns.Items(c) : nullptr;
    if (r == 0) {
        if (!d)
            return;
        text(d->Title);
        if (d->SortOrder != soNone) {
            // A small triangle near the right edge, tip up for ascending and tip down for
            // descending. In a cell 20 high whose right edge is 100, ascending gives (86, 14),
            // (94, 14) and (90, 6), measured from the cell's top.
            if (d->SortOrder == soAscending) {
                SortMarkPoints[0] = {rect.Right - 14, rect.Bottom - 6};
                SortMarkPoints[1] = {rect.Right - 6, rect.Bottom - 6};
                SortMarkPoints[2] = {rect.Right - 10, rect.Top + 6};
            } else {
                SortMarkPoints[0] = {rect.Right - 14, rect.Top + 6};
                SortMarkPoints[1] = {rect.Right - 6, rect.Top + 6};
                SortMarkPoints[2] = {rect.Right - 10, rect.Bottom - 6};
            }
            paint.Ops.push_back(TPaintOp::FilledPolygon(
                clWhite, clBlack, {std::begin(SortMarkPoints), std::end(SortMarkPoints)}));
        }
        // A raised edge.
        const TColor top = d->Pressed ? clSilver : clWhite;
        auto line = [&](TColor color, int width, TPixelPoint from, TPixelPoint to) {
            paint.Ops.push_back(TPaintOp::LineFrom(color, width, from, to));
        };
        line(top, 2, {rect.Left + 1, rect.Top}, {rect.Right - 1, rect.Top});
        line(top, 1, {rect.Left, rect.Top}, {rect.Left, rect.Bottom});
        // A pressed header has silver along the top and left and no lower edge, which makes it
        // look sunk.
        if (!d->Pressed) {
            line(clSilver, 2, {rect.Left, rect.Bottom - 1}, {rect.Right - 1, rect.Bottom - 1});
            line(clSilver, 2, {rect.Right - 1, rect.Top}, {rect.Right - 1, rect.Bottom - 1});
        }
        return;
    }
    // Relies on DrawCell having ruled out rows beyond the last sequence.
    const TSequence& seq = FSequences.Items(r - 1);
    if (c == 0)
        text(std::to_string(r) + ". " + seq.SeqName);
    else if (c == 1)
        text(seq.GpName);
    else
        text("Col value undefined");
}

void TAlignGrid::DrawHeaderCell(std::int32_t c, const TPixelRect& rect, TCellPaint& paint) {
    const std::int32_t site = c - FixedCols() + 1;
    const char letter = ConsensusChar(site);
    if (letter == ' ')
        return;
    TColor color = clBlack;
    // Only the conserved marks change colour with the selection: they turn white when the
    // selection takes in the header row at this column. The letters of the other styles stay
    // black.
    if (FixedRowStyle == frConserved) {
        const TGridRect s = Selection();
        if (s.Top == 0 && c >= s.Left && c <= s.Right)
            color = clWhite;
    }
    AddLetter(paint, rect, letter, color);
}

void TAlignGrid::DrawDataCell(std::int32_t c, std::int32_t r, const TPixelRect& rect,
                              TCellPaint& paint) {
    const std::int32_t i = r - 1;
    const std::int32_t site = c - FixedCols() + 1;
    const std::int32_t len = SeqLength(i);
    const bool selected = IsCellSelected(c, r);
    const bool editing = FNameEditor.Visible;
    // From the second cell past the end there is nothing stored. With ForceAlignment a grey gap is
    // shown up to the longest length, though the sequence itself does not contain it.
    if (site > len + 1) {
        if (ForceAlignment && site <= MaxNoOfSites())
            AddLetter(paint, rect, '-', selected ? clWhite : 0xA0A0A4);
        return;
    }
    const bool hasLetter = site <= len && site >= 1;
    const char letter = hasLetter ? Data(i)[Sz(site - 1)] : '?';
    bool h = false;
    if (HighlightConserved && hasLetter) {
        // ConservedSymbol counts U as T and answers 'T', so a U has to be compared as T or it
        // would never be highlighted.
        char upper = UpperChar(letter);
        if (IsDNA() && upper == 'U')
            upper = 'T';
        h = ConservedSymbol(site) == upper;
    }
    TColor background = clWhite;
    if ((Enabled && !selected) || editing) {
        // An exclusive or: with ShowBGColor off the conserved cells are the ones coloured, with it
        // on they are the ones left white. Without ShowColor the fill is black, and the letter on
        // it is white.
        if (h != ShowBGColor)
            background = ShowColor ? ResidueBackground(letter) : clBlack;
        if (background != clWhite)
            paint.Ops.push_back(TPaintOp::Fill(background, rect));
    }
    const bool marked = hasLetter && FSequences.Items(i).Mark == site;
    const bool hit =
        HighlightSearchBox && !FSearchText.empty() && hasLetter && IsInSearchHit(i, site);
    if (Enabled && !selected) {
        // Added after the background so that it covers it. A mark takes precedence over a search
        // hit, here and in the letter colours of selected cells.
        if (marked)
            paint.Ops.push_back(TPaintOp::Fill(0x00FFFF, rect));
        else if (hit)
            paint.Ops.push_back(TPaintOp::Fill(0xFFFF00, rect));
    }
    TColor color;
    if (!Enabled) {
        color = clGray;
    } else if (!selected || editing) {
        if (!ShowColor)
            color = background == clBlack ? clWhite : clBlack;
        else
            color = background == clWhite ? ResidueLetterColor(letter) : clBlack;
    } else {
        // In a selected cell mark and hit colour the letter instead of the cell, since the
        // selection already uses the background.
        color = marked ? 0x00FFFF : hit ? 0xFFFF00 : 0xFF0000;
        if (paint.Brush != clWhite)
            paint.Ops.push_back(TPaintOp::Fill(paint.Brush, rect));
    }
    if (hasLetter)
        AddLetter(paint, rect, letter, color);
}

void TAlignGrid::DrawCell(std::int32_t c, std::int32_t r, const TPixelRect& rect,
                          TGridDrawState state, TCellPaint& paint) {
    // Looks after the width of hidden and shown columns, lets the plain grid draw, and then passes
    // the cell to the method for fixed, header or data cells.
    if (c >= 0 && c < FixedCols() && c < FColumns.Count()) {
        if (TCol* d = FColumns.Items(c)) {
            if (!d->Visible) {
                // Saves the width only while the column is still wide. On later paints it is
                // already 1, and saving that would lose the width to return to: 80 is kept, then
                // the column shrinks to 1.
                if (ColWidths(c) != 1)
                    d->Width = ColWidths(c);
                SetColWidths(c, 1);
                return;
            }
            // A visible column narrower than 15 gets its saved width back, which is how one that
            // was hidden at width 1 reappears.
            if (ColWidths(c) < 15)
                SetColWidths(c, d->Width);
        }
    }
    TDrawGrid::DrawCell(c, r, rect, state, paint);
    if (IsEmpty() || c < 0)
        return;
    if (c < FixedCols()) {
        if (r <= NoOfSeqs())
            DrawFixedCell(c, r, rect, paint);
        return;
    }
    if (r > NoOfSeqs())
        return;
    const bool selected = IsCellSelected(c, r);
    // While a name is edited, DrawDataCell colours selected cells as if they were not selected, so
    // the selection fill is painted over in white first.
    if (FNameEditor.Visible && selected && r > 0)
        paint.Ops.push_back(TPaintOp::Fill(clWhite, rect));
    if (r == 0)
        DrawHeaderCell(c, rect, paint);
    else
        DrawDataCell(c, r, rect, paint);
}

} // namespace zelk
