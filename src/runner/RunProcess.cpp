/*
 * Starts a command under the guard helper and follows it to its end. `start` creates a temporary
 * folder, spawns the guard with pipes for input and output and a socket for control, and waits for
 * the guard's start report; a detached thread then reads the output into the feed. When the output
 * ends, that thread waits for the guard's Ended report, removes the folder and posts
 * `endedOnMainThread`, which reaps and calls the `ended` handler. A registry of weak pointers lets
 * `stopAll` and `liveCount` find every run. Each run's mutex guards its reaped, kill-scheduled,
 * reader-finished and guard-ended flags, and `settled_` is signalled when the last two are both
 * true.
 */
#include "RunProcess.h"

#include "ChildSetup.h"
#include "RunGuard.h"
#include "TemporaryFolder.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int KillDelayMilliseconds = 1000;
// How long the guard may take to report that the shell started.
constexpr int StartMilliseconds = 10000;
// Upper bound for one read of the child's output; the buffer is allocated once per reader thread.
constexpr size_t ReadSize = 256 * 1024;

std::mutex registryMutex;
// Function-local static, so it is built on first use. It holds weak entries, so it never keeps a
// run alive; expired entries are pruned in `start` and `liveRuns`. Always access it under
// registryMutex.
std::vector<std::weak_ptr<RunProcess>>& registry() {
    static std::vector<std::weak_ptr<RunProcess>> runs;
    return runs;
}

// Copies strong references under the lock, so callers can block in `waitUntilSettled` without
// holding registryMutex.
std::vector<std::shared_ptr<RunProcess>> liveRuns() {
    std::lock_guard lock(registryMutex);
    std::vector<std::shared_ptr<RunProcess>> runs;
    std::erase_if(registry(), [](const std::weak_ptr<RunProcess>& run) { return run.expired(); });
    for (const auto& weak : registry())
        if (auto run = weak.lock())
            runs.push_back(std::move(run));
    return runs;
}

// Resets the descriptor to -1, so closing it again, as the destructor does for every descriptor,
// does nothing.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Error launchError(const QString& description, int error) {
    return Error(Error::PosixDomain, error, description,
                 QString::fromLocal8Bit(std::strerror(error)));
}

// A SIGPIPE raised by a write on this thread stays pending instead of
// ending the process; the write reports EPIPE.
void blockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// `sigtimedwait` with a zero timeout takes each pending SIGPIPE; the loop ends when none is
// pending, so none is delivered later.
void discardPendingBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
    }
}

enum class Heard { Report, Closed, Woken, TimedOut };

// One report of the guard from `socket`, waiting at most `milliseconds` (-1:
// without limit) and giving up when `wake` (when there is one) is readable.
Heard hearFromGuard(int socket, int wake, int milliseconds, RunGuard::Report& report) {
    // The deadline is fixed once, so partial reads do not extend the wait. With 10000 ms and 4000
    // ms already gone, the next poll waits 6000 ms.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    auto* bytes = reinterpret_cast<char*>(&report);
    size_t got = 0;
    while (got < sizeof report) {
        int timeout = -1;
        if (milliseconds >= 0)
            timeout = int(std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now())
                                                  .count(),
                                              0));
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, wake >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Heard::Closed;
        if (ready == 0)
            return Heard::TimedOut;
        // The wake descriptor is checked before reading, so a wake wins even when report bytes are
        // waiting.
        if (wake >= 0 && fds[1].revents)
            return Heard::Woken;
        const ssize_t count = ::recv(socket, bytes + got, sizeof report - got, MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A `recv` of 0 means the guard's end of the socket has closed.
        if (count <= 0)
            return Heard::Closed;
        got += size_t(count);
    }
    return Heard::Report;
}

// Waits, without reaping, until the child `pid` has ended; its status (the
// exit code or the signal's number), or -1.
int waitForExit(pid_t pid) {
    siginfo_t info{};
    int waited;
    do {
        waited = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    return waited == 0 ? info.si_status : -1;
}

} // namespace

