// The grid's edits, marks and undo.
#include <gtest/gtest.h>

#include <random>

#include "core/ZelkUtils_Text.h"
#include "tests/alignment/AlignGridFixture.h"

namespace zelk {
namespace {

using testing::TGridFixture;
using Lines = std::vector<std::string>;

// A gap goes in before the cursor's site and the cursor moves along with its residue, from site 2
// to 3. Undo has to bring back the text, the cursor and the Modified flag together.
TEST(AlignGridEdits, InsertGapAndUndoRestoreTextAndCursor) {
    TGridFixture f({"ACGT", "ACGT"});
    f.Cursor(0, 2);
    f.Grid.InsertGap();
    EXPECT_EQ(f.Data()[0], "A-CGT");
    EXPECT_EQ(f.Grid.Col(), f.Grid.SiteToCol(3)); // on the C again
    EXPECT_TRUE(f.Grid.Modified);
    f.Grid.Undo();
    EXPECT_EQ(f.Data()[0], "ACGT");
    EXPECT_EQ(f.Grid.Col(), f.Grid.SiteToCol(2));
    EXPECT_FALSE(f.Grid.Modified);
    EXPECT_FALSE(f.Grid.CanUndo());
    // A block gets a block of gaps; whole sequences get none.
    f.Block(0, 2, 1, 3);
    // The block is two sites wide, so each of its rows gets two gaps in front of site 2.
    f.Grid.InsertGap();
    EXPECT_EQ(f.Data(), (Lines{"A--CGT", "A--CGT"}));
    f.Grid.SelectSequence(0);
    f.Grid.InsertGap();
    EXPECT_EQ(f.Data()[0], "A--CGT");
    // With AlignEnabled off, even a plain cursor position, which took a gap above, leaves the text
    // alone.
    f.Grid.AlignEnabled = false;
    f.Cursor(0, 1);
    f.Grid.InsertGap();
    EXPECT_EQ(f.Data()[0], "A--CGT");
}

// Site 8, just after the block, is a gap in rows 1 and 3, so the move uses it up and their length
// stays 10. Row 2 has a G there, so it gains a gap before the block and grows to 11. The selection
// follows the block to site 6.
TEST(AlignGridEdits, MovingABlockRightShiftsTheRowWithoutAGap) {
    TGridFixture f({"AAAACCC-GG", "AAAACCCGGG", "AAAACCC-GG"});
    f.Block(0, 5, 2, 7);
    f.Grid.MoveBlockRight();
    EXPECT_EQ(f.Data(), (Lines{"AAAA-CCCGG", "AAAA-CCCGGG", "AAAA-CCCGG"}));
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.SiteToCol(6));
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"AAAACCC-GG", "AAAACCCGGG", "AAAACCC-GG"}));
}

TEST(AlignGridEdits, MoveBlockLeftNeedsAGapColumnBefore) {
    TGridFixture f({"A-CG", "A-CG"});
    f.Block(0, 1, 1, 1);
    f.Grid.MoveBlockLeft(); // at site 1: nothing
    EXPECT_EQ(f.Data(), (Lines{"A-CG", "A-CG"}));
    f.Block(0, 3, 1, 4);
    f.Grid.MoveBlockLeft(); // the sequences end with the block: no gap follows it
    EXPECT_EQ(f.Data(), (Lines{"ACG", "ACG"}));
    // After the move the block sits at sites 2 to 3, with the A directly before it, so a further
    // move is refused.
    f.Block(0, 2, 1, 3); // a residue before the block
    f.Grid.MoveBlockLeft();
    EXPECT_EQ(f.Data(), (Lines{"ACG", "ACG"}));
    // One Undo is enough to reach the first text, which shows that the two refused moves left no
    // record.
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"A-CG", "A-CG"}));
}

