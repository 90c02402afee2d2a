// One external program run as a child process: started with posix_spawn
// from an argument vector (no shell), in a working folder, in a process group
// of its own, with standard input from /dev/null and standard output and
// error on two pipes. The wait for the child runs on a worker of its own: it
// drains both pipes, cuts them into whole lines (ended by a line feed or a
// carriage return), hands them on in order through the dispatcher it was
// given, asks its progress function whether to stop, reaps the child and
// reports the end, again through the dispatcher.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/TProgressFunc.h"

namespace zelk {

class ISyncDispatcher;

class TChildProcess {
public:
    enum TStream { stdOut, stdErr };
    struct TLine {
        TStream Stream;
        std::string Text; // without its line end
    };

    // What the worker reports while it waits for the child.
    struct TWatch {
        // The lines that came since the last report, in order. A failure
        // stops the child (the run's Failure); no more lines are handed on.
        std::function<void(std::vector<TLine>& lines)> OnLines;
        // Asked on the worker at least every 50 ms while the child runs, with
        // no percentage (-1) and no text: the runner knows neither. True stops
        // the child as Stop(StopGrace) does.
        TProgressFunc Progress;
        std::chrono::milliseconds StopGrace{2000};
        // Standard output in chunks as it comes, on the worker, instead of
        // as lines.
        std::function<void(std::string_view bytes)> StdoutSink;
        // Where the lines and the end are reported (the GUI thread's
        // dispatcher); null: on the worker itself.
        ISyncDispatcher* Dispatcher = nullptr;
    };

    // program is an absolute path; args[0] is not the program (it is added).
    TChildProcess(std::string program, std::vector<std::string> args, std::string workDir);
    ~TChildProcess(); // stops and reaps a child that still runs
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts the child and its worker. Raises an Exception naming the
    // program when it cannot be started.
    void Start(TWatch watch);
    // SIGTERM to the child's group; SIGKILL after the grace time when it has
    // not ended. Returns at once; the worker reaps.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
    // Blocks until the worker has gone (the end reported). On the GUI thread
    // with a dispatcher, first wait through the dispatcher until Reported().
    void Wait();

    // The end has been reported: every line handed on, the child reaped.
    bool Reported() const { return FReported.load(std::memory_order_acquire); }
    // A normal exit (not a signal) and its status; read once reported.
    bool Exited() const { return FExited; }
    int ExitStatus() const { return FExitStatus; }
    int TermSignal() const { return FTermSignal; }
    bool Stopped() const { return FStopRequested.load(); }
    // What the line handler raised, if anything.
    std::exception_ptr Failure() const { return FFailure; }
    int Pid() const { return FPid; }

private:
    void Run(int outFd, int errFd);
    void AddBytes(TStream stream, std::string& pending, std::string_view bytes);
    // Hands the waiting lines on (none once the handler has failed).
    void Deliver();
    void Report(const std::function<void()>& call);

    std::string FProgram;
    std::vector<std::string> FArgs;
    std::string FWorkDir;
    TWatch FWatch;
    int FPid = -1;
    std::thread FWorker;
    std::vector<TLine> FLines; // the worker's own until handed on
    std::exception_ptr FFailure;
    std::atomic<bool> FReaped{false};
    std::atomic<bool> FReported{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<std::int64_t> FKillAt{0}; // steady-clock ticks
    bool FAfterCr[2] = {false, false};
    bool FExited = false;
    int FExitStatus = -1;
    int FTermSignal = 0;
};

// Runs the child to its end on the calling thread's behalf and answers every
// line, in order (no dispatcher: the lines are collected on the worker).
// stop is asked as TWatch::Progress is; grace is the stop's grace time.
std::vector<TChildProcess::TLine>
RunToEnd(TChildProcess& child, TProgressFunc stop = {},
         std::chrono::milliseconds grace = std::chrono::seconds(2));

} // namespace zelk
