/*
 * Checks RunConsole running real shell commands end to end. The child starts in the run folder
 * with the file and a new temporary folder, and the status line and controls follow the run. Stop
 * sends SIGTERM, then SIGKILL a second later, to the whole group and to processes that left the
 * session. Input reaches the child without blocking, output is decoded, and failures before a
 * start leave the console untouched. The fixture makes a console per test, records each
 * onRunningChanged value and polls with waitUntil; commands report pids as "key=<n>" lines.
 */
#include "runner/RunConsole.h"
#include "runner/OutputView.h"
#include "runner/RunProcess.h"

#include "support/ProcessState.h"
#include "support/TestEnvironment.h"

#include "themes/BuiltInThemes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <csignal>
#include <sys/types.h>

namespace {

// Milliseconds any wait for output or an end may take before the test fails.
constexpr int Patience = 20000;

class RunConsoleTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        console_ = std::make_unique<RunConsole>();
        // Each change is kept in order, so a run must report exactly one true and then one false.
        console_->onRunningChanged = [this](bool running) { runningChanges_.push_back(running); };
    }
    void TearDown() override {
        // The console goes first and stops its own run. stopAllRuns then ends whatever other
        // consoles or ended runs left, and any escaped pid still alive is killed outright.
        console_.reset();
        RunConsole::stopAllRuns();
        // What a failed test left running goes now.
        for (pid_t pid : escaped_)
            if (!processGone(pid))
                ::kill(pid, SIGKILL);
        QuorvelTest::TearDown();
    }

    // Uses /dev/null as the file by default. Fails unless runCommand returns no error and the
    // console is already running when it returns.
    void run(const QString& command, const QString& file = QStringLiteral("/dev/null")) {
        const auto error = console_->runCommand(command, file, folder_.path());
        ASSERT_FALSE(error.has_value()) << error->localizedDescription().toStdString();
        ASSERT_TRUE(console_->isRunning());
    }
    bool waitForOutput(const QString& text) {
        return waitUntil([&] { return console_->outputText().contains(text); }, Patience);
    }
    bool waitForEnd() {
        return waitUntil([&] { return !console_->isRunning(); }, Patience);
    }
    QString status() const { return console_->status()->text(); }
    // The pid a command printed as "pid=<n>".
    pid_t printedPid(const QString& key) const {
        // Reads the number after the first "key=" up to the line end. It gives -1 when the key is
        // missing, and 0 if no number follows.
        const QString text = console_->outputText();
        const qsizetype at = text.indexOf(key + u'=');
        if (at < 0)
            return -1;
        return pid_t(text.mid(at + key.size() + 1).section(u'\n', 0, 0).toInt());
    }

    // The pid printed as "escaped=<n>" by a process that left the shell's
    // session; checks that it did.
    pid_t escapedPid() {
        const pid_t pid = printedPid(QStringLiteral("escaped"));
        // Recorded before the checks, so TearDown kills it even if they fail.
        if (pid > 0)
            escaped_.push_back(pid);
        const QList<QByteArray> fields = processStatFields(QString::number(pid));
        EXPECT_GT(fields.size(), 3);
        // It leads a session of its own.
        if (fields.size() > 3) {
            EXPECT_EQ(fields[3].toInt(), pid);
        }
        return pid;
    }

    // The run folder of every test.
    QTemporaryDir folder_;
    // An empty parent for temporary folders, which one test checks stays empty.
    QTemporaryDir temporaryParent_;
    std::unique_ptr<RunConsole> console_;
    std::vector<bool> runningChanges_;
    std::vector<pid_t> escaped_;
};

