/*
 * Tests an editor window's run commands, invoked by name through performNamed: Run File, Custom
 * Command, Run Project and Stop. Files are written under the test home and opened through the
 * document controller. Each prompt is answered in advance through the fixture's alert queue, whose
 * callbacks can read and fill the command field. Runs are observed through the window's console
 * and waited on until it stops, and commands remembered per kind and folder are read back from the
 * standard defaults. TearDown stops every run and resets the shared workspace, so no process or
 * project root outlives a test.
 */
#include "platform/DocumentControllerFixture.h"

#include "editor/EditorController.h"
#include "editor/EditorWindows.h"
#include "editor/RunActions.h"

#include "runner/EditorRunToolbar.h"
#include "runner/RunConsole.h"

#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "platform/Defaults.h"
#include "projects/ProjectWorkspace.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

namespace {

class RunActionsTest : public DocumentControllerFixture<QuorvelDocumentController> {
protected:
    void SetUp() override {
        DocumentControllerFixture::SetUp();
        // Clears saved app data, so an earlier test's projects cannot affect folder or project
        // lookups.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+").removeRecursively();
        ProjectWorkspace::resetShared();
        installEditorWindows();
    }
    void TearDown() override {
        RunConsole::stopAllRuns();
        ProjectWorkspace::resetShared();
        // Removes the window factory that installEditorWindows set up, before the fixture's own
        // teardown.
        QuorvelDocument::setWindowControllerFactory({});
        DocumentControllerFixture::TearDown();
    }
    // Creates the parent folders, truncates any earlier file and returns the absolute path.
    static QString file(const QString& relative, const QByteArray& bytes) {
        const QString path = testHome() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    EditorController* open(const QString& path) {
        Document* document =
            controller->openDocumentWithMode(url(path), DocumentOpeningMode::automatic());
        EXPECT_NE(document, nullptr) << path.toStdString();
        // A document opened without windows gets them made and shown here, so callers always
        // receive its editor.
        if (document && document->windowControllers().isEmpty()) {
            document->makeWindowControllers();
            document->showWindows();
        }
        return document ? qobject_cast<EditorController*>(document->windowControllers().first())
                        : nullptr;
    }
    static bool waitForEnd(EditorController* window) {
        // Polls for up to 20000 ms; false means the command was still running.
        return waitUntil([window] { return !window->console()->isRunning(); }, 20000);
    }
    // Answers the command prompt with `command`.
    void enterCommand(const QString& command, QString* offered = nullptr) {
        // The callback receives the prompt's accessory, a QLineEdit; the offered text is captured
        // before the command replaces it.
        alerts->answer(QStringLiteral("Run"), [command, offered](QWidget* accessory) {
            auto* field = qobject_cast<QLineEdit*>(accessory);
            ASSERT_NE(field, nullptr);
            if (offered)
                *offered = field->text();
            field->setText(command);
        });
    }
};

TEST_F(RunActionsTest, AnUnknownFileAsksForACommandAndOffersItAgain) {
    const QString notes = file(QStringLiteral("app/notes.txt"), "hello\n");
    const QString other = file(QStringLiteral("app/todo.txt"), "later\n");
    EditorController* window = open(notes);
    ASSERT_NE(window, nullptr);

    // The spaces and newline around the command test that it is stored trimmed.
    enterCommand(QStringLiteral("  echo \"$1\"\n"));
    window->performNamed(QStringLiteral("runFile"), nullptr);
    ASSERT_EQ(alerts->shown().size(), 1);
    // The prompt names the file's folder, app.
    EXPECT_EQ(alerts->shown()[0].messageText, QStringLiteral("Run File in app"));
    EXPECT_EQ(alerts->shown()[0].buttons, (QStringList{"Run", "Cancel"}));
    ASSERT_TRUE(waitForEnd(window));
    // $1 is the file's path, so the echo prints the path of notes.txt.
    EXPECT_TRUE(window->console()->outputText().contains(notes));
    // Stored trimmed, under the kind and the folder.
    EXPECT_EQ(Defaults::standard().stringForKey(QStringLiteral("RunnerCommand.Run File.") +
                                                testHome() + QStringLiteral("/app")),
              QStringLiteral("echo \"$1\""));

    // Another file of the folder: the same command is offered; Cancel runs nothing.
    EditorController* second = open(other);
    QString offered;
    // The accessory's text is the command the prompt offers for this folder.
    alerts->answer(QStringLiteral("Cancel"), [&offered](QWidget* accessory) {
        offered = qobject_cast<QLineEdit*>(accessory)->text();
    });
    second->performNamed(QStringLiteral("runFile"), nullptr);
    EXPECT_EQ(offered, QStringLiteral("echo \"$1\""));
    // Cancel leaves the console idle and empty.
    EXPECT_FALSE(second->console()->isRunning());
    EXPECT_TRUE(second->console()->outputText().isEmpty());
}

TEST_F(RunActionsTest, CustomAlwaysAsksAndTheFileNameIsNeverReparsed) {
    // A file name that contains shell command syntax.
    const QString script = file(QStringLiteral("proj/$(touch x).sh"), "echo ran\n");
    EditorController* window = open(script);
    ASSERT_NE(window, nullptr);

    // A .sh file runs without asking, its name handed over as one word.
    window->performNamed(QStringLiteral("runFile"), nullptr);
    EXPECT_TRUE(alerts->shown().isEmpty());
    ASSERT_TRUE(waitForEnd(window));
    EXPECT_TRUE(window->console()->outputText().contains(QStringLiteral("ran")));
    // No proj/x file exists, so the $(touch x) in the name was never executed.
    EXPECT_FALSE(QFile::exists(testHome() + QStringLiteral("/proj/x")));

    // Custom asks even though a command is known; an empty answer ends quietly.
    enterCommand(QStringLiteral("   "));
    window->performNamed(QStringLiteral("runCustom"), nullptr);
    // Only this alert appears: Custom asks even for a .sh file that runs without asking, and the
    // empty answer adds no error alert.
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].messageText, QStringLiteral("Custom Command in proj"));
    EXPECT_FALSE(window->console()->isRunning());
}

