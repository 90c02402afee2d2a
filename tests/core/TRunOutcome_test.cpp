// The one outcome of a worker thread: how its work ended, recorded by the
// base's run method before the termination handler reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/TRunOutcome.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {
namespace {

// A thread whose work, failure display and release are scripted.
class TScriptedThread final : public TZELKThread {
public:
    TScriptedThread() : TZELKThread(true) {}
    std::function<void(TScriptedThread&)> Work;
    // The answer of ShowFailure; Throws: showing fails.
    bool Shows = false;
    bool ShowThrows = false;
    int ShowCalls = 0;
    // Atomic because the thread sets it and the termination handler or the test may read it from
    // elsewhere.
    std::atomic<bool> Released{false};

protected:
    void Execute() override {
        // The "Completed" case has no work. Calling an empty function would throw and turn that
        // case into a failure.
        if (Work)
            Work(*this);
    }
    bool ShowFailure(const std::exception_ptr&) override {
        // Counted before the throw, so a display that fails still counts as one offer.
        ++ShowCalls;
        if (ShowThrows)
            throw std::runtime_error("the display is gone");
        return Shows;
    }
    void AfterRun() noexcept override { Released = true; }
};

struct TEndCase {
    std::string Name;
    std::function<void(TScriptedThread&)> Work;
    bool Shows;
    bool ShowThrows;
    TRunEnd End;
    // Also decides whether a failure is expected at all. "QuietEnd" has a class name but an empty
    // message, so it counts as a failure.
    std::string ClassName; // empty: no failure
    std::string Message;
    bool OutOfMemory;
};

void PrintTo(const TEndCase& c, std::ostream* os) {
    *os << c.Name;
}

class ThreadOutcome : public ::testing::TestWithParam<TEndCase> {};

TEST_P(ThreadOutcome, IsRecordedBeforeTheHandlerAndAfterTheRelease) {
    const TEndCase& c = GetParam();
    TScriptedThread t;
    // The script must be in place before Start(), since the thread reads these fields without a
    // lock.
    t.Work = c.Work;
    t.Shows = c.Shows;
    t.ShowThrows = c.ShowThrows;
    TRunOutcome seen;
    bool releasedFirst = false;
    t.SetOnTerminate([&](TZELKThread& ended) {
        // Copies the outcome as the handler sees it. A record made after the handler would leave
        // the copy at Completed, and the failing and stopped cases would show it.
        seen = ended.Outcome();
        releasedFirst = t.Released.load();
    });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(releasedFirst);
    EXPECT_EQ(seen.End, c.End);
    EXPECT_EQ(t.Outcome().End, c.End);
    EXPECT_EQ(seen.HasFailure(), !c.ClassName.empty());
    EXPECT_EQ(seen.Failure().ClassName, c.ClassName);
    EXPECT_EQ(seen.Failure().Message, c.Message);
    EXPECT_EQ(seen.OutOfMemory(), c.OutOfMemory);
    // Only a failure is offered to the thread to show.
    EXPECT_EQ(t.ShowCalls, c.ClassName.empty() ? 0 : 1);
}

// The recorded class name is not the C++ type: a runtime_error is reported as "Exception",
// bad_alloc as "EOutOfMemory", and a thrown int as "Exception" with the text "Unknown error".
INSTANTIATE_TEST_SUITE_P(
    Ends, ThreadOutcome,
    ::testing::Values(
        TEndCase{"Completed", {}, false, false, TRunEnd::Completed, "", "", false},
        TEndCase{"StoppedDuringTheWork", [](TScriptedThread& t) { t.Terminate(); }, false, false,
                 TRunEnd::Stopped, "", "", false},
        TEndCase{"Failed", [](TScriptedThread&) { throw Exception("no sites"); }, false, false,
                 TRunEnd::Failed, "Exception", "no sites", false},
        // A failure beats a stop asked for before it.
        TEndCase{"FailedAfterAStop",
                 [](TScriptedThread& t) {
                     // Terminate just asks for a stop; the work goes on to the throw, and the
                     // failure is what gets recorded.
                     t.Terminate();
                     throw std::runtime_error("late");
                 },
                 false, false, TRunEnd::Failed, "Exception", "late", false},
        TEndCase{"OutOfMemory", [](TScriptedThread&) { throw std::bad_alloc(); }, false, false,
                 TRunEnd::Failed, "EOutOfMemory", "Out of memory", true},
        TEndCase{"ShownByTheThread", [](TScriptedThread&) { throw Exception("no sites"); }, true,
                 false, TRunEnd::FailureShown, "Exception", "no sites", false},
        TEndCase{"QuietEnd", [](TScriptedThread&) { throw Exception(std::string()); }, false, false,
                 TRunEnd::FailureShown, "Exception", "", false},
        // Showing it failed: the failure is still the completion's to show.
        TEndCase{"ShowingFailed", [](TScriptedThread&) { throw Exception("no sites"); }, true, true,
                 TRunEnd::Failed, "Exception", "no sites", false},
        TEndCase{"NotAnException", [](TScriptedThread&) { throw 7; }, false, false, TRunEnd::Failed,
                 "Exception", "Unknown error", false}),
    [](const auto& info) { return info.param.Name; });

TEST(RunOutcome, TheMadeOutcomesSayWhatTheyAre) {
    const TRunOutcome completed;
    EXPECT_TRUE(completed.Completed());
    EXPECT_FALSE(completed.HasFailure());
    EXPECT_EQ(completed.Failure().ClassName, "");
    EXPECT_TRUE(TRunOutcome::Stop().Stopped());
    EXPECT_FALSE(TRunOutcome::Stop().HasFailure());
    const TRunOutcome failed = TRunOutcome::Fail(std::make_exception_ptr(std::bad_alloc()));
    EXPECT_EQ(failed.End, TRunEnd::Failed);
    EXPECT_TRUE(failed.OutOfMemory());
    // The second argument marks the failure as already shown. It stays a failure, so HasFailure()
    // holds as well.
    const TRunOutcome shown = TRunOutcome::Fail(std::make_exception_ptr(Exception("x")), true);
    EXPECT_TRUE(shown.FailureShown());
    EXPECT_TRUE(shown.HasFailure());
    EXPECT_FALSE(shown.OutOfMemory());
}

// A run made in place on the calling thread gets the record a thread gets.
TEST(RunOutcome, ARunInPlaceIsRecordedAsAThreadsRunIs) {
    bool stop = false;
    const auto stopped = [&stop] { return stop; };
    EXPECT_EQ(RecordRun([] {}, stopped).End, TRunEnd::Completed);
    // The work sets the flag itself, so the run ends as Stopped only if the flag is asked for
    // after the work. It stays true from here on, and the failing runs below must still be
    // recorded as failures.
    EXPECT_EQ(RecordRun([&stop] { stop = true; }, stopped).End, TRunEnd::Stopped);
    const auto fail = [] { throw Exception("no sites"); };
    const TRunOutcome failed = RecordRun(fail, stopped);
    EXPECT_EQ(failed.End, TRunEnd::Failed);
    EXPECT_EQ(failed.Failure().Message, "no sites");
    int offered = 0;
    // Counts the offer and answers true, since offered is 1 after the first call. The same failure
    // that ended as Failed without a display now ends as FailureShown.
    const auto show = [&offered](const std::exception_ptr&) { return ++offered > 0; };
    EXPECT_EQ(RecordRun(fail, stopped, show).End, TRunEnd::FailureShown);
    EXPECT_EQ(offered, 1);
    // No display is passed here: the empty message alone makes the end count as shown.
    EXPECT_EQ(RecordRun([] { throw Exception(std::string()); }, stopped).End,
              TRunEnd::FailureShown);
}

TEST(RunOutcome, OnlyAnExceptionWithoutAMessageIsAQuietEnd) {
    EXPECT_TRUE(IsQuietEnd(std::make_exception_ptr(Exception(std::string()))));
    EXPECT_FALSE(IsQuietEnd(std::make_exception_ptr(Exception("stop"))));
    // The type matters as well as the empty text: a standard exception without a message is still
    // a failure to show.
    EXPECT_FALSE(IsQuietEnd(std::make_exception_ptr(std::runtime_error(""))));
    // A null pointer holds no exception, so it is no quiet end either.
    EXPECT_FALSE(IsQuietEnd(nullptr));
}

} // namespace
} // namespace zelk
