// Test helpers for the tree-search threads: a dispatcher that counts the
// synchronised calls (and runs them at once), and a run of a self-freeing
// thread to its end that keeps what the completion object would read.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/ZelkUtils_NV.h"
#include "trees/MTreeSearchThread.h"

namespace zelk::testing {

class TCountingDispatcher : public ISyncDispatcher {
public:
    void RunOnGuiThread(const std::function<void()>& call) override {
        const int number = Calls.fetch_add(1) + 1;
        if (OnCall)
            OnCall(number);
        if (FailNext.load() > 0) {
            FailNext.fetch_sub(1);
            throw std::runtime_error("display failed");
        }
        call();
    }
    std::atomic<int> Calls{0};
    // Runs before each call with its 1-based number (set before the start).
    std::function<void(int)> OnCall;
    // The next calls that fail instead of running.
    std::atomic<int> FailNext{0};

private:
    TPort<ISyncDispatcher>::TScoped FScoped{SyncDispatcherPort(), *this};
};

// An outcome in the terms the tests check: the failure's class name and
// message ("none" without a failure), and 0 for a completed run, else 1.
inline std::string FailureName(const TRunOutcome& o) {
    return o.HasFailure() ? o.Failure().ClassName : "none";
}
inline std::string FailureMessage(const TRunOutcome& o) {
    return o.HasFailure() ? o.Failure().Message : "none";
}
inline std::int32_t CompletionCode(const TRunOutcome& o) {
    return o.Completed() ? 0 : 1;
}

// What the completion object reads: the thread's outcome, and its end in
// the terms the tests check (Canceled: stopped; ReturnValue: the completion
// code; HasFatal and Fatal: the failure).
struct TThreadOutcome {
    bool Canceled = false;
    std::int32_t ReturnValue = -1;
    std::int32_t Progress = 0;
    std::int32_t NoOfTreesExamined = 0;
    bool HasFatal = false;
    TExceptionInfo Fatal;
    TRunOutcome Outcome;
};

inline TThreadOutcome ReadOutcome(const TTreeSearchThread& s) {
    const TRunOutcome& o = s.Outcome();
    return {o.Stopped(),    CompletionCode(o), s.Progress, s.NoOfTreesExamined,
            o.HasFailure(), o.Failure(),       o};
}

// Starts the thread (it frees itself) and waits until it is gone; atEnd
// runs in its termination handler, where a completion object reads it.
inline TThreadOutcome RunToEnd(std::unique_ptr<TTreeSearchThread> thread,
                               const std::function<void()>& beforeStart = {},
                               const std::function<void(TTreeSearchThread&)>& atEnd = {}) {
    std::promise<TThreadOutcome> done;
    auto future = done.get_future();
    thread->SetOnTerminate([&done, &atEnd](TZELKThread& t) {
        auto& s = static_cast<TTreeSearchThread&>(t);
        if (atEnd)
            atEnd(s);
        done.set_value(ReadOutcome(s));
    });
    const std::int32_t live = RunningThreadCount.load();
    TTreeSearchThread* raw = thread.release();
    if (beforeStart)
        beforeStart();
    raw->Start();
    TThreadOutcome outcome = future.get();
    // The thread deletes itself right after its handler.
    while (RunningThreadCount.load() >= live)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return outcome;
}

} // namespace zelk::testing
