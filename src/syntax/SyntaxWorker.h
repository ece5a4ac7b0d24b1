#pragma once

#include "syntax/SyntaxBridge.h"

#include <QString>

#include <mutex>
#include <vector>

#include <sys/types.h>

// The script highlighter in a process of its own, so that a call can be stopped
// whatever it is doing. One regular-expression run of a highlight.js grammar can
// take tens of seconds on an unlucky text, and the engine's own time limit is
// only looked at between runs; a worker process is simply killed.
//
// The worker program (quorvel-syntax-worker) makes one SyntaxBridge with the
// resource folder it is given and answers calls over a socket until the socket
// closes (serveSyntaxCalls). The client below starts it on first use, gives
// each call `callLimit` seconds from the moment it is sent, and kills the
// worker when a call runs over; the next call starts a new one. A worker whose
// bridge could not load is not started again, like a failed SyntaxBridge. The
// worker is killed when the thread that started it ends (or the whole editor),
// so it never outlives its caller.
class SyntaxWorker {
public:
    static constexpr double defaultCallLimit = 2;
    // Loading the two scripts is allowed longer than a call.
    static constexpr double startLimit = 15;

    SyntaxWorker(QString program, QString resourceFolder, double callLimit = defaultCallLimit);
    // Kills a running worker.
    ~SyntaxWorker();
    SyntaxWorker(const SyntaxWorker&) = delete;
    SyntaxWorker& operator=(const SyntaxWorker&) = delete;

    enum class Outcome {
        answered,    // the bridge's spans (empty when it had none)
        timedOut,    // the call ran over its limit, or the same call did before
        unavailable, // no worker: it cannot be started, its bridge failed to
                     // load, it died during the call, or the client was shut down
    };
    struct Answer {
        Outcome outcome = Outcome::unavailable;
        std::vector<ExtendedSpan> spans;
    };
    // SyntaxBridge::spans(text, id) in the worker. One call at a time: use an
    // instance from one thread (shutDown aside).
    Answer spans(const QString& text, const QString& id);

    // From any thread: kills the worker, which ends a call in progress at once,
    // and makes every later call unavailable.
    void shutDown();

    // The worker's process id while one runs (tests), else -1.
    pid_t workerProcess() const;

private:
    bool start();
    void stopWorker();
    // Whether this exact call ran over its limit before.
    bool timedOutBefore(const QString& text, const QString& id) const;

    QString program_;
    QString folder_;
    double callLimit_;
    // The worker's bridge did not load, or the program could not be run.
    bool failed_ = false;
    // Calls that ran over their limit, most recent last (a few).
    struct TimedOutCall {
        size_t hash;
        qsizetype length;
        QString id;
    };
    std::vector<TimedOutCall> timedOut_;

    mutable std::mutex mutex_; // guards the three below against shutDown
    pid_t pid_ = -1;
    int socket_ = -1;
    bool shutDown_ = false;
};

// The worker's side: loads a SyntaxBridge from `resourceFolder`, reports on
// `socket` whether it loaded, then answers calls until the socket closes.
// Returns the process's exit status.
int serveSyntaxCalls(const QString& resourceFolder, int socket);

// The worker program (quorvel-syntax-worker), found as the program's other
// helpers are (Bundle::helperProgram).
QString syntaxWorkerProgram();
