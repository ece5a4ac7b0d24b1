/*
 * Tests how an editor window handles a file on disk: the status-bar buttons and menus for encoding
 * and line breaks, reopening the file in another encoding, and reloading or asking when another
 * program changes, deletes or replaces the file. It also covers the bar listing what an RTF save
 * would lose. The fixture opens each file through the document controller and reaches the window's
 * parts through the document's first window controller. Updates that arrive later, from the file
 * watcher or from deferred status counting, are awaited with waitUntil; the file-watching waits
 * allow ten seconds.
 */
#include "platform/DocumentControllerFixture.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/LineEndings.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "editor/DocumentBar.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/FileFormStatus.h"
#include "platform/DocumentFileWatcher.h"
#include "platform/Responder.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

namespace {

// Editor windows of files: their status items for the file's form, and how
// they follow changes other programs make to the file.
class EditorFileTest : public DocumentControllerFixture<QuorvelDocumentController> {
protected:
    void SetUp() override {
        DocumentControllerFixture::SetUp();
        // Runs after the base setup so that documents opened by the controller get editor window
        // controllers.
        installEditorWindows();
    }
    void TearDown() override {
        DocumentControllerFixture::TearDown();
        // Resets the window controller factory with an empty value, undoing the install made in
        // SetUp, after the base teardown has run.
        QuorvelDocument::setWindowControllerFactory({});
    }
    QuorvelDocument* open(const QString& path) {
        Document* opened = nullptr;
        // The completion handler only records the document; its value is read as soon as this call
        // returns. If the handler has not run by then, or the document is not a QuorvelDocument,
        // the result is null.
        controller->openDocumentWithContentsOfURL(
            url(path), true, [&](Document* document, bool, const Error&) { opened = document; });
        return qobject_cast<QuorvelDocument*>(opened);
    }
    static EditorController* editorOf(Document* document) {
        // value(0) yields null when the document has no window controllers, and qobject_cast
        // yields null when the first one is not an EditorController.
        return qobject_cast<EditorController*>(document->windowControllers().value(0));
    }
    static FileFormStatus* formOf(Document* document) {
        EditorController* editor = editorOf(document);
        // Searches the editor's children for the first FileFormStatus, or returns null when there
        // is no editor.
        return editor ? editor->findChild<FileFormStatus*>() : nullptr;
    }
    static DocumentBar* barOf(Document* document) {
        EditorController* editor = editorOf(document);
        // Needs both an editor and its editor pane; the bar found here is the pane's first
        // DocumentBar child, which the RTF tests treat as the changed-file bar.
        return editor && editor->editorPane() ? editor->editorPane()->findChild<DocumentBar*>()
                                              : nullptr;
    }
    static QAction* menuItem(QMenu* menu, const QString& title) {
        // Matches the exact action text and returns the first match, or null, so a missing title
        // makes a later dereference fail.
        for (QAction* item : menu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
    static void replaceFile(const QString& path, const QByteArray& bytes) {
        // QSaveFile writes to a temporary file and commit() puts it in place, so the watcher sees
        // one completed replacement rather than a partly written file.
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
    static void typeAtEnd(EditorController* editor, const QString& text) {
        QTextCursor cursor = editor->textView()->textCursor();
        // Moving to End before inserting appends the text after everything already there, whatever
        // the caret was.
        cursor.movePosition(QTextCursor::End);
        editor->textView()->setTextCursor(cursor);
        editor->textView()->insertPlainText(text);
    }
};

TEST_F(EditorFileTest, TheStatusLineShowsTheEncodingAndTheLineBreaks) {
    struct Case {
        const char* name;
        QByteArray bytes;
        // An empty encoding also means the line-ending button is expected hidden, as for the RTF
        // case.
        QString encoding; // empty: not shown
        QString lineEndings;
    };
    // One case per line-break kind: LF, CRLF, CR behind a byte order mark, and a mixture whose
    // label is "Mixed (CRLF)"; the RTF file gets neither button.
    const Case cases[] = {
        {"plain.txt", "a\nb\n", QStringLiteral("Unicode (UTF-8)"), QStringLiteral("LF")},
        {"windows.txt", "caf\xE9\r\nb\r\n", QStringLiteral("Western (Windows Latin 1)"),
         QStringLiteral("CRLF")},
        {"marked.txt",
         "\xEF\xBB\xBF"
         "a\rb\r",
         QStringLiteral("Unicode (UTF-8) with BOM"), QStringLiteral("CR")},
        {"mixed.txt", "a\r\nb\nc\r\n", QStringLiteral("Unicode (UTF-8)"),
         QStringLiteral("Mixed (CRLF)")},
        {"letter.rtf", "{\\rtf1 a\\par b}", QString(), QString()},
    };
    for (const Case& c : cases) {
        // Names the failing case in each assertion message, since all cases run in one test.
        SCOPED_TRACE(c.name);
        QuorvelDocument* document = open(writeFile(QString::fromLatin1(c.name), c.bytes));
        ASSERT_TRUE(document);
        FileFormStatus* form = formOf(document);
        ASSERT_TRUE(form);
        // isVisibleTo is measured against the status bar, so it gives the answer even though the
        // window is never shown here.
        EXPECT_EQ(form->encodingButton()->isVisibleTo(editorOf(document)->statusBar()),
                  !c.encoding.isEmpty());
        EXPECT_EQ(form->lineEndingButton()->isVisibleTo(editorOf(document)->statusBar()),
                  !c.lineEndings.isEmpty());
        // Button text is only checked where the buttons are expected to be shown.
        if (!c.encoding.isEmpty()) {
            EXPECT_EQ(form->encodingButton()->text(), c.encoding);
            EXPECT_EQ(form->lineEndingButton()->text(), c.lineEndings);
        }
    }
}

TEST_F(EditorFileTest, LineEndingsConvertFromTheMenuAndUndoInOneStep) {
    const QString path = writeFile(QStringLiteral("crlf.txt"), "one\r\ntwo\r\nthree");
    QuorvelDocument* document = open(path);
    ASSERT_TRUE(document);
    FileFormStatus* form = formOf(document);
    ASSERT_TRUE(form);
    QAction* lf = menuItem(form->lineEndingMenu(), lineEndingTitle(LineEnding::LF));
    ASSERT_TRUE(lf);
    // The menu starts with the detected kind checked, so the checks after the trigger show the
    // check mark moving to LF.
    EXPECT_TRUE(menuItem(form->lineEndingMenu(), lineEndingTitle(LineEnding::CRLF))->isChecked());

    lf->trigger();
    EXPECT_EQ(form->lineEndingButton()->text(), QStringLiteral("LF"));
    EXPECT_TRUE(lf->isChecked());
    EXPECT_TRUE(document->isDocumentEdited());
    document->saveDocument();
    // The saved bytes confirm the conversion replaced every CRLF, including the lines before a
    // last line that has no break.
    EXPECT_EQ(contentsOf(path), QByteArray("one\ntwo\nthree"));

    // One undo brings the old breaks back; the status follows a moment later.
    editorOf(document)->textView()->undo();
    // The status is recounted after the undo rather than during it, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return form->lineEndingButton()->text() == u"CRLF"; }));
    // The document stays edited because the saved file now holds LF breaks, while the undone text
    // is CRLF again.
    EXPECT_TRUE(document->isDocumentEdited());
    // No undo is left, which shows the whole conversion was recorded as a single undo step.
    EXPECT_FALSE(document->contents()->isUndoAvailable());
}

TEST_F(EditorFileTest, ALargeTextFollowsConversionsButNotEachReturn) {
    QByteArray lines;
    // 30000 lines put the text past the size at which single typed breaks are not recounted
    // immediately.
    for (int i = 0; i < 30000; ++i)
        lines += "line\r\n";
    QuorvelDocument* document = open(writeFile(QStringLiteral("large.txt"), lines));
    ASSERT_TRUE(document);
    FileFormStatus* form = formOf(document);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->lineEndingButton()->text(), QStringLiteral("CRLF"));
    // An explicit conversion updates the button at once, even in a large text.
    form->convert(LineEnding::LF);
    EXPECT_EQ(form->lineEndingButton()->text(), QStringLiteral("LF"));
    editorOf(document)->textView()->undo();
    EXPECT_TRUE(waitUntil([&] { return form->lineEndingButton()->text() == u"CRLF"; }));

    // A line typed with another kind of break is not counted at once in a
    // text this large; the next change across lines counts it.
    QTextCursor cursor(document->contents());
    // Copies the current block format and marks it as preceded by an LF break, so the new block
    // differs from the CRLF ones around it.
    QTextBlockFormat lf = cursor.blockFormat();
    setPrecedingLineBreakKind(lf, int(LineEnding::LF));
    cursor.insertBlock(lf);
    // After 400 ms the button still reads CRLF, showing the new break went uncounted.
    QTest::qWait(400);
    EXPECT_EQ(form->lineEndingButton()->text(), QStringLiteral("CRLF"));
    cursor.movePosition(QTextCursor::End);
    // Inserting text that spans several lines triggers a full recount, which now finds both kinds.
    cursor.insertText(QStringLiteral("a\nb\nc"));
    EXPECT_TRUE(waitUntil([&] { return form->lineEndingButton()->text() == u"Mixed (CRLF)"; }));
}

TEST_F(EditorFileTest, TheEncodingMenuReopensTheFileAndTheMenuCommandsReachTheWindow) {
    const QString path = writeFile(QStringLiteral("latin.txt"), "caf\xE9\n");
    QuorvelDocument* document = open(path);
    ASSERT_TRUE(document);
    FileFormStatus* form = formOf(document);
    ASSERT_TRUE(form);
    // Menu titles are the encodings' display names, so the test looks them up instead of spelling
    // them.
    const QString utf8 = StringEncoding::forId(StringEncoding::UTF8)->displayName();
    const QString latin1 = StringEncoding::forId(StringEncoding::ISOLatin1)->displayName();

    // UTF-8 cannot read it: the error, and the text as it was.
    menuItem(form->encodingMenu(), utf8)->trigger();
    // Reading the file as UTF-8 fails, reporting exactly one alert.
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("caf\u00E9\n"));
    // After the failure both the button and the checked menu item stay on the encoding detected
    // when the file was opened.
    EXPECT_EQ(form->encodingButton()->text(),
              StringEncoding::forId(StringEncoding::WindowsCP1252)->displayName());
    EXPECT_TRUE(menuItem(form->encodingMenu(),
                         StringEncoding::forId(StringEncoding::WindowsCP1252)->displayName())
                    ->isChecked());

    // The caret stays where it was.
    QTextCursor caret = editorOf(document)->textView()->textCursor();
    // Selects positions 2 to 4, anchor first, so the checks after reopening can tell whether both
    // ends survived.
    caret.setPosition(2);
    caret.setPosition(4, QTextCursor::KeepAnchor);
    editorOf(document)->textView()->setTextCursor(caret);
    menuItem(form->encodingMenu(), latin1)->trigger();
    EXPECT_EQ(form->encodingButton()->text(), latin1);
    EXPECT_EQ(editorOf(document)->textView()->textCursor().anchor(), 2);
    EXPECT_EQ(editorOf(document)->textView()->textCursor().position(), 4);
    EXPECT_TRUE(menuItem(form->encodingMenu(), latin1)->isChecked());

    // The File menu's commands are answered while the text has the focus.
    editorOf(document)->textView()->setFocus();
    // The text view only gets the focus in the active window, and the change arrives
    // asynchronously, so the test waits for it.
    QApplication::setActiveWindow(editorOf(document)->window()->window());
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == editorOf(document)->textView(); }));
    // With the text view focused, the responder chain resolves the File menu actions to the form
    // status object.
    EXPECT_EQ(ResponderChain::target(QStringLiteral("reopenWithEncoding")), form);
    EXPECT_TRUE(ResponderChain::canPerform(QStringLiteral("reopenWithEncoding")));
    EXPECT_TRUE(ResponderChain::canPerform(QStringLiteral("convertLineEndings")));
}