TEST_F(RunConsoleTest, StartsIdleWithItsControls) {
    // While idle, the status reads Console, the output is empty and input and Stop are disabled.
    EXPECT_EQ(status(), QStringLiteral("Console"));
    EXPECT_TRUE(console_->outputText().isEmpty());
    EXPECT_FALSE(console_->input()->isEnabled());
    EXPECT_FALSE(console_->stopButton()->isEnabled());
    EXPECT_EQ(console_->stopButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(console_->hideButton()->text(), QStringLiteral("Hide"));
    EXPECT_EQ(console_->input()->placeholderText(),
              QStringLiteral("Send input to running program"));
    EXPECT_TRUE(console_->output()->isReadOnly());
}

TEST_F(RunConsoleTest, RunsTheShellWithFileAndTemporaryFolderInTheRunFolder) {
    // The file name has a space. The command prints $0, the file, the working folder and the
    // temporary folder, checks that the folder exists and is empty, writes to standard error and
    // exits 3.
    const QString file = folder_.filePath(QStringLiteral("main file.py"));
    run(QStringLiteral("echo \"0=$0\"; echo \"1=$1\"; echo \"pwd=$PWD\"; "
                       "[ -d \"$2\" ] && echo \"2 empty=$(ls -A \"$2\" | wc -l)\"; "
                       "echo \"2=$2\"; echo oops >&2; exit 3"),
        file);
    // The start is reported at once, before the run ends.
    EXPECT_EQ(runningChanges_, std::vector<bool>{true});
    EXPECT_TRUE(status().startsWith(QStringLiteral("Running · ")));
    // While running, the status names the run folder.
    EXPECT_EQ(status(), QStringLiteral("Running · ") + QFileInfo(folder_.path()).fileName());
    EXPECT_TRUE(console_->input()->isEnabled());
    EXPECT_TRUE(console_->stopButton()->isEnabled());

    ASSERT_TRUE(waitForEnd());
    // The exit status is shown, and the second change reports the end.
    EXPECT_EQ(status(), QStringLiteral("Exited · status 3"));
    EXPECT_EQ(runningChanges_, (std::vector<bool>{true, false}));
    EXPECT_FALSE(console_->input()->isEnabled());
    EXPECT_FALSE(console_->stopButton()->isEnabled());

    const QString text = console_->outputText();
    EXPECT_TRUE(text.contains(QStringLiteral("0=quorvel\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("1=") + file + u'\n'));
    // PWD is compared with the run folder's canonical path.
    EXPECT_TRUE(text.contains(QStringLiteral("pwd=") + QDir(folder_.path()).canonicalPath()));
    EXPECT_TRUE(text.contains(QStringLiteral("2 empty=0\n")));
    // Standard error comes in the same stream.
    EXPECT_TRUE(text.contains(QStringLiteral("oops\n")));

    // The temporary folder was the system's, named by an upper-case UUID,
    // and is gone after the run.
    const QString temporary = text.section(QStringLiteral("2="), 1).section(u'\n', 0, 0);
    // The temporary folder is read back from the line after "2=".
    const QFileInfo info(temporary);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(info.fileName())
                    .hasMatch());
    EXPECT_FALSE(info.exists());
    // No RunProcess outlives the run.
    EXPECT_EQ(RunProcess::liveCount(), 0);
}

// stat -c is GNU syntax. The run nests folders, links to /etc and takes all rights from a, so
// removal afterwards has to cope with each of these.
TEST_F(RunConsoleTest, TemporaryFolderIsOwnerOnlyAndRemovedWithWhatTheRunLeftInIt) {
    run(QStringLiteral("stat -c 'mode=%a' \"$2\"; mkdir -p \"$2/a/b\"; touch \"$2/a/b/f\"; "
                       "ln -s /etc \"$2/link\"; chmod 0 \"$2/a\"; echo \"2=$2\""));
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(console_->outputText().contains(QStringLiteral("mode=700\n")));
    const QString temporary =
        console_->outputText().section(QStringLiteral("2="), 1).section(u'\n', 0, 0);
    ASSERT_FALSE(temporary.isEmpty());
    // The folder is gone, and /etc, reached only through the link, is still there.
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/hostname")) ||
                QFileInfo(QStringLiteral("/etc")).isDir());
}

TEST_F(RunConsoleTest, ASecondRunIsRefusedWhileOneRuns) {
    run(QStringLiteral("echo first; sleep 30"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("first\n")));
    const pid_t first = console_->isRunning() ? 0 : -1;
    EXPECT_EQ(first, 0);
    // The second call returns no error, yet starts nothing: its output never appears and only one
    // process stays live.
    EXPECT_FALSE(console_->runCommand(QStringLiteral("echo second"), {}, folder_.path()));
    // Gives a second run, had it started, time to print.
    QTest::qWait(300);
    EXPECT_FALSE(console_->outputText().contains(QStringLiteral("second")));
    EXPECT_EQ(RunProcess::liveCount(), 1);
    console_->stop();
    ASSERT_TRUE(waitForEnd());
}

TEST_F(RunConsoleTest, StopWhileSleepingEndsWithTheSignalNumber) {
    run(QStringLiteral("echo started; sleep 30"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("started\n")));
    console_->stopButton()->click();
    ASSERT_TRUE(waitForEnd());
    // 15 is SIGTERM; a run ended by a signal reports the signal's number as its status.
    EXPECT_EQ(status(), QStringLiteral("Exited · status 15"));
}

TEST_F(RunConsoleTest, AChildIgnoringSigtermIsKilledASecondLater) {
    // The shell ignores SIGTERM and reports its own pid.
    run(QStringLiteral("trap '' TERM; echo \"pid=$$\"; while :; do sleep 0.1; done"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("pid=")));
    const pid_t pid = printedPid(QStringLiteral("pid"));
    ASSERT_GT(pid, 0);
    QElapsedTimer clock;
    clock.start();
    console_->stop();
    // Still there shortly after the SIGTERM.
    QTest::qWait(300);
    // 300 ms after stop, the shell still runs because it ignored SIGTERM.
    EXPECT_TRUE(console_->isRunning());
    ASSERT_TRUE(waitForEnd());
    // SIGKILL follows about a second later, hence at least 900 ms and status 9. groupGone checks
    // the shell's whole process group.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(status(), QStringLiteral("Exited · status 9"));
    EXPECT_TRUE(groupGone(pid));
}

TEST_F(RunConsoleTest, StopReachesABackgroundJobInTheGroup) {
    // Two background jobs in the shell's group, one of them ignoring SIGTERM; both must be gone
    // after stop.
    run(QStringLiteral("(trap '' TERM; sleep 60) & echo \"job=$!\"; sleep 60 & echo \"other=$!\"; "
                       "wait"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("other=")));
    const pid_t job = printedPid(QStringLiteral("job"));
    const pid_t other = printedPid(QStringLiteral("other"));
    ASSERT_GT(job, 0);
    ASSERT_GT(other, 0);
    console_->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(waitUntil([&] { return processGone(job) && processGone(other); }, Patience));
}

TEST_F(RunConsoleTest, ABackgroundJobHoldingTheOutputKeepsTheRunGoingUntilStopped) {
    // The shell exits at once; the job still writes into the output pipe.
    run(QStringLiteral("(sleep 60; echo late) & echo \"job=$!\"; exit 0"));
    // The shell has already exited with 0, but the job holds the output pipe, so the run counts as
    // running until stop ends the job.
    ASSERT_TRUE(waitForOutput(QStringLiteral("job=")));
    const pid_t job = printedPid(QStringLiteral("job"));
    QTest::qWait(500);
    EXPECT_TRUE(console_->isRunning());
    console_->stop();
    ASSERT_TRUE(waitForEnd());
    // The status is the shell's own 0, not the job's signal.
    EXPECT_EQ(status(), QStringLiteral("Exited · status 0"));
    EXPECT_TRUE(waitUntil([&] { return processGone(job); }, Patience));
}

TEST_F(RunConsoleTest, StopEndsProcessesThatLeftTheSession) {
    // Three ways out of the shell's session, which signals to the group cannot reach. The first is
    // a setsid child; the second also ignores SIGTERM and keeps the output; the third is a daemon
    // whose parent subshell has already exited.
    const std::pair<const char*, QString> cases[] = {
        {"setsid",
         QStringLiteral("setsid sh -c 'echo \"escaped=$$\"; exec sleep 60 >/dev/null 2>&1' & "
                        "wait")},
        {"setsid, ignoring SIGTERM and holding the output",
         QStringLiteral("setsid sh -c 'trap \"\" TERM; echo \"escaped=$$\"; "
                        "while :; do sleep 0.1; done' & wait")},
        {"a daemon whose parent is gone",
         QStringLiteral("(setsid sh -c 'echo \"escaped=$$\"; exec sleep 60 >/dev/null 2>&1' &); "
                        "sleep 60")},
    };
    // The same console serves all three cases, and each run starts only after the previous one
    // ended.
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        run(command);
        ASSERT_TRUE(waitForOutput(QStringLiteral("escaped=")));
        const pid_t escaped = escapedPid();
        ASSERT_GT(escaped, 0);
        EXPECT_TRUE(console_->isRunning());
        console_->stop();
        ASSERT_TRUE(waitForEnd());
        // The shell's own status.
        EXPECT_EQ(status(), QStringLiteral("Exited · status 15"));
        EXPECT_TRUE(waitUntil([&] { return processGone(escaped); }, 5000));
    }
}

TEST_F(RunConsoleTest, OutputIsDecodedAcrossReadsAndInvalidBytesShowAsReplacements) {
    // é split between two writes, a lone 0xFF while the child keeps running.
    run(QStringLiteral("printf '\\303'; sleep 0.3; printf '\\251\\n'; printf 'x\\377y\\n'; "
                       "echo waiting; sleep 30"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("waiting")));
    // Decoding holds the first byte until the second arrives and shows the invalid byte as U+FFFD,
    // all while the child still runs.
    EXPECT_EQ(console_->outputText(),
              QStringLiteral("é\nx") + QChar(0xFFFD) + QStringLiteral("y\nwaiting\n"));
    EXPECT_TRUE(console_->isRunning());
    console_->stop();
    ASSERT_TRUE(waitForEnd());
}

// Sends 256 × 800 = 204800 bytes covering every value, then 100000 random bytes with ESC removed
// by tr. python3 must be installed.
TEST_F(RunConsoleTest, RawBinaryOutputNeverStopsTheReadingNorShowsControls) {
    // Every byte value (escape sequences included), then random bytes
    // without ESC, which could otherwise start a sequence that swallows the end.
    run(QStringLiteral("python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 800)'; "
                       "head -c 100000 /dev/urandom | tr -d '\\033'; echo; echo done"));
    ASSERT_TRUE(waitForEnd());
    const QString text = console_->outputText();
    // done at the end shows reading never stopped; a trailing line feed may or may not be kept.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\ndone")) || text.endsWith(QStringLiteral("done\n")));
    // Control characters other than line feed and tab never reach the text.
    for (QChar c : text)
        ASSERT_TRUE(c.unicode() >= 0x20 || c == u'\n' || c == u'\t') << int(c.unicode());
    EXPECT_EQ(status(), QStringLiteral("Exited · status 0"));
}

TEST_F(RunConsoleTest, TypedLineIsEchoedThenAnswered) {
    run(QStringLiteral(
        "echo 'name?'; read line; echo \"hello $line\"; read again; echo \"and $again\""));
    ASSERT_TRUE(waitForOutput(QStringLiteral("name?\n")));
    console_->input()->setText(QStringLiteral("Zoë"));
    // Return sends the typed line, clears the field and echoes the line at once.
    QTest::keyClick(console_->input(), Qt::Key_Return);
    EXPECT_TRUE(console_->input()->text().isEmpty());
    // The echo is there before any reply.
    EXPECT_EQ(console_->outputText(), QStringLiteral("name?\nZoë\n"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("hello Zoë\n")));
    // An empty field still sends a line feed.
    console_->sendInput();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(console_->outputText(), QStringLiteral("name?\nZoë\nhello Zoë\n\nand \n"));

    // Return after the end does nothing.
    console_->input()->setText(QStringLiteral("late"));
    // After the run has ended, sending neither echoes nor writes.
    console_->sendInput();
    EXPECT_EQ(console_->outputText(), QStringLiteral("name?\nZoë\nhello Zoë\n\nand \n"));
}

TEST_F(RunConsoleTest, InputAfterTheChildClosedItIsIgnoredWithoutSigpipe) {
    // The shell closes its input, so every later write to it fails.
    run(QStringLiteral("exec 0<&-; echo closed; sleep 30"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("closed\n")));
    for (int i = 0; i < 3; ++i) {
        console_->input()->setText(QStringLiteral("line %1").arg(i));
        console_->sendInput();
    }
    // Give the input queue time to write; the editor is still here.
    QTest::qWait(300);
    // The editor process was not killed by SIGPIPE, the run goes on, and each line is still
    // echoed.
    EXPECT_TRUE(console_->isRunning());
    EXPECT_TRUE(console_->outputText().endsWith(QStringLiteral("line 2\n")));
    console_->stop();
    ASSERT_TRUE(waitForEnd());
}

TEST_F(RunConsoleTest, InputThatTheChildNeverReadsNeverBlocksTheMainThread) {
    run(QStringLiteral("echo ready; sleep 30"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("ready\n")));
    // Far more than a pipe holds.
    const QString line(100000, u'x');
    QElapsedTimer clock;
    clock.start();
    // Sends 20 lines of 100000 units, 2,000,000 in all, none of them ever read.
    for (int i = 0; i < 20; ++i) {
        console_->input()->setText(line);
        console_->sendInput();
    }
    // Sending must return within 10 s, so writes wait in a queue rather than on the main thread.
    EXPECT_LT(clock.elapsed(), 10000);
    console_->stop();
    ASSERT_TRUE(waitForEnd());
    // The console goes away without waiting for writes that cannot finish.
    console_.reset();
}

// The job inherits the input and never reads it. The shell reads "go" and exits, which ends the
// output.
TEST_F(RunConsoleTest, InputWaitingOnAJobThatNeverReadsGivesUpWhenTheRunEnds) {
    // The job keeps the input open and reads nothing; the output ends with
    // the shell once "go" arrives.
    run(QStringLiteral("sleep 60 0<&0 >/dev/null 2>&1 & echo \"job=$!\"; read go; echo ending"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("job=")));
    const pid_t job = printedPid(QStringLiteral("job"));
    console_->input()->setText(QStringLiteral("go"));
    console_->sendInput();
    // Far more than the pipe holds, for nobody.
    for (int i = 0; i < 5; ++i) {
        // Queues 500000 more units behind "go" for a reader that never comes.
        console_->input()->setText(QString(100000, u'x'));
        console_->sendInput();
    }
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(console_->outputText().contains(QStringLiteral("ending\n")));
    // The console goes away at once; its input queue does not wait for ever.
    QElapsedTimer clock;
    clock.start();
    console_.reset();
    // Destroying the console gives up on the queued input within 5 s.
    EXPECT_LT(clock.elapsed(), 5000);
    // The job outlived the run and is ended here.
    RunConsole::stopAllRuns();
    EXPECT_TRUE(processGone(job));
}

TEST_F(RunConsoleTest, PathIsExtendedFromTheInheritedValueOrTheDefault) {
    const QByteArray saved = qgetenv("PATH");
    // The child gets the inherited PATH with the two extra folders appended.
    qputenv("PATH", "/custom/bin:/usr/bin:/bin");
    run(QStringLiteral("printf 'path=%s\\n' \"$PATH\""));
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(console_->outputText().contains(
        QStringLiteral("path=/custom/bin:/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin\n")));

    // With no PATH at all, the default is used.
    qunsetenv("PATH");
    run(QStringLiteral("printf 'path=%s\\n' \"$PATH\""));
    // PATH is restored right after the start, because the child's environment was already built.
    qputenv("PATH", saved);
    ASSERT_TRUE(waitForEnd());
    // An exact match, so the second run also cleared the first run's output.
    EXPECT_EQ(console_->outputText(),
              QStringLiteral("path=/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin\n"));
}

TEST_F(RunConsoleTest, ACommandThatDoesNotExistEndsWithTheShellsStatus) {
    run(QStringLiteral("no-such-command-here"));
    ASSERT_TRUE(waitForEnd());
    // 127 is the shell's status for a command it cannot find; its complaint arrives on standard
    // error.
    EXPECT_EQ(status(), QStringLiteral("Exited · status 127"));
    EXPECT_TRUE(console_->outputText().contains(QStringLiteral("no-such-command-here")));
}

TEST_F(RunConsoleTest, AVanishedFolderIsAnErrorAndTheConsoleStaysAsItWas) {
    ASSERT_TRUE(temporaryParent_.isValid());
    // The first option sets the parent of temporary folders and the second the zsh path.
    console_->setRunOptions(temporaryParent_.path(), {});
    console_->appendOutput(QStringLiteral("earlier\n"));
    const QString gone = folder_.filePath(QStringLiteral("gone"));
    // A run folder that does not exist.
    const auto error = console_->runCommand(QStringLiteral("echo hi"), {}, gone);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->localizedDescription().contains(gone));
    EXPECT_FALSE(console_->isRunning());
    EXPECT_EQ(status(), QStringLiteral("Console"));
    // The earlier output stays, no running change is reported and no process was started.
    EXPECT_EQ(console_->outputText(), QStringLiteral("earlier\n"));
    EXPECT_TRUE(runningChanges_.empty());
    EXPECT_EQ(RunProcess::liveCount(), 0);
    // No temporary folder was left behind.
    EXPECT_TRUE(QDir(temporaryParent_.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
}

TEST_F(RunConsoleTest, ATemporaryFolderThatCannotBeCreatedIsAnError) {
    // A parent for temporary folders that does not exist.
    console_->setRunOptions(folder_.filePath(QStringLiteral("missing/parent")), {});
    const auto error = console_->runCommand(QStringLiteral("echo hi"), {}, folder_.path());
    ASSERT_TRUE(error.has_value());
    // The error names the temporary folder and comes with a recovery suggestion, and nothing
    // starts.
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("temporary folder")));
    EXPECT_FALSE(error->recoverySuggestion().isEmpty());
    EXPECT_FALSE(console_->isRunning());
    EXPECT_EQ(status(), QStringLiteral("Console"));
}

