#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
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
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ---- What the file dialogs read ---------------------------------------------------

enum class TFileDialogKind { Save, Open };

void PrintTo(TFileDialogKind kind, std::ostream* os) {
    *os << (kind == TFileDialogKind::Save ? "Save" : "Open");
}

// A folder of files whose names do not tell what they hold, watched for any
// file in it being opened or read.
class QtZelkUIFileDialogReads : public ::testing::TestWithParam<TFileDialogKind> {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-dlg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = std::filesystem::canonical(tmpl);
        std::filesystem::create_directory(Root / "sub");
        for (const char* name : Files)
            std::ofstream(Root / name) << "#NEXUS\nbegin data;\n";
        // A pipe that holds bytes: opening and reading it does not block
        // while this end stays open, yet is seen.
        const std::filesystem::path pipe = Root / "pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        Pipe = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(Pipe, 0);
        ASSERT_EQ(::write(Pipe, "ACGT\n", 5), 5);
        Watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(Watch, 0);
        ASSERT_GE(::inotify_add_watch(Watch, Root.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    void TearDown() override {
        if (Watch >= 0)
            ::close(Watch);
        if (Pipe >= 0)
            ::close(Pipe);
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    // The files of the folder that were opened or read since SetUp.
    std::set<std::string> FilesTouched() const {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(Watch, buffer, sizeof buffer);
            if (n <= 0)
                return names;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
                    names.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    static constexpr const char* Files[] = {"notes", "run.zao", "data.meg"};
    std::filesystem::path Root;
    int Watch = -1;
    int Pipe = -1;
};

// The Type column of the dialog's list for each name in folder, once every
// one has a type or ten seconds have passed ("" for a file not typed then);
// nothing when the dialog has no list.
std::vector<std::string> ListedTypes(QFileDialog& dialog, const QString& folder,
                                     const std::vector<const char*>& names) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr) {
        ADD_FAILURE() << "no file list";
        return {};
    }
    const auto typeOf = [&](const char* name) {
        const QModelIndex row = model->index(QDir(folder).filePath(name));
        return row.isValid() ? row.siblingAtColumn(2).data().toString() : QString();
    };
    QElapsedTimer clock;
    clock.start();
    const auto allTyped = [&] {
        for (const char* name : names)
            if (typeOf(name).isEmpty())
                return false;
        return true;
    };
    while (!allTyped() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<std::string> types;
    for (const char* name : names)
        types.push_back(typeOf(name).toStdString());
    return types;
}

// The dialog lists the folder it was given with a type for every file,
// without opening any of them: a file whose reading blocks (/proc/kmsg) would
// otherwise stop the program for good.
TEST_P(QtZelkUIFileDialogReads, ListsTheFolderWithoutReadingItsFiles) {
    const QString folder = QString::fromStdString(Root.string());
    QString openedIn, selected;
    std::vector<std::string> types;
    TAnswerOnGuiThread<QFileDialog> answer([&](QFileDialog& dialog) {
        openedIn = dialog.directory().absolutePath();
        selected = dialog.selectedFiles().value(0);
        types = ListedTypes(dialog, folder,
                            std::vector<const char*>(std::begin(Files), std::end(Files)));
        dialog.reject();
    });
    TQtZelkUI ui;
    // The proposed name is one of the listed files, as when a file is saved
    // again or a chosen file is changed.
    std::string fileName = GetParam() == TFileDialogKind::Save ? "run.zao" : "notes";
    const bool accepted = GetParam() == TFileDialogKind::Save
                              ? ui.SaveFileDialog(Root.string(), "All files|*", fileName)
                              : ui.OpenFileDialog(Root.string(), "All files|*", fileName);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(answer.Answered);
    EXPECT_EQ(openedIn, folder);
    EXPECT_EQ(selected, QDir(folder).filePath(QString::fromStdString(fileName)));
    ASSERT_EQ(types.size(), std::size(Files));
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_NE(types[i], "") << Files[i];
    EXPECT_EQ(FilesTouched(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QtZelkUIFileDialogReads,
                         ::testing::Values(TFileDialogKind::Save, TFileDialogKind::Open));

// The Type column names the program's own kinds of file, from their names
// alone and in any case, as the program names them; other names keep the
// system's type.
TEST(QtZelkUIFileDialogTypes, NameTheProgramsOwnKindsOfFile) {
    const struct {
        const char* File;
        const char* Type;
    } cases[] = {
        {"run.zao", "ZELK Analysis Options file"},
        {"data.zlk", "ZELK file"},
        {"OLD.ZELK", "ZELK file"},
        {"saved.zdsx", "ZELK Session file"},
        {"aligned.zas", "Alignment session file"},
        {"tree.nwk", "Newick tree file"},
        {"Tree.TRE", "Newick tree file"},
        {"guide.dnd", "Newick tree file"},
        {"seqs.fas", "Fasta file"},
        {"seqs.fasta", "Fasta file"},
        {"data.nex", "NEXUS file"},
        {"data.phy", "PHYLIP file"},
        {"data.aln", "CLUSTAL file"},
        {"data.msf", "MSF file"},
        {"tree.nwk.old", nullptr},
        {"notes", nullptr},
    };
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-dlg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path root = std::filesystem::canonical(tmpl);
    for (const auto& c : cases)
        std::ofstream(root / c.File) << "text\n";
    const QString folder = QString::fromStdString(root.string());
    std::vector<std::string> types;
    TAnswerOnGuiThread<QFileDialog> answer([&](QFileDialog& dialog) {
        std::vector<const char*> names;
        for (const auto& c : cases)
            names.push_back(c.File);
        types = ListedTypes(dialog, folder, names);
        dialog.reject();
    });
    TQtZelkUI ui;
    std::string fileName;
    EXPECT_FALSE(ui.OpenFileDialog(root.string(), "All files|*", fileName));
    EXPECT_TRUE(answer.Answered);
    ASSERT_EQ(types.size(), std::size(cases));
    for (std::size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(cases[i].File);
        if (cases[i].Type != nullptr) {
            EXPECT_EQ(types[i], cases[i].Type);
        } else {
            EXPECT_NE(types[i], "");
            EXPECT_EQ(types[i].find("tree file"), std::string::npos);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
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
