#include <gtest/gtest.h>

#include <QCoreApplication>

#include "alignment/MClustalW.h"
#include "alignment/gui/MAlnUserSeam.h"
#include "core/MDataWindows.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

TEST(AlnUserSeam, QuestionsAndMessagesGoToTheUI) {
    TRecordingUI ui;
    THeadlessDataWindowFactory windows;
    const TAlnUserSeam seam = AlnUserSeamOf(ui, windows);
    ui.Answers = {mrIgnore, mrAbort};
    EXPECT_TRUE(seam.AskAbortIgnore("too divergent"));
    EXPECT_FALSE(seam.AskAbortIgnore("too divergent"));
    seam.ShowError("bad tree");
    seam.ShowMessage("note");
    ASSERT_EQ(ui.Dialogs.size(), 4u);
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbAbort | mbIgnore);
    EXPECT_EQ(ui.Dialogs[0].Kind, mtError);
    EXPECT_EQ(ui.Dialogs[2].Text, "bad tree");
    EXPECT_EQ(ui.Dialogs[2].Buttons, mbOK);
    EXPECT_TRUE(ui.Dialogs[3].Plain);
}

TEST(AlnUserSeam, ANewAlignStopsTheRunningOneThroughTheSeam) {
    TRecordingUI ui;
    THeadlessDataWindowFactory windows;
    // The test runs on the GUI thread: the runs' calls to it are Qt events.
    ui.OnProcessMessages = [] { QCoreApplication::processEvents(); };
    TClustalW c(AlnUserSeamOf(ui, windows));
    c.SetShowProgress(false);
    std::vector<std::string> lines;
    for (int k = 0; k < 30; ++k) {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s.push_back("ACDEFGHIKLMNPQRSTVWY"[(k * 7 + i * i) % 20]);
        lines.push_back(s);
    }
    c.SetSequences(lines);
    c.Align();
    TClustalWThread* first = c.Thread();
    c.Align(); // stops the first run through the seam's wait
    EXPECT_NE(c.Thread(), first);
    c.Thread()->Terminate();
    while (!c.Thread()->Finished())
        ui.ProcessMessages();
    c.Thread()->WaitFor();
    EXPECT_EQ(c.SeqList(), lines);
}

} // namespace
} // namespace zelk
