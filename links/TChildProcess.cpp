/*
 * Starts a program with its output on two pipes and follows it from a worker thread until the
 * pipes have closed and the process is reaped. Start spawns the child and launches Run, which
 * polls the descriptors, has AddBytes cut what it reads into lines, and passes them on through
 * Deliver and Report. Stop may be called from another thread: it only sends SIGTERM and leaves a
 * deadline in atomics, and Run sends SIGKILL when that passes. The plain result fields are written
 * by the worker and are to be read once Reported answers true.
 */
#include "links/TChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ZelkUtils_NV.h"

extern char** environ;

namespace zelk {

namespace {

// Sets the descriptor to -1, so a second call does nothing; Run also reads -1 as a stream that has
// ended.
void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

TChildProcess::TChildProcess(std::string program, std::vector<std::string> args,
                             std::string workDir)
    : FProgram(std::move(program)), FArgs(std::move(args)), FWorkDir(std::move(workDir)) {}

// The worker uses this object's fields, so it must be joined before they go. Nothing is left to do
// when Start never launched it or Wait has already joined it.
TChildProcess::~TChildProcess() {
    if (!FWorker.joinable())
        return;
    if (!FReaped.load())
        Stop(std::chrono::milliseconds(200));
    // The worker may be waiting for the dispatcher's thread, which may be
    // this one.
    if (FWatch.Dispatcher)
        FWatch.Dispatcher->WaitUntil([this] { return Reported(); });
    FWorker.join();
}

void TChildProcess::Start(TWatch watch) {
    // Stored before the worker exists, which then reads it without a lock.
    FWatch = std::move(watch);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe ends out of the started program, except the copies that the dup2
    // actions make as descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        CloseFd(out[0]);
        CloseFd(out[1]);
        throw Exception("Unable to start " + FProgram + ": no pipes for its output.");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!FWorkDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, FWorkDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    // Signal masks and ignored signals survive an exec. The empty mask and the defaults let
    // SIGTERM end the child even if this process blocks or ignores it.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child the leader of a new group whose id is its pid, so a kill of -FPid
    // also reaches the helpers it starts in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    // The pointers lead into FProgram and FArgs, which must not change until the spawn has
    // returned.
    argv.push_back(FProgram.data());
    for (std::string& a : FArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, FProgram.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copies of the write ends must go, or the reads in Run would never see the end
    // of the output.
    CloseFd(out[1]);
    CloseFd(err[1]);
    // posix_spawn returns its error code instead of setting errno.
    if (rc != 0) {
        CloseFd(out[0]);
        CloseFd(err[0]);
        throw Exception("Unable to start " + FProgram + ": " + std::strerror(rc));
    }
    FPid = pid;
    FWorker = std::thread([this, o = out[0], e = err[0]] { Run(o, e); });
}

// Text without a line end waits in pending for the next chunk. The CR flag is kept per stream
// because a CR LF pair can be split: "a\r" gives the line "a", and a following "\nb\n" drops its
// first byte and gives only "b". A progress display such as "10%\r20%\r" gives two lines.
void TChildProcess::AddBytes(TStream stream, std::string& pending, std::string_view bytes) {
    bool& afterCr = FAfterCr[stream];
    while (!bytes.empty()) {
        if (afterCr && bytes.front() == '\n') { // CR LF ends one line
            bytes.remove_prefix(1);
            afterCr = false;
            continue;
        }
        const std::size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            pending.append(bytes);
            afterCr = false;
            break;
        }
        pending.append(bytes.substr(0, end));
        FLines.push_back({stream, std::move(pending)});
        pending.clear();
        afterCr = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
    }
}

void TChildProcess::Report(const std::function<void()>& call) {
    if (FWatch.Dispatcher)
        FWatch.Dispatcher->RunOnGuiThread(call);
    else
        call();
}

void TChildProcess::Deliver() {
    if (FLines.empty())
        return;
    std::vector<TLine> lines;
    // Emptied before the test below, so lines that come after a failure are dropped and do not
    // pile up.
    lines.swap(FLines);
    if (FFailure || !FWatch.OnLines)
        return;
    try {
        // The call holds this local vector by reference, so a dispatcher has to finish it before
        // returning.
        Report([&] { FWatch.OnLines(lines); });
    } catch (...) {
        FFailure = std::current_exception();
        Stop(std::chrono::milliseconds(200));
    }
}

void TChildProcess::Run(int outFd, int errFd) {
    using Clock = std::chrono::steady_clock;
    constexpr auto askEvery = std::chrono::milliseconds(50);
    // The descriptor becomes readable when the child exits, which lets one poll watch the output
    // and the exit together. It is negative where the system call is not available.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    std::string pendingOut, pendingErr;
    bool exited = false, killed = false;
    std::vector<char> buffer(65536);
    Clock::time_point nextAsk = Clock::now() + askEvery;
    auto reap = [&] {
        int status = 0;
        // With a process descriptor the call comes after a wakeup and need not block; without one,
        // blocking is the way to learn of the exit.
        if (::waitpid(FPid, &status, pidFd >= 0 ? WNOHANG : 0) == FPid) {
            exited = true;
            FExited = WIFEXITED(status);
            FExitStatus = FExited ? WEXITSTATUS(status) : -1;
            FTermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    };
    // The exit alone does not end the loop, since output may still wait in the pipes.
    while (outFd >= 0 || errFd >= 0 || !exited) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0)
            fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[n++] = {errFd, POLLIN, 0};
        if (!exited && pidFd >= 0)
            fds[n++] = {pidFd, POLLIN, 0};
        std::int64_t timeout = askEvery.count();
        if (FStopRequested.load() && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                Clock::time_point(Clock::duration(FKillAt.load())) - Clock::now());
            // Wakes in time for the kill: with 30 ms left the poll waits 30 ms instead of 50, and
            // with the deadline past it does not wait.
            timeout = std::max<std::int64_t>(0, std::min<std::int64_t>(left.count(), timeout));
        }
        if (n == 0) {
            // No pipes and no process descriptor: reap by blocking.
            reap();
            break;
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(timeout));
        if (ready < 0 && errno != EINTR)
            break;
        for (int k = 0; k < n && ready > 0; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (fds[k].fd == pidFd) {
                reap();
                continue;
            }
            const ssize_t got = ::read(fds[k].fd, buffer.data(), buffer.size());
            // A read of 0 means that the write ends are closed. Closing our end takes the stream
            // out of the next poll.
            if (got <= 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                if (fds[k].fd == outFd)
                    CloseFd(outFd);
                else
                    CloseFd(errFd);
                continue;
            }
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
            if (fds[k].fd != outFd)
                AddBytes(stdErr, pendingErr, bytes);
            else if (FWatch.StdoutSink)
                FWatch.StdoutSink(bytes);
            else
                AddBytes(stdOut, pendingOut, bytes);
        }
        Deliver();
        if (!FStopRequested.load() && FWatch.Progress && Clock::now() >= nextAsk) {
            nextAsk = Clock::now() + askEvery;
            if (FWatch.Progress(-1, std::string()))
                Stop(FWatch.StopGrace);
        }
        // Sent once; the killed flag also puts the poll back on its normal timeout.
        if (FStopRequested.load() && !killed &&
            Clock::now().time_since_epoch().count() >= FKillAt.load()) {
            ::kill(-FPid, SIGKILL);
            killed = true;
        }
        if (pidFd < 0 && outFd < 0 && errFd < 0 && !exited)
            reap();
    }
    CloseFd(outFd);
    CloseFd(errFd);
    if (!exited)
        reap();
    if (pidFd >= 0)
        ::close(pidFd);
    // From here Stop sends no signal, as the system may give the reaped pid to another process.
    FReaped.store(true);
    // A last line without a line end is still handed on.
    if (!pendingOut.empty())
        FLines.push_back({stdOut, std::move(pendingOut)});
    if (!pendingErr.empty())
        FLines.push_back({stdErr, std::move(pendingErr)});
    Deliver();
    // The end goes the lines' way, after them; a dispatcher that fails to
    // run it still leaves the run ended.
    try {
        Report([this] { FReported.store(true, std::memory_order_release); });
    } catch (...) {
    }
    // The release store pairs with the acquire in Reported, so whoever sees true also sees the
    // exit status and the failure.
    FReported.store(true, std::memory_order_release);
}

