// The main window as a user meets it: keyboard shortcuts, clicks on the data
// types and the window made as small as it goes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <string>

#include "app/ZelkFormActions.h"
#include "core/MD_InputSeqData.h"
#include "tests/app/MainFormFixture.h"

namespace zelk {

namespace {

TEST_F(MainFormTest, CloseDataLeavesAWindowWithoutDataAndTheSameTypeReloads) {
    TZelkForm& form = CreateForm();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(form.HasSequenceData());

    QTest::keyClick(&form, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(form.HasActiveData());
    EXPECT_EQ(form.StatusPanelText(1).toStdString(), "No data is loaded yet");
    EXPECT_EQ(form.StatusPanelText(2).toStdString(), "");

    // An analysis says why it cannot run.
    UI.Dialogs.clear();
    form.AnalysisAction(aaConstructNJTree)->trigger();
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("No data is loaded"), std::string::npos)
        << UI.Dialogs[0].Text;

    // Choosing the same data type again loads its example.
    QAbstractButton* nucleotide = form.RadioGroup1Items()->button(0);
    // On its round indicator: the button takes clicks on its indicator and
    // caption only.
    QTest::mouseClick(nucleotide, Qt::LeftButton, {}, QPoint(6, nucleotide->height() / 2));
    EXPECT_TRUE(form.HasSequenceData());
    EXPECT_EQ(form.DataType(), snNucleotide);
    EXPECT_EQ(form.StatusPanelText(1).toStdString(), "Nucleotide (non-coding) data specified");
    EXPECT_EQ(form.StatusPanelText(2).toStdString(), "nuc.zlk     ");
}

TEST_F(MainFormTest, TheSmallestWindowKeepsTheToolButtonCaptionsWhole) {
    TZelkForm& form = CreateForm();
    form.show();
    form.resize(50, 50);
    QApplication::processEvents();
    int shown = 0;
    for (QToolButton* button : form.findChildren<QToolButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        ++shown;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    EXPECT_GT(shown, 0);
}

} // namespace

} // namespace zelk
