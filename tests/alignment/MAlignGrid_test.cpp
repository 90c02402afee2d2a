// The grid's data, column descriptions, selection, metrics and search.
#include <gtest/gtest.h>

#include "tests/alignment/AlignGridFixture.h"

namespace zelk {
namespace {

using testing::TGridFixture;
using testing::TTestGridHost;

TEST(AlignGridData, CreateCountsAndTheNameColumn) {
    // The grid is built on the host, so the host is declared first and thus destroyed last.
    TTestGridHost host;
    TAlignGrid grid(host);
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.Columns().Count(), 1);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.SiteToCol(1), 1);
    EXPECT_TRUE(grid.IsDNA());
    EXPECT_TRUE(grid.Sequences().IsCoding);
    EXPECT_EQ(grid.ConservedThreshold, 100);
    // With one description, index 1 gives null but index 50 throws, so a null check alone does not
    // cover every bad index.
    EXPECT_EQ(grid.Columns().Items(1), nullptr);
    EXPECT_THROW(grid.Columns().Items(50), Exception);
    grid.Clear();
    // An empty grid still keeps one ordinary column and row beside the fixed ones.
    EXPECT_EQ(grid.ColCount(), grid.FixedCols() + 1);
    EXPECT_EQ(grid.RowCount(), grid.FixedRows() + 1);
    grid.SetSequences(testing::SequencesOf({"ACGTACGTAC", "ACGTACGTACGT"}));
    // The longest sequence counts: 12 sites, the name column and one spare column after the last
    // site make 14. Rows have no spare: a header and two sequences make 3.
    EXPECT_EQ(grid.ColCount(), 12 + grid.FixedCols() + 1);
    EXPECT_EQ(grid.RowCount(), 3);
    // A second description (the group column) makes two fixed columns.
    grid.Columns().AddColumn("Group", true);
    EXPECT_EQ(grid.FixedCols(), 2);
    EXPECT_EQ(grid.Columns().Items(1)->Width, 80);
    // Each further description shifts the sites one column to the right, so code should go through
    // SiteToCol and not assume that site and column are equal.
    EXPECT_EQ(grid.SiteToCol(1), 2);
}

// The first toggle gives ascending, and after that the order alternates; it does not pass through
// soNone again.
TEST(AlignGridData, ColumnDescriptions) {
    TCol col;
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, soAscending);
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, soDescending);
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, soAscending);
    // A list works without an owner: null is enough for adding and copying descriptions.
    TColList list(nullptr);
    EXPECT_EQ(list.Count(), 0);
    list.AddColumn("a", false);
    list.AddColumn("b", true);
    TColList copy(nullptr);
    copy.Assign(list);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(1)->Title, "b");
    EXPECT_FALSE(copy.Items(0)->Flag2);
}

TEST(AlignGridData, SitesAndGaps) {
    TGridFixture f({"A-CG-T", "ACGT"});
    f.Cursor(0, 5);
    // With true the gaps count, with false only residues do. Site 5 of "A-CG-T" is a gap, and the
    // residues up to it are A, C and G, hence 3.
    EXPECT_EQ(f.Grid.CurrentSite(true), 5);
    EXPECT_EQ(f.Grid.CurrentSite(false), 3);
    f.Cursor(1, 6); // beyond the end of ACGT
    EXPECT_EQ(f.Grid.CurrentSite(true), 4);
    f.Cursor(0, 1);
    f.Grid.GotoSite(4, false); // the fourth residue, T at site 6
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.SiteToCol(6));
    f.Grid.GotoSite(9, true); // beyond: nothing
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.SiteToCol(6));
    // Out-of-range sequence indexes are tolerated, giving null or a length of 0 instead of an
    // exception.
    EXPECT_EQ(f.Grid.Sequence(5), nullptr);
    EXPECT_EQ(f.Grid.SeqLength(-1), 0);
}