TEST_F(EditorFileTest, AChangedFileReloadsWhenUneditedAndAsksWhenEdited) {
    QByteArray lines;
    for (int i = 1; i <= 300; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    const QString path = writeFile(QStringLiteral("follow/lines.txt"), lines);
    QuorvelDocument* document = open(path);
    ASSERT_TRUE(document);
    EditorController* editor = editorOf(document);
    DocumentBar* bar = barOf(document);
    ASSERT_TRUE(bar);
    // The window has to be shown and exposed for scroll positions to mean anything.
    editor->window()->window()->resize(900, 500);
    editor->window()->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()->window()));
    EditorTextView* view = editor->textView();
    // The caret on line 200 and the view scrolled there.
    QTextCursor caret(document->contents()->findBlockByNumber(199));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    view->setTextCursor(caret);
    view->ensureCursorVisible();
    const int scrolled = view->verticalScrollBar()->value();
    // A zero value would mean the view never scrolled, making the later scroll check meaningless.
    ASSERT_GT(scrolled, 0);
    const int position = caret.position();

    // Unedited: reloaded by itself, caret and scroll kept, nothing asked.
    replaceFile(path, "changed\n" + lines);
    ASSERT_TRUE(
        waitUntil([&] { return document->contents()->firstBlock().text() == u"changed"; }, 10000));
    EXPECT_EQ(view->textCursor().position(), position);
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(alerts->shown().isEmpty());

    // Edited: the bar asks; Keep Mine keeps the text.
    typeAtEnd(editor, QStringLiteral("mine"));
    // The typed text makes the document edited, so this outside change is asked about rather than
    // reloaded.
    replaceFile(path, "second change\n");
    ASSERT_TRUE(waitUntil([&] { return !bar->isHidden(); }, 10000));
    EXPECT_EQ(bar->buttonTitles(),
              (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep Mine")}));
    // The message names the file by its name only, inside curly quotation marks.
    EXPECT_TRUE(bar->message().contains(QStringLiteral("\u201Clines.txt\u201D")));
    // answer returns true when the bar has a button with that title.
    EXPECT_TRUE(bar->answer(QStringLiteral("Keep Mine")));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(document->contents()->toPlainText().endsWith(QStringLiteral("mine")));
    EXPECT_TRUE(document->isDocumentEdited());

    // Another change asks again; Reload takes the file's text.
    replaceFile(path, "third change\n");
    ASSERT_TRUE(waitUntil([&] { return !bar->isHidden(); }, 10000));
    EXPECT_TRUE(bar->answer(QStringLiteral("Reload")));
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("third change\n"));
    // Reload replaces the edited text entirely and clears the edited state.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(alerts->shown().isEmpty());
}

