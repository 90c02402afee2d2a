// The update check of the main window against a loopback HTTP server: what
// the window shows for each kind of reply, that an untrusted reply is
// refused, that a slow or absent service gives one notice, and that closing
// the window abandons the check.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/MUpdates.h"
#include "core/MIniFile.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "tests/app/MainFormFixture.h"

namespace zelk {

namespace {

// A one-route HTTP server on the loopback address: answers every request with
// the body (status 200), or never answers when the body is nullopt.
class TLoopbackServer {
public:
    // Port 0 lets the system pick a free port, so two servers can live side by side; Base() reads
    // the picked port back.
    TLoopbackServer() { FServer.listen(QHostAddress::LocalHost, 0); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(FServer.serverPort()); }
    void Answer(std::optional<std::string> body) {
        FBody = std::move(body);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null. The sockets are children of FServer and go with it.
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                ++Connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in pieces, so the bytes are gathered until the blank
                    // line that ends the headers. FRequest is shared by the server's connections
                    // and keeps its text, so RequestLine stays that of the first request.
                    FRequest += socket->readAll().toStdString();
                    if (FRequest.find("\r\n\r\n") == std::string::npos)
                        return;
                    RequestLine = FRequest.substr(0, FRequest.find("\r\n"));
                    // The socket stays open without a reply, so the client has to end the wait by
                    // its own timeout.
                    if (!FBody)
                        return; // a slow service
                    // Content-Length counts the bytes of the body, so even the blank "  \r\n" body
                    // is sent as a full reply of 4 bytes.
                    const std::string reply =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Connection: close\r\nContent-Length: " +
                        std::to_string(FBody->size()) + "\r\n\r\n" + *FBody;
                    socket->write(reply.data(), static_cast<qint64>(reply.size()));
                    // Closes after the pending bytes are written, so the reply is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // Counts accepted connections, whether or not a request follows; 0 shows that the window did
    // not ask at all.
    int Connections = 0;
    std::string RequestLine;

private:
    QTcpServer FServer;
    std::optional<std::string> FBody;
    std::string FRequest;
};

// How the user answers the update dialog.
enum class TAnswer { Download, Close, CloseIgnoring, DownloadIgnoring };

// The texts of the update dialog at the moment it was answered, kept because the dialog is then
// closed.
struct TShownDialog {
    std::string Header;
    std::string Memo;
};

// An offer of a new version: 8, 0 and 1 with "Beta" become "8.0.1 Beta" in the header, 77 goes
// into the registration address, and 8000101 is the key stored when the build is ignored.
const std::string newer = R"({"has_update":false,"has_new_version":true,"current_major":8,)"
                          R"("current_minor":0,"current_release":1,"current_build_code":8000101,)"
                          R"("version_id":77,"release_type":"Beta","url":"https://example.org/dl",)"
                          R"("message":"Faster trees"})";

class UpdateCheckTest : public MainFormTest {
protected:
    std::string IniFile() const { return VersionedFolder() + "Private/Ini/ignore_updates.ini"; }
    void Settings(const std::string& text) { WriteAll(IniFile(), text); }