void TChildProcess::Stop(std::chrono::milliseconds grace) {
    // A second Stop neither moves the deadline nor signals again. The pid test matters because
    // kill with a negated -1 would address process 1.
    if (FPid <= 0 || FReaped.load() || FStopRequested.load())
        return;
    // The deadline first: the worker reads it once it sees the request.
    FKillAt.store((std::chrono::steady_clock::now() + grace).time_since_epoch().count());
    FStopRequested.store(true);
    ::kill(-FPid, SIGTERM);
}

void TChildProcess::Wait() {
    if (FWorker.joinable())
        FWorker.join();
}

// The worker fills the local vector by reference; Wait joins it before the return, so no lock is
// needed.
std::vector<TChildProcess::TLine> RunToEnd(TChildProcess& child, TProgressFunc stop,
                                           std::chrono::milliseconds grace) {
    std::vector<TChildProcess::TLine> lines;
    TChildProcess::TWatch watch;
    watch.OnLines = [&lines](std::vector<TChildProcess::TLine>& batch) {
        lines.insert(lines.end(), std::make_move_iterator(batch.begin()),
                     std::make_move_iterator(batch.end()));
    };
    watch.Progress = std::move(stop);
    watch.StopGrace = grace;
    child.Start(std::move(watch));
    child.Wait();
    return lines;
}

} // namespace zelk