TEST_F(EditorFileTest, ADeletedFileIsReportedAndTheTextKept) {
    const QString path = writeFile(QStringLiteral("gone/note.txt"), "keep me\n");
    QuorvelDocument* document = open(path);
    ASSERT_TRUE(document);
    DocumentBar* bar = barOf(document);
    ASSERT_TRUE(bar);

    // The file is removed directly; the watcher reports it, and the text loaded earlier stays in
    // the document.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitUntil([&] { return !bar->isHidden(); }, 10000));
    EXPECT_TRUE(bar->message().contains(QStringLiteral("deleted")));
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("keep me\n"));
    EXPECT_EQ(bar->buttonTitles(),
              (QStringList{QStringLiteral("Save"), QStringLiteral("Dismiss")}));

    // Save writes the text back; the file is followed again.
    EXPECT_TRUE(bar->answer(QStringLiteral("Save")));
    // Saving recreates the file at the same path with the document's text.
    EXPECT_EQ(contentsOf(path), QByteArray("keep me\n"));
    EXPECT_TRUE(bar->isHidden());
    // An unedited document reloads this change by itself, which shows the file is watched again
    // after the save.
    replaceFile(path, "from outside\n");
    ASSERT_TRUE(
        waitUntil([&] { return document->contents()->toPlainText() == u"from outside\n"; }, 10000));

    // A folder in the file's place.
    ASSERT_TRUE(QFile::remove(path));
    // Replacing the file with a directory of the same name gets its own "not a file" message, and
    // the text is still kept.
    ASSERT_TRUE(QDir().mkdir(path));
    ASSERT_TRUE(
        waitUntil([&] { return bar->message().contains(QStringLiteral("not a file")); }, 10000));
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("from outside\n"));
    // Removes the directory the test created.
    ASSERT_TRUE(QDir().rmdir(path));
}