TEST_F(RunActionsTest, EditedDocumentsInTheFolderAreNamedAndSavedFirst) {
    // The script prints data.txt from its own folder, so the output shows whether the edit was
    // saved first.
    const QString main = file(QStringLiteral("p/main.sh"), "cat \"$(dirname \"$1\")/data.txt\"\n");
    const QString data = file(QStringLiteral("p/data.txt"), "old\n");
    const QString elsewhere = file(QStringLiteral("q/other.txt"), "x\n");
    EditorController* window = open(main);
    EditorController* dataWindow = open(data);
    EditorController* otherWindow = open(elsewhere);
    // data.txt is in the script's folder p and other.txt is in q; both get unsaved edits.
    for (EditorController* edited : {dataWindow, otherWindow}) {
        QTextCursor cursor(edited->text());
        cursor.insertText(QStringLiteral("new "));
    }
    ASSERT_TRUE(dataWindow->document()->isDocumentEdited());

    alerts->answer(QStringLiteral("Cancel"));
    window->performNamed(QStringLiteral("runFile"), nullptr);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].messageText, QStringLiteral("Save changes before running?"));
    // Only the edited document in the script's folder is named.
    EXPECT_EQ(alerts->shown()[0].informativeText, QStringLiteral("data.txt"));
    EXPECT_FALSE(window->console()->isRunning());
    // Cancel saves nothing and runs nothing.
    EXPECT_EQ(contentsOf(data), QByteArray("old\n"));

    alerts->answer(QStringLiteral("Save and Run"));
    window->performNamed(QStringLiteral("runFile"), nullptr);
    ASSERT_TRUE(waitForEnd(window));
    // The edit was inserted at the start, which gives "new old".
    EXPECT_EQ(contentsOf(data), QByteArray("new old\n"));
    EXPECT_TRUE(window->console()->outputText().contains(QStringLiteral("new old")));
    // The edited file outside the folder is left unsaved.
    EXPECT_TRUE(otherWindow->document()->isDocumentEdited());
}

