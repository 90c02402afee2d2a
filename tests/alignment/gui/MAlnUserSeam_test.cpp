#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include "alignment/MClustalW.h"
#include "alignment/gui/MAlnProgress.h"
#include "alignment/gui/MAlnUserSeam.h"
#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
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
    c.WaitForRun();
    EXPECT_EQ(c.SeqList(), lines);
}

// In the program the completion handler runs on the GUI thread; the run then
// frees itself, so it no longer counts as a running thread, and the next run
// starts afresh.
TEST(AlnUserSeam, AFinishedRunLeavesNoThreadAndTheNextRunWorks) {
    TRecordingUI ui;
    THeadlessDataWindowFactory windows;
    ui.OnProcessMessages = [] { QCoreApplication::processEvents(); };
    TClustalW c(AlnUserSeamOf(ui, windows));
    std::vector<std::thread::id> handlers;
    c.OnTerminate = [&](TZELKThread&) { handlers.push_back(std::this_thread::get_id()); };
    for (const std::vector<std::string>& input :
         {std::vector<std::string>{"MKVLAAGIVGLLW", "MKVLSAGIVGLLW", "MKVAGIVGLLW"},
          std::vector<std::string>{"MKVLAAGIVGLLWKR", "MKVLAGIVGLLWKR", "MKVLAAGIVGLWR"}}) {
        c.SetSequences(input);
        c.Align();
        c.WaitForRun();
        EXPECT_TRUE(c.Succeeded());
        EXPECT_EQ(c.Thread(), nullptr);
        const auto* dialog = dynamic_cast<TClustalWProgressDlg*>(c.ProgressDlg());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Thread(), nullptr); // no stale run behind the Stop button
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RunningThreadCount.load() > 0 && std::chrono::steady_clock::now() < until)
            ui.ProcessMessages();
        EXPECT_EQ(RunningThreadCount.load(), 0);
        EXPECT_EQ(c.SeqList()[0].size(), c.SeqList()[2].size());
    }
    EXPECT_EQ(handlers, std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

} // namespace
} // namespace zelk