TEST_F(RunConsoleTest, WithoutZshTheShellRunsTheCommandAndTheStatusSaysSo) {
    // A zsh path that does not exist, so the command runs through /bin/sh and the status names it.
    console_->setRunOptions({}, folder_.filePath(QStringLiteral("no-zsh")));
    run(QStringLiteral("echo \"$0 $1\"; sleep 30"), QStringLiteral("/some/file"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Running · ")));
    EXPECT_TRUE(status().contains(QStringLiteral("/bin/sh")));
    // Under /bin/sh, $0 is still quorvel and $1 is still the file.
    ASSERT_TRUE(waitForOutput(QStringLiteral("quorvel /some/file\n")));
    console_->stop();
    ASSERT_TRUE(waitForEnd());
}

TEST_F(RunConsoleTest, HideCallsOnHideAndTheChildKeepsRunning) {
    int hides = 0;
    console_->onHide = [&] { ++hides; };
    run(QStringLiteral("for i in 1 2 3; do echo \"tick $i\"; sleep 0.2; done"));
    // Hide calls onHide once and leaves the run going, so all three ticks still arrive.
    console_->hideButton()->click();
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(console_->isRunning());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(console_->outputText(), QStringLiteral("tick 1\ntick 2\ntick 3\n"));
}

TEST_F(RunConsoleTest, ANewRunClearsTheEarlierOutput) {
    run(QStringLiteral("echo one"));
    ASSERT_TRUE(waitForEnd());
    run(QStringLiteral("echo two"));
    ASSERT_TRUE(waitForEnd());
    // A new run starts from empty output.
    EXPECT_EQ(console_->outputText(), QStringLiteral("two\n"));
}

TEST_F(RunConsoleTest, DestroyingTheConsoleStopsItsChildAndCleansUp) {
    // The shell ignores SIGTERM, so destroying the console has to end it with SIGKILL.
    run(QStringLiteral("trap '' TERM; echo \"pid=$$\"; echo \"2=$2\"; "
                       "while :; do sleep 0.1; done"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("2=")));
    const pid_t pid = printedPid(QStringLiteral("pid"));
    const QString temporary =
        console_->outputText().section(QStringLiteral("2="), 1).section(u'\n', 0, 0);
    ASSERT_TRUE(QFileInfo(temporary).isDir());
    // Destruction ends the run's process group and removes its temporary folder; liveCount
    // reaching 0 means no RunProcess remains.
    console_.reset();
    EXPECT_TRUE(waitUntil([&] { return RunProcess::liveCount() == 0; }, Patience));
    EXPECT_TRUE(groupGone(pid));
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

TEST_F(RunConsoleTest, DestroyingTheConsoleEndsProcessesThatLeftTheSession) {
    // The escaped process ignores SIGTERM and has left the session, yet destroying the console
    // ends it too.
    run(QStringLiteral("trap '' TERM; echo \"pid=$$\"; "
                       "setsid sh -c 'trap \"\" TERM; echo \"escaped=$$\"; "
                       "while :; do sleep 0.1; done' & wait"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("escaped=")));
    const pid_t pid = printedPid(QStringLiteral("pid"));
    const pid_t escaped = escapedPid();
    ASSERT_GT(escaped, 0);
    console_.reset();
    EXPECT_TRUE(waitUntil([&] { return RunProcess::liveCount() == 0; }, Patience));
    EXPECT_TRUE(waitUntil([&] { return processGone(pid) && processGone(escaped); }, 5000));
}

TEST_F(RunConsoleTest, DestroyingTheConsoleEndsJobsItsEndedRunsLeftBehind) {
    // The jobs let go of the output: each run ends at once, its job lives on.
    std::vector<pid_t> jobs;
    // Each job drops the output and ignores SIGTERM, so its run ends at once with status 0 while
    // the job lives on. TearDown also gets its pid.
    for (int i = 0; i < 2; ++i) {
        run(QStringLiteral("(trap '' TERM; sleep 60) >/dev/null 2>&1 & echo \"job=$!\""));
        ASSERT_TRUE(waitForEnd());
        jobs.push_back(printedPid(QStringLiteral("job")));
        ASSERT_GT(jobs.back(), 0);
        escaped_.push_back(jobs.back());
        EXPECT_EQ(status(), QStringLiteral("Exited · status 0"));
    }
    // The jobs survive the end of their runs.
    for (pid_t job : jobs)
        EXPECT_FALSE(processGone(job));
    // Destroying the console ends the jobs of both ended runs.
    console_.reset();
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(jobs.begin(), jobs.end(),
                               [](pid_t job) { return processGone(job); });
        },
        5000));
}

