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

// One run of a shell command as a child process. The child leads its own
// process group, reads the input pipe and writes standard output and
// standard error into one output pipe. A thread of the run reads that pipe
// until its end, decodes it as UTF-8 into the run's OutputFeed, waits for
// the child to exit and removes the temporary folder; the main thread then
// learns the end and reaps the child. The child is left unreaped (a zombie
// keeps its process group's number from being reused) until then, so the
// group can be signalled safely for as long as the run lasts.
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

    pid_t pid() const { return pid_; }
    bool usesFallbackShell() const { return fallback_; }
    const QString& temporaryFolder() const { return temporaryFolder_; }

    // Main thread. SIGTERM to the child's group, SIGKILL one second later
    // unless the run has ended by then and nothing of its group is left. Does
    // nothing once the child is reaped.
    void stop();
    // Whether the main thread has reaped the child.
    bool isReaped() const;

    // On the input queue: writes `bytes` to the child's input without ever
    // blocking for good and without SIGPIPE; gives up when the child closed
    // its input or the input was closed here.
    void writeInput(const QByteArray& bytes);
    // Later and waiting writes give up; the pipe closes with the run.
    void closeInput();

    // Quit: stops every live run and waits until each has ended, reaped and
    // removed its temporary folder (SIGKILL after one second, and a reader
    // held up by an escaped process is abandoned after a few more). Jobs that
    // an ended run left in its process group are stopped the same way.
    static void stopAll();
    // Runs not yet reaped, for tests.
    static int liveCount();

private:
    RunProcess() = default;
    void readOutput();
    void signalGroup(int signal);
    void reap();
    bool waitForReader(int milliseconds);
    void cancelReader();
    void endedOnMainThread(int status);

    pid_t pid_ = -1;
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
    std::condition_variable readerDone_;
    bool readerFinished_ = false;
    bool reaped_ = false;
    bool killScheduled_ = false;
    bool reapAfterKill_ = false;
    std::atomic<bool> inputClosed_{false};
};
