// Stop of a self-freeing search thread asked as the progress window asks it
// (Terminate, from another thread) some time after the thread's first
// report, and timed to the run's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "trees/MTreeSearchThread.h"

namespace zelk::parsimony_fixtures {

class TStopTimer {
public:
    struct TResult {
        // The run ended stopped (false: it ended before Stop was asked).
        bool Stopped = false;
        // From the Stop request to the run's end.
        double Seconds = 0;
    };

    // Worker thread: the thread's progress calls it with each report.
    void Reported() {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStarted = true;
        FCv.notify_all();
    }

    // Starts the thread, waits for its first report and then delay, asks it
    // to stop unless it has ended, and waits until it is gone.
    TResult Run(std::unique_ptr<TTreeSearchThread> thread, std::chrono::milliseconds delay) {
        using TClock = std::chrono::steady_clock;
        TTreeSearchThread* raw = thread.get();
        bool ended = false;
        TResult result;
        TClock::time_point endAt;
        raw->SetOnTerminate([&](TZELKThread& th) {
            const std::lock_guard<std::mutex> lock(FMutex);
            ended = true;
            result.Stopped = th.Outcome().Stopped();
            endAt = TClock::now();
            FCv.notify_all();
        });
        const std::int32_t live = RunningThreadCount.load();
        thread.release()->Start();
        std::unique_lock<std::mutex> lock(FMutex);
        FCv.wait(lock, [&] { return FStarted || ended; });
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
        const TClock::time_point stopAt = TClock::now();
        if (!ended)
            raw->Terminate(); // the handler has not run: the thread still exists
        FCv.wait(lock, [&] { return ended; });
        lock.unlock();
        while (RunningThreadCount.load() >= live)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result.Seconds = std::chrono::duration<double>(endAt - stopAt).count();
        return result;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCv;
    bool FStarted = false;
};

} // namespace zelk::parsimony_fixtures
