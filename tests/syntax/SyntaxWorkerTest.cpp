// The script highlighter in its worker process: answers as the bridge gives
// them, calls that run over their limit or whose worker dies, and ending the
// syntax queue at exit. The scripted bridge below stands in for the real one;
// its "quadratic" call is one regular-expression run that takes minutes on a
// million units, which the engine's own time limit cannot interrupt.
#include "support/TestEnvironment.h"

#include "platform/SerialQueue.h"
#include "syntax/SyntaxBridge.h"
#include "syntax/SyntaxWorker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <signal.h>

namespace {

const char* scriptedBridge = R"JS(
var calls = 0;
function quorvelSyntax(text, id) {
    calls++;
    if (id === "roles")
        return [{ start: 1, length: 2, role: "comment" }, { start: 3, length: 4, role: "string" },
                { start: 5, length: 6, role: "number" }, { start: 7, length: 8, role: "title" }];
    if (id === "units")
        return [{ start: text.length, length: text.charCodeAt(text.length - 1), role: "string" }];
    if (id === "count")
        return [{ start: calls, length: 1, role: "number" }];
    if (id === "quadratic")
        return /a*b/.test(text) ? [] : [{ start: 0, length: 1, role: "comment" }];
    if (id === "dense") {
        var answer = [];
        for (var i = 0; i < 300000; i++)
            answer.push({ start: i, length: 1, role: i % 2 ? "comment" : "number" });
        return answer;
    }
    return [{ start: 0, length: text.length, role: "keyword" }];
}
)JS";

// A million units without the "b" that /a*b/ looks for from every position.
const QString quadraticText(1000000, u'a');

class SyntaxWorkerTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        writeScripted();
    }
    void write(const char* name, const QByteArray& bytes) const {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void writeScripted() const {
        write("highlight.min.js", "var library = 1;");
        write("SyntaxBridge.js", scriptedBridge);
    }

    QTemporaryDir folder;
};

using Outcome = SyntaxWorker::Outcome;

TEST_F(SyntaxWorkerTest, AnswersAsTheBridgeGivesThem) {
    ASSERT_TRUE(QFile::exists(syntaxWorkerProgram())) << syntaxWorkerProgram().toStdString();
    // What is answered, not how soon: a sanitizer build on a busy machine can
    // take longer than the editor's limit for the huge answer.
    SyntaxWorker worker(syntaxWorkerProgram(), folder.path(), 60.0);

    SyntaxWorker::Answer answer =
        worker.spans(QStringLiteral("some text"), QStringLiteral("roles"));
    EXPECT_EQ(answer.outcome, Outcome::answered);
    EXPECT_EQ(answer.spans, (std::vector<ExtendedSpan>{{1, 2, Role::comment},
                                                       {3, 4, Role::string},
                                                       {5, 6, Role::number},
                                                       {7, 8, Role::keyword}}));
    // Text and id arrive as the same UTF-16 units, a lone surrogate too.
    const QString text = QStringLiteral("a\U0001F600\u00E9") + QChar(0xD800);
    answer = worker.spans(text, QStringLiteral("units"));
    EXPECT_EQ(answer.spans, (std::vector<ExtendedSpan>{{5, 0xD800, Role::string}}));
    // An empty answer and a huge one.
    answer = worker.spans(QString(), QStringLiteral("keyword"));
    EXPECT_EQ(answer.outcome, Outcome::answered);
    EXPECT_EQ(answer.spans, (std::vector<ExtendedSpan>{{0, 0, Role::keyword}}));
    answer = worker.spans(QStringLiteral("x"), QStringLiteral("dense"));
    ASSERT_EQ(answer.spans.size(), 300000u);
    EXPECT_EQ(answer.spans.back(), (ExtendedSpan{299999, 1, Role::comment}));
    // One worker serves the calls one after the other.
    const pid_t process = worker.workerProcess();
    EXPECT_GT(process, 0);
    EXPECT_EQ(worker.spans(QStringLiteral("x"), QStringLiteral("count")).spans,
              (std::vector<ExtendedSpan>{{5, 1, Role::number}}));
    EXPECT_EQ(worker.workerProcess(), process);
}

TEST_F(SyntaxWorkerTest, ACallThatRunsOverItsLimitIsStoppedAndLaterCallsWork) {
    SyntaxWorker worker(syntaxWorkerProgram(), folder.path(), 0.5);
    ASSERT_EQ(worker.spans(QStringLiteral("x"), QStringLiteral("count")).outcome,
              Outcome::answered);
    const pid_t first = worker.workerProcess();

    EXPECT_EQ(worker.spans(quadraticText, QStringLiteral("quadratic")).outcome, Outcome::timedOut);
    EXPECT_EQ(worker.workerProcess(), -1) << "the worker was left running";
    EXPECT_NE(::kill(first, 0), 0) << "the worker process still exists";

    // A new worker, with a new context, takes the next call.
    SyntaxWorker::Answer answer = worker.spans(QStringLiteral("x"), QStringLiteral("count"));
    EXPECT_EQ(answer.outcome, Outcome::answered);
    EXPECT_EQ(answer.spans, (std::vector<ExtendedSpan>{{1, 1, Role::number}}));
    const pid_t second = worker.workerProcess();
    EXPECT_GT(second, 0);

    // The same call again is known to run over: the worker is not asked.
    EXPECT_EQ(worker.spans(quadraticText, QStringLiteral("quadratic")).outcome, Outcome::timedOut);
    EXPECT_EQ(worker.workerProcess(), second);
    EXPECT_EQ(worker.spans(QStringLiteral("x"), QStringLiteral("count")).spans,
              (std::vector<ExtendedSpan>{{2, 1, Role::number}}));
    // Another id on the same text is another call.
    EXPECT_EQ(worker.spans(quadraticText, QStringLiteral("keyword")).outcome, Outcome::answered);
}