// What saving as RTF would lose, and a change made by another program: two
// bars, one above the other, both above the text.
TEST_F(EditorFileTest, TheLossesBarAndTheChangedFileBarShowTogether) {
    const QString path =
        writeFile(QStringLiteral("both/table.rtf"),
                  "{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row After.\\par}");
    QuorvelDocument* document = open(path);
    ASSERT_TRUE(document);
    EditorController* editor = editorOf(document);
    editor->window()->window()->resize(900, 500);
    editor->window()->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()->window()));
    DocumentBar* losses = editor->richTextLossBar();
    DocumentBar* changed = barOf(document);
    ASSERT_TRUE(losses);
    ASSERT_TRUE(changed);
    // The two bars must be distinct widgets for the layout checks to mean anything.
    ASSERT_NE(losses, changed);
    EXPECT_TRUE(losses->message().contains(QStringLiteral("tables")));
    EXPECT_TRUE(changed->isHidden());

    typeAtEnd(editor, QStringLiteral("mine"));
    replaceFile(path, "{\\rtf1\\trowd\\cellx1000 c\\cell\\row Other.\\par}");
    ASSERT_TRUE(waitUntil([&] { return !changed->isHidden(); }, 10000));
    EXPECT_TRUE(losses->isVisible());
    // Maps each widget's top-left corner into the top-level window's coordinates so the vertical
    // positions can be compared.
    auto top = [editor](QWidget* widget) {
        return widget->mapTo(editor->window()->window(), QPoint(0, 0)).y();
    };
    EXPECT_LT(top(changed), top(losses));
    EXPECT_LT(top(losses), top(editor->textView()));
    // The losses bar starts at or below the changed bar's bottom edge, so the two never overlap.
    EXPECT_GE(top(losses), top(changed) + changed->height());

    // Keep Mine leaves the losses, which the next save still makes.
    EXPECT_TRUE(changed->answer(QStringLiteral("Keep Mine")));
    EXPECT_TRUE(changed->isHidden());
    EXPECT_TRUE(losses->isVisible());
}

