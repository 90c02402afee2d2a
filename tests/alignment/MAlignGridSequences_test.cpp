// Whole sequences, names and the name editor, translation and the clipboard.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/alignment/AlignGridFixture.h"

namespace zelk {
namespace {

using testing::TGridFixture;
using Lines = std::vector<std::string>;

// Sets just the name and the letters. The caller gets sole ownership and hands it on when the
// temporary is passed to AddSequence.
std::unique_ptr<TSequence> Seq(const std::string& name, const std::string& data) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = name;
    seq->NucSeq = data;
    return seq;
}

// AddSequence repairs a bad name where the name editor refuses it. Each expectation looks up the
// repaired name, so a sequence that kept its raw name would make IndexOfName miss.
TEST(AlignGridNames, SuffixesAndForbiddenCharacters) {
    TGridFixture f({"ACGT"}, {"Seq 1"});
    // The fixture already holds "Seq 1", which keeps its plain name, so numbering of the
    // duplicates begins at 2.
    f.Grid.AddSequence(Seq("Seq 1", "A"));
    f.Grid.AddSequence(Seq("Seq 1", "C"));
    EXPECT_EQ(f.Names(), (Lines{"Seq 1", "Seq 1(2)", "Seq 1(3)"}));
    f.Grid.AddSequence(Seq("#hash", "A"));
    EXPECT_GE(f.Grid.IndexOfName("hash"), 0);
    f.Grid.AddSequence(Seq("what?now", "A"));
    EXPECT_GE(f.Grid.IndexOfName("whatnow"), 0);
    // Five sequences are present by now, yet the fallback name is "Sequence 1": its number does
    // not come from the row count here.
    f.Grid.AddSequence(Seq("", "A"));
    EXPECT_GE(f.Grid.IndexOfName("Sequence 1"), 0);
    // 230 letters are cut to 200, the longest name CheckName accepts.
    f.Grid.AddSequence(Seq(std::string(230, 'a'), "A"));
    EXPECT_GE(f.Grid.IndexOfName(std::string(200, 'a')), 0);
}

// Position is the 1-based place of the first offending character, and 0 means the name is
// accepted.
struct TNameCase {
    const char* Name;
    const char* Text;
    std::int32_t Position;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TNameCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os) {
    *os << c.Name;
}

class NameRules : public ::testing::TestWithParam<TNameCase> {};

TEST_P(NameRules, CheckName) {
    EXPECT_EQ(TAlignGrid::CheckName(GetParam().Text), GetParam().Position);
}

// Blank and '_' are refused only in first place: both occur later in the Punctuation case, which
// passes. An empty text also gives 0, so a caller cannot use CheckName to detect a missing name.
// The lambda's strings become test names and must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, NameRules,
    ::testing::Values(TNameCase{"Empty", "", 0}, TNameCase{"DigitFirst", "1abc", 0},
                      TNameCase{"Punctuation", "+a (b)*c/d:e\\f_g|h.", 0},
                      TNameCase{"UnderscoreFirst", "_abc", 1}, TNameCase{"BlankFirst", " abc", 1},
                      TNameCase{"Question", "ab?c", 3}, TNameCase{"Comma", "a,b", 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// A name that is too long yields the limit, 200, and not 201, the place of the first surplus
// character.
TEST(AlignGridNames, TooLongIsReportedAt200) {
    EXPECT_EQ(TAlignGrid::CheckName(std::string(201, 'a')), 200);
    EXPECT_EQ(TAlignGrid::CheckName(std::string(200, 'a')), 0);
}

// A name is committed by Return or by leaving the editor, and both run the same checks. A refusal
// shows a dialog and leaves the editor open with the offending character selected, so the next
// SetNameEditorText continues the same edit.
TEST(AlignGridNames, TheNameEditorRefusesWithTheRightMessages) {
    TGridFixture f({"ACGT", "ACGT"}, {"a", "b"});
    f.Grid.EditName(0);
    EXPECT_TRUE(f.Grid.NameEditor().Visible);
    EXPECT_EQ(f.Grid.NameEditor().Text, "a");
    f.Grid.SetNameEditorText("_abc");
    f.Grid.NameEditorKeyDown(vk::Return);
    ASSERT_EQ(f.Host.Dialogs.Dialogs.size(), 1u);
    EXPECT_EQ(f.Host.Dialogs.Dialogs[0].Text,
              "'_' is forbidden for the first character in the ZELK format.");
    EXPECT_TRUE(f.Grid.NameEditor().Visible);
    // SelStart counts from 0 while CheckName counts from 1: position 1 becomes 0 here, and
    // position 3 of "ab?c" becomes 2 below.
    EXPECT_EQ(f.Grid.NameEditor().SelStart, 0);
    EXPECT_EQ(f.Grid.NameEditor().SelLength, 1);
    f.Grid.SetNameEditorText("ab?c");
    f.Grid.NameEditorExit();
    EXPECT_EQ(f.Host.Dialogs.Dialogs.back().Text, "A forbidden character '?' is found.");
    EXPECT_EQ(f.Grid.NameEditor().SelStart, 2);
    // "b" passes the character rules but is the name of the second sequence, so the uniqueness
    // test is what refuses it.
    f.Grid.SetNameEditorText("b");
    f.Grid.NameEditorExit();
    EXPECT_EQ(f.Host.Dialogs.Dialogs.back().Text,
              "The sequence name already exists. An unique name is required.");
    EXPECT_EQ(f.Names()[0], "a");
    f.Grid.SetNameEditorText(" 1abc ");
    f.Grid.NameEditorExit(); // a leading blank is the first character
    EXPECT_EQ(f.Host.Dialogs.Dialogs.back().Text,
              "' ' is forbidden for the first character in the ZELK format.");
    f.Grid.SetNameEditorText("1abc");
    f.Grid.NameEditorExit();
    EXPECT_FALSE(f.Grid.NameEditor().Visible);
    EXPECT_EQ(f.Names()[0], "1abc");
    f.Grid.Undo();
    EXPECT_EQ(f.Names()[0], "a");
    // Groups: no uniqueness test.
    f.Grid.Columns().AddColumn("Group", true);
    f.Grid.UpdateColCount();
    f.Grid.EditGroupName(1);
    f.Grid.SetNameEditorText("Primates");
    f.Grid.NameEditorExit();
    EXPECT_EQ(f.Grid.Sequence(1)->GpName, "Primates");
    // With editing disabled EditName does nothing visible: no editor opens.
    f.Grid.EditEnabled = false;
    f.Grid.EditName(0);
    EXPECT_FALSE(f.Grid.NameEditor().Visible);
}

// ForceAlignment decides whether trailing gaps survive: "ACG--" stays whole with it and becomes
// "ACG" without it.
TEST(AlignGridSequences, GetSequencesTrimsAndPads) {
    TGridFixture f({"ACG--", "ACGTA"});
    TSequenceList out;
    f.Grid.ForceAlignment = true;
    f.Grid.GetSequences(out);
    EXPECT_EQ(out.Items(0).NucSeq, "ACG--");
    f.Grid.ForceAlignment = false;
    // The same list is passed to all three calls. Each call replaces its contents, since the count
    // is still 2 after the last one.
    f.Grid.GetSequences(out);
    EXPECT_EQ(out.Items(0).NucSeq, "ACG");
    EXPECT_EQ(out.Items(1).NucSeq, "ACGTA");
    EXPECT_EQ(out.Title, "test");
    // Block takes first sequence, first site, last sequence, last site, with sequences from 0 and
    // sites from 1. Sites 2 to 3 of "ACG--" are "CG".
    f.Block(0, 2, 1, 3);
    f.Grid.GetSelectedBlock(out);
    EXPECT_EQ(out.Items(0).NucSeq, "CG");
    EXPECT_EQ(out.Count(), 2);
}

TEST(AlignGridSequences, SortingAndItsUndo) {
    TGridFixture f({"A", "C", "G"}, {"b", "A", "c"});
    f.Grid.SortByName(soAscending);
    EXPECT_EQ(f.Names(), (Lines{"A", "b", "c"}));
    EXPECT_EQ(f.Grid.Columns().Items(0)->SortOrder, soAscending);
    // Undo has to restore the sort mark of the name column along with the row order, or the header
    // would claim an order the rows no longer have.
    f.Grid.Undo();
    EXPECT_EQ(f.Names(), (Lines{"b", "A", "c"}));
    EXPECT_EQ(f.Grid.Columns().Items(0)->SortOrder, soNone);
    f.Grid.SortByName(soDescending);
    EXPECT_EQ(f.Names(), (Lines{"c", "b", "A"}));
    // MoveLocked blocks sorting too, because sorting moves rows: the descending order stays.
    f.Grid.MoveLocked = true;
    f.Grid.SortByName(soAscending);
    EXPECT_EQ(f.Names(), (Lines{"c", "b", "A"}));
}

TEST(AlignGridSequences, MovingAddingAndDeleting) {
    TGridFixture f({"A", "C", "G", "T"}, {"a", "c", "g", "t"});
    // The rectangle is left, top, right, bottom in grid cells. Row 0 is the header, so rows 2 to 3
    // are the sequences 1 and 2, and column 0 makes them whole sequences.
    f.Grid.SetSelection({0, 2, 0, 3});
    // The selection travels with the moved rows (Top goes from 2 to 1), so the move down acts on
    // the same two sequences and restores the order.
    f.Grid.MoveSelectedSequencesUp();
    EXPECT_EQ(f.Names(), (Lines{"c", "g", "a", "t"}));
    EXPECT_EQ(f.Grid.Selection().Top, 1);
    f.Grid.MoveSelectedSequencesDown();
    EXPECT_EQ(f.Names(), (Lines{"a", "c", "g", "t"}));
    f.Grid.SetSelection({0, 2, 0, 3});
    // The mark sits on a sequence about to be deleted, which shows that Undo brings back marks as
    // well as names.
    f.Grid.SetMark(1, 1);
    f.Grid.DeleteSelection();
    EXPECT_EQ(f.Names(), (Lines{"a", "t"}));
    f.Grid.Undo();
    EXPECT_EQ(f.Names(), (Lines{"a", "c", "g", "t"}));
    EXPECT_EQ(f.Marks()[1], 1);
    f.Cursor(0, 1);
    // New rows go in below the cursor's sequence: from sequence 0 the blank one lands at index 1.
    // With four sequences present it is called "Sequence 5", whatever its row.
    f.Grid.AddBlankSequence();
    EXPECT_EQ(f.Names()[1], "Sequence 5");
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.NoOfSeqs(), 4);
    TSequenceList more = testing::SequencesOf({"AA", "CC"}, {"x", "y"});
    f.Cursor(1, 1);
    // AddSequences takes the sequences out of the list and leaves it empty, so the caller must not
    // expect them there afterwards. Both additions form one undo step: 6 rows go back to 4.
    f.Grid.AddSequences(more);
    EXPECT_EQ(f.Names(), (Lines{"a", "c", "x", "y", "g", "t"}));
    EXPECT_EQ(more.Count(), 0);
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.NoOfSeqs(), 4);
}

TEST(AlignGridTranslation, GapsComeBackAsCodonGaps) {
    TGridFixture f({"ATG---AAA"});
    // Codon by codon, ATG gives M, the gap triplet gives one gap and AAA gives K.
    f.Grid.Translate();
    EXPECT_EQ(f.Data()[0], "M-K");
    EXPECT_FALSE(f.Grid.IsDNA());
    EXPECT_TRUE(f.Grid.IsTranslated);
    f.Grid.Untranslate();
    EXPECT_EQ(f.Data()[0], "ATG---AAA");
    f.Grid.Translate();
    f.Cursor(0, 2);
    f.Grid.DeleteSelection(); // the amino-acid gap goes
    // One gap deleted in the protein view removes three nucleotide gaps, which keeps the reading
    // frame.
    f.Grid.Untranslate();
    EXPECT_EQ(f.Data()[0], "ATGAAA");
    // Residues edited in the protein view are not carried back.
    f.Grid.Translate();
    f.Cursor(0, 1);
    // KeyPress takes its character by reference, so a literal would not compile.
    char w = 'W';
    f.Grid.KeyPress(w);
    f.Grid.Untranslate();
    EXPECT_EQ(f.Data()[0], "ATGAAA");
    // Case does not matter and U reads as T. A stop codon gives '*', and a codon with a gap inside
    // gives '?'.
    EXPECT_EQ(f.Grid.CodonToAmino("tGa"), '*');
    EXPECT_EQ(f.Grid.CodonToAmino("AUG"), 'M');
    EXPECT_EQ(f.Grid.CodonToAmino("A-G"), '?');
}

TEST(AlignGridClipboard, SequencesBlocksAndKinds) {
    TGridFixture f({"ACGT", "ACGA", "ACGC"});
    f.Grid.SetSelection({0, 1, 0, 3});
    f.Grid.CopyToClipboard();
    ASSERT_TRUE(f.Host.Clipboard);
    const std::string copied = *f.Host.Clipboard;
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 15);
    // Into protein data the kind question comes first.
    TGridFixture protein({"MKV"}, {"p"}, false);
    protein.Host.Clipboard = copied;
    // The answer must be queued before the paste, because the dialog is answered while
    // PasteFromClipboard runs.
    protein.Host.Dialogs.Answers = {mrCancel};
    protein.Cursor(0, 1);
    protein.Grid.PasteFromClipboard();
    ASSERT_EQ(protein.Host.Dialogs.Dialogs.size(), 1u);
    EXPECT_EQ(protein.Host.Dialogs.Dialogs[0].Text,
              "You are inserting DNA data in protein data. Continue?");
    EXPECT_EQ(protein.Grid.NoOfSeqs(), 1);
    // Into nucleotide data: no question.
    TGridFixture dna({"TTTT"}, {"t"});
    dna.Host.Clipboard = copied;
    dna.Cursor(0, 1);
    dna.Grid.PasteFromClipboard();
    EXPECT_TRUE(dna.Host.Dialogs.Dialogs.empty());
    // One sequence was there and the three copied ones join it.
    EXPECT_EQ(dna.Grid.NoOfSeqs(), 4);
    // A block over a block: one Undo reverts the deletion and the paste.
    f.Host.Clipboard = "TT\nTT\n";
    // The selected "CG" of the first two rows is deleted, then each clipboard line goes into its
    // own row at site 2: A + TT + T and A + TT + A. The third row lies outside the block and stays
    // as it is.
    f.Block(0, 2, 1, 3);
    f.Grid.PasteFromClipboard();
    EXPECT_EQ(f.Data(), (Lines{"ATTT", "ATTA", "ACGC"}));
    f.Grid.Undo();
    EXPECT_EQ(f.Data(), (Lines{"ACGT", "ACGA", "ACGC"}));
    // Letters that fail the check ask; Cancel pastes nothing.
    f.Host.Clipboard = "AJ\n";
    f.Host.Dialogs.Answers = {mrCancel};
    f.Cursor(0, 1);
    f.Grid.PasteFromClipboard();
    EXPECT_EQ(f.Host.Dialogs.Dialogs.back().Text, "Invalid character found. Continue?");
    EXPECT_EQ(f.Data()[0], "ACGT");
    // FASTA text.
    f.Host.Clipboard = ">new\nAC GT\n";
    // The '>' line makes this a new sequence, although the cursor stands in the data of an
    // existing one.
    f.Grid.PasteFromClipboard();
    EXPECT_GE(f.Grid.IndexOfName("new"), 0);
    EXPECT_TRUE(f.Grid.CanPaste());
    // A failing clipboard counts as nothing to paste; CanPaste does not pass the failure on to its
    // caller.
    f.Host.ClipboardRaises = true;
    EXPECT_FALSE(f.Grid.CanPaste());
    f.Host.ClipboardRaises = false;
    // The name editor's own clipboard when it has the focus.
    f.Host.EditorFocus = true;
    // While the editor has the focus, both commands go to it, in the order they were called.
    f.Grid.CopyToClipboard();
    f.Grid.Undo();
    EXPECT_EQ(f.Host.EditorCommands, (std::vector<TEditorCommand>{ecCopy, ecUndo}));
    // An empty grid pastes only sequences.
    TGridFixture empty;
    // Bare letters need an existing row to go into, whereas FASTA text brings its own sequence.
    empty.Host.Clipboard = "ACGT";
    EXPECT_FALSE(empty.Grid.CanPaste());
    empty.Host.Clipboard = ">a\nACGT";
    EXPECT_TRUE(empty.Grid.CanPaste());
}

} // namespace
} // namespace zelk