// A mark is a site number that has to stay on its residue. Deleting sites 1 to 2 moves it from 5
// to 3; deleting sites 2 to 4 then takes the marked residue away and the mark becomes 0, meaning
// none. Two gaps inserted at site 1 push a mark at 2 to 4.
TEST(AlignGridEdits, MarksFollowDeletions) {
    TGridFixture f({"ACGTACGT"});
    f.Grid.SetMark(0, 5);
    f.Grid.DeleteBlock(1, 0, 2, 0);
    EXPECT_EQ(f.Marks()[0], 3);
    f.Grid.DeleteBlock(2, 0, 4, 0);
    EXPECT_EQ(f.Marks()[0], 0);
    f.Grid.SetMark(0, 2);
    f.Grid.InsertStrings(1, 0, {"--"});
    EXPECT_EQ(f.Marks()[0], 4);
    EXPECT_TRUE(f.Grid.HasMarks());
}

TEST(AlignGridEdits, DeletingGapOnlyColumnsIsOneCommand) {
    TGridFixture f({"A-C", "A-CT"});
    f.Grid.DeleteGapOnlyColumns();
    EXPECT_EQ(f.Data(), (Lines{"AC", "ACT"}));
    ASSERT_EQ(f.Grid.UndoList().Count(), 1);
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"A-C", "A-CT"}));
    // Beyond the shortest sequence: one record per sequence that has the site.
    TGridFixture g({"AC--", "A-C--", "AC"});
    // Site 4 is a gap in the first two rows and lies past the end of the third; site 5 exists only
    // in the second. That makes two records for site 4 and one for site 5.
    g.Grid.DeleteGapOnlyColumns();
    EXPECT_EQ(g.Data(), (Lines{"AC-", "A-C", "AC"}));
    EXPECT_EQ(g.Grid.UndoList().Count(), 3);
    // The first record stands alone and the last is linked, so a single Undo takes back the three
    // of them as one command.
    EXPECT_FALSE(g.Grid.UndoList().Items(0).Linked);
    EXPECT_TRUE(g.Grid.UndoList().Items(2).Linked);
    g.Grid.Undo();
    EXPECT_EQ(g.Data(), (Lines{"AC--", "A-C--", "AC"}));
    EXPECT_FALSE(g.Grid.CanUndo());
}

// A grid whose undo records cannot be made after the first few.
class TGridOutOfMemory : public TAlignGrid {
public:
    using TAlignGrid::TAlignGrid;
    // Counts the records still allowed: the first two calls succeed and later ones throw, so the
    // failure comes after some records already exist.
    int Budget = 2;

protected:
    std::unique_ptr<TUndoInfo> NewUndoRecord() override {
        if (Budget-- <= 0)
            throw std::bad_alloc();
        return TAlignGrid::NewUndoRecord();
    }
};

// The deletion must finish even when its undo fails: columns 2, 3 and 5 are gaps in both rows and
// all go. The records made before the failure must not remain, since undoing only part of the
// deletion would give a text that never existed. The user is told once.
TEST(AlignGridEdits, GapColumnsGoEvenWhenTheirRecordsCannotBeMade) {
    testing::TTestGridHost host;
    TGridOutOfMemory grid(host);
    grid.SetSequences(testing::SequencesOf({"A--C-G", "A--C-G"}));
    grid.DeleteGapOnlyColumns();
    EXPECT_EQ(grid.Sequence(0)->NucSeq, "ACG");
    EXPECT_FALSE(grid.CanUndo());
    ASSERT_EQ(host.Dialogs.Dialogs.size(), 1u);
    EXPECT_EQ(host.Dialogs.Dialogs[0].Text,
              "You can NOT undo this delete gaps operation.  ZELK tried to save the previous state "
              "but there was not enough memory to do so.");
}

TEST(AlignGridEdits, PastingABlockExtendsOrAlignsTheTails) {
    TGridFixture f({"ACGTACGT", "ACGTACGT", "ACGTACGTACGT"});
    // Site 10 is past the end of the eight-letter rows, so site 9 is filled with a gap. Nothing
    // follows the pasted text, so the shorter line G gets no padding.
    f.Cursor(0, 10);
    f.Grid.PasteBlock({"AC", "G"});
    EXPECT_EQ(f.Data(), (Lines{"ACGTACGT-AC", "ACGTACGT-G", "ACGTACGTACGT"}));
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{f.Grid.SiteToCol(10), 1, f.Grid.SiteToCol(11), 2}));
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"ACGTACGT", "ACGTACGT", "ACGTACGTACGT"}));
    // Inside the rows the tails must stay in line: G is padded to G- so that GTACGT starts at site
    // 5 in both. The third row, with no line for it, is untouched.
    f.Cursor(0, 3);
    f.Grid.PasteBlock({"AC", "G"});
    EXPECT_EQ(f.Data(), (Lines{"ACACGTACGT", "ACG-GTACGT", "ACGTACGTACGT"}));
}

