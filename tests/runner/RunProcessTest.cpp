/*
 * Checks how RunProcess cleans up. A host program, started here through QProcess, launches a shell
 * command whose processes write their pids into files; after the host is killed with SIGKILL,
 * every one of those processes must be gone. A second test makes start fail in two ways: with a
 * shell file that cannot be executed, and with a guard path that does not exist. It expects the
 * matching error text, no live run, no entry left under the temporary parent and no unreaped
 * child. The fixture keeps the pids it read so TearDown can kill survivors.
 */
#include "runner/RunProcess.h"

#include "support/ProcessState.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/wait.h>

namespace {

class RunProcessTest : public QuorvelTest {
protected:
    // Only pids still present are signalled, and SIGKILL is used because the shell and one of its
    // children ignore SIGTERM.
    void TearDown() override {
        // What a failed test left running goes now.
        for (const auto& [name, pid] : pids_)
            if (!processGone(pid))
                ::kill(pid, SIGKILL);
        QuorvelTest::TearDown();
    }
    // The pids the run wrote into files of `folder`, once each named file
    // holds a whole line.
    bool readPids(const QDir& folder, const QStringList& names) {
        // Polls until every named file can be opened and ends with a newline, within the 20000
        // limit passed here; a file that echo has not created or not finished makes that round
        // fail and try again.
        return waitUntil(
            [&] {
                for (const QString& name : names) {
                    QFile file(folder.filePath(name));
                    if (!file.open(QIODevice::ReadOnly))
                        return false;
                    const QByteArray line = file.readAll();
                    if (!line.endsWith('\n'))
                        return false;
                    // A pid read in an earlier round is overwritten by the next, so the map holds
                    // the values from the round in which all files were whole.
                    pids_[name] = pid_t(line.trimmed().toInt());
                }
                return true;
            },
            20000);
    }
    // The session a process belongs to.
    static int sessionOf(pid_t pid) {
        const QList<QByteArray> fields = processStatFields(QString::number(pid));
        // Fewer than four fields, as when the process is gone, gives -1.
        return fields.size() > 3 ? fields[3].toInt() : -1;
    }

    std::map<QString, pid_t> pids_;
};

TEST_F(RunProcessTest, WhatARunStartedEndsSoonAfterTheEditorIsKilled) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The shell ignores SIGTERM; of the processes that left its session, one
    // ignores SIGTERM too, one does not, and one is a daemon whose parent is gone.
    const QString command = QStringLiteral(
        "trap '' TERM; echo $$ > shell; "
        "setsid sh -c 'trap \"\" TERM; echo $$ > stubborn; while :; do sleep 0.1; done' & "
        "setsid sh -c 'echo $$ > plain; exec sleep 60' & "
        "(setsid sh -c 'echo $$ > daemon; exec sleep 60' &); "
        "while :; do sleep 0.1; done");
    // The host, not this test process, owns the RunProcess, so killing it stands for the editor
    // dying while the run goes on.
    QProcess host;
    host.start(QStringLiteral(QUORVEL_RUN_HOST), {folder.path(), command});
    ASSERT_TRUE(host.waitForStarted());
    const QStringList names{QStringLiteral("shell"), QStringLiteral("stubborn"),
                            QStringLiteral("plain"), QStringLiteral("daemon")};
    ASSERT_TRUE(readPids(QDir(folder.path()), names)) << host.readAllStandardError().data();
    const int shellSession = sessionOf(pids_[QStringLiteral("shell")]);
    for (const QString& name : names) {
        EXPECT_FALSE(processGone(pids_[name])) << name.toStdString();
        // The shell stays in the run's session, while every other process called setsid, so their
        // being gone later shows the cleanup reaches processes outside that session.
        if (name != u"shell") {
            EXPECT_NE(sessionOf(pids_[name]), shellSession) << name.toStdString();
        }
    }

    ::kill(pid_t(host.processId()), SIGKILL);
    ASSERT_TRUE(host.waitForFinished());
    // All four must be gone within the 5000 limit; the per-name checks after it show which one
    // survived if not.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(names.begin(), names.end(),
                               [&](const QString& name) { return processGone(pids_[name]); });
        },
        5000));
    for (const QString& name : names)
        EXPECT_TRUE(processGone(pids_[name])) << name.toStdString();
}

TEST_F(RunProcessTest, AShellThatCannotStartOrAMissingGuardIsAnErrorThatLeavesNothing) {
    QTemporaryDir folder;
    QTemporaryDir temporaryParent;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(temporaryParent.isValid());
    // An executable file that is no program.
    const QString notAProgram = folder.filePath(QStringLiteral("not-a-program"));
    QFile file(notAProgram);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x7f\x01\x02 nothing to run"));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));

    struct Case {
        const char* name;
        QString shell;
        QString guard;
        QString description;
        QString suggestion;
    };
    const QString missing = folder.filePath(QStringLiteral("no-guard"));
    // The first case expects the folder in the description and the system text for ENOEXEC, which
    // exec gives for a file in no runnable format; the second expects the missing guard path in
    // the suggestion.
    const Case cases[] = {
        {"shell that is no program",
         notAProgram,
         {},
         QStringLiteral("The command could not be started in “%1”.").arg(folder.path()),
         QString::fromLocal8Bit(std::strerror(ENOEXEC))},
        {"missing guard",
         {},
         missing,
         QStringLiteral("The command could not be started."),
         QStringLiteral("The helper program “%1” is missing.").arg(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunProcess::Options options;
        options.temporaryParent = temporaryParent.path();
        options.shell = c.shell;
        options.guard = c.guard;
        const auto started = RunProcess::start(QStringLiteral("echo hi"), {}, folder.path(),
                                               std::make_shared<OutputFeed>(1000), {}, options);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().localizedDescription(), c.description);
        EXPECT_EQ(started.error().recoverySuggestion(), c.suggestion);
        // After each failure, neither a live run nor any file or folder in the temporary parent
        // may remain.
        EXPECT_EQ(RunProcess::liveCount(), 0);
        EXPECT_TRUE(QDir(temporaryParent.path())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
    }
    // No child of this process is left, not even unreaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

} // namespace
