#pragma once

#include "AnsiParser.h"
#include "OutputFeed.h"
#include "Utf8ChunkDecoder.h"

#include "platform/Result.h"

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One run of a shell command. The shell runs under a guard process
// (quorvel-run-guard, see RunGuard); it leads its own process group, reads
// the input pipe and writes standard output and standard error into one
// output pipe, and the guard ends everything the run started when the run is
// stopped and when the editor is gone, even killed. A thread of the run
// reads the output pipe until its end, decodes it as UTF-8 into the run's
// OutputFeed, learns the shell's status from the guard and removes the
// temporary folder; the main thread then learns the end. The guard stays
// while processes that the run left behind go on (a job that let go of the
// output), and is reaped once it has ended them or they ended. The editor
// never signals a process itself: it only talks to its own child, the guard,
// over a socket.
class RunProcess : public std::enable_shared_from_this<RunProcess> {
public:
    struct Handlers {
        // Main thread: the feed has output the view has not taken.
        std::function<void()> outputReady;
        // Main thread: the output ended, the child exited (its exit code, or
        // the number of the signal that ended it) and the temporary folder is
        // gone.
        std::function<void(int status)> ended;
    };

    struct Options {
        QString temporaryParent; // the system's temporary directory when empty
        QString shell;           // /bin/zsh when empty
        QString guard;           // guardProgram() when empty
    };

    // Creates the temporary folder and starts the child in `folder`. The
    // error says what failed; nothing is left behind then.
    static Result<std::shared_ptr<RunProcess>> start(const QString& command, const QString& file,
                                                     const QString& folder,
                                                     std::shared_ptr<OutputFeed> feed,
                                                     Handlers handlers, const Options& options);
    ~RunProcess();
    RunProcess(const RunProcess&) = delete;
    RunProcess& operator=(const RunProcess&) = delete;

    // The shell's pid.
    pid_t pid() const { return shellPid_; }
    bool usesFallbackShell() const { return fallback_; }
    const QString& temporaryFolder() const { return temporaryFolder_; }

    // Main thread. SIGTERM to the shell's group and to every other process the
    // run started, SIGKILL to what is left of them one second later unless
    // the guard has ended by then. Does nothing once the guard is reaped.
    void stop();
    // Whether the guard has been reaped (the run and all it started ended).
    bool isReaped() const;

    // On the input queue: writes `bytes` to the child's input without ever
    // blocking for good and without SIGPIPE; gives up when the child closed
    // its input or the input was closed here.
    void writeInput(const QByteArray& bytes);
    // Later and waiting writes give up; the pipe closes with the run.
    void closeInput();

    // Quit: stops every run not yet reaped, those still going and those whose
    // guards wait for what they left behind, and waits until each has ended,
    // removed its temporary folder and been reaped (SIGKILL after one second;
    // a reader held up for longer is abandoned after a few more, its guard
    // then ends everything when the editor's end of the socket closes).
    static void stopAll();
    // Runs not yet reaped, for tests.
    static int liveCount();

    // The guard program: the first of <executable>/../libexec/quorvel/, the
    // executable's folder and the build tree that holds quorvel-run-guard (the
    // first one when none does).
    static QString guardProgram();

private:
    RunProcess() = default;
    void readOutput();
    void waitForGuardToEnd();
    void sendToGuard(char command);
    // Reaps the guard: waiting when it is known to have ended, else only if
    // it has.
    void reap();
    // Whether the run has ended and its guard too, within `milliseconds`.
    bool waitUntilSettled(int milliseconds);
    void cancelReader();
    void endedOnMainThread(int status);

    pid_t guardPid_ = -1;
    pid_t shellPid_ = -1;
    int controlFd_ = -1;
    int outputFd_ = -1;
    int inputFd_ = -1;
    int wakeFd_ = -1;
    bool fallback_ = false;
    QString temporaryFolder_;
    std::shared_ptr<OutputFeed> feed_;
    Handlers handlers_;
    Utf8ChunkDecoder decoder_; // reader thread only
    AnsiParser parser_;        // reader thread only

    mutable std::mutex mutex_;
    std::condition_variable settled_;
    bool readerFinished_ = false;
    bool guardEnded_ = false;
    bool reaped_ = false;
    bool killScheduled_ = false;
    std::atomic<bool> inputClosed_{false};
};
