// The grid's key and mouse map, its header-row consensus lines and the
// colours of its cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/alignment/AlignGridFixture.h"

namespace zelk {
namespace {

using testing::TGridFixture;
using Lines = std::vector<std::string>;

// One row of the key table: Setup places the cursor or selection, then the key is sent, then the
// residues and, where given, the selection are checked.
struct TKeyCase {
    const char* Name;
    std::function<void(TGridFixture&)> Setup;
    int Key;
    TShiftState Shift;
    Lines Data;                                   // afterwards
    std::function<bool(const TAlignGrid&)> Check; // further, may be empty
};

// Lets GoogleTest print the case's name rather than the bytes of its function objects.
void PrintTo(const TKeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class KeyMap : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(KeyMap, Acts) {
    const TKeyCase& c = GetParam();
    // Gaps stand at site 2 of the first two rows only, so a block can be put where all of its rows
    // have a gap to move into, or where one has none.
    TGridFixture f({"A-CGT", "A-CGA", "ACCGT"});
    c.Setup(f);
    // KeyDown takes the key by reference, so it gets a copy and the constant parameter stays as it
    // is.
    int key = c.Key;
    f.Grid.KeyDown(key, c.Shift);
    EXPECT_EQ(f.Data(), c.Data);
    if (c.Check) {
        EXPECT_TRUE(c.Check(f.Grid));
    }
}

// Must equal the rows built in the test body. It is the expected result of the cases in which the
// key changes no residue.
const Lines Start{"A-CGT", "A-CGA", "ACCGT"};

// Block and Cursor take sequences from 0 and sites from 1, while a selection's Top is a grid row,
// so sequence 0 is row 1. Alt+Left moves CG over the gap, A-CGT to ACG-T, but only if every row of
// the block has a gap in front. Alt+Right puts a gap before the block, and the row may grow by
// one. Ctrl+Right takes a site selection from site 1 to the last site, 5.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMap,
    ::testing::Values(
        TKeyCase{"AltLeftMovesTheBlock",
                 [](TGridFixture& f) { f.Block(0, 3, 1, 4); },
                 vk::Left,
                 ssAlt,
                 Lines{"ACG-T", "ACG-A", "ACCGT"},
                 {}},
        TKeyCase{"AltLeftWithoutAGapBeforeDoesNothing",
                 [](TGridFixture& f) { f.Block(1, 3, 2, 4); },
                 vk::Left,
                 ssAlt,
                 Start,
                 {}},
        TKeyCase{"AltRightMovesTheBlock",
                 [](TGridFixture& f) { f.Block(0, 3, 0, 3); },
                 vk::Right,
                 ssAlt,
                 Lines{"A--CGT", "A-CGA", "ACCGT"},
                 {}},
        TKeyCase{"AltDownMovesTheSequences", [](TGridFixture& f) { f.Grid.SelectSequence(0); },
                 vk::Down, ssAlt, Lines{"A-CGA", "A-CGT", "ACCGT"},
                 [](const TAlignGrid& g) { return g.Selection().Top == 2; }},
        TKeyCase{"CtrlDeleteDeletesAGap",
                 [](TGridFixture& f) { f.Cursor(0, 2); },
                 vk::Delete,
                 ssCtrl,
                 Lines{"ACGT", "A-CGA", "ACCGT"},
                 {}},
        TKeyCase{"DeleteAResidue",
                 [](TGridFixture& f) { f.Cursor(2, 2); },
                 vk::Delete,
                 0,
                 Lines{"A-CGT", "A-CGA", "ACGT"},
                 {}},
        TKeyCase{"DeleteOnlyGapsWhenAligning",
                 [](TGridFixture& f) {
                     // With editing off only gaps may go. The cursor stands on the C at site 2 of
                     // ACCGT, so Delete has to leave the row alone.
                     f.Grid.EditEnabled = false;
                     f.Cursor(2, 2);
                 },
                 vk::Delete,
                 0,
                 Start,
                 {}},
        TKeyCase{"BackspaceDeletesLeft", [](TGridFixture& f) { f.Cursor(0, 3); }, vk::Back, 0,
                 Lines{"ACGT", "A-CGA", "ACCGT"},
                 [](const TAlignGrid& g) { return g.Col() == g.SiteToCol(2); }},
        TKeyCase{"BackspaceInTheFirstSiteColumnMovesNothing",
                 [](TGridFixture& f) { f.Cursor(0, 1); },
                 vk::Back,
                 0,
                 Start,
                 {}},
        TKeyCase{"BackspaceAligningNeedsAGap",
                 [](TGridFixture& f) {
                     // Backspace acts on the site left of the cursor, here the C at site 2, so
                     // that site decides and not the one under the cursor.
                     f.Grid.EditEnabled = false;
                     f.Cursor(2, 3);
                 },
                 vk::Back,
                 0,
                 Start,
                 {}},
        TKeyCase{"EscapeCollapses", [](TGridFixture& f) { f.Block(0, 1, 2, 3); }, vk::Escape, 0,
                 Start, [](const TAlignGrid& g) { return !g.IsBlockSelected(); }},
        TKeyCase{"LeftMovesASiteSelection", [](TGridFixture& f) { f.Grid.SelectSite(3); }, vk::Left,
                 0, Start,
                 [](const TAlignGrid& g) { return g.Selection().Left == 2 && g.IsSiteSelected(); }},
        TKeyCase{"RightMovesASiteSelection", [](TGridFixture& f) { f.Grid.SelectSite(3); },
                 vk::Right, 0, Start, [](const TAlignGrid& g) { return g.Selection().Left == 4; }},
        TKeyCase{"UpMovesASequenceSelection", [](TGridFixture& f) { f.Grid.SelectSequence(2); },
                 vk::Up, 0, Start, [](const TAlignGrid& g) { return g.Selection().Top == 2; }},
        TKeyCase{"CtrlRightPagesASiteSelection", [](TGridFixture& f) { f.Grid.SelectSite(1); },
                 vk::Right, ssCtrl, Start,
                 [](const TAlignGrid& g) { return g.Selection().Left == 5 && g.IsSiteSelected(); }},
        TKeyCase{"ShiftGoesToTheGrid", [](TGridFixture& f) { f.Cursor(0, 1); }, vk::Right, ssShift,
                 Start,
                 [](const TAlignGrid& g) {
                     // The members are left, top, right and bottom: the anchor stays in column 1
                     // and the selection grows to column 2 within row 1.
                     return g.Selection() == TGridRect{1, 1, 2, 1};
                 }},
        TKeyCase{"PlainArrowsMoveTheCursor", [](TGridFixture& f) { f.Cursor(0, 1); }, vk::Down, 0,
                 Start, [](const TAlignGrid& g) { return g.Row() == 2; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AlignGridKeys, TypingInsertsAndRunsTheKeyEventFirst) {
    TGridFixture f({"ACGT"});
    int seen = 0;
    // The handler only counts its calls, which shows that DoKeyDown passes the key to the event
    // exactly once.
    f.Grid.OnKeyDown = [&](int&, TShiftState) { ++seen; };
    int key = vk::Home;
    f.Grid.DoKeyDown(key, 0);
    EXPECT_EQ(seen, 1);
    // A letter goes in before the cursor's site and keeps its case: ACGT with the cursor on site 2
    // becomes AgCGT, and the cursor moves on to site 3.
    f.Cursor(0, 2);
    char c = 'g';
    f.Grid.KeyPress(c);
    EXPECT_EQ(f.Data()[0], "AgCGT");
    // J is no residue, so neither the row nor the cursor may move. The gap typed next proves the
    // latter by landing at site 3.
    char j = 'J';
    f.Grid.KeyPress(j);
    EXPECT_EQ(f.Data()[0], "AgCGT");
    // The space bar types a gap, which is stored as '-'.
    char gap = ' ';
    f.Grid.KeyPress(gap);
    EXPECT_EQ(f.Data()[0], "Ag-CGT");
    // At the end the cursor stops on the column after the sequence.
    f.Cursor(0, 7);
    // The row has six letters, so site 7 is the place just after it. Two letters typed there are
    // appended, giving eight, and the cursor ends at site 9.
    char t = 'T';
    f.Grid.KeyPress(t);
    f.Grid.KeyPress(t);
    EXPECT_EQ(f.Data()[0], "Ag-CGTTT");
    EXPECT_EQ(f.Grid.Col(), f.Grid.SiteToCol(9));
}

// The pixel centre of a cell.
std::pair<int, int> CentreOf(const TAlignGrid& g, std::int32_t c, std::int32_t r) {
    // The middle of the cell keeps the point off the edges, where a neighbouring cell begins.
    const TPixelRect rect = g.CellRect(c, r);
    return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
}

TEST(AlignGridMouse, ClicksSelectNamesSitesAndToggleMarks) {
    TGridFixture f({"ACGT", "ACGT", "ACGT", "ACGT"});
    // Column 0 holds the names and row 0 the header, so click(0, 2) hits the name of sequence 1
    // and click(2, 0) the header of site 2. The left-button flag is set on the press and gone on
    // the release, as in real mouse events.
    auto click = [&](std::int32_t c, std::int32_t r, TShiftState shift) {
        const auto [x, y] = CentreOf(f.Grid, c, r);
        f.Grid.MouseDown(mbLeft, shift | ssLeft, x, y);
        f.Grid.MouseUp(mbLeft, shift, x, y);
    };
    click(0, 2, 0);
    EXPECT_TRUE(f.Grid.IsSeqSelected());
    EXPECT_EQ(f.Grid.Selection().Top, 2);
    // Shift-clicking a name below extends over all rows in between.
    click(0, 4, ssShift);
    EXPECT_EQ(f.Grid.Selection().Top, 2);
    EXPECT_EQ(f.Grid.Selection().Bottom, 4);
    // A header click selects the site, shift extends.
    click(2, 0, 0);
    EXPECT_TRUE(f.Grid.IsSiteSelected());
    click(4, 0, ssShift);
    EXPECT_EQ(f.Grid.Selection().Left, 2);
    EXPECT_EQ(f.Grid.Selection().Right, 4);
    // Ctrl-click marks the residue.
    click(3, 2, ssCtrl);
    // Row 2 is sequence 1 and column 3 is site 3, and a mark is kept as one site number per
    // sequence.
    EXPECT_EQ(f.Marks()[1], 3);
    // Double-click on a name opens the editor.
    click(0, 3, ssDouble);
    EXPECT_TRUE(f.Grid.NameEditor().Visible);
    // A click elsewhere ends the edit first.
    click(3, 3, 0);
    EXPECT_FALSE(f.Grid.NameEditor().Visible);
    // Dragging along the header extends the site selection.
    click(2, 0, 0);
    const auto [x, y] = CentreOf(f.Grid, 3, 0);
    // The click before has already released the button. The left-button flag in the move makes it
    // count as a drag, which extends from site 2 to site 3.
    f.Grid.MouseMove(ssLeft, x, y);
    EXPECT_EQ(f.Grid.Selection().Right, 3);
}

struct TConsensusCase {
    const char* Name;
    TFixedRowStyle Style;
    bool Dna;
    // Each string is a sequence of a single letter, so together they form one column of the
    // alignment.
    Lines Column;
    char Shown;
};

void PrintTo(const TConsensusCase& c, std::ostream* os) {
    *os << c.Name;
}

class ConsensusLine : public ::testing::TestWithParam<TConsensusCase> {};

TEST_P(ConsensusLine, Letter) {
    const TConsensusCase& c = GetParam();
    TGridFixture f(c.Column, {}, c.Dna);
    f.Grid.FixedRowStyle = c.Style;
    EXPECT_EQ(f.Grid.ConsensusChar(1), c.Shown);
}

// In nucleotide data a majority tie gives the ambiguity code, A and G making R; in protein data it
// gives X. A gap wins only with a real majority: two of three do, one of two does not. R counts
// for both A and G, so R with A gives A. The strict line turns a column with a gap into N. The
// star ignores case and needs at least two sequences.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsensusLine,
    ::testing::Values(
        TConsensusCase{"MajorityAG", frMajorityConsensus, true, {"A", "G"}, 'R'},
        TConsensusCase{"MajorityAAGap", frMajorityConsensus, true, {"A", "A", "-"}, 'A'},
        TConsensusCase{"MajorityGapsWin", frMajorityConsensus, true, {"-", "-", "A"}, '-'},
        TConsensusCase{"MajorityGapNeverTies", frMajorityConsensus, true, {"A", "-"}, 'A'},
        TConsensusCase{"MajorityTwoBaseCodes", frMajorityConsensus, true, {"R", "A"}, 'A'},
        TConsensusCase{"MajorityProteinTie", frMajorityConsensus, false, {"K", "R"}, 'X'},
        TConsensusCase{"MajorityProtein", frMajorityConsensus, false, {"K", "K", "R"}, 'K'},
        TConsensusCase{"StrictAGR", frStrictConsensus, true, {"A", "G", "R"}, 'R'},
        TConsensusCase{"StrictAGap", frStrictConsensus, true, {"A", "-"}, 'N'},
        TConsensusCase{"StrictProteinKK", frStrictConsensus, false, {"K", "K"}, 'K'},
        TConsensusCase{"StrictProteinKR", frStrictConsensus, false, {"K", "R"}, 'X'},
        TConsensusCase{"ConservedStar", frConserved, true, {"a", "A"}, '*'},
        TConsensusCase{"ConservedNot", frConserved, true, {"A", "C"}, ' '},
        TConsensusCase{"ConservedOneSequence", frConserved, true, {"A"}, ' '}),
    [](const auto& info) { return std::string(info.param.Name); });

// The consensus line is computed once per edit, not per painting.
TEST(ConsensusLine, IsCachedUntilAnEdit) {
    TGridFixture f({"ACGT", "ACGA"});
    EXPECT_EQ(f.Grid.ConsensusChar(4), ' ');
    EXPECT_EQ(f.Grid.ConsensusChar(1), '*');
    // Site 1 now holds A and C, so a fresh computation would give a blank. Getting the star again
    // proves that the stored line was used.
    f.Grid.Sequence(1)->NucSeq[0] = 'C'; // behind the grid's back
    EXPECT_EQ(f.Grid.ConsensusChar(1), '*');
    // Typing T before the last letter turns CCGA into CCGTA. The edit goes through the grid, so
    // the stored line is dropped and the change at site 1 shows at last.
    f.Cursor(1, 4);
    char t = 'T';
    f.Grid.KeyPress(t); // an edit: ACGTA
    EXPECT_EQ(f.Grid.ConsensusChar(1), ' ');
    // Changing the style must take effect without another edit. Site 4 now holds T in both rows,
    // so the strict line shows T there.
    f.Grid.FixedRowStyle = frStrictConsensus;
    EXPECT_EQ(f.Grid.ConsensusChar(4), 'T');
}

TEST(ConservedHighlight, ThresholdRounding) {
    // A fills two of four rows. The gap counts in the total, so the share is exactly 50 percent: a
    // threshold of 50 is met and 51 is not. Without the gap it would be 67 percent and both would
    // pass.
    TGridFixture f({"A", "A", "G", "-"});
    f.Grid.HighlightConserved = true;
    f.Grid.ConservedThreshold = 50;
    EXPECT_EQ(f.Grid.ConservedSymbol(1), 'A');
    f.Grid.ConservedThreshold = 51;
    EXPECT_EQ(f.Grid.ConservedSymbol(1), 0);
}

// The ops a data cell paints when it is neither selected nor current.
std::vector<TPaintOp> DataOps(TGridFixture& f, std::int32_t i, std::int32_t site) {
    // Parks the cursor on the first site of sequence 0 and so drops any block selection. Callers
    // must ask for another cell, because that one is painted as current. The operations come back
    // in painting order, background first and letter last.
    f.Cursor(0, 1);
    f.Grid.SetCol(f.Grid.SiteToCol(1));
    return f.Grid.PaintCell(f.Grid.SiteToCol(site), i + 1).Ops;
}

TEST(CellColours, ResiduesMarksAndHits) {
    TGridFixture f({"TAC", "TAG"});
    // A: white background, #008000 letter.
    auto ops = DataOps(f, 0, 2);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().Kind, TPaintOp::pkText);
    EXPECT_EQ(ops.back().Color, 0x008000u);
    EXPECT_EQ(ops.size(), 2u); // the inherited white fill and the letter
    f.Grid.ShowBGColor = true;
    ops = DataOps(f, 0, 2);
    // The coloured background comes on top of the inherited fill, hence index 1, and the letter
    // turns black instead of green.
    EXPECT_EQ(ops[1], TPaintOp::Fill(0x00DD00, f.Grid.CellRect(2, 1)));
    EXPECT_EQ(ops.back().Color, clBlack);
    f.Grid.ShowBGColor = false;
    f.Grid.ShowColor = false;
    ops = DataOps(f, 0, 2);
    EXPECT_EQ(ops.back().Color, clBlack);
    f.Grid.ShowColor = true;
    // The mark's fill is searched for rather than expected at a fixed place, so the check does not
    // depend on how many fills lie beneath it.
    f.Grid.SetMark(0, 2);
    ops = DataOps(f, 0, 2);
    EXPECT_NE(std::find(ops.begin(), ops.end(), TPaintOp::Fill(0x00FFFF, f.Grid.CellRect(2, 1))),
              ops.end());
    // Sites count from 1, so setting 0 removes the mark. Otherwise its fill would still be there
    // in the search check.
    f.Grid.SetMark(0, 0);
    f.Grid.HighlightSearchBox = true;
    // "AC" matches sites 2 and 3 of TAC. Site 3 is painted, which shows that the whole hit is
    // highlighted and not just its first letter.
    f.Grid.SetSearchText("AC");
    ops = DataOps(f, 0, 3);
    EXPECT_NE(std::find(ops.begin(), ops.end(), TPaintOp::Fill(0xFFFF00, f.Grid.CellRect(3, 1))),
              ops.end());
    // A selected cell: red letter on the selection brush.
    f.Grid.HighlightSearchBox = false;
    f.Block(0, 2, 1, 3);
    // Painted directly, because DataOps would move the cursor and lose the selection that is being
    // tested.
    const auto selected = f.Grid.PaintCell(f.Grid.SiteToCol(2), 1).Ops;
    EXPECT_EQ(selected.back().Color, 0xFF0000u);
    EXPECT_EQ(selected.front().Color, clNavy);
    // A disabled grid: grey letters.
    f.Grid.Enabled = false;
    ops = DataOps(f, 1, 1);
    EXPECT_EQ(ops.back().Color, clGray);
    // The lookups ignore case: 'a' gets the same green as the capital letter painted above.
    EXPECT_EQ(f.Grid.ResidueLetterColor('a'), 0x008000u);
    EXPECT_EQ(f.Grid.ResidueBackground('n'), clSilver);
}

TEST(CellColours, ProteinPaletteAndPadding) {
    // The third argument selects protein data. The second row has one residue against ten, so its
    // site 5 lies in the empty area behind it.
    TGridFixture f({"AFCDGHKNY*", "A"}, {}, false);
    EXPECT_EQ(f.Grid.ResidueBackground('A'), 0xFFFF00u);
    EXPECT_EQ(f.Grid.ResidueLetterColor('A'), 0xFFDD00u);
    EXPECT_EQ(f.Grid.ResidueBackground('k'), 0x0000FFu);
    EXPECT_EQ(f.Grid.ResidueBackground('*'), clSilver);
    EXPECT_EQ(f.Grid.ResidueLetterColor('*'), clBlack);
    EXPECT_EQ(f.Grid.ResidueLetterColor('-'), clBlack);
    // Beyond the end: padding gaps with ForceAlignment, nothing without.
    auto ops = DataOps(f, 1, 5);
    // Only the background is painted there, with no letter.
    EXPECT_EQ(ops.size(), 1u);
    f.Grid.ForceAlignment = true;
    ops = DataOps(f, 1, 5);
    ASSERT_EQ(ops.back().Kind, TPaintOp::pkText);
    EXPECT_EQ(ops.back().Text, "-");
    // A padding gap is grey, whereas a gap that belongs to the sequence is black, so the two can
    // be told apart on the screen.
    EXPECT_EQ(ops.back().Color, 0xA0A0A4u);
}

TEST(CellPainting, NameColumnAndSortMark) {
    TGridFixture f({"ACGT", "ACGT", "ACGT"}, {"a", "b", "Pan"});
    const auto ops = f.Grid.PaintCell(0, 3).Ops;
    // The number is the grid row, counted from 1, and is added in painting. The sequence's own
    // name stays "Pan".
    EXPECT_EQ(ops.back().Text, "3. Pan");
    f.Grid.Columns().Items(0)->SortOrder = soAscending;
    const TPixelRect r = f.Grid.CellRect(0, 0);
    const auto header = f.Grid.PaintCell(0, 0).Ops;
    const auto tri = std::find_if(header.begin(), header.end(), [](const TPaintOp& op) {
        return op.Kind == TPaintOp::pkPolygon;
    });
    ASSERT_NE(tri, header.end());
    // Ascending order points upwards: the base runs from 14 to 6 pixels left of the right edge, 6
    // above the bottom, and the tip sits midway at 10, 6 below the top.
    EXPECT_EQ(tri->Points, (std::vector<TPixelPoint>{{r.Right - 14, r.Bottom - 6},
                                                     {r.Right - 6, r.Bottom - 6},
                                                     {r.Right - 10, r.Top + 6}}));
    // A hidden column is drawn 1 pixel wide and gets its width back.
    f.Grid.Columns().Items(0)->Visible = false;
    // Read before the next painting, because PaintCell and not the Visible flag narrows the
    // column. At this point it is still the full width that has to come back.
    const int width = f.Grid.ColWidths(0);
    f.Grid.PaintCell(0, 1);
    EXPECT_EQ(f.Grid.ColWidths(0), 1);
    f.Grid.Columns().Items(0)->Visible = true;
    f.Grid.PaintCell(0, 1);
    EXPECT_EQ(f.Grid.ColWidths(0), width);
}

} // namespace
} // namespace zelk
