// A stand-in for the GUI thread's dispatcher in headless tests: the thread
// that makes it is the "GUI thread". A call from another thread waits in a
// queue until that thread runs it inside WaitUntil, as a queued call waits for
// the Qt event loop; a call from the GUI thread itself runs at once. OnWait
// runs at each turn of the wait: what a user might do while the window
// handles its events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/ZelkUtils_NV.h"

namespace zelk {

class TQueuedDispatcher final : public ISyncDispatcher {
public:
    void RunOnGuiThread(const std::function<void()>& call) override {
        if (OnGuiThread()) {
            call();
            return;
        }
        std::exception_ptr failure;
        bool done = false;
        std::unique_lock lock(FLock);
        FQueue.push_back([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard ran(FLock);
            done = true;
            FChanged.notify_all();
        });
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return done; });
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
    }

    void WaitUntil(const std::function<bool()>& done) override {
        if (!OnGuiThread()) {
            ISyncDispatcher::WaitUntil(done);
            return;
        }
        while (!done()) {
            if (OnWait)
                OnWait();
            std::unique_lock lock(FLock);
            FChanged.wait_for(lock, std::chrono::milliseconds(5),
                              [this] { return !FQueue.empty(); });
            while (!FQueue.empty()) {
                const std::function<void()> call = std::move(FQueue.front());
                FQueue.pop_front();
                lock.unlock();
                call();
                ++CallsRun;
                lock.lock();
            }
        }
    }

    bool OnGuiThread() const { return std::this_thread::get_id() == FGuiThread; }

    std::function<void()> OnWait;
    int CallsRun = 0; // calls from other threads run by the wait

private:
    const std::thread::id FGuiThread = std::this_thread::get_id();
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FQueue;
};

} // namespace zelk
