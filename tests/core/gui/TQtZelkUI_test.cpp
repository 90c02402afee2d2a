#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "core/ZelkUtils_NV.h"
#include "core/gui/TQtZelkUI.h"

namespace zelk {

namespace {

TEST(QtFileFilterTest, PairsBecomeQtFilters) {
    const struct {
        std::string In;
        const char* Out;
    } cases[] = {
        {"ZELK Analysis Options (.zao) | *.zao", "ZELK Analysis Options (.zao) (*.zao)"},
        {"Text|*.txt|All files|*", "Text (*.txt);;All files (*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(c.In).toStdString(), c.Out) << c.In;
}

// ---- Dialogs asked from worker threads ------------------------------------------

// Answers the first visible top-level dialog of type T from a timer on the
// GUI thread, and notes whether the dialog lives on the GUI thread.
template <class T> class TAnswerOnGuiThread {
public:
    explicit TAnswerOnGuiThread(std::function<void(T&)> answer) : FAnswer(std::move(answer)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(5);
    }

    std::atomic<bool> Answered{false};
    bool OnGuiThread = false;
    QString Title;

private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(w);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            FTimer.stop();
            QThread* gui = QCoreApplication::instance()->thread();
            OnGuiThread = dialog->thread() == gui && QThread::currentThread() == gui;
            Title = dialog->windowTitle();
            FAnswer(*dialog);
            Answered = true;
            return;
        }
    }

    std::function<void(T&)> FAnswer;
    QTimer FTimer;
};

enum class TWorkerKind { StdThread, ZelkThread };

class TCallThread final : public TZELKThread {
public:
    explicit TCallThread(std::function<void()> call) : TZELKThread(true), FCall(std::move(call)) {}

protected:
    void Execute() override { FCall(); }

private:
    std::function<void()> FCall;
};

// Runs call on a worker thread while the GUI thread runs its event loop.
// False when the call did not return within ten seconds (any open dialog is
// then rejected to let it end).
bool RunOnWorker(TWorkerKind kind, const std::function<void()>& call) {
    std::atomic<bool> done{false};
    const auto body = [&] {
        call();
        done = true;
    };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    std::thread plain;
    std::unique_ptr<TCallThread> zelk;
    if (kind == TWorkerKind::StdThread) {
        plain = std::thread(body);
    } else {
        zelk = std::make_unique<TCallThread>(body);
        zelk->Start();
    }
    loop.exec();
    const bool inTime = done;
    for (int i = 0; !done && i < 200; ++i) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible())
                dialog->reject();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!done) { // stuck outside the GUI thread: leave it rather than hang
        if (plain.joinable())
            plain.detach();
        (void)zelk.release();
        return false;
    }
    if (plain.joinable())
        plain.join();
    return inTime;
}

const TWorkerKind WorkerKinds[] = {TWorkerKind::StdThread, TWorkerKind::ZelkThread};

std::string KindName(TWorkerKind kind) {
    return kind == TWorkerKind::StdThread ? "std::thread" : "TZELKThread";
}

TEST(QtZelkUIThreads, AQuestionFromAWorkerIsAskedOnTheGuiThreadAndAnswered) {
    for (const TWorkerKind kind : WorkerKinds) {
        SCOPED_TRACE(KindName(kind));
        TQtZelkUI ui;
        TAnswerOnGuiThread<QMessageBox> answer([](QMessageBox& box) {
            EXPECT_EQ(box.text(), "Overwrite it?");
            box.button(QMessageBox::Yes)->click();
        });
        TModalResult result = mrNone;
        ASSERT_TRUE(RunOnWorker(kind, [&] {
            result = ui.MessageDlg("Saving", "Overwrite it?", mtConfirmation, mbYes | mbNo, 0);
        }));
        EXPECT_TRUE(answer.Answered);
        EXPECT_TRUE(answer.OnGuiThread);
        EXPECT_EQ(answer.Title, "Saving");
        EXPECT_EQ(result, mrYes); // the box's answer, not the cautious No
    }
}

TEST(QtZelkUIThreads, AMessageFromAWorkerReturnsOnceTheUserClosedIt) {
    for (const TWorkerKind kind : WorkerKinds) {
        SCOPED_TRACE(KindName(kind));
        TQtZelkUI ui;
        TAnswerOnGuiThread<QMessageBox> answer([](QMessageBox& box) {
            EXPECT_EQ(box.text(), "Done with the worker");
            box.button(QMessageBox::Ok)->click();
        });
        bool closedBeforeReturn = false;
        ASSERT_TRUE(RunOnWorker(kind, [&] {
            ui.ShowMessage("Done with the worker");
            closedBeforeReturn = answer.Answered;
        }));
        EXPECT_TRUE(answer.OnGuiThread);
        EXPECT_TRUE(closedBeforeReturn);
    }
}

