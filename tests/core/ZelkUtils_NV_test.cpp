/*
 * Checks how errors are raised, shown and reported, and how threads are counted, joined and freed.
 * Tests that expect or rule out a dialog construct a TRecordingUI first and then read its Dialogs
 * list, so the recorder has to exist before the call under test. Thread tests compare
 * RunningThreadCount with a value taken at their start, since the count is shared and need not
 * begin at zero. What a thread writes is read back through atomics, or after WaitFor has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// Turns the raise into a value that a test can inspect. A normal return is recorded as a failure,
// and the empty exception then only gives the caller something to go on with.
Exception Catch(std::int32_t code, const std::string& message, bool silent) {
    try {
        RaiseErrorMessage(code, message, silent);
    } catch (const Exception& e) {
        return e;
    }
    ADD_FAILURE() << "RaiseErrorMessage returned";
    return Exception("");
}

// One row holds the arguments for RaiseErrorMessage and what must come of them. ShownButtons is
// compared only when DialogsShown is above zero, so silent rows leave it 0.
struct RaiseCase {
    std::int32_t Code;
    bool Silent;
    std::string RaisedMessage;
    std::int32_t RaisedHelp;
    int DialogsShown;
    TMsgDlgButtons ShownButtons;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing row,
// instead of dumping the bytes of the struct.
void PrintTo(const RaiseCase& c, std::ostream* os) {
    *os << "code " << c.Code << (c.Silent ? " silent" : " shown");
}

class RaiseErrorMessageTable : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseErrorMessageTable, RaisesAndShowsAsSpecified) {
    const RaiseCase c = GetParam();
    TRecordingUI ui;
    const Exception e = Catch(c.Code, "msg", c.Silent);
    EXPECT_EQ(e.Message(), c.RaisedMessage);
    EXPECT_EQ(e.HelpContext(), c.RaisedHelp);
    // An ASSERT, because Dialogs[0] may be read below only if the count is right.
    ASSERT_EQ(static_cast<int>(ui.Dialogs.size()), c.DialogsShown);
    if (c.DialogsShown > 0) {
        EXPECT_EQ(ui.Dialogs[0].Text, "msg");
        EXPECT_EQ(ui.Dialogs[0].Kind, mtWarning);
        EXPECT_EQ(ui.Dialogs[0].Buttons, c.ShownButtons);
    }
}

// A silent raise carries the text in the exception, while a shown one has given it to the dialog
// and raises empty, which ShowErrorMessage later ignores. Code 4512 keeps its number as help
// context and adds the Help button; 4523 shown also gets the button but is raised with 0.
INSTANTIATE_TEST_SUITE_P(
    Codes, RaiseErrorMessageTable,
    ::testing::Values(
        // user stop: nothing shown, empty message, no help context
        RaiseCase{4524, false, "", 0, 0, 0}, RaiseCase{4524, true, "", 0, 0, 0},
        // 4523 stands for no help context
        RaiseCase{4523, true, "msg", 0, 0, 0}, RaiseCase{4511, true, "msg", 4511, 0, 0},
        RaiseCase{-7, true, "msg", 0, 0, 0},
        // shown first, then raised empty
        RaiseCase{0, false, "", 0, 1, mbOK}, RaiseCase{4512, false, "", 4512, 1, mbOK | mbHelp},
        RaiseCase{4523, false, "", 0, 1, mbOK | mbHelp}));

TEST(RaiseAndShowError, WarnsWithOkThenRaisesEmpty) {
    TRecordingUI ui;
    try {
        RaiseAndShowError("careful");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "");
        EXPECT_EQ(e.HelpContext(), 0);
    }
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbOK);
}

TEST(ShowErrorMessage, EmptyMessageShowsNothingAndHelpOnlyForPositiveContext) {
    TRecordingUI ui;
    ShowErrorMessage(Exception(""));
    EXPECT_TRUE(ui.Dialogs.empty());
    ShowErrorMessage(Exception("a", 0));
    ShowErrorMessage(Exception("b", -3));
    // Here 4523 is kept as an ordinary positive context, unlike in RaiseErrorMessage, which raises
    // it as 0.
    ShowErrorMessage(Exception("c", 4523));
    ASSERT_EQ(ui.Dialogs.size(), 3u);
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbOK);
    EXPECT_EQ(ui.Dialogs[1].Buttons, mbOK);
    EXPECT_EQ(ui.Dialogs[2].Buttons, mbOK | mbHelp);
    EXPECT_EQ(ui.Dialogs[2].HelpContext, 4523);
    EXPECT_EQ(ui.Dialogs[2].Kind, mtError);
}

TEST(ShowErrorReport, MemoryWordingOnlyForExactClassName) {
    const std::string mem = ErrorReportText("EOutOfMemory", "whatever");
    EXPECT_EQ(mem, "The current analysis cannot be completed because Zelk is not able to \n"
                   "allocate sufficient memory from the system. This is not an error but \n"
                   "rather a limitation due the intensive memory requirements of the "
                   "calculation \nrequested and the data used.");
    // The lower-case name must miss the memory wording, so the general text comes back with both
    // class name and message filled in.
    const std::string general = ErrorReportText("eoutofmemory", "boom");
    EXPECT_EQ(general, "An error has occured preventing the current action from being "
                       "completed. \nDescription: eoutofmemory\nMessage: boom\n"
                       "The authors would greatly appreciate your help in resolving this "
                       "error. \nTo help, please submit a bug report at " +
                           ZelkWebSiteUrl() + "/bugs");
    TRecordingUI ui;
    ShowErrorReport("EOutOfMemory", "x");
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Caption, "Oh no! ZELK encountered an error!");
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbOK);
}

TEST(DescribeException, NamesMemoryFailuresAsOutOfMemory) {
    // The name given to std::bad_alloc is the exact one for which ErrorReportText picks its memory
    // wording.
    EXPECT_EQ(DescribeException(std::make_exception_ptr(std::bad_alloc())).ClassName,
              "EOutOfMemory");
    const TExceptionInfo info = DescribeException(std::make_exception_ptr(Exception("m", 3)));
    EXPECT_EQ(info.ClassName, "Exception");
    EXPECT_EQ(info.Message, "m");
}

// Adds one to a counter owned by the test for each run of Execute. The counter is held by
// reference, so it has to outlive the thread.
class CountingThread : public TZELKThread {
public:
    explicit CountingThread(std::atomic<int>& runs) : TZELKThread(true), FRuns(runs) {}

protected:
    void Execute() override { FRuns.fetch_add(1); }

private:
    std::atomic<int>& FRuns;
};

// Lets an exception leave Execute. The base class has to catch it, as an exception escaping a
// thread's top function would end the process.
class ThrowingThread : public TZELKThread {
public:
    ThrowingThread() : TZELKThread(true) {}

protected:
    void Execute() override { RaiseErrorMessage(4511, "No common sites found."); }
};

class StopAwareThread : public TZELKThread {
public:
    StopAwareThread() : TZELKThread(true) {}
    // Tells the test that Execute is really running, so that destruction meets a busy thread and
    // not one that has yet to begin.
    std::atomic<bool> Entered{false};

protected:
    void Execute() override {
        Entered = true;
        while (!Terminated()) {
        }
    }
};

TEST(TZELKThread, CountReturnsWhereItWasInAnyDestructionOrder) {
    const int before = RunningThreadCount.load();
    std::atomic<int> runs{0};
    {
        auto a = std::make_unique<CountingThread>(runs);
        auto b = std::make_unique<CountingThread>(runs);
        auto c = std::make_unique<CountingThread>(runs);
        EXPECT_EQ(RunningThreadCount.load(), before + 3);
        a->Start();
        c->Start();
        c->WaitFor();
        b.reset(); // never started: ends without running Execute
        // Finishing is not enough to be uncounted: c has been joined but still exists, so a and c
        // make before + 2 and only the destroyed b is gone.
        EXPECT_EQ(RunningThreadCount.load(), before + 2);
        a->WaitFor();
    }
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(RunningThreadCount.load(), before);
}

TEST(TZELKThread, RunsOnA4MiBStackAndKeepsItsException) {
    ThrowingThread t;
    t.Start();
    t.WaitFor();
    ASSERT_TRUE(t.Outcome().HasFailure());
    EXPECT_EQ(t.Outcome().Failure().ClassName, "Exception");
    EXPECT_EQ(t.Outcome().Failure().Message, "No common sites found.");
}

TEST(TZELKThread, TerminationHandlerRunsAfterExecute) {
    std::atomic<int> runs{0};
    bool handled = false;
    CountingThread t(runs);
    // The flag becomes true only if Execute has already counted its run, which proves the order.
    // It is a plain bool, so WaitFor must not return before the handler is done.
    t.SetOnTerminate([&](TZELKThread&) { handled = runs.load() == 1; });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(handled);
}

TEST(TZELKThread, AFailingTerminationHandlerGetsTheErrorReport) {
    TRecordingUI ui;
    std::atomic<int> runs{0};
    CountingThread t(runs);
    t.SetOnTerminate(
        [](TZELKThread&) { RaiseErrorMessage(4511, "The display could not be made."); });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Caption, ErrorReportTitle);
    EXPECT_EQ(ui.Dialogs[0].Text, ErrorReportText("Exception", "The display could not be made."));
}

TEST(TZELKThread, DestroyingARunningThreadTerminatesAndJoinsIt) {
    auto t = std::make_unique<StopAwareThread>();
    t->Start();
    while (!t->Entered) {
    }
    t.reset(); // would hang if the flag were not set before joining
    SUCCEED();
}

TEST(TZELKThread, SelfFreeingThreadReleasesItsCount) {
    const int before = RunningThreadCount.load();
    std::atomic<int> runs{0};
    std::atomic<bool> done{false};
    auto t = std::make_unique<CountingThread>(runs);
    t->SetFreeOnTerminate(true);
    t->SetOnTerminate([&](TZELKThread&) { done = true; });
    // After release the thread owns itself and the test must not touch it again. The loop below
    // waits on the shared count instead, which also keeps runs and done alive while the thread
    // uses them.
    t.release()->Start();
    while (RunningThreadCount.load() != before) {
    }
    EXPECT_TRUE(done.load());
    EXPECT_EQ(runs.load(), 1);
}

// A thread that notes the live count while its object is destroyed.
class CountNotingThread : public TZELKThread {
public:
    explicit CountNotingThread(std::atomic<int>& countInDestructor)
        : TZELKThread(true), FCount(countInDestructor) {}
    // A derived destructor runs before that of its base, so the value noted is the count while the
    // base part still exists.
    ~CountNotingThread() override { FCount = RunningThreadCount.load(); }

private:
    std::atomic<int>& FCount;
};

// A waiter woken by the freed handler finds the count settled: the thread
// is counted while its object is destroyed and uncounted before the handler.
TEST(TZELKThread, ASelfFreeingThreadIsUncountedAfterItsObjectAndBeforeItsFreedHandler) {
    const int before = RunningThreadCount.load();
    // Both start at -1, which no count can be here, so the loop below can tell that the handler
    // has written its value.
    std::atomic<int> inDestructor{-1};
    std::atomic<int> inHandler{-1};
    auto t = std::make_unique<CountNotingThread>(inDestructor);
    t->SetFreeOnTerminate(true);
    t->SetOnFreed([&] { inHandler = RunningThreadCount.load(); });
    t.release()->Start();
    while (inHandler.load() < 0) {
    }
    EXPECT_EQ(inDestructor.load(), before + 1);
    EXPECT_EQ(inHandler.load(), before);
}

TEST(TZELKThread, AnOwnedThreadIsUncountedOnceJoined) {
    const int before = RunningThreadCount.load();
    std::atomic<int> inDestructor{-1};
    {
        CountNotingThread t(inDestructor);
        t.Start();
        t.WaitFor();
        // WaitFor alone leaves the thread counted; the count falls when the end of the block
        // destroys t.
        EXPECT_EQ(RunningThreadCount.load(), before + 1);
    }
    EXPECT_EQ(inDestructor.load(), before + 1);
    EXPECT_EQ(RunningThreadCount.load(), before);
}

} // namespace

} // namespace zelk