// Lines of unequal length: one Undo gives back the previous text exactly.
TEST(AlignGridEdits, ReplacingABlockWithUnequalLinesUndoesExactly) {
    TGridFixture f({"AAAAAA", "CCCCCC", "GGGGGG"});
    f.Block(0, 2, 2, 3);
    // Unlike a paste, the lines are not padded to one width: sites 2 to 3 give way to one letter,
    // four letters and none, so the rows end up 5, 8 and 4 long. Undo must remember the old text
    // of each row, not just a common width.
    f.Grid.ReplaceBlock({"T", "TTTT", ""});
    EXPECT_EQ(f.Data(), (Lines{"ATAAA", "CTTTTCCC", "GGGG"}));
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"AAAAAA", "CCCCCC", "GGGGGG"}));
    EXPECT_FALSE(f.Grid.CanUndo());
    // A row that ends before the block keeps its text.
    TGridFixture g({"AAAAAA", "C"});
    // The second row has one letter and the block starts at site 2, so its line GG is not used.
    g.Block(0, 2, 1, 3);
    g.Grid.ReplaceBlock({"TT", "GG"});
    EXPECT_EQ(g.Data(), (Lines{"ATTAAA", "C"}));
    g.Grid.Undo();
    EXPECT_EQ(g.Data(), (Lines{"AAAAAA", "C"}));
}

TEST(AlignGridEdits, CapitalizeComplementAndReverse) {
    TGridFixture f({"acgtn", "ac"});
    f.Block(0, 2, 1, 4);
    // Capitalize can be undone but is not counted as a modification, so the flag must read the
    // same before and after it.
    const bool modified = f.Grid.Modified;
    f.Grid.Capitalize();
    EXPECT_EQ(f.Data(), (Lines{"aCGTn", "aC"}));
    EXPECT_EQ(f.Grid.Modified, modified);
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"acgtn", "ac"}));
    f.Block(0, 1, 0, 5);
    // The complement is written in capitals whatever the case of the input: acgtn becomes TGCAN,
    // with n kept as N.
    f.Grid.ComplementBlock();
    EXPECT_EQ(f.Data()[0], "TGCAN");
    f.Block(0, 1, 0, 3);
    f.Grid.ReverseBlock();
    EXPECT_EQ(f.Data()[0], "CGTAN");
    f.Grid.SelectSequence(0);
    // CGTAN read backwards is NATGC, and its complement is NTACG.
    f.Grid.ReverseComplementSequences();
    EXPECT_EQ(f.Data()[0], "NTACG");
    f.Grid.Undo();
    f.Grid.Undo();
    f.Grid.Undo();
    EXPECT_EQ(f.Data()[0], "acgtn");
}

// The second sequence has a gap at site 2 and so gets no mark. Toggling again over rows 1 to 3
// clears the marks there, while row 4, outside the selection, keeps its own. Each toggle is one
// command whatever the number of rows.
TEST(AlignGridEdits, ToggledMarksComeBackWithOneUndo) {
    TGridFixture f({"ACGT", "A-GT", "ACGT", "ACGT"});
    f.Grid.SetSelection({f.Grid.SiteToCol(2), 1, f.Grid.SiteToCol(2), 4});
    f.Grid.ToggleMarks();
    EXPECT_EQ(f.Marks(), (std::vector<std::int32_t>{2, 0, 2, 2}));
    f.Grid.SetSelection({f.Grid.SiteToCol(2), 1, f.Grid.SiteToCol(2), 3});
    f.Grid.ToggleMarks();
    EXPECT_EQ(f.Marks(), (std::vector<std::int32_t>{0, 0, 0, 2}));
    f.Grid.Undo();
    EXPECT_EQ(f.Marks(), (std::vector<std::int32_t>{2, 0, 2, 2}));
    f.Grid.ClearMarks();
    EXPECT_FALSE(f.Grid.HasMarks());
    f.Grid.Undo();
    EXPECT_TRUE(f.Grid.HasMarks());
}

