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

struct TThreadOutcome {
    bool Canceled = false;
    std::int32_t ReturnValue = -1;
    std::int32_t Progress = 0;
    std::int32_t NoOfTreesExamined = 0;
    bool HasFatal = false;
    TExceptionInfo Fatal;
};

// Starts the thread (it frees itself) and waits until it is gone.
inline TThreadOutcome RunToEnd(std::unique_ptr<TTreeSearchThread> thread,
                               const std::function<void()>& beforeStart = {}) {
    std::promise<TThreadOutcome> done;
    auto future = done.get_future();
    thread->SetOnTerminate([&done](TZELKThread& t) {
        auto& s = static_cast<TTreeSearchThread&>(t);
        done.set_value({s.Canceled, s.ReturnValue, s.Progress, s.NoOfTreesExamined,
                        s.HasFatalException(), s.FatalException()});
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