TEST_F(RunActionsTest, ADocumentClosedWhileTheSavePromptIsOpen) {
    // The first named document is closed while "Save changes before running?"
    // is up, its own question answered with `closeAnswer`; `deleted`: its
    // deletion happens before the prompt's answer arrives, as with a real
    // window-modal prompt.
    struct Case {
        const char* closeAnswer;
        bool deleted;
        bool runs;
    };
    const Case cases[] = {
        {"Save", true, true},
        {"Save", false, true},
        {"Don't Save", true, false},
        {"Don't Save", false, false},
    };
    for (const Case& c : cases) {
        // For example, "Save deleted" or "Don't Save", used as the trace label.
        const QString label = QStringLiteral("%1%2").arg(QString::fromLatin1(c.closeAnswer),
                                                         c.deleted ? u" deleted" : u"");
        SCOPED_TRACE(label.toStdString());
        // The case's index gives each case a fresh folder, closed0 to closed3.
        const QString folder = QStringLiteral("closed%1").arg(&c - cases);
        const QString main = file(folder + QStringLiteral("/main.sh"),
                                  "cd \"$(dirname \"$1\")\"; cat a.txt b.txt c.txt\n");
        QStringList paths;
        QList<EditorController*> windows;
        // Each file gets its own edit at the start, such as "a new " for a.txt, so the saved
        // contents and the output show which files were saved.
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            paths.append(file(folder + u'/' + QString::fromLatin1(name), "old\n"));
            windows.append(open(paths.last()));
            ASSERT_NE(windows.last(), nullptr);
            QTextCursor cursor(windows.last()->text());
            cursor.insertText(QString::fromLatin1(name).left(1) + QStringLiteral(" new "));
        }
        EditorController* window = open(main);
        ASSERT_NE(window, nullptr);
        // QPointer turns null when the document is deleted, which lets the check below tell
        // deletion from closing.
        QPointer<Document> first = windows[0]->document();
        const qsizetype shownBefore = alerts->shown().size();

        // When the save prompt is answered, this callback queues the answer to a.txt's own close
        // question and closes it; with deleted set, settle runs pending events, so the document is
        // gone before the prompt's answer returns.
        alerts->answer(QStringLiteral("Save and Run"), [&](QWidget*) {
            alerts->answer(QString::fromLatin1(c.closeAnswer));
            first->performClose();
            if (c.deleted)
                settle();
        });
        window->performNamed(QStringLiteral("runFile"), nullptr);
        // At least the save prompt and a.txt's close question.
        ASSERT_GE(alerts->shown().size(), shownBefore + 2);
        EXPECT_EQ(alerts->shown()[shownBefore].messageText,
                  QStringLiteral("Save changes before running?"));
        // All three edited documents in the folder are named.
        EXPECT_EQ(alerts->shown()[shownBefore].informativeText,
                  QStringLiteral("a.txt, b.txt, c.txt"));
        EXPECT_TRUE(c.deleted ? first.isNull() : !controller->documents().contains(first.data()));

        // Saving a.txt as it closes leaves all three files saved and the run going, with no
        // further alert.
        if (c.runs) {
            ASSERT_TRUE(window->console()->isRunning());
            ASSERT_TRUE(waitForEnd(window));
            EXPECT_EQ(contentsOf(paths[0]), QByteArray("a new old\n"));
            EXPECT_EQ(contentsOf(paths[1]), QByteArray("b new old\n"));
            EXPECT_EQ(contentsOf(paths[2]), QByteArray("c new old\n"));
            EXPECT_EQ(window->console()->outputText(),
                      QStringLiteral("a new old\nb new old\nc new old\n"));
            EXPECT_EQ(alerts->shown().size(), shownBefore + 2);
        } else {
            // Nothing runs and nothing else is saved; the alert says why.
            QTest::qWait(200);
            // Discarding a.txt's changes stops the whole action: b.txt and c.txt stay unsaved, and
            // a third alert says why.
            EXPECT_FALSE(window->console()->isRunning());
            EXPECT_TRUE(window->console()->outputText().isEmpty());
            EXPECT_EQ(contentsOf(paths[0]), QByteArray("old\n"));
            EXPECT_EQ(contentsOf(paths[1]), QByteArray("old\n"));
            EXPECT_EQ(contentsOf(paths[2]), QByteArray("old\n"));
            EXPECT_TRUE(windows[1]->document()->isDocumentEdited());
            EXPECT_EQ(alerts->shown().size(), shownBefore + 3);
            EXPECT_EQ(alerts->shown().last().messageText,
                      QStringLiteral("“a.txt” was closed with unsaved changes."));
            EXPECT_EQ(alerts->shown().last().informativeText,
                      QStringLiteral("Nothing was saved and the command did not run."));
        }
        // Every queued answer was used.
        EXPECT_EQ(alerts->unansweredCount(), 0);
        // The remaining windows are closed and events settled, so the next case starts without
        // these documents.
        for (EditorController* open : {windows[1], windows[2], window})
            open->document()->close();
        settle();
    }
}