TEST(AlignGridEdits, MarkedSitesAreAligned) {
    TGridFixture f({"AC--G", "ACG", "A---G"});
    f.Grid.SetMark(0, 5);
    f.Grid.SetMark(1, 3);
    f.Grid.SetMark(2, 5);
    // The Gs can reach sites 3, 3 and 2: all go to 3.
    f.Grid.AlignMarkedSites();
    // Row 1 drops both its gaps, and row 3 drops two of three, because site 3 is the leftmost site
    // that every marked residue can reach. The marks move with the residues.
    EXPECT_EQ(f.Data(), (Lines{"ACG", "ACG", "A-G"}));
    EXPECT_EQ(f.Marks(), (std::vector<std::int32_t>{3, 3, 3}));
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"AC--G", "ACG", "A---G"}));
    f.Cursor(1, 1);
    EXPECT_TRUE(f.Grid.GotoMark());
    EXPECT_EQ(f.Grid.Col(), f.Grid.SiteToCol(3));
    f.Grid.SetSearchText("G");
    f.Cursor(0, 1);
    f.Grid.MarkSearchHits();
    EXPECT_EQ(f.Marks(), (std::vector<std::int32_t>{5, 3, 5}));
}

TEST(AlignGridEdits, DeletingABlockAndTheQueries) {
    TGridFixture f({"ACGTAC", "AC", "ACGT-C"});
    f.Block(0, 3, 2, 4);
    EXPECT_TRUE(f.Grid.SelectionHasData());
    EXPECT_TRUE(f.Grid.CanDelete());
    // Sites 3 to 4 hold no gap in any row, so there is data to delete but no gaps.
    EXPECT_FALSE(f.Grid.CanDeleteGaps());
    f.Grid.DeleteSelection();
    EXPECT_EQ(f.Data(), (Lines{"ACAC", "AC", "AC-C"}));
    EXPECT_EQ(f.Grid.UndoList().Count(), 2); // two sequences reach site 3
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"ACGTAC", "AC", "ACGT-C"}));
    // The only gap in this block is at site 5 of the third row; DeleteGaps removes it and keeps
    // the residues around it.
    f.Block(0, 4, 2, 6);
    EXPECT_TRUE(f.Grid.CanDeleteGaps());
    f.Grid.DeleteGaps();
    EXPECT_EQ(f.Data(), (Lines{"ACGTAC", "AC", "ACGTC"}));
    f.Grid.EditEnabled = false;
    EXPECT_FALSE(f.Grid.CanDelete());
}

