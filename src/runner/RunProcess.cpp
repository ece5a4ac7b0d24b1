#include "RunProcess.h"

#include "ChildSetup.h"
#include "TemporaryFolder.h"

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
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int KillDelayMilliseconds = 1000;
constexpr size_t ReadSize = 256 * 1024;

std::mutex registryMutex;
std::vector<std::weak_ptr<RunProcess>>& registry() {
    static std::vector<std::weak_ptr<RunProcess>> runs;
    return runs;
}

std::vector<std::shared_ptr<RunProcess>> liveRuns() {
    std::lock_guard lock(registryMutex);
    std::vector<std::shared_ptr<RunProcess>> runs;
    std::erase_if(registry(), [](const std::weak_ptr<RunProcess>& run) { return run.expired(); });
    for (const auto& weak : registry())
        if (auto run = weak.lock())
            runs.push_back(std::move(run));
    return runs;
}

// The live (not zombie) processes of a process group, from /proc.
std::vector<pid_t> groupMembers(pid_t group) {
    std::vector<pid_t> members;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        QFile stat(QString::fromLatin1(path));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.read(1024);
        // "pid (name) state ppid pgrp ...": the name may hold anything.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
            members.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return members;
}

// Groups of runs that ended while processes they started lived on in them
// (a job started in the background that let go of the output). Quitting
// ends them too.
std::mutex lingeringMutex;
std::vector<pid_t>& lingeringGroups() {
    static std::vector<pid_t> groups;
    return groups;
}

// Signals what is left of the lingering groups; returns whether any was.
bool signalLingeringGroups(int signal) {
    std::lock_guard lock(lingeringMutex);
    bool any = false;
    std::erase_if(lingeringGroups(), [&](pid_t group) {
        const std::vector<pid_t> members = groupMembers(group);
        // A member with the group's own id would be a new process that took
        // the number after the group emptied: not ours.
        if (members.empty() || std::find(members.begin(), members.end(), group) != members.end())
            return true;
        ::kill(-group, signal);
        any = true;
        return false;
    });
    return any;
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Error launchError(const QString& description, int error) {
    return Error(QStringLiteral("NSPOSIXErrorDomain"), error, description,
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

void discardPendingBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
    }
}

} // namespace

Result<std::shared_ptr<RunProcess>> RunProcess::start(const QString& command, const QString& file,
                                                      const QString& folder,
                                                      std::shared_ptr<OutputFeed> feed,
                                                      Handlers handlers, const Options& options) {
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
        return fail(Error(QStringLiteral("NSCocoaErrorDomain"), 4,
                          (info.exists() ? QStringLiteral("“%1” is not a folder.")
                                         : QStringLiteral("The folder “%1” does not exist."))
                              .arg(folder),
                          QStringLiteral("The command runs in this folder.")));

    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) {
        const int error = errno;
        closeFd(output[0]);
        closeFd(output[1]);
        return fail(launchError(QStringLiteral("The command could not be started."), error));
    }
    // Writes to the child's input never block: a full pipe is waited for
    // with poll on the input queue, where giving up stays possible.
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    const QByteArray encodedFolder = QFile::encodeName(folder);
    posix_spawn_file_actions_addchdir_np(&actions, encodedFolder.constData());

    // Its own process group, no blocked signals and every signal's default
    // action (the editor's ignored or handled signals are not the child's).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &all);

    const QByteArray executable = QFile::encodeName(child.executable);
    std::vector<QByteArray> arguments{executable};
    for (const QString& argument : child.arguments)
        arguments.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environment = ChildSetup::environment(ChildSetup::processEnvironment());
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = wake < 0 ? errno
                                 : ::posix_spawn(&pid, executable.constData(), &actions,
                                                 &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        if (wake >= 0)
            ::close(wake);
        return fail(launchError(
            QStringLiteral("The command could not be started in “%1”.").arg(folder), spawned));
    }

    std::shared_ptr<RunProcess> run(new RunProcess);
    run->pid_ = pid;
    run->outputFd_ = output[0];
    run->inputFd_ = input[1];
    run->wakeFd_ = wake;
    run->fallback_ = child.fallback;
    run->temporaryFolder_ = temporaryFolder;
    run->feed_ = std::move(feed);
    run->handlers_ = std::move(handlers);
    try {
        std::thread([run] { run->readOutput(); }).detach();
    } catch (const std::system_error& error) {
        // No thread to read the child: it goes (the destructor kills and
        // reaps it) and so does its folder.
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
    // Only an abandoned run (its stop's timer dropped at exit) gets here
    // unreaped: what is left of its group goes with it.
    signalGroup(SIGKILL);
    reap();
    closeFd(outputFd_);
    closeFd(inputFd_);
    closeFd(wakeFd_);
}

