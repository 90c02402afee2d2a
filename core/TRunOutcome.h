// How a run ended: one end state and the exception that ended it. A worker
// thread keeps one (TZELKThread::Outcome) and its completion object decides
// from it alone what to show; a run made in place on the calling thread
// gives the same record (RecordRun).
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace zelk {

// The class name and message of any exception, as a completion object shows
// them ("EOutOfMemory" for a failed allocation).
struct TExceptionInfo {
    std::string ClassName;
    std::string Message;
};
TExceptionInfo DescribeException(std::exception_ptr e);

enum class TRunEnd {
    Completed,
    // Asked to stop; whatever it computed is not a result.
    Stopped,
    // Ended by an exception nobody has shown yet.
    Failed,
    // Ended by an exception that was already shown (or by a quiet end, an
    // Exception with an empty message): nothing more is to be said.
    FailureShown,
};

struct TRunOutcome {
    TRunEnd End = TRunEnd::Completed;
    // The exception that ended the run; set exactly for the two failures.
    std::exception_ptr Error;

    bool Completed() const { return End == TRunEnd::Completed; }
    bool Stopped() const { return End == TRunEnd::Stopped; }
    // Either failure.
    bool HasFailure() const { return Error != nullptr; }
    bool FailureShown() const { return End == TRunEnd::FailureShown; }
    // The failure is a failed allocation.
    bool OutOfMemory() const;
    // The failure's class name and message; empty texts without a failure.
    TExceptionInfo Failure() const;

    static TRunOutcome Stop() { return {TRunEnd::Stopped, nullptr}; }
    static TRunOutcome Fail(std::exception_ptr error, bool shown = false) {
        return {shown ? TRunEnd::FailureShown : TRunEnd::Failed, std::move(error)};
    }
};

// An Exception with an empty message: the system's quiet end (a user stop,
// or a message already shown).
bool IsQuietEnd(const std::exception_ptr& error);

// Runs work on the calling thread and records how it ended: a work that
// raised failed, the failure already shown when it was a quiet end or when
// showFailure (if given) showed it and answered True (a showFailure that
// raises leaves the failure unshown); a work that returned was stopped when
// stopRequested answers True, else completed.
TRunOutcome RecordRun(const std::function<void()>& work, const std::function<bool()>& stopRequested,
                      const std::function<bool(const std::exception_ptr&)>& showFailure = {});

} // namespace zelk