QString RunProcess::guardProgram() {
    return Bundle::helperProgram(QString::fromLatin1(RunGuard::ProgramName));
}

Result<std::shared_ptr<RunProcess>> RunProcess::start(const QString& command, const QString& file,
                                                      const QString& folder,
                                                      std::shared_ptr<OutputFeed> feed,
                                                      Handlers handlers, const Options& options) {
    // The folder is created first; every later failure goes through `fail`, which removes it.
    Result<QString> temporary = TemporaryFolder::create(options.temporaryParent);
    if (!temporary)
        return temporary.error();
    const QString temporaryFolder = temporary.value();

    const ChildSetup::Command child = ChildSetup::command(
        command, file, temporaryFolder,
        options.shell.isEmpty() ? QString::fromLatin1(ChildSetup::ShellPath) : options.shell);

    auto fail = [&](const Error& error) -> Result<std::shared_ptr<RunProcess>> {
        TemporaryFolder::remove(temporaryFolder);
        return error;
    };
    if (const QFileInfo info(folder); !info.isDir())
        return fail(Error(Error::CocoaDomain, CocoaError::NoSuchFile,
                          (info.exists() ? QStringLiteral("“%1” is not a folder.")
                                         : QStringLiteral("The folder “%1” does not exist."))
                              .arg(folder),
                          QStringLiteral("The command runs in this folder.")));
    const QString guard = options.guard.isEmpty() ? guardProgram() : options.guard;
    if (const QFileInfo info(guard); !info.isFile() || !info.isExecutable())
        return fail(Error(Error::CocoaDomain, CocoaError::NoSuchFile,
                          QStringLiteral("The command could not be started."),
                          QStringLiteral("The helper program “%1” is missing.").arg(guard)));

    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    int control[2] = {-1, -1};
    // Short-circuiting leaves the later arrays at -1, and `closeFd` skips those. When `socketpair`
    // fails, `control` stays {-1, -1}.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        const int error = errno;
        for (int* fd : {&output[0], &output[1], &input[0], &input[1]})
            closeFd(*fd);
        return fail(launchError(QStringLiteral("The command could not be started."), error));
    }
    // Writes to the child's input never block: a full pipe is waited for
    // with poll on the input queue, where giving up stays possible.
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    // `cancelReader` writes here to end the reader's waits. If eventfd fails, `spawned` takes its
    // errno and the start fails.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only these dup2 copies survive the exec, because the originals are O_CLOEXEC. Stdout and
    // stderr share one pipe, so the output arrives combined.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, control[1], RunGuard::SocketDescriptor);
    const QByteArray encodedFolder = QFile::encodeName(folder);
    posix_spawn_file_actions_addchdir_np(&actions, encodedFolder.constData());

    // The guard leads a process group of its own (signals meant for the
    // editor's group, such as a terminal's Ctrl+C, are not the run's), with
    // no blocked signals and every signal's default action; the shell it
    // starts inherits them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    // A process group of 0 makes the guard's pid its group id.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    // SIGKILL and SIGSTOP are removed because their actions cannot be changed.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &all);

    const QByteArray guardPath = QFile::encodeName(guard);
    // The guard's path becomes argv[0]; the shell's executable and its arguments follow it.
    std::vector<QByteArray> arguments{guardPath, QFile::encodeName(child.executable)};
    for (const QString& argument : child.arguments)
        arguments.push_back(argument.toUtf8());
    // These pointers point into `arguments`, which must stay unchanged until `posix_spawn`
    // returns.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environment = ChildSetup::environment(ChildSetup::processEnvironment());
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t guardPid = -1;
    // `posix_spawn` returns an error number rather than setting errno.
    const int spawned = wake < 0 ? errno
                                 : ::posix_spawn(&guardPid, guardPath.constData(), &actions,
                                                 &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    ::close(control[1]);
    // The parent's copies of the child's ends are closed above. Otherwise the output pipe would
    // never reach end of file, and the socket would not close when the guard ends.
    int startError = spawned;
    pid_t shellPid = -1;
    if (spawned == 0) {
        // The guard reports the shell's start, or why it failed.
        RunGuard::Report report;
        // Waits up to StartMilliseconds without a wake descriptor, since no reader thread exists
        // yet.
        const Heard heard = hearFromGuard(control[0], -1, StartMilliseconds, report);
        if (heard == Heard::Report && report.kind == RunGuard::Report::Started) {
            shellPid = pid_t(report.value);
        } else {
            // StartFailed carries the guard's errno. A timeout gives ETIMEDOUT; a closed socket or
            // any other report kind gives EIO.
            startError = heard == Heard::Report && report.kind == RunGuard::Report::StartFailed
                             ? report.value
                             : (heard == Heard::TimedOut ? ETIMEDOUT : EIO);
            // The guard is this process's child, not reaped yet: its number
            // is still its own.
            if (heard != Heard::Report)
                ::kill(guardPid, SIGKILL);
            while (::waitpid(guardPid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (startError != 0) {
        ::close(input[1]);
        ::close(output[0]);
        ::close(control[0]);
        if (wake >= 0)
            ::close(wake);
        return fail(launchError(
            QStringLiteral("The command could not be started in “%1”.").arg(folder), startError));
    }

    std::shared_ptr<RunProcess> run(new RunProcess);
    // Every field is set before the thread starts, so the reader sees them all.
    run->guardPid_ = guardPid;
    run->shellPid_ = shellPid;
    run->controlFd_ = control[0];
    run->outputFd_ = output[0];
    run->inputFd_ = input[1];
    run->wakeFd_ = wake;
    run->fallback_ = child.fallback;
    run->temporaryFolder_ = temporaryFolder;
    run->feed_ = std::move(feed);
    run->handlers_ = std::move(handlers);
    try {
        // The lambda holds a shared_ptr, so the run lives at least until `readOutput` returns.
        std::thread([run] { run->readOutput(); }).detach();
    } catch (const std::system_error& error) {
        // No thread to read the child: it goes (the destructor has the guard
        // end everything) and so does its folder.
        run.reset();
        return fail(
            launchError(QStringLiteral("The command could not be started."), error.code().value()));
    }
    {
        std::lock_guard lock(registryMutex);
        std::erase_if(registry(),
                      [](const std::weak_ptr<RunProcess>& gone) { return gone.expired(); });
        registry().push_back(run);
    }
    return run;
}

RunProcess::~RunProcess() {
    // Only an abandoned run gets here unreaped: what is left of it goes, and
    // the closing socket tells a guard that missed this to end it all too.
    if (!isReaped()) {
        sendToGuard(RunGuard::Kill);
        reap();
    }
    closeFd(controlFd_);
    closeFd(outputFd_);
    closeFd(inputFd_);
    closeFd(wakeFd_);
}

// Runs on the detached thread from `start`.
void RunProcess::readOutput() {
    std::vector<char> buffer(ReadSize);
    auto deliver = [this](const QString& text) {
        // A main-thread notification is posted only when the feed's `write` returns true. The
        // posted task holds a weak pointer, so a queued notification does not keep the run alive.
        if (!text.isEmpty() && feed_->write(text, parser_)) {
            std::weak_ptr<RunProcess> weak = weak_from_this();
            MainQueue::post([weak] {
                if (auto self = weak.lock(); self && self->handlers_.outputReady)
                    self->handlers_.outputReady();
            });
        }
    };
    bool abandoned = false;
    for (;;) {
        pollfd fds[2] = {{outputFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Wake is checked before output, so `cancelReader` ends the loop even while output keeps
        // coming.
        if (fds[1].revents) {
            abandoned = true; // at quit
            break;
        }
        const ssize_t count = ::read(outputFd_, buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A read of 0 means every holder of the pipe's write end has closed it.
        if (count <= 0)
            break;
        deliver(decoder_.decode(QByteArrayView(buffer.data(), count)));
    }
    // Flushes whatever the decoder still holds, such as an incomplete multibyte sequence.
    deliver(decoder_.finish());

    // The shell's status, and whether processes it left still run.
    int status = -1;
    bool lingering = false;
    bool guardEnded = false;
    if (!abandoned) {
        RunGuard::Report report;
        // Waits for the Ended report without a time limit; only the wake descriptor can interrupt
        // it.
        const Heard heard = hearFromGuard(controlFd_, wakeFd_, -1, report);
        if (heard == Heard::Report && report.kind == RunGuard::Report::Ended) {
            status = report.value;
            lingering = report.lingering != 0;
        } else if (heard == Heard::Closed) {
            // The guard ended without a word (it was killed): its own status.
            status = waitForExit(guardPid_);
            guardEnded = true;
        } else {
            abandoned = true;
        }
        // Nothing left: the guard ends right after its report.
        if (!abandoned && !lingering && !guardEnded) {
            waitForExit(guardPid_);
            guardEnded = true;
        }
    }
    // Removed on every path, abandoned or not.
    TemporaryFolder::remove(temporaryFolder_);
    {
        std::lock_guard lock(mutex_);
        readerFinished_ = true;
        guardEnded_ = guardEnded;
    }
    // Wakes `waitUntilSettled` in `stopAll`.
    settled_.notify_all();
    // The posted task holds the run until the main thread has handled its end.
    std::shared_ptr<RunProcess> self = shared_from_this();
    MainQueue::post([self, status] { self->endedOnMainThread(status); });
    // The reader thread stays to watch the socket while the processes the run left keep running.
    if (lingering)
        waitForGuardToEnd();
}

void RunProcess::waitForGuardToEnd() {
    // The run is over; its guard stays until what the run left has ended
    // (its end closes the socket) or it is told to end it.
    RunGuard::Report ignored;
    Heard heard;
    // Any further reports are ignored. The loop ends when the guard's exit closes the socket, or
    // on a wake.
    do {
        heard = hearFromGuard(controlFd_, wakeFd_, -1, ignored);
    } while (heard == Heard::Report);
    if (heard != Heard::Closed)
        return; // abandoned at quit
    waitForExit(guardPid_);
    {
        std::lock_guard lock(mutex_);
        guardEnded_ = true;
    }
    settled_.notify_all();
    std::shared_ptr<RunProcess> self = shared_from_this();
    // The guard has ended, so this `reap` on the main thread blocks only briefly.
    MainQueue::post([self] { self->reap(); });
}

void RunProcess::endedOnMainThread(int status) {
    reap();
    if (handlers_.ended)
        handlers_.ended(status);
}

// MSG_DONTWAIT drops the byte rather than blocking on a full socket, and MSG_NOSIGNAL avoids a
// SIGPIPE when the guard is gone.
void RunProcess::sendToGuard(char command) {
    if (controlFd_ >= 0) [[maybe_unused]]
        const ssize_t sent = ::send(controlFd_, &command, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void RunProcess::reap() {
    std::lock_guard lock(mutex_);
    // ECHILD counts as reaped, since the pid can no longer be waited for. A guard still waiting
    // for lingering processes makes the WNOHANG `waitpid` return 0, so `reaped_` stays false.
    if (reaped_ || guardPid_ <= 0)
        return;
    pid_t done;
    do {
        done = ::waitpid(guardPid_, nullptr, guardEnded_ ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    reaped_ = done == guardPid_ || (done < 0 && errno == ECHILD);
}

bool RunProcess::isReaped() const {
    std::lock_guard lock(mutex_);
    return reaped_;
}

void RunProcess::stop() {
    {
        std::lock_guard lock(mutex_);
        // `killScheduled_` stops repeated calls from arming a second timer within the delay; the
        // timer clears it when it fires.
        if (reaped_ || killScheduled_)
            return;
        killScheduled_ = true;
    }
    sendToGuard(RunGuard::Terminate);
    if (!QCoreApplication::instance()) {
        // No event loop to wait in: what would get the SIGKILL gets it now.
        sendToGuard(RunGuard::Kill);
        std::lock_guard lock(mutex_);
        killScheduled_ = false;
        return;
    }
    std::shared_ptr<RunProcess> self = shared_from_this();
    // The timer is tied to the application object rather than the console, so it fires even after
    // the console is destroyed.
    QTimer::singleShot(KillDelayMilliseconds, QCoreApplication::instance(), [self] {
        {
            std::lock_guard lock(self->mutex_);
            self->killScheduled_ = false;
        }
        if (!self->isReaped())
            self->sendToGuard(RunGuard::Kill);
    });
}

void RunProcess::writeInput(const QByteArray& bytes) {
    // Called off the main thread. It blocks SIGPIPE on the calling thread, so a reader that has
    // gone shows up as EPIPE.
    blockBrokenPipeSignal();
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0 && !inputClosed_) {
        const ssize_t written = ::write(inputFd_, data, left);
        if (written > 0) {
            data += written;
            left -= size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // The pipe is full: poll for 100 ms, then recheck `inputClosed_`, so `closeInput` ends a
        // stuck write within about 100 ms.
        if (written < 0 && errno == EAGAIN) {
            pollfd fd{inputFd_, POLLOUT, 0};
            ::poll(&fd, 1, 100);
            continue;
        }
        if (written < 0 && errno == EPIPE)
            discardPendingBrokenPipeSignal();
        // A zero-byte write or any other error also ends the write.
        return; // the child closed its input: not an error
    }
}

void RunProcess::closeInput() {
    inputClosed_ = true;
}

bool RunProcess::waitUntilSettled(int milliseconds) {
    std::unique_lock lock(mutex_);
    // The predicate is checked first, so a run that has already settled returns true at once.
    return settled_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return readerFinished_ && guardEnded_; });
}

void RunProcess::cancelReader() {
    // Increments the eventfd, which then stays readable, so both the output loop and
    // `hearFromGuard` see it and the reader treats the run as abandoned.
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void RunProcess::stopAll() {
    // Escalates in three phases: Terminate and 1 s, then Kill and 2 s, then wake the readers and 2
    // s more. Runs already reaped are dropped first.
    std::vector<std::shared_ptr<RunProcess>> runs = liveRuns();
    std::erase_if(runs, [](const std::shared_ptr<RunProcess>& run) { return run->isReaped(); });
    for (const auto& run : runs) {
        run->closeInput();
        run->sendToGuard(RunGuard::Terminate);
    }
    auto waitAll = [&runs](int milliseconds) {
        // One deadline is shared by all runs in a phase. With three runs, the first may use all
        // 1000 ms; the others then wait 0 ms and only check whether they have settled.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool all = true;
        for (const auto& run : runs) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Written in this order so every run is waited on even after one has failed.
            all = run->waitUntilSettled(int(std::max<long long>(left.count(), 0))) && all;
        }
        return all;
    };
    if (!waitAll(KillDelayMilliseconds)) {
        for (const auto& run : runs)
            run->sendToGuard(RunGuard::Kill);
        // Something the guard cannot end yet, or a process outside its reach
        // that holds the output.
        if (!waitAll(2000)) {
            for (const auto& run : runs)
                run->cancelReader();
            waitAll(2000);
        }
    }
    // Reaps whatever has ended; runs whose guard has not ended use WNOHANG.
    for (const auto& run : runs)
        run->reap();
}

// Counts runs still registered and not yet reaped, including ones whose guard waits for lingering
// processes.
int RunProcess::liveCount() {
    int count = 0;
    for (const auto& run : liveRuns())
        if (!run->isReaped())
            count++;
    return count;
}
