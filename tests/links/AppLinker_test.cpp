// Running external programs: the child process, the link's run, its Stop,
// its option table, and where programs may come from.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/wait.h>
#include <thread>

#include "links/AppLinker.h"
#include "links/TChildProcess.h"
#include "tests/support/FakeLink.h"
#include "tests/support/HeadlessLinkReport.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/QueuedDispatcher.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

// Drives an external program first through TChildProcess alone and then through a link, with a
// fake program whose first argument picks its behaviour. Lines from its two output streams flow to
// the link's line handler, and the tests steer a run from there, by setting Stop in the headless
// report or by throwing. Outcomes are read from the link's flags and from the dialogs the
// recording UI collects. The same runs are made with and without a GUI dispatcher, since waiting
// differs between the two. The last tests cover the option table, the program search and the
// dialog.
const std::string Links = testing::LinkProgramsFolder();
// Initialisers in one file run in order of definition, so Links must stay above this line. The
// name is appended without a separator, so the folder must end in one.
const std::string Fake = Links + "fake_program";

// Drops the stream of a line, so the result mixes standard output and standard error in the order
// RunToEnd returned them.
std::vector<std::string> RunToEndTexts(TChildProcess& child) {
    std::vector<std::string> lines;
    for (auto& l : RunToEnd(child))
        lines.push_back(l.Text);
    return lines;
}

// The program prints an argument in brackets, which makes its borders visible: an empty argument
// shows as "[]", and the "$(" text comes back unexpanded because no shell has read it.
TEST(ChildProcess, ArgumentsArriveWhole) {
    TChildProcess child(Fake,
                        {"args", "a file name.fas", "-starts with a dash", "it's \"quoted\"",
                         "$(touch /nonexistent)", ""},
                        "/");
    EXPECT_EQ(RunToEndTexts(child),
              (std::vector<std::string>{"[a file name.fas]", "[-starts with a dash]",
                                        "[it's \"quoted\"]", "[$(touch /nonexistent)]", "[]"}));
    EXPECT_TRUE(child.Exited());
    EXPECT_EQ(child.ExitStatus(), 0);
}

TEST(ChildProcess, LinesAreJoinedAcrossChunksAndSplitAtCarriageReturns) {
    TChildProcess child(Fake, {"pieces"}, "/");
    const std::vector<TChildProcess::TLine> lines = RunToEnd(child);
    std::vector<std::string> out, err;
    for (const auto& l : lines)
        (l.Stream == TChildProcess::stdOut ? out : err).push_back(l.Text);
    // The streams are compared separately because the order between two pipes is not fixed. The
    // last line arrives although no line end closed it.
    EXPECT_EQ(out, (std::vector<std::string>{"abcdef", "last without end"}));
    EXPECT_EQ(err, (std::vector<std::string>{"00:00 10Mb  16.7% Calc posteriors",
                                             "00:01 20Mb  50.0% Refining"}));
}

TEST(ChildProcess, ExitStatusSignalAndLargeOutput) {
    TChildProcess failing(Fake, {"exit", "3"}, "/");
    RunToEnd(failing);
    EXPECT_TRUE(failing.Exited());
    EXPECT_EQ(failing.ExitStatus(), 3);
    TChildProcess dying(Fake, {"signal"}, "/");
    RunToEnd(dying);
    // A death by signal is not an exit, so the cause is read from TermSignal() and not from
    // ExitStatus().
    EXPECT_FALSE(dying.Exited());
    EXPECT_EQ(dying.TermSignal(), SIGSEGV);
    // 100,000 lines of 100 characters on standard output while standard
    // error is written too: both pipes are drained, nothing blocks.
    TChildProcess big(Fake, {"big", "100000"}, "/");
    const auto lines = RunToEndTexts(big);
    // The count is the sum over both pipes: the 100,000 lines requested plus 200 more.
    EXPECT_EQ(lines.size(), 100000u + 200u);
    EXPECT_EQ(big.ExitStatus(), 0);
    // A program that cannot be started shows as an exception, not as an exit status to be checked
    // afterwards.
    EXPECT_THROW(TChildProcess("/nonexistent/program", {}, "/").Start({}), Exception);
}

