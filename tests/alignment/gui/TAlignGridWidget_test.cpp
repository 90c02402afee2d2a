// The grid's window on the offscreen platform: painted colours, keys,
// clicks and the name editor through QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "alignment/gui/TAlignGridWidget.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// The two rows differ only at site 3, C against G; the colour test relies on this to tell
// conserved sites from others.
TSequenceList Sample() {
    TSequenceList list;
    for (const auto& [name, data] :
         std::vector<std::pair<std::string, std::string>>{{"one", "TACGT"}, {"two", "TAGGT"}}) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = name;
        seq->NucSeq = data;
        list.Add(std::move(seq));
    }
    return list;
}

class GridWidget : public ::testing::Test {
protected:
    // The widget is sized and shown before the sequences go in, and the pending events are handled
    // last, so each test starts from a laid-out grid.
    void SetUp() override {
        Widget.resize(640, 240);
        Widget.show();
        Widget.Grid().SetSequences(Sample());
        QApplication::processEvents();
    }

    TAlignGrid& Grid() { return Widget.Grid(); }
    QPoint Centre(std::int32_t c, std::int32_t r) {
        const TPixelRect rect = Grid().CellRect(c, r);
        return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
    }
    // A pixel of the cell's background, clear of its letter.
    QColor Background(std::int32_t c, std::int32_t r) {
        Widget.viewport()->repaint();
        const QImage image = Widget.viewport()->grab().toImage();
        const TPixelRect rect = Grid().CellRect(c, r);
        return image.pixelColor(rect.Right - 1, rect.Bottom - 1);
    }
    // Takes a sequence index from 0 and a site from 1. Grid row 0 is the header, so sequence 0 is
    // on row 1; equal corners make the selection a single cell.
    void Cursor(std::int32_t i, std::int32_t site) {
        Grid().SetSelection({Grid().SiteToCol(site), i + 1, Grid().SiteToCol(site), i + 1});
    }

    TRecordingUI Dialogs;
    TAlignGridWidget Widget;
};

TEST_F(GridWidget, CellColoursFollowTheSwitches) {
    Cursor(1, 5); // away from the cells looked at
    // Site 2 is A in both rows.
    const std::int32_t a = Grid().SiteToCol(2);
    EXPECT_EQ(Background(a, 1), QColor(Qt::white));
    Grid().ShowBGColor = true;
    EXPECT_EQ(Background(a, 1), QColor(0x00, 0xDD, 0x00));
    EXPECT_EQ(Background(Grid().SiteToCol(1), 1), QColor(0xFF, 0x44, 0x00)); // T
    // With the background switch still on, turning colour off gives a black cell rather than a
    // white one.
    Grid().ShowColor = false;
    EXPECT_EQ(Background(a, 1), QColor(Qt::black));
    Grid().ShowColor = true;
    Grid().ShowBGColor = false;
    // The mark is a site number counted from 1, and setting it to 0 below removes it.
    Grid().SetMark(0, 2);
    EXPECT_EQ(Background(a, 1), QColor(0x00, 0xFF, 0xFF));
    Grid().SetMark(0, 0);
    Grid().HighlightSearchBox = true;
    // In TACGT the text "CG" covers sites 3 and 4, so the C at site 3 is painted as a hit.
    Grid().SetSearchText("CG");
    EXPECT_EQ(Background(Grid().SiteToCol(3), 1), QColor(0xFF, 0xFF, 0x00));
    Grid().HighlightSearchBox = false;
    Grid().HighlightConserved = true;
    // At 100 percent a site counts only when all rows agree: site 2 has A twice and is coloured
    // even with the background switch off, while site 3 has C and G and stays white.
    Grid().ConservedThreshold = 100;
    Grid().ShowBGColor = false;
    EXPECT_EQ(Background(a, 1), QColor(0x00, 0xDD, 0x00)); // A is in both rows
    EXPECT_EQ(Background(Grid().SiteToCol(3), 1), QColor(Qt::white));
    Grid().HighlightConserved = false;
    // A selected block is painted with the selection brush.
    Grid().SetSelection({a, 1, a + 1, 2});
    EXPECT_EQ(Background(a, 1), QColor(0x00, 0x00, 0x80));
}