    // Runs the window's check against the server and answers the update
    // dialog, if it opens; waits until the check has ended.
    void Check(TLoopbackServer& server, TAnswer answer = TAnswer::Close, int timeoutMs = 3000) {
        // The window's own timer would start a check as well; stopping it leaves the explicit call
        // below as the one that is counted.
        Form->CheckUpdatesTimer()->stop();
        Form->SetUpdateService(server.Base(), timeoutMs);
        QTimer poll;
        // The dialog opens while the event loops below run, so a timer has to find and answer it
        // from inside them. The visibility test keeps a closed dialog from being answered twice.
        QObject::connect(&poll, &QTimer::timeout, [this, answer] {
            auto* dialog = Form->findChild<TUpdatesDlg*>("UpdatesDlg");
            if (dialog == nullptr || !dialog->isVisible())
                return;
            // The texts are read before the click, which ends the dialog.
            Shown.push_back({dialog->HeaderLbl->text().toStdString(),
                             dialog->MessagesMemo->toPlainText().toStdString()});
            // The box is set before the button is clicked, so that the button's handler sees its
            // final state.
            dialog->IgnoreUpdateCheckBox->setChecked(answer == TAnswer::CloseIgnoring ||
                                                     answer == TAnswer::DownloadIgnoring);
            (answer == TAnswer::Download || answer == TAnswer::DownloadIgnoring
                 ? dialog->DownloadBtn
                 : dialog->CancelBtn)
                ->click();
        });
        poll.start(10);
        Form->CheckForUpdates();
        // A missing thread counts as not yet ended, so the wait then runs to the limit of WaitFor.
        WaitFor([this] { return Form->UpdateThread() && !Form->UpdateThread()->Running(); });
        // Let a queued completion run and its dialog close.
        Wait(50);
    }
    // Tests the condition between short runs of the event loop. Reaching the limit raises nothing;
    // the expectations after the call have to show it.
    static void WaitFor(const std::function<bool()>& done, int limitMs = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done() && std::chrono::steady_clock::now() < end)
            Wait(10);
    }
    // Runs an event loop instead of sleeping, because the loopback server and the polling timer
    // live in this thread and would stand still otherwise.
    static void Wait(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Comparing the whole list checks the number of notices, their order and their wording at
    // once.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const TRecordedDialog& d : UI.Dialogs)
            texts.push_back(d.Text);
        return texts;
    }

    // Check() adds to this list and does not clear it; a test that runs several checks clears it
    // itself.
    std::vector<TShownDialog> Shown;
};

const std::string failed = "Notice: ZELK tried checking for updates but the operation failed";

// One reply and its outcome: What labels a failure, Body is sent with status 200, and an empty
// Messages means that no notice may appear.
struct TReplyCase {
    const char* What;
    std::string Body;
    bool DialogShown;
    std::vector<std::string> Messages;
};

} // namespace

// A reply ends in one of three ways: an offer opens the dialog, a well-formed reply without an
// offer stays silent, and a reply that cannot be read or accepted gives the failure notice.
// Missing offer keys count as no offer, while an http or file address or a build code that is not
// a whole, non-negative number refuses the reply.
TEST_F(UpdateCheckTest, EachReplyGivesItsNotice) {
    const std::string settings = "[settings]\r\nignore_all_updates=0\r\n";
    const TReplyCase cases[] = {
        {"newer build", newer, true, {}},
        {"nothing new",
         R"({"has_update":false,"has_new_version":false,"current_build_code":7})",
         false,
         {}},
        {"no offer keys", R"({"current_major":7})", false, {}},
        {"malformed reply", R"({"has_update":tru)", false, {failed}},
        {"not an object", R"([1,2,3])", false, {failed}},
        {"empty reply", "  \r\n", false, {failed}},
        {"http address", R"({"has_update":true,"url":"http://example.org/dl"})", false, {failed}},
        {"file address", R"({"has_update":true,"url":"file:///etc/passwd"})", false, {failed}},
        {"build code with letters",
         R"({"has_update":true,"current_build_code":"12a"})",
         false,
         {failed}},
        {"negative build code", R"({"has_update":true,"current_build_code":-3})", false, {failed}},
        {"fractional build code",
         R"({"has_update":true,"current_build_code":1.5})",
         false,
         {failed}},
    };
    CreateForm();
    for (const TReplyCase& c : cases) {
        SCOPED_TRACE(c.What);
        Settings(settings);
        // Both lists belong to the fixture and outlive a case, so the last case's entries would be
        // counted again.
        UI.Dialogs.clear();
        Shown.clear();
        // A server per case starts its connection count at 0.
        TLoopbackServer server;
        server.Answer(c.Body);
        // A new window per case: the check runs once per window.
        CreateForm();
        Check(server);
        // Also holds for the refused replies: a bad reply is not asked for again.
        EXPECT_EQ(server.Connections, 1);
        EXPECT_EQ(Shown.size(), c.DialogShown ? 1u : 0u);
        EXPECT_EQ(Messages(), c.Messages);
    }
}

TEST_F(UpdateCheckTest, ANewerBuildIsOfferedAndDownloadOpensItsAddress) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(newer);
    CreateForm();
    Check(server, TAnswer::Download);
    // Stops here when no dialog was seen, because Shown[0] is read next.
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Header, "A new version (8.0.1 Beta) of ZELK is now available");
    EXPECT_EQ(Shown[0].Memo, "   It can be downloaded at: \n"
                             "   \thttps://example.org/dl\n"
                             "   using your web browser or by clicking the button below.\n"
                             " \n"
                             "   Notes:\n"
                             "   Faster trees");
    EXPECT_EQ(UI.OpenedUrls, std::vector<std::string>{"https://example.org/dl"});
    EXPECT_EQ(Form->DownloadUrl(), "https://example.org/dl");
    EXPECT_TRUE(UI.Dialogs.empty());
    // The stored address is also the URL button's.
    Form->findChild<QPushButton*>("UrlButton")->click();
    // The click adds a second opening to the one made by the dialog's Download button.
    EXPECT_EQ(UI.OpenedUrls.size(), 2u);
}

TEST_F(UpdateCheckTest, RegisteringADownloadAsksTheWebSiteOnceAndIgnoresItsAnswer) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(newer);
    CreateForm();
    // The check has to end first: the 77 in the address expected below is the version_id of its
    // reply.
    Check(server);
    TUpdateThread& check = *Form->UpdateThread();
    TLoopbackServer site;
    site.Answer("not json at all");
    // A second server takes the registration, so its count and request line are separate from
    // those of the check.
    check.SetWebSiteBase(site.Base());
    check.RegisterDownload();
    WaitFor([&site] { return !site.RequestLine.empty(); });
    const std::string guid = GetInstallationGuid();
    // The address carries the GUID without its first and last characters, hence substr(1, size -
    // 2).
    EXPECT_EQ(site.RequestLine,
              "GET /register_download/77/" + guid.substr(1, guid.size() - 2) + " HTTP/1.1");
    EXPECT_EQ(site.Connections, 1);