TEST(AppLink, SuccessIsANormalExitWithStatusZero) {
    TRecordingUI ui;
    {
        // The inner block destroys the link before the dialogs are checked, so a dialog raised
        // during its destruction would fail the test too.
        TFakeLink ok(ui, {"exit", "0"});
        ok.Execute();
        EXPECT_EQ(ok.Completions, 1);
        EXPECT_TRUE(ok.Finished);
        EXPECT_EQ(ok.Handled, (std::vector<std::string>{"out line", "err line"}));
        EXPECT_EQ(ok.OutputLines, std::vector<std::string>{"out line"});
        EXPECT_EQ(ok.ErrorLines, std::vector<std::string>{"err line"});
    }
    EXPECT_TRUE(ui.Dialogs.empty());
    TFakeLink failing(ui, {"exit", "2"});
    failing.Execute();
    EXPECT_EQ(failing.Completions, 0);
    // An assertion that stops the test, since the next line indexes the first dialog.
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text,
              "Oh no! An error has occurred: External process finished with exit code 2");
    TFakeLink dying(ui, {"signal"});
    dying.Execute();
    EXPECT_EQ(dying.Completions, 0);
    EXPECT_TRUE(dying.TerminatedBySignal());
    // The list already holds the dialog of the failing link, so the newest entry is the one to
    // read. Signal 11 is SIGSEGV on Linux.
    EXPECT_EQ(ui.Dialogs.back().Text,
              "Oh no! An error has occurred: External process ended by signal 11");
}