// A seeded run of random edits, then Undo back to the start: the sequences,
// marks, names and group names are those of the start.
TEST(AlignGridEdits, RandomEditsUndoToTheStart) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        // The modulo is used instead of a standard distribution, whose results may differ between
        // libraries; mt19937 itself gives the same numbers everywhere, so a failing seed can be
        // repeated.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        Lines start;
        for (int i = 0; i < 6; ++i) {
            std::string s;
            const int len = 8 + pick(12);
            for (int k = 0; k < len; ++k)
                s += "ACGT--acgt"[pick(10)];
            start.push_back(s);
        }
        TGridFixture f(start);
        for (std::int32_t i = 0; i < f.Grid.NoOfSeqs(); ++i) {
            // Group and info are set directly on the sequences, before the snapshots, so that
            // undoing a deleted or regrouped sequence has something to restore beyond text and
            // name.
            f.Grid.Sequence(i)->GpName = Concat({"g", std::to_string(i % 2)});
            f.Grid.Sequence(i)->SeqInfo = "note";
        }
        f.Grid.SetMark(1, 3);
        const auto startNames = f.Names();
        const auto startMarks = f.Marks();
        auto groups = [&] {
            Lines g;
            for (std::int32_t i = 0; i < f.Grid.NoOfSeqs(); ++i)
                g.push_back(f.Grid.Sequence(i)->GpName + "|" + f.Grid.Sequence(i)->SeqInfo);
            return g;
        };
        const auto startGroups = groups();
        for (int step = 0; step < 150; ++step) {
            const std::int32_t n = f.Grid.NoOfSeqs();
            if (n == 0)
                break;
            const std::int32_t maxSite = std::max(1, f.Grid.MaxNoOfSites());
            const std::int32_t i1 = pick(n), i2 = std::min(n - 1, i1 + pick(3));
            // s1 may be one past the longest sequence, to try edits at the end. With maxSite 10
            // and s1 11, s2 is cut to 10, which is why the block below takes the larger of the
            // two.
            const std::int32_t s1 = 1 + pick(maxSite + 1), s2 = std::min(maxSite, s1 + pick(4));
            if (pick(2))
                f.Block(i1, s1, i2, std::max(s1, s2));
            else
                f.Cursor(i1, s1);
            switch (pick(20)) {
            case 0:
                f.Grid.InsertGap();
                break;
            case 1: {
                char c = "ACGTN"[pick(5)];
                f.Grid.KeyPress(c);
                break;
            }
            case 2:
                f.Grid.DeleteSelection();
                break;
            case 3:
                f.Grid.DeleteGaps();
                break;
            case 4:
                f.Grid.MoveBlockRight();
                break;
            case 5:
                f.Grid.MoveBlockLeft();
                break;
            case 6:
                f.Grid.Capitalize();
                break;
            case 7:
                // The whole column is selected instead of the random block, so that marks land on
                // many rows and the aligning of marked sites has work to do.
                f.Grid.SetSelection({f.Grid.SiteToCol(s1), 1, f.Grid.SiteToCol(s1), n});
                f.Grid.ToggleMarks();
                break;
            case 8:
                f.Grid.AlignMarkedSites();
                break;
            case 9:
                f.Grid.PasteBlock({"AC", "G-T", "T"});
                break;
            case 10:
                f.Grid.ReplaceBlock({"TT", "", "GGG"});
                break;
            case 11:
                f.Grid.ComplementBlock();
                break;
            case 12:
                f.Grid.DeleteGapOnlyColumns();
                break;
            case 13:
                f.Grid.RenameSequence(i1, "r" + std::to_string(step));
                f.Grid.SetGroupName(i2, "grp" + std::to_string(step));
                break;
            case 14:
                // MoveSequence gets positions counted from 1; i1 and i2 can be equal, so a move to
                // the same place is tried as well.
                f.Grid.MoveSequence(i1 + 1, i2 + 1);
                break;
            case 15:
                f.Grid.SortByName(pick(2) ? soAscending : soDescending);
                break;
            case 16: {
                auto seq = std::make_unique<TSequence>();
                // The fixture's first sequence starts out as s1 too, so edits and undo also meet
                // duplicate names.
                seq->SeqName = "s1";
                seq->NucSeq = "ACGT";
                f.Grid.AddSequence(std::move(seq));
                break;
            }
            case 17:
                // A deletion of a whole sequence is tried only while another one remains.
                if (n > 1) {
                    f.Grid.SelectSequence(i1);
                    f.Grid.DeleteSelection();
                }
                break;
            case 18: {
                int key = vk::Back;
                f.Grid.KeyDown(key, 0);
                break;
            }
            case 19:
                f.Grid.ClearMarks();
                break;
            }
        }
        // Reaching the start needs the undo list to keep the records of all the steps; a list that
        // dropped its oldest ones would stop short and fail the comparisons below.
        while (f.Grid.CanUndo())
            f.Grid.Undo();
        EXPECT_EQ(f.Data(), start) << "seed " << seed;
        EXPECT_EQ(f.Names(), startNames) << "seed " << seed;
        EXPECT_EQ(f.Marks(), startMarks) << "seed " << seed;
        EXPECT_EQ(groups(), startGroups) << "seed " << seed;
        EXPECT_FALSE(f.Grid.Modified);
    }
}

} // namespace
} // namespace zelk