void RunProcess::readOutput() {
    std::vector<char> buffer(ReadSize);
    auto deliver = [this](const QString& text) {
        if (!text.isEmpty() && feed_->write(text, parser_)) {
            std::weak_ptr<RunProcess> weak = weak_from_this();
            MainQueue::post([weak] {
                if (auto self = weak.lock(); self && self->handlers_.outputReady)
                    self->handlers_.outputReady();
            });
        }
    };
    for (;;) {
        pollfd fds[2] = {{outputFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break; // abandoned at quit
        const ssize_t count = ::read(outputFd_, buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break;
        deliver(decoder_.decode(QByteArrayView(buffer.data(), count)));
    }
    deliver(decoder_.finish());

    int status = -1;
    siginfo_t info{};
    int waited;
    do {
        waited = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    if (waited == 0)
        status = info.si_status; // the exit code, or the signal's number
    TemporaryFolder::remove(temporaryFolder_);
    {
        std::lock_guard lock(mutex_);
        readerFinished_ = true;
    }
    readerDone_.notify_all();
    std::shared_ptr<RunProcess> self = shared_from_this();
    MainQueue::post([self, status] { self->endedOnMainThread(status); });
}

void RunProcess::endedOnMainThread(int status) {
    {
        std::lock_guard lock(mutex_);
        // A stop waits to reap until its SIGKILL has reached what is left
        // of the group.
        if (killScheduled_)
            reapAfterKill_ = true;
    }
    if (!reapAfterKill_)
        reap();
    if (handlers_.ended)
        handlers_.ended(status);
}

void RunProcess::signalGroup(int signal) {
    std::lock_guard lock(mutex_);
    if (!reaped_ && pid_ > 0)
        ::kill(-pid_, signal);
}

void RunProcess::reap() {
    std::lock_guard lock(mutex_);
    if (reaped_ || pid_ <= 0)
        return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    reaped_ = true;
    if (!groupMembers(pid_).empty()) {
        std::lock_guard lingering(lingeringMutex);
        lingeringGroups().push_back(pid_);
    }
}

bool RunProcess::isReaped() const {
    std::lock_guard lock(mutex_);
    return reaped_;
}

void RunProcess::stop() {
    {
        std::lock_guard lock(mutex_);
        if (reaped_ || killScheduled_)
            return;
        killScheduled_ = true;
    }
    signalGroup(SIGTERM);
    if (!QCoreApplication::instance()) {
        // No event loop to wait in: what would get the SIGKILL gets it now.
        signalGroup(SIGKILL);
        std::lock_guard lock(mutex_);
        killScheduled_ = false;
        return;
    }
    std::shared_ptr<RunProcess> self = shared_from_this();
    QTimer::singleShot(KillDelayMilliseconds, QCoreApplication::instance(), [self] {
        bool reap = false;
        {
            std::lock_guard lock(self->mutex_);
            self->killScheduled_ = false;
            reap = self->reapAfterKill_;
        }
        self->signalGroup(SIGKILL);
        if (reap)
            self->reap();
    });
}

void RunProcess::writeInput(const QByteArray& bytes) {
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
        if (written < 0 && errno == EAGAIN) {
            pollfd fd{inputFd_, POLLOUT, 0};
            ::poll(&fd, 1, 100);
            continue;
        }
        if (written < 0 && errno == EPIPE)
            discardPendingBrokenPipeSignal();
        return; // the child closed its input: not an error
    }
}

void RunProcess::closeInput() {
    inputClosed_ = true;
}

bool RunProcess::waitForReader(int milliseconds) {
    std::unique_lock lock(mutex_);
    return readerDone_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return readerFinished_; });
}

void RunProcess::cancelReader() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void RunProcess::stopAll() {
    const std::vector<std::shared_ptr<RunProcess>> runs = liveRuns();
    for (const auto& run : runs) {
        run->closeInput();
        run->signalGroup(SIGTERM);
    }
    auto waitAll = [&runs](int milliseconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool all = true;
        for (const auto& run : runs) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            all = run->waitForReader(int(std::max<long long>(left.count(), 0))) && all;
        }
        return all;
    };
    if (!waitAll(KillDelayMilliseconds)) {
        for (const auto& run : runs)
            run->signalGroup(SIGKILL);
        // A process that left the group may still hold the output open.
        if (!waitAll(2000)) {
            for (const auto& run : runs)
                run->cancelReader();
            waitAll(2000);
        }
    }
    for (const auto& run : runs) {
        // Whatever of the group survived its leader's end goes too.
        run->signalGroup(SIGKILL);
        run->reap();
    }
    // Until the lingering groups are empty or the time is up.
    auto waitForLingering = [](int milliseconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(lingeringMutex);
                if (std::all_of(lingeringGroups().begin(), lingeringGroups().end(),
                                [](pid_t group) { return groupMembers(group).empty(); }))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    if (signalLingeringGroups(SIGTERM)) {
        waitForLingering(KillDelayMilliseconds);
        if (signalLingeringGroups(SIGKILL))
            waitForLingering(2000);
    }
    std::lock_guard lock(lingeringMutex);
    lingeringGroups().clear();
}

int RunProcess::liveCount() {
    int count = 0;
    for (const auto& run : liveRuns())
        if (!run->isReaped())
            ++count;
    return count;
}