    // A web site that is not there: nothing is shown, nothing raised.
    check.SetWebSiteBase("http://127.0.0.1:1");
    check.RegisterDownload();
    // The test has no end of the registration to wait for, so it leaves 200 ms for a notice to
    // turn up.
    Wait(200);
    EXPECT_TRUE(UI.Dialogs.empty());
}

// Here has_update is true, which selects the other header: 7, 0 and 26 with "Release" give "Update
// 7.0.26 (Release)".
TEST_F(UpdateCheckTest, AnUpdateOfThisVersionHasItsOwnHeader) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(R"({"has_update":true,"current_major":7,"current_minor":0,)"
                  R"("current_release":26,"release_type":"Release","current_build_code":7170500})");
    CreateForm();
    Check(server);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Header, "Update 7.0.26 (Release) is now available");
    EXPECT_TRUE(UI.OpenedUrls.empty());
}

TEST_F(UpdateCheckTest, TheRequestCarriesTheEightIdentifyingFieldsOnly) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(R"({"has_update":false})");
    CreateForm();
    Check(server);
    const std::string guid = GetInstallationGuid();
    // With fewer than 2 characters the unsigned size() - 2 below would wrap round.
    ASSERT_GE(guid.size(), 2u);
    // The address is compared as a whole, so the order of the fields counts as well as their
    // values.
    const std::string json = R"({"build":"7170412","name":"zelk","os":"linux","major":"7",)"
                             R"("minor":"0","release":"25","interface":"CommandLine","guid":")" +
                             guid.substr(1, guid.size() - 2) + "\"}";
    EXPECT_EQ(server.RequestLine, "GET /index.php/check_update/" + UrlEncode(json) + " HTTP/1.1");
    // The line above uses UrlEncode on both sides of the comparison; this literal pins the
    // encoding itself: braces, quotes and commas are escaped, the colon is not.
    EXPECT_NE(server.RequestLine.find("%7B%22build%22:%227170412%22%2C"), std::string::npos);
}

