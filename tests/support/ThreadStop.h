// Stop of a self-freeing worker thread asked as the progress window asks it
// (Terminate, from another thread) some time after the run reached the point
// a test watches for, and timed from the request to the run's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "trees/MTreeSearchThread.h"

namespace zelk::testing {

class TStopTimer {
public:
    struct TResult {
        // Stop was asked: the run had not ended when the delay was over.
        bool Asked = false;
        // The run ended stopped.
        bool Stopped = false;
        // From the Stop request to the run's end.
        double Seconds = 0;
    };

    // Worker thread: the run reached the point the delay counts from (the
    // first call counts, later ones change nothing).
    void Reported() {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStarted = true;
        FCv.notify_all();
    }

    // Starts the thread, waits until Reported and then delay, asks it to
    // stop unless it has ended, and waits until it is gone. atEnd runs in
    // the thread's termination handler, where a completion object reads it.
    TResult Run(std::unique_ptr<TTreeSearchThread> thread, std::chrono::milliseconds delay,
                const std::function<void(TTreeSearchThread&)>& atEnd = {}) {
        using TClock = std::chrono::steady_clock;
        TTreeSearchThread* raw = thread.get();
        bool ended = false;
        TResult result;
        TClock::time_point endAt;
        raw->SetOnTerminate([&](TZELKThread& th) {
            const std::lock_guard<std::mutex> lock(FMutex);
            endAt = TClock::now();
            ended = true;
            result.Stopped = th.Outcome().Stopped();
            if (atEnd)
                atEnd(static_cast<TTreeSearchThread&>(th));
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
        if (!ended) {
            result.Asked = true;
            raw->Terminate(); // the handler has not run: the thread still exists
        }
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

} // namespace zelk::testing