// A save that writes the document's own file (Save, Save As in any format)
// has made the losses, and the bar goes; a copy (Save To) leaves the file
// that still holds them, and the bar stays.
TEST_F(EditorFileTest, SavingTheDocumentsOwnFileEndsTheLossesBar) {
    struct Case {
        const char* name;
        SaveOperation operation;
        const char* target; // empty: the file itself
        QString type;
        bool barAfter;
    };
    // Save and Save As replace the document's own file, so the bar goes; Save To writes a copy, so
    // the bar stays.
    const QList<Case> cases{
        {"save", SaveOperation::Save, "", DocumentTypes::RichText, false},
        {"save as rtf", SaveOperation::SaveAs, "other.rtf", DocumentTypes::RichText, false},
        {"save as text", SaveOperation::SaveAs, "other.txt", DocumentTypes::PlainText, false},
        {"save to rtf", SaveOperation::SaveTo, "copy.rtf", DocumentTypes::RichText, true},
        {"save to text", SaveOperation::SaveTo, "copy.txt", DocumentTypes::PlainText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder so the files and copies of one case never meet those of
        // another.
        const QString folder = QStringLiteral("saves/") + QString::fromLatin1(c.name) + u'/';
        const QString path = writeFile(folder + QStringLiteral("notes.rtf"),
                                       "{\\rtf1{\\footnote Note}Body text.\\par}");
        QuorvelDocument* document = open(path);
        ASSERT_TRUE(document);
        EditorController* editor = editorOf(document);
        DocumentBar* losses = editor->richTextLossBar();
        ASSERT_TRUE(losses);
        ASSERT_FALSE(losses->isHidden());
        // The footnote in the source is the only loss reported.
        EXPECT_EQ(document->fields().richTextLosses, QStringList{QStringLiteral("footnotes")});

        const QString target =
            *c.target ? QFileInfo(path).dir().filePath(QString::fromLatin1(c.target)) : path;
        Error error;
        ASSERT_TRUE(document->saveToURL(url(target), c.type, c.operation, &error))
            << error.localizedDescription().toStdString();
        EXPECT_TRUE(contentsOf(target).contains("Body text."));
        EXPECT_EQ(losses->isHidden(), !c.barAfter);
        EXPECT_EQ(document->fields().richTextLosses.isEmpty(), !c.barAfter);

        // Reading the original again names its losses again.
        if (c.operation != SaveOperation::Save) {
            ASSERT_TRUE(
                document->revertToContentsOfURL(url(path), DocumentTypes::RichText, &error));
            EXPECT_FALSE(losses->isHidden());
        }
        // Closing each document keeps one case's window from affecting the next.
        document->close();
    }
}

} // namespace