// The server would offer a newer build if asked, so the silence comes from the setting. The value
// is followed by a comment, as in the default file, and must still read as 1.
TEST_F(UpdateCheckTest, IgnoredUpdatesAskNothingAndShowNothing) {
    TLoopbackServer server;
    server.Answer(newer);
    Settings("[settings]\r\nignore_all_updates=1  ; Change the 1 to a 0\r\n");
    CreateForm();
    Check(server);
    EXPECT_EQ(server.Connections, 0);
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(UI.Dialogs.empty());
}

// Ignoring is per build, and the build is known only from the reply. The third window therefore
// still asks, which makes 3 connections, but shows nothing for 8000101.
TEST_F(UpdateCheckTest, ClosingWithIgnoreTickedSilencesThatBuild) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(newer);
    CreateForm();
    // Download with the box ticked records nothing.
    Check(server, TAnswer::DownloadIgnoring);
    EXPECT_FALSE(TIniFile(IniFile()).ValueExists("builds_to_ignore", "8000101"));
    CreateForm();
    Check(server, TAnswer::CloseIgnoring);
    EXPECT_EQ(TIniFile(IniFile()).ReadString("builds_to_ignore", "8000101", ""), "1");
    // The default is true, so a result of false proves that the key is still in the file with its
    // 0.
    EXPECT_TRUE(TIniFile(IniFile()).ReadBool("settings", "ignore_all_updates", true) == false);
    // The next start shows nothing for that build.
    Shown.clear();
    CreateForm();
    Check(server);
    EXPECT_EQ(server.Connections, 3);
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(UpdateCheckTest, AnAbsentServiceGivesOneNotice) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    std::string base;
    {
        // Leaving the block closes a port that was just in use, so the address is well formed but
        // nothing listens there.
        TLoopbackServer gone; // its port is closed again
        base = gone.Base();
    }
    CreateForm();
    Form->CheckUpdatesTimer()->stop();
    Form->SetUpdateService(base, 3000);
    Form->CheckForUpdates();
    WaitFor([this] { return !Form->UpdateThread()->Running(); });
    Wait(100);
    EXPECT_EQ(Messages(), std::vector<std::string>{failed});
}

TEST_F(UpdateCheckTest, ASlowServiceTimesOutWithOneNoticeAndTheWindowStaysResponsive) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(std::nullopt);
    CreateForm();
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    // One tick each 20 ms would give about 20 during the 400 ms timeout; asking for more than 5
    // leaves room for a slow machine.
    heartbeat.start(20);
    const auto start = std::chrono::steady_clock::now();
    Check(server, TAnswer::Close, 400);
    const auto took = std::chrono::steady_clock::now() - start;
    // Gives a second notice time to appear before the list is compared.
    Wait(200);
    EXPECT_EQ(Messages(), std::vector<std::string>{failed});
    // Far above the 400 ms timeout but below the 8 s limit of WaitFor, so a check that ignores its
    // timeout fails here.
    EXPECT_LT(took, std::chrono::seconds(3));
    // The event loop ran while the check waited.
    EXPECT_GT(ticks, 5);
}

TEST_F(UpdateCheckTest, ClosingTheWindowDuringTheCheckAbandonsIt) {
    Settings("[settings]\r\nignore_all_updates=0\r\n");
    TLoopbackServer server;
    server.Answer(std::nullopt);
    CreateForm();
    Form->CheckUpdatesTimer()->stop();
    Form->SetUpdateService(server.Base(), 300);
    Form->CheckForUpdates();
    // The request must have reached the server, otherwise the window might close before the check
    // is under way.
    WaitFor([&server] { return !server.RequestLine.empty(); });
    EXPECT_TRUE(Form->close());
    EXPECT_FALSE(Form->UpdateThread()->Running());
    // Twice the 300 ms timeout, so a notice from the abandoned check would have shown by now.
    Wait(600);
    EXPECT_TRUE(UI.Dialogs.empty());
    // Destroying a window whose check runs is also quiet.
    CreateForm();
    Form->CheckUpdatesTimer()->stop();
    Form->SetUpdateService(server.Base(), 300);
    Form->CheckForUpdates();
    // Destroys the window without closing it first, the other way a running check can lose its
    // window.
    Form.reset();
    Wait(600);
    EXPECT_TRUE(UI.Dialogs.empty());
}

} // namespace zelk
