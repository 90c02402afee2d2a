// One external program run as a child process: started with posix_spawn
// from an argument vector (no shell), in a working folder, in a process group
// of its own, with standard input from /dev/null and standard output and
// error on two pipes. The pipes are drained together on a worker thread and
// the child is reaped there; the caller's thread receives whole lines (ended
// by a line feed or a carriage return) and decides when to stop the child.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelk {

class TChildProcess {
public:
    enum TStream { stdOut, stdErr };
    struct TLine {
        TStream Stream;
        std::string Text; // without its line end
    };

    // program is an absolute path; args[0] is not the program (it is added).
    TChildProcess(std::string program, std::vector<std::string> args, std::string workDir);
    ~TChildProcess(); // stops and reaps a child that still runs
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts the child and the worker that drains and reaps it. Raises an
    // Exception naming the program when it cannot be started.
    void Start();
    // Waits up to the timeout for output or the end; true when the child has
    // ended and every line has been taken.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Lines that arrived since the last call, in order.
    std::vector<TLine> TakeLines();
    // Standard output as it came, when kept (KeepStdout before Start).
    bool KeepStdout = false;
    // Standard output goes to this function in chunks instead of lines
    // (set before Start); it runs on the worker thread.
    std::function<void(std::string_view)> StdoutSink;
    std::string TakeStdout();

    // SIGTERM to the child's group; SIGKILL after the grace time when it has
    // not ended. Returns at once; the worker reaps.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
    // Blocks until the child has ended and the pipes are drained.
    void Wait();

    bool Ended() const { return FEnded.load(); }
    // A normal exit (not a signal) and its status.
    bool Exited() const { return FExited; }
    int ExitStatus() const { return FExitStatus; }
    int TermSignal() const { return FTermSignal; }
    bool Stopped() const { return FStopRequested.load(); }
    int Pid() const { return FPid; }

private:
    void Run(int outFd, int errFd);
    void AddBytes(TStream stream, std::string& pending, std::string_view bytes);

    std::string FProgram;
    std::vector<std::string> FArgs;
    std::string FWorkDir;
    int FPid = -1;
    std::thread FWorker;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TLine> FLines;
    std::string FStdout;
    std::atomic<bool> FEnded{false};
    std::atomic<bool> FStopRequested{false};
    std::chrono::steady_clock::time_point FKillAt{};
    bool FAfterCr[2] = {false, false};
    bool FExited = false;
    int FExitStatus = -1;
    int FTermSignal = 0;
};

} // namespace zelk
