/*
 * Launch-time tests drive an AppDelegate directly and inspect its document controller and the tab
 * frames it creates, with ScriptedAlerts and ScriptedPanels answering dialogs in place of a user.
 * Each test makes its delegate locally. TearDown deletes any remaining TabFrames and flushes
 * deferred deletions so no window carries over into the next test. The cases cover the untitled
 * document opened without arguments, files passed at launch, the quit confirmation, and the rules
 * under which the first opened file takes the place of an untouched untitled document.
 */
#include "support/TestEnvironment.h"

#include "app/AppDelegate.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "platform/TabFrame.h"
#include "support/ScriptedAlerts.h"
#include "support/ScriptedPanels.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

namespace {

class DocumentLaunchTest : public QuorvelTest {
protected:
    void TearDown() override {
        // Frames still open after the test are deleted here. Flushing DeferredDelete afterwards
        // removes objects queued with deleteLater before the base class tears down.
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuorvelTest::TearDown();
    }
    static void settle() {
        // Runs pending events once, then the deferred deletions they queued, so work posted by
        // openURLs or by a close has finished before the test checks the result.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ScriptedAlerts alerts;
    ScriptedPanels panels;
};

TEST_F(DocumentLaunchTest, WithoutFilesAnUntitledRichTextDocumentOpens) {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QuorvelDocumentController* documents = delegate.documents();
    // Checks that the delegate's controller is also registered as the shared instance, not merely
    // owned by the delegate.
    ASSERT_EQ(DocumentController::shared(), documents);
    ASSERT_EQ(documents->documents().size(), 1);
    Document* untitled = documents->documents().first();
    EXPECT_TRUE(untitled->fileURL().isEmpty());
    EXPECT_EQ(untitled->fileType(), DocumentTypes::RichText);
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    // "[*]" is Qt's placeholder for the window-modified marker, so the title shows an asterisk
    // only once the window is marked modified.
    EXPECT_EQ(TabFrame::tabFrames().first()->windowTitle(), QStringLiteral("Untitled[*]"));

    // File > New is the delegate's: a second untitled tab.
    EXPECT_TRUE(delegate.respondsToNamed(QStringLiteral("newDocument:")));
    // The action is invoked by its selector-style name. The second untitled document is numbered 2
    // and joins the same frame as a tab.
    delegate.performNamed(QStringLiteral("newDocument:"), nullptr);
    ASSERT_EQ(documents->documents().size(), 2);
    EXPECT_EQ(documents->documents()[1]->displayName(), QStringLiteral("Untitled 2"));
    EXPECT_EQ(TabFrame::tabFrames().first()->count(), 2);

    // File > Open… runs the panel with the "Open as" row.
    EXPECT_TRUE(delegate.respondsToNamed(QStringLiteral("openDocument:")));
    // Cancel is scripted before the call so the panel returns at once; the test only counts that
    // one panel was shown.
    panels.cancelOpenPanel();
    delegate.performNamed(QStringLiteral("openDocument:"), nullptr);
    EXPECT_EQ(panels.openPanelsShown().size(), 1);
}

TEST_F(DocumentLaunchTest, FileArgumentsOpenInTheAutomaticModeAndErrorsOpenNothing) {
    const QString readable = writeFile(QStringLiteral("args/readme.txt"), "hello\n");
    const QString binary =
        writeFile(QStringLiteral("args/logo.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    AppDelegate delegate;
    // The refused file comes first, so its failure must not stop the readable file after it from
    // opening.
    delegate.applicationDidFinishLaunching({binary, readable});
    QuorvelDocumentController* documents = delegate.documents();
    // Exactly one document: the refused file adds none, and because a file did open, no untitled
    // document is created.
    ASSERT_EQ(documents->documents().size(), 1);
    auto* document = qobject_cast<QuorvelDocument*>(documents->documents().first());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(readable));
    // No mode was chosen for this file, so it is read in automatic mode.
    EXPECT_TRUE(document->readingMode().isAutomatic());
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("hello\n"));
    // The refused file: its description and recovery suggestion, and no untitled document.
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown()[0].messageText,
              QStringLiteral("Quorvel+ could not read the file \u201Clogo.png\u201D as text."));
    EXPECT_EQ(alerts.shown()[0].informativeText,
              QStringLiteral("Open binary files in an app designed for their format."));
}

TEST_F(DocumentLaunchTest, QuittingAsksAboutEditedDocumentsAndCancelKeepsThem) {
    const QString path = writeFile(QStringLiteral("quit/a.txt"), "a\n");
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching({path});
    auto* document = qobject_cast<QuorvelDocument*>(delegate.documents()->documents().value(0));
    ASSERT_TRUE(document);
    QPointer<QuorvelDocument> alive(document);

    // Nothing edited: the quit goes ahead at once.
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
    EXPECT_TRUE(alerts.shown().isEmpty());
    delegate.finishedClosingDocuments(false); // back to running for the rest

    QTextCursor(document->contents()).insertText(QStringLiteral("edited "));
    // The answer is queued before the quit. Later means the delegate keeps the quit pending until
    // the question about the edited document is answered.
    alerts.answer(QStringLiteral("Cancel"));
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    EXPECT_TRUE(delegate.isQuitting());
    EXPECT_TRUE(alerts.shown().isEmpty()); // asked on the next turn of the event loop
    // Waits for the deferred alert; settle then lets the Cancel take effect, which ends the
    // quitting state.
    ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 1; }));
    settle();
    EXPECT_FALSE(delegate.isQuitting());
    // Cancel leaves the document alive with its edit, while the file on disk still holds its
    // original two bytes ("a" and a newline).
    ASSERT_TRUE(alive);
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("edited a\n"));
    EXPECT_EQ(QFile(path).size(), 2);
}