TEST_F(RunConsoleTest, StopAllRunsLeavesNoProcessNorFolder) {
    // A second console runs at the same time, so only a second run in the same console is refused.
    auto second = std::make_unique<RunConsole>();
    run(QStringLiteral("trap '' TERM; echo \"pid=$$\"; echo \"2=$2\"; "
                       "while :; do sleep 0.1; done"));
    ASSERT_FALSE(
        second->runCommand(QStringLiteral("echo \"pid=$$\"; sleep 60"), {}, folder_.path()));
    ASSERT_TRUE(waitForOutput(QStringLiteral("2=")));
    ASSERT_TRUE(
        waitUntil([&] { return second->outputText().contains(QStringLiteral("pid=")); }, Patience));
    const pid_t first = printedPid(QStringLiteral("pid"));
    // The second console printed only pid=, so the first '=' in its output is that one.
    const pid_t other = pid_t(second->outputText().section(u'=', 1).section(u'\n', 0, 0).toInt());
    const QString temporary =
        console_->outputText().section(QStringLiteral("2="), 1).section(u'\n', 0, 0);
    ASSERT_FALSE(groupGone(first));
    ASSERT_FALSE(groupGone(other));
    QElapsedTimer clock;
    clock.start();
    // stopAllRuns returns only once everything is ended. The first shell ignores SIGTERM, so the
    // call waits for the SIGKILL about a second later, and the temporary folder is gone when it
    // returns.
    RunConsole::stopAllRuns();
    // The first ignores SIGTERM: it takes the SIGKILL a second later.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(RunProcess::liveCount(), 0);
    EXPECT_TRUE(groupGone(first));
    EXPECT_TRUE(groupGone(other));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    // The consoles still learn that their runs ended.
    EXPECT_TRUE(waitForEnd());
    EXPECT_TRUE(waitUntil([&] { return !second->isRunning(); }, Patience));
}

