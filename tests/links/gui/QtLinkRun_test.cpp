// A program link run on the GUI thread with the Qt dispatcher, as the
// program runs its links: the program's lines reach the link on the GUI
// thread while the window's events go on, and Stop pressed there is answered
// within 0.2 s.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <string>

#include "core/gui/TQtZelkUI.h"
#include "tests/support/FakeLink.h"
#include "tests/support/HeadlessLinkReport.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

TEST(QtLinkRun, LinesOnTheGuiThreadAndStopAnsweredWithin200ms) {
    TRecordingUI ui;
    TQtSyncDispatcher dispatcher;
    TLinkSetup setup(ui);
    setup.Dispatcher = &dispatcher;
    TFakeLink link(std::move(setup), {"politehang"});
    bool elsewhere = false;
    std::chrono::steady_clock::time_point pressed{};
    link.OnLine = [&](const std::string& line) {
        elsewhere = elsewhere || QThread::currentThread() != qApp->thread();
        if (line.rfind("started ", 0) != 0)
            return;
        // The user presses Stop a little later, on the GUI thread.
        QTimer::singleShot(100, qApp, [&] {
            pressed = std::chrono::steady_clock::now();
            HeadlessReport(link).Stop = true;
        });
    };
    link.Execute();
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_NE(pressed, std::chrono::steady_clock::time_point{});
    EXPECT_LT(answered - pressed, std::chrono::milliseconds(200));
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(link.Cancelled);
    EXPECT_EQ(link.Completions, 0);
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST(QtLinkRun, AFinishedRunIsCompletedOnTheGuiThread) {
    TRecordingUI ui;
    TQtSyncDispatcher dispatcher;
    TLinkSetup setup(ui);
    setup.Dispatcher = &dispatcher;
    TFakeLink link(std::move(setup), {"big", "20000"});
    bool elsewhere = false;
    link.OnLine = [&](const std::string&) {
        elsewhere = elsewhere || QThread::currentThread() != qApp->thread();
    };
    link.Execute();
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(link.Handled.size(), 20000u + 200u);
    EXPECT_EQ(link.Completions, 1);
    EXPECT_TRUE(ui.Dialogs.empty());
}

} // namespace
} // namespace zelk
