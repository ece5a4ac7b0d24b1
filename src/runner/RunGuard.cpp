#include "RunGuard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace RunGuard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto KillDelay = std::chrono::milliseconds(1000);

// A process's parent and group, from /proc/PID/stat; nothing for one that is
// gone or a zombie.
struct ProcessLink {
    pid_t parent = 0;
    pid_t group = 0;
};

std::optional<ProcessLink> readLink(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char line[1024];
    ssize_t size;
    do {
        size = ::read(fd, line, sizeof line - 1);
    } while (size < 0 && errno == EINTR);
    ::close(fd);
    if (size <= 0)
        return std::nullopt;
    line[size] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything.
    const char* close = std::strrchr(line, ')');
    if (!close || close[1] != ' ' || !close[2] || close[2] == 'Z')
        return std::nullopt;
    char* end = nullptr;
    ProcessLink link;
    link.parent = pid_t(std::strtol(close + 4, &end, 10));
    link.group = pid_t(std::strtol(end, nullptr, 10));
    return link;
}

// Every live process descended from this one, with its group.
std::vector<std::pair<pid_t, pid_t>> descendants() {
    std::multimap<pid_t, std::pair<pid_t, pid_t>> children; // parent -> (pid, group)
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0')
                continue;
            if (const std::optional<ProcessLink> link = readLink(pid_t(pid)))
                children.emplace(link->parent, std::pair(pid_t(pid), link->group));
        }
        ::closedir(proc);
    }
    std::vector<std::pair<pid_t, pid_t>> found;
    std::vector<pid_t> parents{::getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second.first);
        }
    }
    return found;
}

void send(int socket, const Report& report) {
    // The editor may be gone: no SIGPIPE, and nothing to do about it.
    [[maybe_unused]] const ssize_t sent =
        ::send(socket, &report, sizeof report, MSG_NOSIGNAL | MSG_DONTWAIT);
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

class Guard {
public:
    Guard(int socket, pid_t shell, int signals)
        : socket_(socket)
        , shell_(shell)
        , signals_(signals) {}

    int run() {
        for (;;) {
            const bool childrenLeft = reapChildren();
            if (shellStatus_ && !reported_) {
                send(socket_, {Report::Ended, *shellStatus_, childrenLeft ? 1 : 0});
                reported_ = true;
            }
            // Every live descendant has an ancestor among the guard's own
            // children (those of an ended process come to the guard), so
            // none is left when no child is.
            if (!childrenLeft)
                return 0;
            if (!killing_ && abandoned_ && Clock::now() >= killTime_)
                killing_ = true;
            int timeout = -1;
            if (killing_) {
                signalAll(SIGKILL);
                // Until the last is gone; a process that cannot be killed
                // yet (in uninterruptible sleep, or not ours to signal) is
                // tried again less and less often.
                timeout = killPause_;
                killPause_ = std::min(killPause_ * 2, 500);
            } else if (abandoned_) {
                timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(killTime_ -
                                                                                    Clock::now())
                                  .count()) +
                          1;
            }
            wait(timeout);
        }
    }

private:
    // Reaps every child that ended, noting the shell's status; returns
    // whether children are left.
    bool reapChildren() {
        for (;;) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid > 0) {
                if (pid == shell_) {
                    shellStatus_ = statusOf(status);
                    shellReaped_ = true;
                }
                continue;
            }
            if (pid < 0 && errno == EINTR)
                continue;
            return pid == 0;
        }
    }

    // `signal` to the shell's group while its number is still the shell's
    // (until the shell is reaped, here), and to every other descendant.
    void signalAll(int signal) {
        if (!shellReaped_)
            ::kill(-shell_, signal);
        for (const auto& [pid, group] : descendants())
            if (shellReaped_ || group != shell_)
                ::kill(pid, signal);
    }

    void abandon() {
        if (abandoned_)
            return;
        abandoned_ = true;
        signalAll(SIGTERM);
        killTime_ = Clock::now() + KillDelay;
    }

    void wait(int timeout) {
        pollfd fds[2] = {{signals_, POLLIN, 0}, {abandoned_ ? -1 : socket_, POLLIN, 0}};
        if (::poll(fds, 2, timeout) <= 0)
            return;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(signals_, &info, sizeof info) == ssize_t(sizeof info))
                if (info.ssi_signo != SIGCHLD)
                    abandon();
        }
        if (fds[1].revents) {
            char commands[64];
            ssize_t count;
            do {
                count = ::read(socket_, commands, sizeof commands);
            } while (count < 0 && errno == EINTR);
            if (count <= 0 && !(count < 0 && errno == EAGAIN)) {
                abandon(); // the editor is gone
                return;
            }
            for (ssize_t i = 0; i < count; ++i) {
                if (commands[i] == Terminate)
                    signalAll(SIGTERM);
                else if (commands[i] == Kill)
                    killing_ = true;
            }
        }
    }

    const int socket_;
    const pid_t shell_;
    const int signals_;
    std::optional<int> shellStatus_;
    bool shellReaped_ = false;
    bool reported_ = false;
    bool abandoned_ = false;
    bool killing_ = false;
    int killPause_ = 10;
    Clock::time_point killTime_;
};

} // namespace

int guard(int socket, char* const command[]) {
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    // Nothing else the editor left open goes to the shell through here.
    ::close_range(SocketDescriptor + 1, ~0U, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&handled, signal);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);

    // The exec's failure comes back through this pipe; its success closes it.
    int started[2] = {-1, -1};
    if (signals < 0 || ::pipe2(started, O_CLOEXEC) != 0) {
        send(socket, {Report::StartFailed, errno, 0});
        return 1;
    }
    const pid_t shell = ::fork();
    if (shell == 0) {
        ::setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execv(command[0], command);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(started[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(started[1]);
    if (shell < 0) {
        send(socket, {Report::StartFailed, forkError, 0});
        return 1;
    }
    // Also here: whichever of the two runs first, the group exists before
    // anything is sent to it.
    ::setpgid(shell, shell);
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(started[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(started[0]);
    if (got == ssize_t(sizeof execError)) {
        while (::waitpid(shell, nullptr, 0) < 0 && errno == EINTR) {
        }
        send(socket, {Report::StartFailed, execError, 0});
        return 1;
    }
    send(socket, {Report::Started, int(shell), 0});

    // Let go of the run's input and output: their ends are the shell's.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, fd);
        ::close(null);
    }
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    return Guard(socket, shell, signals).run();
}

} // namespace RunGuard
