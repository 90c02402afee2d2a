/*
 * Checks how a default browser is found, how its arguments are built, and how it is started and
 * watched to its end. Each fixture test gets a fresh temporary root, and Env points the search at
 * folders below it, so a test decides what is installed by writing scripts, desktop entries and
 * default lists there. The argument tests need no files and compare lists of strings. The last
 * tests run real scripts as child processes and poll them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/TBrowserCommand.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// A home with its configuration and data folders, and a folder of programs
// that is the whole search path.
class BrowserCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zelk-browser-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters, so it needs a string of its own to
        // change. If it fails, the test body is skipped.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = tmpl;
        fs::create_directories(Root / "bin");
        fs::create_directories(Root / "home/.config");
        fs::create_directories(Root / "home/.local/share/applications");
        fs::create_directories(Root / "share/applications");
        Env.Path = (Root / "bin").string();
        Env.Home = (Root / "home").string();
        // This folder is not made here; Write creates it when a test puts a default list there.
        Env.XdgConfigDirs = (Root / "etc").string();
        Env.XdgDataDirs = (Root / "share").string();
    }
    void TearDown() override {
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(Root, ec);
    }

    // An executable shell script in the programs folder.
    fs::path Program(const std::string& name, const std::string& body = "exit 0\n") const {
        const fs::path file = Root / "bin" / name;
        Write(file, "#!/bin/sh\n" + body);
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement. The script is then complete
        // and no longer open for writing, which matters because a system may refuse to run a file
        // that is.
        std::ofstream(file, std::ios::binary) << text;
    }
    void DesktopEntry(const std::string& id, const std::string& body,
                      const std::string& folder = "share/applications") const {
        // The body continues the same group, so callers add just keys such as Exec. Writing the
        // same id to the same folder again replaces the entry.
        Write(Root / folder / id, "[Desktop Entry]\nType=Application\nName=A browser\n" + body);
    }
    void DefaultHandler(const std::string& ids, const std::string& list = "home/.config") const {
        Write(Root / list / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=" + ids + "\n");
    }

    fs::path Root;
    TBrowserEnvironment Env;
};

TEST_F(BrowserCommandTest, NothingFoundWithoutABrowser) {
    Program("xdg-open", "echo 'no method available' >&2; exit 3\n"); // an opener is no browser
    // The list is split at colons and an item may carry arguments. Neither program exists, and the
    // default handler below has no entry, so each source comes up empty.
    Env.Browser = "not-installed:also-missing %s";
    DefaultHandler("missing.desktop;");
    EXPECT_FALSE(FindDefaultBrowser(Env).has_value());
}

TEST_F(BrowserCommandTest, TheDesktopsDefaultHandlerComesFirst) {
    const fs::path handler = Program("my-browser");
    Program("firefox");
    // Firefox is both installed and named by the variable, so it would be found if the default
    // handler did not come first.
    Env.Browser = "firefox";
    DesktopEntry("my.desktop", "Exec=my-browser --new-tab %u\n");
    // The first id has no entry and must be passed over, not end the search.
    DefaultHandler("gone.desktop;my.desktop;");
    const auto found = FindDefaultBrowser(Env);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Program, handler.string());
    // The field code %u of the entry comes back as %s, the placeholder that BrowserArguments
    // fills.
    EXPECT_EQ(found->Parameters, (std::vector<std::string>{"--new-tab", "%s"}));
}

TEST_F(BrowserCommandTest, AUsersEntryHidesTheSystemsAndAHiddenOneCountsAsNone) {
    Program("system-browser");
    Program("user-browser");
    DesktopEntry("b.desktop", "Exec=system-browser %U\n");
    DesktopEntry("b.desktop", "Exec=user-browser %U\n", "home/.local/share/applications");
    DefaultHandler("b.desktop", "etc");
    auto found = FindDefaultBrowser(Env);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Program, (Root / "bin/user-browser").string());

    // Overwrites the user's entry. The system's entry with the same id is still there, but the
    // hidden one must keep it from being used.
    DesktopEntry("b.desktop", "Exec=user-browser %U\nHidden=true\n",
                 "home/.local/share/applications");
    EXPECT_FALSE(FindDefaultBrowser(Env).has_value());
}

TEST_F(BrowserCommandTest, AnEntryWhoseTryExecIsMissingIsSkipped) {
    Program("second");
    // Both entries run the same installed program, so the --private parameter is what tells which
    // of them was chosen.
    DesktopEntry("first.desktop", "TryExec=not-there\nExec=second %u\n");
    DesktopEntry("second.desktop", "Exec=second --private %u\n");
    DefaultHandler("first.desktop;second.desktop");
    const auto found = FindDefaultBrowser(Env);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Parameters, (std::vector<std::string>{"--private", "%s"}));
}

TEST_F(BrowserCommandTest, TheBrowserVariableComesNextThenTheUsualPrograms) {
    const fs::path chosen = Program("chosen");
    Program("firefox");
    Env.Browser = "missing:chosen --url=%s";
    auto found = FindDefaultBrowser(Env);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Program, chosen.string());
    EXPECT_EQ(found->Parameters, (std::vector<std::string>{"--url=%s"}));

    Env.Browser.clear();
    found = FindDefaultBrowser(Env);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Program, (Root / "bin/firefox").string());
    EXPECT_EQ(found->Parameters, (std::vector<std::string>{"%s"}));
}

TEST_F(BrowserCommandTest, AProgramThatIsNotExecutableIsNotABrowser) {
    const fs::path file = Program("firefox");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Where the file may be run in spite of its permissions, the check below would prove nothing.
    if (::access(file.c_str(), X_OK) == 0)
        GTEST_SKIP() << "this user may run any file";
    EXPECT_FALSE(FindDefaultBrowser(Env).has_value());
}

struct TArgumentsCase {
    const char* Name;
    std::vector<std::string> Parameters;
    std::vector<std::string> Expected; // after the program
};
void PrintTo(const TArgumentsCase& c, std::ostream* os) {
    *os << c.Name;
}

class BrowserArgumentsTest : public ::testing::TestWithParam<TArgumentsCase> {};

TEST_P(BrowserArgumentsTest, TheAddressIsOneArgument) {
    // Holds a space and shell characters that would split or run if a shell saw them, and a %s of
    // its own that must not be filled in again.
    const std::string address = "https://example.org/a b;$(rm -rf x)&c=%s";
    std::vector<std::string> expected{"/bin/browser"};
    for (std::string e : GetParam().Expected) {
        // The expected lists use a seven-letter marker for the address, which is put in here,
        // inside a longer parameter if need be.
        if (const std::size_t at = e.find("ADDRESS"); at != std::string::npos)
            e.replace(at, 7, address);
        expected.push_back(e);
    }
    EXPECT_EQ(BrowserArguments({"/bin/browser", GetParam().Parameters}, address), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserArgumentsTest,
    ::testing::Values(
        TArgumentsCase{"Placeholder", {"%s"}, {"ADDRESS"}},
        TArgumentsCase{"InsideAParameter", {"-a", "--url=%s"}, {"-a", "--url=ADDRESS"}},
        TArgumentsCase{"OnlyTheFirst", {"%s", "%s"}, {"ADDRESS", "%s"}},
        TArgumentsCase{"NoneGoesInFront", {"--new-window"}, {"ADDRESS", "--new-window"}},
        TArgumentsCase{"NoParameters", {}, {"ADDRESS"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DesktopExecArgumentsTest, QuotesEscapesAndFieldCodes) {
    EXPECT_EQ(DesktopExecArguments("browser %u"), (std::vector<std::string>{"browser", "%s"}));
    // %i stands alone and vanishes with its whole argument, while %c inside a parameter leaves
    // "--class=" behind. %F becomes the placeholder just as %u does.
    EXPECT_EQ(DesktopExecArguments("\"/opt/my browser/run\" --class=%c %i -x %F"),
              (std::vector<std::string>{"/opt/my browser/run", "--class=", "-x", "%s"}));
    // Inside quotes a backslash keeps the next quote as text, and a doubled percent sign gives a
    // single one.
    EXPECT_EQ(DesktopExecArguments("b \"say \\\"hi\\\"\" 100%% %k"),
              (std::vector<std::string>{"b", "say \"hi\"", "100%"}));
    EXPECT_TRUE(DesktopExecArguments("   ").empty());
}

// Polls up to 500 times with 10 ms between, so about five seconds. An answer of Running means that
// the child had not ended by then.
TChildStatus WaitForEnd(pid_t child) {
    for (int i = 0; i < 500; ++i) {
        const TChildStatus status = PollChild(child);
        if (status != TChildStatus::Running)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TChildStatus::Running;
}

TEST_F(BrowserCommandTest, TheStartedBrowserGetsTheAddressAndItsEndIsSeen) {
    const fs::path out = Root / "args";
    // The script writes each argument on a line of its own and then tries to read its input. If it
    // could read a line it would exit with 9, so success also shows that the input was empty.
    const fs::path browser =
        Program("recorder", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() +
                                "'\nread line && exit 9\nexit 0\n");
    // The touch command would leave a file behind if a shell expanded the address; both the root
    // and the current folder are searched for it below.
    const std::string address = "https://example.org/x?a=1&b=$(touch pwned)";
    const pid_t child = StartBrowser({browser.string(), {"--new-tab", "%s"}}, address);
    ASSERT_GT(child, 0);
    // Its standard input is empty, so it ends well.
    EXPECT_EQ(WaitForEnd(child), TChildStatus::Succeeded);
    std::ifstream in(out);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "--new-tab");
    EXPECT_EQ(second, address);
    // A third line would mean that the address had been split or an argument added.
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_FALSE(fs::exists(Root / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));

    const fs::path failing = Program("failing", "exit 4\n");
    const pid_t second_child = StartBrowser({failing.string(), {}}, address);
    ASSERT_GT(second_child, 0);
    EXPECT_EQ(WaitForEnd(second_child), TChildStatus::Failed);
}

TEST_F(BrowserCommandTest, AProgramThatCannotRunIsNotStarted) {
    const fs::path broken = Root / "bin/broken";
    // The file may be executed but its interpreter does not exist, so the start itself fails and
    // the caller gets a negative number instead of a child.
    Write(broken, "#!/no/such/interpreter\n");
    fs::permissions(broken, fs::perms::owner_all);
    EXPECT_LT(StartBrowser({broken.string(), {"%s"}}, "https://example.org"), 0);
}

} // namespace

} // namespace zelk