TEST(AlignGridSelection, NameColumnRowsAreWholeSequences) {
    TGridFixture f({"AAAA", "CCCC", "GGGG", "TTTT", "ACGT"});
    // Starting in column 0 is what makes this a selection of whole sequences and not a block. Rows
    // 2 to 4 are the sequences 1 to 3.
    f.Grid.SetSelection({0, 2, 0, 4});
    EXPECT_TRUE(f.Grid.IsSeqSelected());
    EXPECT_FALSE(f.Grid.IsBlockSelected());
    std::int32_t first, last;
    f.Grid.GetSelSeqs(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    // A header click (Top 0).
    f.Grid.SelectSite(2);
    EXPECT_TRUE(f.Grid.IsSiteSelected());
    // Top is the header row here, and row minus one would be -1; GetSelSeqs reports sequence 0
    // instead.
    f.Grid.GetSelSeqs(first, last);
    EXPECT_EQ(first, 0);
    // Row numbers run one ahead of sequence indexes, so the bottom row equals the number of
    // sequences from the first one down.
    EXPECT_EQ(f.Grid.SelectedSeqCount(), f.Grid.Selection().Bottom);
    f.Grid.GetSelSites(first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    f.Block(1, 2, 2, 3);
    EXPECT_TRUE(f.Grid.IsBlockSelected());
    EXPECT_EQ(f.Grid.SelectedSiteCount(), 2);
    EXPECT_TRUE(f.Grid.IsCellSelected(f.Grid.SiteToCol(3), 2));
    EXPECT_FALSE(f.Grid.IsCellSelected(f.Grid.SiteToCol(4), 2));
    f.Grid.SelectAll();
    // Right stops at column 4, the last site, and leaves out the spare column, while
    // SelectSequence below runs from the name column through the spare one.
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{1, 1, 4, 5}));
    f.Grid.SelectSequence(2);
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{0, 3, f.Grid.ColCount() - 1, 3}));
    EXPECT_EQ(f.Grid.AnchorRow, 3);
    f.Grid.CollapseSelection();
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.Selection().Right);
    // SetBlock takes the column side first, unlike the fixture's Block: 0 and 1 end up as Left 1
    // and Top 2. The oversized 99s are cut to the last column and row.
    f.Grid.SetBlock(0, 1, 99, 99);
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{1, 2, f.Grid.ColCount() - 1, f.Grid.RowCount() - 1}));
}

TEST(AlignGridMetrics, NameColumnWidthIsLimited) {
    TGridFixture f;
    // The size is set before loading because the first width is worked out when the sequences
    // arrive. The name of 40 letters is long enough for the limit to decide.
    f.Grid.SetClientSize(200, 300);
    f.Grid.SetSequences(testing::SequencesOf({"ACGT"}, {std::string(40, 'n')}));
    // 60% of 200 = 120 the first time.
    EXPECT_EQ(f.Grid.ColWidths(0), 120);
    EXPECT_EQ(f.Grid.DefaultColWidth(), 9);
    // Later the limit is the name column's width as it is: still 120.
    f.Grid.SetClientSize(1000, 300);
    f.Grid.AdjustColWidths();
    EXPECT_EQ(f.Grid.ColWidths(0), 120);
    // Never wider than the grid minus a "W", 4 pixels and a scroll bar.
    f.Grid.SetClientSize(100, 300);
    // Clearing the flag brings the first-time rule back: 60% of 100 is 60. The other bound, 100 -
    // 8 - 4 - 16 = 72, does not matter yet.
    f.Grid.NameWidthSet = false;
    f.Grid.AdjustColWidths();
    EXPECT_EQ(f.Grid.ColWidths(0), 60);
    // The column is 60 wide by now and has to shrink to 42, or no room would be left for a site
    // and the scroll bar.
    f.Grid.SetClientSize(70, 300);
    f.Grid.AdjustColWidths();
    EXPECT_EQ(f.Grid.ColWidths(0), 70 - 8 - 4 - 16);
    // A font of 10 points is 13 pixels high: rows of 4 x 4 + 2.
    EXPECT_EQ(f.Grid.DefaultRowHeight(), 18);
}

// Dna picks the alphabet that Motif is read in; the same letter can be a wildcard in one and
// literal in the other.
struct TMotifCase {
    const char* Name;
    bool Dna;
    const char* Motif;
    const char* Word;
    bool Matches;
};

void PrintTo(const TMotifCase& c, std::ostream* os) {
    *os << c.Name;
}