TEST_F(RunActionsTest, UntitledDocumentsAreRefusedAndARunningCommandOnlyShowsTheConsole) {
    // newDocument makes one untitled document with a window.
    controller->newDocument();
    ASSERT_EQ(controller->documents().size(), 1);
    Document* untitled = controller->documents().first();
    ASSERT_FALSE(untitled->windowControllers().isEmpty());
    auto* blank = qobject_cast<EditorController*>(untitled->windowControllers().first());
    blank->performNamed(QStringLiteral("runFile"), nullptr);
    ASSERT_EQ(alerts->shown().size(), 1);
    // An untitled document has no file to run, so Run File refuses with the shared message.
    EXPECT_EQ(alerts->shown()[0].messageText, RunActions::NotRunnableMessage);

    // The script keeps running for 30 seconds after it prints, which leaves time to check the
    // toolbar during the run.
    const QString slow = file(QStringLiteral("s/slow.sh"), "echo started; sleep 30\n");
    EditorController* window = open(slow);
    window->performNamed(QStringLiteral("runFile"), nullptr);
    ASSERT_TRUE(waitUntil([window] { return window->console()->isRunning(); }));
    EditorRunToolbar* toolbar = window->runToolbar();
    ASSERT_NE(toolbar, nullptr);
    // While the command runs, Stop is enabled and Run File is not.
    EXPECT_TRUE(toolbar->button(QStringLiteral("stopCode"))->isEnabled());
    EXPECT_FALSE(toolbar->button(QStringLiteral("runFile"))->isEnabled());
    EXPECT_TRUE(window->validateNamed(QStringLiteral("stopCode"), nullptr));

    window->performNamed(QStringLiteral("runFile"), nullptr); // only shows the console
    // No new alert: the count stays at the one from the untitled refusal.
    EXPECT_EQ(alerts->shown().size(), 1);
    // Stop ends the run long before the sleep would, and the buttons flip back.
    window->performNamed(QStringLiteral("stopCode"), nullptr);
    ASSERT_TRUE(waitForEnd(window));
    EXPECT_FALSE(toolbar->button(QStringLiteral("stopCode"))->isEnabled());
    EXPECT_TRUE(toolbar->button(QStringLiteral("runFile"))->isEnabled());
}

TEST_F(RunActionsTest, NestedProjectRootsRunInTheInnerOne) {
    const QString inner = testHome() + QStringLiteral("/outer/inner");
    // The outer and inner Makefiles print different words, so the output shows which root ran.
    file(QStringLiteral("outer/Makefile"), "run:\n\t@echo outer\n");
    file(QStringLiteral("outer/inner/Makefile"), "run:\n\t@echo inner-ran\n");
    const QString source = file(QStringLiteral("outer/inner/src/x.c"), "int main(){}\n");
    ProjectWorkspace& workspace = ProjectWorkspace::shared();
    // Both folders become project roots, with inner nested in outer.
    ASSERT_TRUE(workspace.addRoot(url(testHome() + QStringLiteral("/outer"))));
    ASSERT_TRUE(workspace.addRoot(url(inner)));
    EditorController* window = open(source);
    // Run Project for a file under inner/src runs in the inner root, not the outer one.
    window->performNamed(QStringLiteral("runProject"), nullptr);
    ASSERT_TRUE(waitForEnd(window));
    EXPECT_TRUE(window->console()->outputText().contains(QStringLiteral("inner-ran")))
        << window->console()->outputText().toStdString();
}

} // namespace
