#include "links/TChildProcess.h"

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

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

TChildProcess::TChildProcess(std::string program, std::vector<std::string> args,
                             std::string workDir)
    : FProgram(std::move(program)), FArgs(std::move(args)), FWorkDir(std::move(workDir)) {}

TChildProcess::~TChildProcess() {
    if (FWorker.joinable()) {
        if (!FEnded.load())
            Stop(std::chrono::milliseconds(200));
        FWorker.join();
    }
}

void TChildProcess::Start() {
    int out[2] = {-1, -1}, err[2] = {-1, -1};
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
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    argv.push_back(FProgram.data());
    for (std::string& a : FArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, FProgram.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (rc != 0) {
        CloseFd(out[0]);
        CloseFd(err[0]);
        throw Exception("Unable to start " + FProgram + ": " + std::strerror(rc));
    }
    FPid = pid;
    FWorker = std::thread([this, o = out[0], e = err[0]] { Run(o, e); });
}

void TChildProcess::AddBytes(TStream stream, std::string& pending, std::string_view bytes) {
    std::lock_guard lock(FLock);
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
    FChanged.notify_all();
}

void TChildProcess::Run(int outFd, int errFd) {
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    std::string pendingOut, pendingErr;
    bool exited = false, killed = false;
    std::vector<char> buffer(65536);
    auto reap = [&] {
        int status = 0;
        if (::waitpid(FPid, &status, pidFd >= 0 ? WNOHANG : 0) == FPid) {
            exited = true;
            FExited = WIFEXITED(status);
            FExitStatus = FExited ? WEXITSTATUS(status) : -1;
            FTermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    };
    while (outFd >= 0 || errFd >= 0 || !exited) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0)
            fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[n++] = {errFd, POLLIN, 0};
        if (!exited && pidFd >= 0)
            fds[n++] = {pidFd, POLLIN, 0};
        int timeout = 100;
        if (FStopRequested.load() && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                FKillAt - std::chrono::steady_clock::now());
            timeout = static_cast<int>(
                std::max<std::int64_t>(0, std::min<std::int64_t>(left.count(), 100)));
        }
        if (n == 0) {
            // No pipes and no process descriptor: reap by blocking.
            reap();
            break;
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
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
            if (fds[k].fd == outFd) {
                if (StdoutSink)
                    StdoutSink(bytes);
                else if (KeepStdout) {
                    std::lock_guard lock(FLock);
                    FStdout.append(bytes);
                } else
                    AddBytes(stdOut, pendingOut, bytes);
            } else {
                AddBytes(stdErr, pendingErr, bytes);
            }
        }
        if (FStopRequested.load() && !killed && std::chrono::steady_clock::now() >= FKillAt) {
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
    std::lock_guard lock(FLock);
    if (!pendingOut.empty())
        FLines.push_back({stdOut, std::move(pendingOut)});
    if (!pendingErr.empty())
        FLines.push_back({stdErr, std::move(pendingErr)});
    FEnded.store(true);
    FChanged.notify_all();
}

bool TChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FLock);
    FChanged.wait_for(lock, timeout, [&] { return FEnded.load() || !FLines.empty(); });
    return FEnded.load() && FLines.empty();
}

std::vector<TChildProcess::TLine> TChildProcess::TakeLines() {
    std::lock_guard lock(FLock);
    std::vector<TLine> lines(std::make_move_iterator(FLines.begin()),
                             std::make_move_iterator(FLines.end()));
    FLines.clear();
    return lines;
}

std::string TChildProcess::TakeStdout() {
    std::lock_guard lock(FLock);
    return std::move(FStdout);
}

void TChildProcess::Stop(std::chrono::milliseconds grace) {
    if (FPid <= 0 || FEnded.load() || FStopRequested.load())
        return;
    // The deadline first: the worker reads it once it sees the request.
    FKillAt = std::chrono::steady_clock::now() + grace;
    FStopRequested.store(true);
    ::kill(-FPid, SIGTERM);
}

void TChildProcess::Wait() {
    if (FWorker.joinable())
        FWorker.join();
}

} // namespace zelk