TEST_F(DocumentLaunchTest, AnUntouchedUntitledDocumentGivesItsPlaceToTheFirstFileOpened) {
    const QString path = writeFile(QStringLiteral("first/notes.txt"), "notes\n");
    // Each row prepares the launch's untitled document in some way and states whether opening a
    // file should then replace it.
    struct Row {
        const char* what;
        std::function<void(AppDelegate&, QuorvelDocument*)> before;
        bool replaced;
    };
    const Row rows[] = {
        {"untouched", [](AppDelegate&, QuorvelDocument*) {}, true},
        {"typed into",
         [](AppDelegate&, QuorvelDocument* untitled) {
             QTextCursor(untitled->contents()).insertText(QStringLiteral("draft"));
         },
         false},
        {"typed into, then undone: the text can be redone",
         [](AppDelegate&, QuorvelDocument* untitled) {
             QTextCursor(untitled->contents()).insertText(QStringLiteral("draft"));
             untitled->contents()->undo();
             // These asserts confirm the undo really left the document empty and unedited, so only
             // the redo history sets this row apart from the untouched one.
             ASSERT_TRUE(untitled->contents()->isEmpty());
             ASSERT_FALSE(untitled->isDocumentEdited());
         },
         false},
        {"not alone in its window",
         [](AppDelegate& delegate, QuorvelDocument*) { delegate.documents()->newDocument(); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            AppDelegate delegate;
            delegate.applicationDidFinishLaunching();
            QuorvelDocumentController* documents = delegate.documents();
            ASSERT_EQ(documents->documents().size(), 1);
            auto* untitled = qobject_cast<QuorvelDocument*>(documents->documents().first());
            ASSERT_TRUE(untitled && untitled->fileURL().isEmpty());
            QPointer<QuorvelDocument> alive(untitled);
            row.before(delegate, untitled);
            // Counted after `before` runs: for example 2 in the "not alone" row, which then
            // expects 3 documents and 3 tabs.
            const qsizetype openBefore = documents->documents().size();

            documents->openURLs({QUrl::fromLocalFile(path)});
            settle();
            ASSERT_EQ(TabFrame::tabFrames().size(), 1);
            TabFrame* frame = TabFrame::tabFrames().first();
            Document* opened = documents->documentForURL(QUrl::fromLocalFile(path));
            ASSERT_TRUE(opened);
            // Whether the untitled document was replaced or not, the opened document's window
            // becomes the key window.
            EXPECT_EQ(TabFrame::keyWindow(), opened->windowForSheet());
            if (row.replaced) {
                // A replacement closes the untitled document, so the QPointer is null and the
                // frame holds only the new document's window.
                EXPECT_FALSE(alive);
                EXPECT_EQ(documents->documents(), QList<Document*>{opened});
                EXPECT_EQ(frame->windows(), QList<QWidget*>{opened->windowForSheet()});
            } else {
                EXPECT_TRUE(alive);
                EXPECT_EQ(documents->documents().size(), openBefore + 1);
                EXPECT_EQ(frame->count(), openBefore + 1);
            }
            // Only the first file takes a place: the next one is another tab.
            const QString second = writeFile(QStringLiteral("first/more.txt"), "more\n");
            documents->openURLs({QUrl::fromLocalFile(second)});
            settle();
            EXPECT_TRUE(documents->documentForURL(QUrl::fromLocalFile(path)));
            // Worked count: after a replacement the frame had 1 tab, so the second file makes 2.
            // Otherwise the count is openBefore + 1 + 1, for example 4 in the "not alone" row.
            EXPECT_EQ(frame->count(), (row.replaced ? 1 : openBefore + 1) + 1);
        }
        // Frames are deleted between rows, so the next row's assertion that tabFrames() has one
        // entry sees only its own frame.
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
    }
}

} // namespace