TEST_F(SyntaxWorkerTest, ShuttingDownEndsARunningCallAtOnce) {
    // The call alone would take minutes; the test's time limit is two.
    SyntaxWorker worker(syntaxWorkerProgram(), folder.path(), 100000);
    std::atomic<bool> ended = false;
    SyntaxWorker::Answer answer;
    std::thread caller([&] {
        answer = worker.spans(quadraticText, QStringLiteral("quadratic"));
        ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return worker.workerProcess() > 0; }));
    QThread::msleep(100); // well into the call
    worker.shutDown();
    caller.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(answer.outcome, Outcome::unavailable);
    EXPECT_EQ(worker.spans(QStringLiteral("x"), QStringLiteral("keyword")).outcome,
              Outcome::unavailable);
    EXPECT_EQ(worker.workerProcess(), -1);
}

TEST_F(SyntaxWorkerTest, AWorkerThatDiesIsReplaced) {
    SyntaxWorker worker(syntaxWorkerProgram(), folder.path(), 100000);
    // The worker is up (one that dies while it loads is one that cannot start).
    ASSERT_EQ(worker.spans(QStringLiteral("x"), QStringLiteral("count")).outcome,
              Outcome::answered);
    SyntaxWorker::Answer answer;
    std::thread caller([&] { answer = worker.spans(quadraticText, QStringLiteral("quadratic")); });
    QThread::msleep(100);
    ::kill(worker.workerProcess(), SIGKILL);
    caller.join();
    EXPECT_EQ(answer.outcome, Outcome::unavailable);
    answer = worker.spans(QStringLiteral("x"), QStringLiteral("count"));
    EXPECT_EQ(answer.outcome, Outcome::answered);
    EXPECT_EQ(answer.spans, (std::vector<ExtendedSpan>{{1, 1, Role::number}}));
}

TEST_F(SyntaxWorkerTest, AWorkerThatCannotStartIsNotTriedAgain) {
    // Resources that do not load: the worker reports it and is not started again,
    // even once the files are repaired.
    write("SyntaxBridge.js", "throw new Error('broken');");
    SyntaxWorker broken(syntaxWorkerProgram(), folder.path());
    EXPECT_EQ(broken.spans(QStringLiteral("x"), QStringLiteral("keyword")).outcome,
              Outcome::unavailable);
    writeScripted();
    EXPECT_EQ(broken.spans(QStringLiteral("x"), QStringLiteral("keyword")).outcome,
              Outcome::unavailable);
    EXPECT_EQ(broken.workerProcess(), -1);

    // A program that is not there.
    SyntaxWorker missing(folder.filePath(QStringLiteral("no-such-worker")), folder.path());
    EXPECT_EQ(missing.spans(QStringLiteral("x"), QStringLiteral("keyword")).outcome,
              Outcome::unavailable);

    // The worker program refuses to run without the editor's socket.
    EXPECT_NE(std::system(
                  QFile::encodeName(syntaxWorkerProgram() + QStringLiteral(" / 3>&-")).constData()),
              0);
}

// Run in a process of its own (the queue ends for good): the exit code tells
// which check failed.
int shutDownScenario(const QString& folder) {
    setSyntaxResourceFolder(folder);
    SerialQueue& queue = syntaxQueue();
    // The worker is running and a call on it is well under way.
    if (extendedHighlightSpans(QStringLiteral("x"), QStringLiteral("count")).size() != 1)
        return 10;
    std::atomic<bool> callStarted = false, callEnded = false, laterItemRan = false;
    queue.async([&] {
        callStarted = true;
        extendedHighlightSpans(quadraticText, QStringLiteral("quadratic"));
        callEnded = true;
    });
    queue.async([&] { laterItemRan = true; });
    while (!callStarted)
        QThread::msleep(10);
    QThread::msleep(200);
    shutDownSyntaxQueue();
    if (!callEnded)
        return 11; // shutting down returned before the running item ended
    if (laterItemRan)
        return 12; // an item still waiting ran
    if (!queue.isShutDown())
        return 13;
    // Work given later is dropped, and sync does not wait for it.
    bool ran = false;
    queue.sync([&] { ran = true; });
    queue.async([&] { ran = true; });
    if (ran || !extendedHighlightSpans(QStringLiteral("x"), QStringLiteral("keyword")).empty())
        return 14;
    return 0;
}

TEST_F(SyntaxWorkerTest, ShuttingDownTheSyntaxQueueEndsItsWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = folder.path();
    EXPECT_EXIT(std::_Exit(shutDownScenario(path)), ::testing::ExitedWithCode(0), "");
}

} // namespace
