/*
 * Runs shell commands in an editor window's console against real processes. The checks cover
 * stopping a run through the named stopCode action and input reaching a run while the console is
 * hidden. Closing the window must leave no process or temporary folder behind, even with children
 * that ignore SIGTERM or start a session of their own, and a theme must reach the console. SetUp
 * builds a shown, active window over a one-line Python document, and start() makes each command
 * first echo the shell's pid and its $2, which the checks use as the run's temporary folder.
 */
#include "support/ProcessState.h"
#include "support/TestEnvironment.h"

#include "editor/EditorController.h"
#include "editor/EditorWorkspaceView.h"
#include "runner/RunConsole.h"
#include "runner/RunProcess.h"

#include "platform/Responder.h"
#include "themes/BuiltInThemes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <memory>

namespace {

// Wait limit handed to every waitUntil that depends on a real process starting or ending.
constexpr int Patience = 20000;

class EditorConsoleTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        document = std::make_unique<QTextDocument>();
        document->setPlainText(QStringLiteral("print('hi')"));
        // The controller gets a raw pointer to the document, so the document must outlive it, and
        // TearDown keeps that order.
        controller = std::make_unique<EditorController>(document.get(), QStringLiteral("t.py"));
        controller->window()->resize(1000, 700);
        controller->window()->show();
        QApplication::setActiveWindow(controller->window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }
    void TearDown() override {
        // The controller goes first, since it points into document. stopAllRuns then ends any run
        // a test left behind, before the base teardown.
        controller.reset();
        document.reset();
        RunConsole::stopAllRuns();
        QuorvelTest::TearDown();
    }
    // Starts `command` in the window's console; it prints "pid=<shell pid>"
    // and "2=<temporary folder>" first.
    void start(const QString& command) {
        RunConsole* console = controller->console();
        controller->showConsole();
        // A false result means the command started; any other result stops the test at once. The
        // run's working folder is the test's temporary directory.
        ASSERT_FALSE(console->runCommand(
            QStringLiteral("echo \"pid=$$\"; echo \"2=$2\"; ") + command, {}, folder.path()));
        // Waits for "2=" rather than "pid=" because pid is echoed first, so both lines are present
        // once the second appears.
        ASSERT_TRUE(waitUntil([&] { return console->outputText().contains(QStringLiteral("2=")); },
                              Patience));
        const QString text = console->outputText();
        // Takes the text after each marker up to the next newline: "pid=4321\n2=/tmp/r\n" gives
        // 4321 and "/tmp/r".
        pid = text.section(QStringLiteral("pid="), 1).section(u'\n', 0, 0).toInt();
        temporary = text.section(QStringLiteral("2="), 1).section(u'\n', 0, 0);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(QFileInfo(temporary).isDir());
    }

    QTemporaryDir folder;
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
    int pid = 0;
    QString temporary;
};

TEST_F(EditorConsoleTest, StopCodeFromTheResponderChainStopsTheRun) {
    start(QStringLiteral("sleep 30"));
    RunConsole* console = controller->console();
    ASSERT_TRUE(controller->respondsToNamed(QStringLiteral("stopCode")));
    // The action goes through the controller's named dispatch, the same path a menu item takes,
    // not through the console directly.
    controller->performNamed(QStringLiteral("stopCode"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !console->isRunning(); }, Patience));
    EXPECT_EQ(console->status()->text(), QStringLiteral("Exited · status 15"));
    // Once the run has ended, its temporary folder must be gone.
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

TEST_F(EditorConsoleTest, HidingTheConsoleLeavesTheCommandRunning) {
    start(QStringLiteral("read line; echo \"got $line\""));
    RunConsole* console = controller->console();
    // The console is hidden from the console itself, and the workspace must report it as hidden.
    console->hideConsole();
    EXPECT_FALSE(controller->workspaceView()->isConsoleShown());
    EXPECT_TRUE(console->isRunning());
    // Hidden, it still takes input and shows the reply.
    console->input()->setText(QStringLiteral("x"));
    // "read line" blocks until input arrives, so the run can only finish after the hidden console
    // has delivered "x". The output then ends with the sent line and the reply.
    console->sendInput();
    ASSERT_TRUE(waitUntil([&] { return !console->isRunning(); }, Patience));
    EXPECT_TRUE(console->outputText().endsWith(QStringLiteral("x\ngot x\n")));
    controller->performNamed(QStringLiteral("showConsole"), nullptr);
    EXPECT_TRUE(controller->workspaceView()->isConsoleShown());
}

TEST_F(EditorConsoleTest, ClosingTheWindowLeavesNoProcessNorTemporaryFolder) {
    // The command ignores SIGTERM, has a job of its own in the group and one
    // that left for a session of its own, which ignores SIGTERM too.
    start(QStringLiteral("trap '' TERM; (trap '' TERM; sleep 60) & echo \"job=$!\"; "
                         "setsid sh -c 'trap \"\" TERM; echo \"escaped=$$\"; "
                         "while :; do sleep 0.1; done' & "
                         "while :; do sleep 0.1; done"));
    RunConsole* console = controller->console();
    ASSERT_TRUE(waitUntil(
        [&] {
            return console->outputText().contains(QStringLiteral("job=")) &&
                   console->outputText().contains(QStringLiteral("escaped="));
        },
        Patience));
    // The job and escaped pids are parsed from their echo lines, the same way start() parses pid.
    const int job =
        console->outputText().section(QStringLiteral("job="), 1).section(u'\n', 0, 0).toInt();
    const int escaped =
        console->outputText().section(QStringLiteral("escaped="), 1).section(u'\n', 0, 0).toInt();
    ASSERT_GT(escaped, 0);
    const QList<QByteArray> fields = processStatFields(QString::number(escaped));
    ASSERT_GT(fields.size(), 3);
    EXPECT_EQ(fields[3].toInt(), escaped); // it leads a session of its own
    // closeWindow only schedules deletion, and sending the deferred-delete events runs it now.
    // After that the controller has no console.
    controller->closeWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(controller->console(), nullptr);
    // All run processes must be released first. Then the shell, the background job and the process
    // in its own session, each of which ignores SIGTERM, must all be gone.
    EXPECT_TRUE(waitUntil([&] { return RunProcess::liveCount() == 0; }, Patience));
    EXPECT_TRUE(waitUntil(
        [&] { return processGone(pid) && processGone(job) && processGone(escaped); }, Patience));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    // If the escaped process survived anyway, it is killed here so that it does not outlive the
    // test run.
    if (!processGone(escaped))
        ::kill(escaped, SIGKILL);
}

TEST_F(EditorConsoleTest, ThemeReachesTheConsole) {
    // Keeps the last built-in theme that is not light, and starts from the default in case there
    // is none.
    EditorTheme dark = defaultTheme();
    for (const EditorTheme& theme : builtInThemes())
        if (!theme.isLight)
            dark = theme;
    controller->applyTheme(dark);
    EXPECT_EQ(controller->console()->palette(), dark.palette);
    // Going back to the default checks that the palette follows every change, not just the first
    // one.
    controller->applyTheme(defaultTheme());
    EXPECT_EQ(controller->console()->palette(), defaultTheme().palette);
}

} // namespace