TEST(QtZelkUIThreads, TheCheckBoxStateReachesTheWorker) {
    TQtZelkUI ui;
    TAnswerOnGuiThread<QMessageBox> answer([](QMessageBox& box) {
        ASSERT_NE(box.checkBox(), nullptr);
        EXPECT_EQ(box.checkBox()->text(), "Do not ask again");
        box.checkBox()->setChecked(true);
        box.button(QMessageBox::No)->click();
    });
    TModalResult result = mrNone;
    bool checked = false;
    ASSERT_TRUE(RunOnWorker(TWorkerKind::StdThread, [&] {
        result = ui.MessageDlgWithCheckBox("Keep going?", "", "Do not ask again", checked,
                                           mtConfirmation, mbYes | mbNo | mbCancel, 0);
    }));
    EXPECT_TRUE(answer.OnGuiThread);
    EXPECT_EQ(answer.Title, "Confirmation");
    EXPECT_EQ(result, mrNo);
    EXPECT_TRUE(checked);
}

TEST(QtZelkUIThreads, TheSaveDialogFromAWorkerOpensOnTheGuiThread) {
    const QString folder = QDir::tempPath();
    const QString chosen = QDir(folder).filePath("zelk-worker-choice.zao");
    TQtZelkUI ui;
    TAnswerOnGuiThread<QFileDialog> answer([&](QFileDialog& dialog) {
        dialog.selectFile(chosen);
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, which checks the name
    });
    std::string fileName = "proposed.zao";
    bool accepted = false;
    ASSERT_TRUE(RunOnWorker(TWorkerKind::StdThread, [&] {
        accepted = ui.SaveFileDialog(folder.toStdString(), "Options|*.zao", fileName);
    }));
    EXPECT_TRUE(answer.OnGuiThread);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(fileName, chosen.toStdString());
}

TEST(QtZelkUIThreads, ACallFromTheGuiThreadRunsDirectly) {
    TQtZelkUI ui;
    TAnswerOnGuiThread<QMessageBox> question(
        [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(ui.MessageDlg("", "Go on?", mtConfirmation, mbYes | mbNo, 0), mrYes);
    EXPECT_TRUE(question.OnGuiThread);

    TAnswerOnGuiThread<QMessageBox> message(
        [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    ui.ShowMessage("On the GUI thread");
    EXPECT_TRUE(message.Answered);
}

// ---- Waiting on the GUI thread ---------------------------------------------------

// While the GUI thread waits through the dispatcher, a worker's calls to the
// GUI thread run (on it), so a worker that reports that way can finish.
TEST(QtSyncDispatcherWait, RunsTheCallsOfAWorkerOnTheGuiThread) {
    TQtSyncDispatcher dispatcher;
    std::atomic<bool> finished{false};
    int calls = 0;
    bool elsewhere = false;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            dispatcher.RunOnGuiThread([&] {
                ++calls;
                elsewhere = elsewhere || QThread::currentThread() != qApp->thread();
            });
        finished = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    dispatcher.WaitUntil(
        [&] { return finished.load() || std::chrono::steady_clock::now() > giveUp; });
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(elsewhere);
}

// A condition that comes true without an event is seen within a few
// milliseconds, and a condition already true returns at once.
TEST(QtSyncDispatcherWait, SeesAConditionThatChangesWithoutAnEvent) {
    TQtSyncDispatcher dispatcher;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    dispatcher.WaitUntil([&] { return done.load() || clock.elapsed() > 10000; });
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_LT(clock.elapsed(), 1000);
    clock.restart();
    dispatcher.WaitUntil([] { return true; });
    EXPECT_LT(clock.elapsed(), 100);
}

// ---- The web browser -------------------------------------------------------------

// A search path holding only the given browser script (none when empty).
class QtZelkUIBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-ui-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = tmpl;
        std::filesystem::create_directories(Root / "bin");
        TBrowserEnvironment env;
        env.Path = (Root / "bin").string();
        env.Home = Root.string();
        env.XdgConfigDirs = env.XdgDataDirs = (Root / "none").string();
        UI.SetBrowserEnvironment(env);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    void Browser(const std::string& body) const {
        const auto file = Root / "bin/firefox";
        std::ofstream(file) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    // Lets the event loop run until the condition holds or time is up.
    static bool WaitFor(const std::function<bool()>& done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    std::filesystem::path Root;
    TQtZelkUI UI;
};

TEST_F(QtZelkUIBrowser, WithoutABrowserTheAddressIsNotTaken) {
    // An opener on the path that fails is what a machine without a browser
    // has; it is no browser.
    const auto opener = Root / "bin/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    bool failed = false;
    EXPECT_FALSE(UI.OpenUrl("https://www.zelk-software.org/citations", [&] { failed = true; }));
    EXPECT_FALSE(failed);
}

TEST_F(QtZelkUIBrowser, TheBrowserGetsTheAddressAsOneArgument) {
    const auto out = Root / "args";
    Browser("printf '%s|' \"$@\" > '" + out.string() + "'\n");
    bool failed = false;
    const std::string address = "https://www.zelk-software.org/bugs?a=1&b=2";
    ASSERT_TRUE(UI.OpenUrl(address, [&] { failed = true; }));
    EXPECT_TRUE(
        WaitFor([&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) > 0; },
                10000));
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, address + "|");
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(failed);
}

TEST_F(QtZelkUIBrowser, ABrowserThatFailsAfterItStartedIsReported) {
    Browser("echo 'cannot open display' >&2\nexit 1\n");
    bool failed = false;
    ASSERT_TRUE(UI.OpenUrl("https://www.zelk-software.org", [&] { failed = true; }));
    EXPECT_TRUE(WaitFor([&] { return failed; }, 10000));
}

} // namespace

} // namespace zelk