class Motifs : public ::testing::TestWithParam<TMotifCase> {};

TEST_P(Motifs, Match) {
    const TMotifCase c = GetParam();
    // The single "A" only gives the grid a data kind. MatchesSearch compares Word itself and does
    // not look at the grid's sequences.
    TGridFixture f({"A"}, {}, c.Dna);
    f.Grid.SetSearchText(c.Motif);
    EXPECT_EQ(f.Grid.MatchesSearch(c.Word), c.Matches);
}

// Ambiguity codes follow the IUPAC sets: R accepts A or G, so GRC takes GAC and GGC but not GTC,
// and B accepts all but A. Blanks in the motif are dropped, and a code matches itself. X is a
// wildcard for protein only. An empty motif matches nothing, and a word shorter than the motif
// fails.
INSTANTIATE_TEST_SUITE_P(Table, Motifs,
                         ::testing::Values(TMotifCase{"GrcGac", true, "G R C", "GAC", true},
                                           TMotifCase{"GrcGgc", true, "GRC", "ggc", true},
                                           TMotifCase{"GrcGrc", true, "GRC", "GRC", true},
                                           TMotifCase{"GrcGtc", true, "GRC", "GTC", false},
                                           TMotifCase{"TU", true, "T", "U", true},
                                           TMotifCase{"NAny", true, "N", "?", true},
                                           TMotifCase{"BNotA", true, "B", "A", false},
                                           TMotifCase{"Shorter", true, "ACG", "AC", false},
                                           TMotifCase{"Empty", true, "", "A", false},
                                           TMotifCase{"ProteinX", false, "X", "W", true},
                                           TMotifCase{"ProteinExact", false, "KR", "KK", false},
                                           TMotifCase{"DnaXIsExact", true, "X", "A", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AlignGridSearch, GapsIgnoredUnlessTheMotifHasOne) {
    TGridFixture f({"TTA-C--GTT", "TTACGTT"});
    f.Cursor(0, 1);
    f.Grid.SetSearchText("ACG");
    // The residues A, C and G stand at sites 3, 5 and 8, and the result is the site of the first
    // one.
    EXPECT_EQ(f.Grid.FindForward(0, 1), 3);
    ASSERT_TRUE(f.Grid.FindFirst());
    // From the A to the G.
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{f.Grid.SiteToCol(3), 1, f.Grid.SiteToCol(8), 1}));
    // The second row holds ACG as well, yet nothing further is found: the search stays within the
    // current sequence.
    EXPECT_FALSE(f.Grid.FindNext());
    EXPECT_FALSE(f.Grid.FindPrevious());
    // The start site limits where a hit may begin, not where it ends: this one begins at 3 and
    // runs to 8, past the start at 7.
    EXPECT_EQ(f.Grid.FindBackward(0, 7), 3);
    EXPECT_TRUE(f.Grid.IsInSearchHit(0, 5));
    EXPECT_FALSE(f.Grid.IsInSearchHit(0, 10));
    // A gap in the motif makes gaps count as characters, so "A-C" fits sites 3 to 5 exactly and
    // the second row, with A and C adjacent, has no hit.
    f.Grid.SetSearchText("A-C");
    EXPECT_EQ(f.Grid.FindForwardGapped(0, 1), 3);
    EXPECT_EQ(f.Grid.FindForwardGapped(1, 1), 0);
    EXPECT_EQ(f.Grid.FindBackwardGapped(0, 10), 3);
    EXPECT_TRUE(f.Grid.IsInSearchHit(0, 4));
    // Site 8 belonged to the ACG hit; the hit for the new motif ends at 5.
    EXPECT_FALSE(f.Grid.IsInSearchHit(0, 8));
    // Near the end a window with fewer than L residues never matches.
    f.Grid.SetSearchText("TTT");
    // From site 1 the third residue is A, and from site 9 only two T's remain for three letters,
    // so both directions report 0.
    EXPECT_EQ(f.Grid.FindForward(0, 1), 0);
    EXPECT_EQ(f.Grid.FindBackward(0, 10), 0);
    f.Grid.SetSearchText("");
    EXPECT_FALSE(f.Grid.FindFirst());
}

} // namespace
} // namespace zelk