TEST_F(GridWidget, KeysEditTheSequences) {
    // The cursor is on the A of TACGT. A typed character goes in before the cursor, which then
    // moves past it: the gap gives T-ACGT, and the G lands after that gap, in lower case.
    // Backspace takes away the character before the cursor, the g just typed.
    Cursor(0, 2);
    QTest::keyClick(&Widget, Qt::Key_Minus);
    EXPECT_EQ(Grid().Sequence(0)->NucSeq, "T-ACGT");
    QTest::keyClick(&Widget, Qt::Key_G);
    EXPECT_EQ(Grid().Sequence(0)->NucSeq, "T-gACGT");
    QTest::keyClick(&Widget, Qt::Key_Backspace);
    EXPECT_EQ(Grid().Sequence(0)->NucSeq, "T-ACGT");
    // Alt+Right moves a block: the gap after site 2 of row 1 is taken.
    Grid().SetSelection({Grid().SiteToCol(1), 1, Grid().SiteToCol(1), 1});
    // The T at site 1 changes places with the gap after it, so T-ACGT becomes -TACGT and the row
    // keeps its length.
    QTest::keyClick(&Widget, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Grid().Sequence(0)->NucSeq, "-TACGT");
    QTest::keyClick(&Widget, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Grid().Sequence(0)->NucSeq, "-TACGT");
    // The same keys changed nothing just after the move; with the cursor on the gap at site 1 they
    // remove it, and -TACGT becomes TACGT.
    Cursor(0, 1);
    QTest::keyClick(&Widget, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Grid().Sequence(0)->NucSeq, "TACGT");
}

TEST_F(GridWidget, ClicksSelectAndMark) {
    // Column 0 holds the names, so a click there selects the whole sequence; a click in header row
    // 0 below selects a whole site.
    QTest::mouseClick(Widget.viewport(), Qt::LeftButton, {}, Centre(0, 2));
    EXPECT_TRUE(Grid().IsSeqSelected());
    EXPECT_EQ(Grid().Selection().Top, 2);
    QTest::mouseClick(Widget.viewport(), Qt::LeftButton, {}, Centre(Grid().SiteToCol(3), 0));
    EXPECT_TRUE(Grid().IsSiteSelected());
    // Ctrl with a click on a cell sets the mark of that row to the clicked site, here 3.
    QTest::mouseClick(Widget.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Centre(Grid().SiteToCol(3), 1));
    EXPECT_EQ(Grid().Sequence(0)->Mark, 3);
    QTest::mouseClick(Widget.viewport(), Qt::LeftButton, {}, Centre(Grid().SiteToCol(4), 2));
    EXPECT_EQ(Grid().Col(), Grid().SiteToCol(4));
    EXPECT_EQ(Grid().Row(), 2);
}

TEST_F(GridWidget, TheNameEditorRefusesAndRenames) {
    QTest::mouseDClick(Widget.viewport(), Qt::LeftButton, {}, Centre(0, 1));
    QApplication::processEvents();
    QLineEdit* editor = Widget.NameEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("one"));
    // Typing replaces the selected text, so each attempt selects everything first. After the first
    // refusal only the underscore of "_x" is selected, and typing "two" straight away would give
    // "twox".
    editor->selectAll();
    QTest::keyClicks(editor, "_x");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_FALSE(Dialogs.Dialogs.empty());
    EXPECT_EQ(Dialogs.Dialogs.back().Text,
              "'_' is forbidden for the first character in the ZELK format.");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->selectedText(), QStringLiteral("_"));
    editor->selectAll();
    // This is the name of the other row, so it is refused as a duplicate.
    QTest::keyClicks(editor, "two");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Dialogs.Dialogs.back().Text,
              "The sequence name already exists. An unique name is required.");
    editor->selectAll();
    QTest::keyClicks(editor, "Pan paniscus");
    QTest::keyClick(editor, Qt::Key_Return);
    // Only an accepted name closes the editor and reaches the sequence.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Grid().Sequence(0)->SeqName, "Pan paniscus");
}

} // namespace
} // namespace zelk