TEST_F(RunConsoleTest, AJobLeftBehindByAnEndedRunIsStoppedAtQuit) {
    // The job lets go of the output: the run ends at once, the job lives on.
    run(QStringLiteral("trap '' TERM; (trap '' TERM; sleep 60) >/dev/null 2>&1 & echo \"job=$!\""));
    // The job drops the output and ignores SIGTERM, so the run ends while the job lives on.
    ASSERT_TRUE(waitForEnd());
    const pid_t job = printedPid(QStringLiteral("job"));
    ASSERT_GT(job, 0);
    EXPECT_FALSE(processGone(job));
    // stopAllRuns ends the job before it returns.
    RunConsole::stopAllRuns();
    EXPECT_TRUE(processGone(job));
}

TEST_F(RunConsoleTest, ThemeChangeRecoloursBackgroundsAndEarlierOutput) {
    const EditorTheme light = defaultTheme();
    EditorTheme dark = light;
    for (const EditorTheme& theme : builtInThemes())
        if (!theme.isLight)
            dark = theme;
    ASSERT_FALSE(dark.isLight);
    // before is written under the light palette and after under the dark one.
    console_->applyPalette(light.palette);
    console_->appendOutput(QStringLiteral("before\n"));
    console_->applyPalette(dark.palette);
    // The console keeps the palette it was given, paints its output with the background role and
    // itself with the gutter role.
    EXPECT_EQ(console_->palette(), dark.palette);
    EXPECT_EQ(console_->output()->palette().color(QPalette::Base),
              colorForRole(dark.palette, Role::background));
    EXPECT_EQ(console_->palette().colors, dark.palette.colors);
    EXPECT_EQ(console_->QWidget::palette().color(QPalette::Window),
              colorForRole(dark.palette, Role::gutter));
    console_->appendOutput(QStringLiteral("after\n"));

    QTextDocument* document = console_->output()->document();
    const QColor first =
        document->firstBlock().begin().fragment().charFormat().foreground().color();
    const QColor second =
        document->firstBlock().next().begin().fragment().charFormat().foreground().color();
    // What was shown before the change takes the new theme's text colour too.
    EXPECT_NE(colorForRole(light.palette, Role::foreground),
              colorForRole(dark.palette, Role::foreground));
    // The two themes' text colours differ, so the first block, written before the change, shows
    // that it was recoloured.
    EXPECT_EQ(first, colorForRole(dark.palette, Role::foreground));
    EXPECT_EQ(second, colorForRole(dark.palette, Role::foreground));
}

} // namespace