// Signal 0 delivers nothing and merely asks whether the process can be signalled. That succeeds
// for a zombie as well, hence the second look at its state in /proc.
bool GoneNow(int pid) {
    if (::kill(pid, 0) != 0)
        return true;
    // Killed but not yet reaped by init: a zombie is gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The program name stands in parentheses and may itself hold blanks or ")", so the last one is
    // searched. In "123 (a b) Z 1" it is at index 8, and the state letter follows at 10.
    const std::size_t close = text.rfind(')');
    // If the process vanished after kill(), the file cannot be read and the text stays empty. That
    // counts as gone, and testing it first keeps substr() from being called with a wrapped index.
    return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

// A signal is delivered after kill() returns: a killed process is given a
// moment to end before it counts as still running.
bool Gone(int pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // The process is checked before the deadline is, so one that has already ended costs no sleep.
    while (!GoneNow(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A program that ignores SIGTERM is killed after the grace time; it and the
// program it started are gone, nothing is left to reap, and the link's
// folder goes with the link.
TEST(AppLink, StopEndsAHangingProgramAndItsGroup) {
    TRecordingUI ui;
    std::string folder;
    int grandchild = -1;
    const auto start = std::chrono::steady_clock::now();
    {
        TFakeLink link(ui, {"hang"});
        // Copied now because the folder is checked after the link has been destroyed.
        folder = link.TempDir;
        ASSERT_TRUE(std::filesystem::is_directory(folder));
        link.OnLine = [&](const std::string& line) {
            // rfind with position 0 is a prefix test. "started 4711" passes it, and substr(8)
            // leaves "4711", the process id of the program's own child.
            if (line.rfind("started ", 0) == 0) {
                grandchild = std::stoi(line.substr(8));
                // Stop is set once the grandchild's id is known, so its end can be checked below.
                HeadlessReport(link).Stop = true;
            }
        };
        link.Execute();
        EXPECT_TRUE(link.Cancelled);
        EXPECT_EQ(link.Completions, 0);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3));
    // Together with the upper bound this places the kill after a grace time of about two seconds.
    // An earlier end would mean that SIGTERM had sufficed.
    EXPECT_GE(took, std::chrono::milliseconds(1900)); // SIGTERM was ignored
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Gone(grandchild));
    // With WNOHANG the call returns 0 for a child still running, its id for one waiting to be
    // reaped, and -1 when there are no children. The grandchild is not our child, so it needs the
    // separate check above.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1); // no child of ours left
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST(AppLink, AProgramThatHonoursStopEndsAtOnce) {
    TRecordingUI ui;
    TFakeLink link(ui, {"politehang"});
    link.OnLine = [&](const std::string&) { HeadlessReport(link).Stop = true; };
    const auto start = std::chrono::steady_clock::now();
    link.Execute();
    // The limit lies below the 1900 ms that a program ignoring SIGTERM takes at least, so sitting
    // out the full grace time would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(link.Cancelled);
}

// With the GUI thread's dispatcher, the program's lines reach the link on
// that thread while it waits, and the run ends there once the end came.
TEST(AppLink, LinesAndTheEndComeThroughTheDispatcher) {
    TRecordingUI ui;
    // Declared before the link, so it is destroyed after it; the link's setup holds a bare pointer
    // to it.
    TQueuedDispatcher gui;
    TLinkSetup setup(ui);
    setup.Dispatcher = &gui;
    TFakeLink link(std::move(setup), {"exit", "0"});
    bool elsewhere = false;
    // The flag is sticky: one line handled on another thread stays recorded whatever follows.
    link.OnLine = [&](const std::string&) { elsewhere = elsewhere || !gui.OnGuiThread(); };
    link.Execute();
    EXPECT_FALSE(elsewhere);
    // Shows that the dispatcher was really used; the flag above would also stay false if no line
    // had come.
    EXPECT_GT(gui.CallsRun, 0);
    EXPECT_EQ(link.Handled, (std::vector<std::string>{"out line", "err line"}));
    EXPECT_EQ(link.Completions, 1);
    EXPECT_TRUE(ui.Dialogs.empty());
}

// A line handler that fails ends the program and the run with its message,
// also when it failed on the dispatcher's thread.
TEST(AppLink, AFailingLineHandlerEndsTheRun) {
    for (const bool withGui : {false, true}) {
        TRecordingUI ui;
        TQueuedDispatcher gui;
        TLinkSetup setup(ui);
        setup.Dispatcher = withGui ? &gui : nullptr;
        TFakeLink link(std::move(setup), {"politehang"});
        link.OnLine = [](const std::string&) { throw Exception("no such line"); };
        const auto start = std::chrono::steady_clock::now();
        link.Execute();
        // The program hangs until it is told to end, so a quick return shows that the exception
        // stopped it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_EQ(link.Completions, 0);
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, "Oh no! An error has occurred: no such line");
    }
}

struct TStopCase {
    const char* Name;
    bool WithGui; // the GUI thread's dispatcher, else none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const TStopCase& c, std::ostream* os) {
    *os << c.Name;
}

class LinkStop : public ::testing::TestWithParam<TStopCase> {};

// Stop pressed while the program runs is answered within 0.2 s: the link's
// wait ends, the program and its group are gone, nothing is completed.
TEST_P(LinkStop, IsAnsweredWithin200ms) {
    TRecordingUI ui;
    TQueuedDispatcher gui;
    TLinkSetup setup(ui);
    setup.Dispatcher = GetParam().WithGui ? &gui : nullptr;
    TFakeLink link(std::move(setup), {"politehang"});
    // Atomic because the line handler writes it while the user thread polls it.
    std::atomic<int> grandchild{-1};
    link.OnLine = [&](const std::string& line) {
        if (line.rfind("started ", 0) == 0)
            grandchild = std::stoi(line.substr(8));
    };
    std::atomic<std::int64_t> pressedAt{0};
    std::thread user([&] {
        // Waits for the grandchild's id, at most 5000 rounds of 1 ms or more, so a program that
        // fails to start cannot hold up the join.
        for (int i = 0; grandchild.load() < 0 && i < 5000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Taken before Stop is set, so the measured time covers the whole answer and cannot come
        // out too short.
        pressedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        HeadlessReport(link).Stop = true;
    });
    link.Execute();
    const auto answered = std::chrono::steady_clock::now();
    // The thread refers to the link and writes pressedAt, so it must end before that value is used
    // and before the link goes.
    user.join();
    const auto pressed =
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(pressedAt));
    const auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(answered - pressed).count();
    RecordProperty("StopLatencyMs", static_cast<int>(latency));
    EXPECT_LT(latency, 200);
    EXPECT_TRUE(link.Cancelled);
    EXPECT_EQ(link.Completions, 0);
    EXPECT_TRUE(Gone(grandchild));
    EXPECT_TRUE(ui.Dialogs.empty());
}

// The generator makes the case name part of the test name, as in
// Table/LinkStop.IsAnsweredWithin200ms/GuiThread, so names must be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(Table, LinkStop,
                         ::testing::Values(TStopCase{"NoGuiThread", false},
                                           TStopCase{"GuiThread", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

class OptionTable : public ::testing::Test {
protected:
    void SetUp() override {
        Table = Link.TempDir + "options.xml";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test reads it. The table mixes attribute names in upper and lower
        // case, a name with blanks around it and a nested group.
        std::ofstream(Table) << R"(<?xml version="1.0"?>
<options>
  <group name="Gaps">
    <integer NAME="Max Iterations" CMD="-maxiters" default="16"/>
    <double name=" Gap Open " cmd="-gapopen" default="-1.0"/>
    <flag name="Diagonals" cmd="-diags"/>
  </group>
  <group name="Nested">
    <inner name="Deep">
      <double name="Deep" cmd="-deep"/>
    </inner>
  </group>
</options>
)";
        Link.XMLFile = Table;
    }
    TRecordingUI UI;
    // Must follow UI, which it is constructed with; members are initialised in order of
    // declaration.
    TFakeLink Link{UI, {}};
    std::string Table;
};

TEST_F(OptionTable, NamesMapToFlags) {
    std::vector<std::string> flags;
    // "Unknown=1" matches no entry and is dropped without failing the call, while "Diagonals=ON"
    // gives its bare flag.
    ASSERT_TRUE(Link.BuildOptionFlags(
        {"Max Iterations=16", "Gap Open=-2.5", "Diagonals=ON", "Unknown=1", "Deep=0.5"}, flags));
    EXPECT_EQ(flags,
              (std::vector<std::string>{"-maxiters=16", "-gapopen=-2.5", "-diags", "-deep=0.5"}));
    EXPECT_FALSE(Link.BuildOptionFlags({}, flags));
    const auto spec = FindOptionSpec(Table, "Max Iterations");
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->Default, "16");
    EXPECT_EQ(spec->Tag, "integer");
}

TEST_F(OptionTable, AFlagWithoutAValueIsOneArgument) {
    // The base arguments from the options: "-maxiters=16" is two, "-diags" one.
    class TMapped : public TAppLink {
    public:
        using TAppLink::TAppLink;
        void PrepareInput() override {}
        std::vector<std::string> Arguments() { return ProcessArguments(); }
    } mapped(UI, true);
    mapped.XMLFile = Table;
    mapped.AddOption("Max Iterations=16");
    mapped.AddOption("Diagonals=ON");
    // The flag comes first although it was added last, and "-maxiters=16" is split at the "=".
    EXPECT_EQ(mapped.Arguments(), (std::vector<std::string>{"-diags", "-maxiters", "16"}));
    EXPECT_THROW(mapped.AddOption("Diagonals=OFF"), Exception);
    mapped.XMLFile = Table + ".missing";
    EXPECT_THROW(mapped.Arguments(), Exception);
    EXPECT_EQ(UI.Dialogs.back().Text, "Oh no! An error has occurred: Missing XML config file for "
                                      "applinker: " +
                                          Table + ".missing");
}

TEST(AppLinkPrograms, OnlyTheSystemsPrograms) {
    // Expects a system where the search finds sh in /usr/bin.
    EXPECT_EQ(FindProgram("sh", ""), std::optional<std::string>("/usr/bin/sh"));
    EXPECT_EQ(FindProgram("fake_program", Fake), Fake);
    EXPECT_FALSE(FindProgram("x", "relative/path"));
    EXPECT_FALSE(FindProgram("no-such-program-here", ""));
    // A copy in a temporary folder is refused.
    const TPrivateTempFolder temp;
    const std::string copy = temp.PathOf("fake_program");
    std::filesystem::copy_file(Fake, copy);
    // Makes the copy executable, so the refusal below cannot come from a missing permission.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    EXPECT_FALSE(FindProgram("fake_program", copy));
    const auto info = ProbeProgram(Links + "fake_muscle3", {"-version"});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Major, 3);
    EXPECT_EQ(info->Minor, 8);
    EXPECT_FALSE(ProbeProgram("/nonexistent", {}));
}

TEST(AppLink, ACancelledDialogRunsNothingButTheOldOutputGoes) {
    TRecordingUI ui;
    class TDialogLink : public TAppLink {
    public:
        using TAppLink::TAppLink;
        int Prepared = 0;
        void PrepareInput() override { ++Prepared; }
    } link(ui);
    link.ExecutablePath = Fake;
    link.OutFile = link.TempDir + "old.out";
    std::ofstream(link.OutFile) << "old";
    // An empty table is enough to get as far as the dialog; the second run shows what happens
    // without the file.
    link.XMLFile = link.TempDir + "table.xml";
    std::ofstream(link.XMLFile) << "<options/>";
    link.Execute(); // the headless dialog answers Cancel
    EXPECT_TRUE(link.Cancelled);
    // Cancel is answered before the input is prepared, yet the output of an earlier run has
    // already been removed.
    EXPECT_EQ(link.Prepared, 0);
    EXPECT_FALSE(std::filesystem::exists(link.OutFile));
    // Without the option table the dialog cannot be shown.
    link.XMLFile = link.TempDir + "missing.xml";
    link.Execute();
    EXPECT_EQ(ui.Dialogs.back().Text,
              "Error in the Application Linker during the Execute command. Error is: A required "
              "internal XML File for Application Linker is missing (" +
                  link.XMLFile + ").");
}

} // namespace
} // namespace zelk
