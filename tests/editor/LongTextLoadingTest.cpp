#include "DocumentWindowFixture.h"

#include "support/LongRichText.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "documents/RtfWriter.h"
#include "editor/DocumentPrinting.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/HighlightScheduler.h"
#include "editor/HighlightText.h"
#include "editor/LineRuler.h"
#include "editor/LineTable.h"
#include "editor/PlainTextLayout.h"
#include "editor/TemporaryColors.h"

#include "syntax/RegexHighlighter.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

#include <functional>

namespace {

// A window over a long text read as a file is: its first lines at once, the
// rest between events.
class LongTextLoadingTest : public PlainDocumentWindowTest {
protected:
    void SetUp() override {
        PlainDocumentWindowTest::SetUp();
        QuorvelDocument::setReadsLongTextsInSlices(true);
    }
    void TearDown() override {
        DocumentTailLoader::holdSlices(false);
        QuorvelDocument::setReadsLongTextsInSlices(false);
        PlainDocumentWindowTest::TearDown();
    }
    static QByteArray source() {
        QByteArray text;
        for (int line = 0; text.size() < slicedTextLength * 3 / 2; ++line)
            text += "line " + QByteArray::number(line) + (line % 7 ? " words\r\n" : "\r\n");
        return text;
    }
    // Until the whole text is in and its colours are on.
    bool waitUntilColoured(EditorController* controller) {
        QDeadlineTimer deadline(300'000);
        while ((DocumentTailLoader::isLoading(*document->contents()) ||
                controller->highlightScheduler()->hasBuiltInJob() ||
                controller->highlightScheduler()->hasDeferredPass()) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !deadline.hasExpired();
    }
    // The runs a fresh pass over the whole text lays on it.
    static std::vector<TemporaryColors::Run> freshRuns(EditorController* controller) {
        const QString text = HighlightText::passText(controller->textView()->rawText());
        const TemporaryColors& colors = controller->textView()->temporaryColors();
        std::vector<TemporaryColors::Run> runs;
        for (const TemporaryColorSpan& s : HighlightText::colorRuns(
                 text.size(), colors.defaultRole(),
                 regexHighlightSpans(text, controller->highlightScheduler()->language())))
            runs.push_back({s.location, s.location + s.length, s.role});
        return runs;
    }
    static QByteArray longSource() {
        QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/sample.cpp"));
        EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
        const QByteArray source = sample.readAll();
        return source.repeated(int(slicedTextLength * 3 / 2 / source.size()) + 1);
    }
    // The window shown and active with its text focused, so that input goes
    // the way the platform's does: to the window, which passes it on.
    static QWindow* shown(EditorController* controller) {
        QWidget* window = controller->textView()->window();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        controller->textView()->setFocus();
        return window->windowHandle();
    }
    static void type(EditorController* controller, const QString& characters) {
        for (const QChar c : characters)
            QTest::keyClick(shown(controller), c.toLatin1());
    }
    static void press(EditorController* controller, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(shown(controller), key, modifiers);
    }
    static void click(EditorController* controller, QWidget* widget, QPoint at,
                      Qt::KeyboardModifiers modifiers = {}, bool twice = false) {
        QWindow* window = shown(controller);
        const QPoint there = widget->mapTo(widget->window(), at);
        if (twice)
            QTest::mouseDClick(window, Qt::LeftButton, modifiers, there);
        else
            QTest::mouseClick(window, Qt::LeftButton, modifiers, there);
    }
    bool waitUntilLoaded() {
        QDeadlineTimer deadline(300'000);
        while (DocumentTailLoader::isLoading(*document->contents()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !DocumentTailLoader::isLoading(*document->contents());
    }
    // A long rich text in a window, and the same read at once.
    EditorController* openRichText(QTextDocument& atOnce) {
        const QByteArray rtf = longrichtext::rtf(4000, 320);
        EXPECT_TRUE(readDocument(rtf, DocumentTypes::RichText, {}, atOnce).ok());
        return openDocumentWindow(document, rtf, DocumentTypes::RichText,
                                  QStringLiteral("long.rtf"));
    }
    QByteArray savedRichText() {
        QByteArray saved;
        Error error;
        EXPECT_TRUE(document->dataOfType(DocumentTypes::RichText, &saved, &error));
        return saved;
    }
};

// The gutter, the status line and the edited state follow the text as it
// comes in, and end as for a text read at once.
TEST_F(LongTextLoadingTest, TheWindowFollowsTheTextComingIn) {
    const QByteArray bytes = source();
    EditorController* controller = open(bytes, QStringLiteral("long.txt"));
    QTextDocument* text = document->contents();
    ASSERT_TRUE(DocumentTailLoader::isLoading(*text));
    EXPECT_FALSE(text->isUndoAvailable()) << "at open";
    EXPECT_EQ(controller->ruler()->lineCount(), text->blockCount());
    ASSERT_TRUE(waitUntilLoaded());

    const std::size_t lines = LineTable::lineStarts(QString::fromUtf8(bytes)).size();
    EXPECT_EQ(std::size_t(text->blockCount()), lines);
    EXPECT_EQ(controller->session()->lineStarts(), LineTable::lineStarts(text->toRawText()));
    EXPECT_TRUE(
        controller->status()->text().contains(QString::number(lines) + QStringLiteral(" lines")))
        << controller->status()->text().toStdString();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(text->isUndoAvailable()) << text->availableUndoSteps();
    QByteArray saved;
    Error error;
    ASSERT_TRUE(document->dataOfType(DocumentTypes::PlainText, &saved, &error));
    EXPECT_TRUE(saved == bytes);
}

// Keys typed into the text while it comes in edit it where the caret is and
// leave it coming in; saving meanwhile writes the whole file with the edits,
// and their undo steps outlive what came in after them, down to the unedited
// text.
TEST_F(LongTextLoadingTest, KeysTypedWhileLoadingEditWhereTheCaretIs) {
    const QByteArray bytes = source();
    EditorController* controller = open(bytes, QStringLiteral("long.txt"));
    QTextDocument* text = document->contents();
    // Nothing comes in by itself meanwhile: only a key that waits for the
    // rest would bring it in.
    DocumentTailLoader::holdSlices(true);
    ASSERT_TRUE(DocumentTailLoader::isLoading(*text));
    type(controller, QStringLiteral("ab"));
    for (const auto& [key, modifiers] :
         std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Backspace, {}},
             {Qt::Key_Return, {}},
             {Qt::Key_Z, Qt::ControlModifier},                     // the new line undone
             {Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier}, // and done again
             {Qt::Key_Delete, {}},
             {Qt::Key_X, {}}})
        press(controller, key, modifiers);
    EXPECT_TRUE(DocumentTailLoader::isLoading(*text)) << "an edit at the caret waits for nothing";
    EXPECT_TRUE(document->isDocumentEdited());

    // Saved meanwhile: "a", a new line of the text's kind, then the first
    // line with an "x" for its "l", and all the rest.
    const QByteArray edited = "a\r\nx" + bytes.sliced(1);
    QByteArray saved;
    Error error;
    ASSERT_TRUE(document->dataOfType(DocumentTypes::PlainText, &saved, &error));
    EXPECT_FALSE(DocumentTailLoader::isLoading(*text));
    EXPECT_TRUE(saved == edited) << saved.first(40).toStdString();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(controller->session()->lineStarts(), LineTable::lineStarts(text->toRawText()));
    while (text->isUndoAvailable())
        text->undo();
    ASSERT_TRUE(document->dataOfType(DocumentTypes::PlainText, &saved, &error));
    EXPECT_TRUE(saved == bytes);
    EXPECT_FALSE(document->isDocumentEdited()) << "undone down to the text as read";
    while (text->isRedoAvailable())
        text->redo();
    ASSERT_TRUE(document->dataOfType(DocumentTypes::PlainText, &saved, &error));
    EXPECT_TRUE(saved == edited);
    EXPECT_TRUE(document->isDocumentEdited());
}

// A caret at the end of what is in stays there as the rest comes in after it:
// what is typed there lands between the two, and so do its undo steps.
TEST_F(LongTextLoadingTest, ACaretAtTheEndOfWhatIsInStaysThere) {
    const QByteArray bytes = source();
    EditorController* controller = open(bytes, QStringLiteral("long.txt"));
    EditorTextView* view = controller->textView();
    QTextDocument* text = document->contents();
    ASSERT_TRUE(DocumentTailLoader::isLoading(*text));
    const int in = text->characterCount() - 1;
    QTextCursor caret = view->textCursor();
    caret.setPosition(in);
    view->setTextCursor(caret);
    type(controller, QStringLiteral("Q"));
    ASSERT_TRUE(waitUntilLoaded());

    QString expected = documentRawText(QString::fromUtf8(bytes));
    expected.insert(in, u'Q');
    EXPECT_TRUE(text->toRawText() == expected);
    EXPECT_EQ(view->textCursor().position(), in + 1);
    EXPECT_FALSE(view->textCursor().hasSelection());
    text->undo();
    EXPECT_TRUE(text->toRawText() == documentRawText(QString::fromUtf8(bytes)));
}

// Looking around while the text comes in (clicks in the text or on the
// scroll bar, keys that move the caret) leaves it coming in; a key or click
// that may edit or act on the whole text completes it first.
TEST_F(LongTextLoadingTest, OnlyWhatMayActOnTheWholeTextWaitsForTheRest) {
    const QByteArray bytes = source();
    EditorController* controller = open(bytes, QStringLiteral("long.txt"));
    EditorTextView* view = controller->textView();
    DocumentTailLoader::holdSlices(true); // nothing comes in by itself meanwhile
    ASSERT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
    click(controller, view->viewport(), QPoint(60, 30));
    click(controller, view->viewport(), QPoint(60, 30), {}, true);
    click(controller, view->viewport(), QPoint(90, 60), Qt::ShiftModifier);
    click(controller, view->verticalScrollBar(), QPoint(4, 80));
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_End})
        press(controller, key);
    press(controller, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
    EXPECT_GT(view->textCursor().position(), 0);
    EXPECT_FALSE(document->isDocumentEdited());

    const std::pair<const char*, std::function<void(EditorController*)>> finishing[] = {
        {"Ctrl+End", [](EditorController* c) { press(c, Qt::Key_End, Qt::ControlModifier); }},
        {"Ctrl+A", [](EditorController* c) { press(c, Qt::Key_A, Qt::ControlModifier); }},
        {"a click with Ctrl",
         [](EditorController* c) {
             click(c, c->textView()->viewport(), QPoint(60, 30), Qt::ControlModifier);
         }},
        {"a click in the gutter", [](EditorController* c) { click(c, c->ruler(), QPoint(4, 4)); }},
    };
    for (const auto& [name, act] : finishing) {
        SCOPED_TRACE(name);
        controller = open(bytes, QStringLiteral("long.txt"));
        shown(controller);
        ASSERT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
        act(controller);
        EXPECT_FALSE(DocumentTailLoader::isLoading(*document->contents()));
        EXPECT_EQ(document->contents()->characterCount() - 1, bytes.size() - bytes.count("\r\n"));
    }
    // The move to the end went to the end of the whole text.
    controller = open(bytes, QStringLiteral("long.txt"));
    press(controller, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(controller->textView()->textCursor().position(),
              document->contents()->characterCount() - 1);
}

// A long text without colours needs no pass after an edit that leaves its
// language as it was; an edit that gives it a language with colours gets
// the colours of a whole pass.
TEST_F(LongTextLoadingTest, ALongUncolouredTextIsPassedOverUntilItsLanguageChanges) {
    EditorController* controller = open(source(), QStringLiteral("long.txt"));
    ASSERT_TRUE(waitUntilColoured(controller));
    HighlightScheduler* scheduler = controller->highlightScheduler();
    ASSERT_EQ(scheduler->language(), QStringLiteral("Plain Text"));
    const qint64 revision = scheduler->syntaxRevision();
    QTextCursor(document->contents()).insertText(QStringLiteral("x"));
    controller->highlight();
    EXPECT_FALSE(scheduler->hasBuiltInJob());
    EXPECT_GT(scheduler->syntaxRevision(), revision);
    EXPECT_EQ(scheduler->language(), QStringLiteral("Plain Text"));
    EXPECT_EQ(controller->textView()->temporaryColors().runs(), freshRuns(controller));

    QTextCursor(document->contents()).insertText(QStringLiteral("#!/bin/sh\n"));
    controller->highlight();
    ASSERT_TRUE(waitUntilColoured(controller));
    EXPECT_EQ(scheduler->language(), QStringLiteral("Shell"));
    EXPECT_EQ(controller->textView()->temporaryColors().runs(), freshRuns(controller));
}

// A long source text is coloured as a whole pass would colour it once all of
// it is in, also when it was typed in meanwhile; later a large paste is
// coloured on the worker thread, and an edit made meanwhile gets the colours
// of its own text.
TEST_F(LongTextLoadingTest, ALongSourceTextGetsTheColoursOfAWholePass) {
    EditorController* controller = open(longSource(), QStringLiteral("long.cpp"));
    ASSERT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
    // Typed while it comes in: what is in so far, and the colours waiting for
    // the rest, are no longer those of the file.
    type(controller, QStringLiteral("/*"));
    ASSERT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
    ASSERT_TRUE(waitUntilColoured(controller));
    EXPECT_TRUE(document->contents()->toRawText().startsWith(QStringLiteral("/*")));
    EXPECT_EQ(controller->highlightScheduler()->language(), QStringLiteral("C / C++"));
    EXPECT_EQ(controller->textView()->temporaryColors().runs(), freshRuns(controller));

    QTextCursor paste(document->contents());
    paste.setPosition(1000);
    paste.insertText(
        QString::fromUtf8(longSource().first(HighlightScheduler::backgroundPassLength + 1000)));
    controller->highlight();
    EXPECT_TRUE(controller->highlightScheduler()->hasBuiltInJob());
    QTextCursor typing(document->contents());
    typing.setPosition(10);
    typing.insertText(QStringLiteral("/*"));
    ASSERT_TRUE(waitUntilColoured(controller));
    EXPECT_EQ(controller->textView()->temporaryColors().runs(), freshRuns(controller));
}

// Typing on while a pass over a long text runs (its answer comes only after
// the next edit): the pass after follows the edits from that pass rather
// than scanning the whole text again. (Above about 2.8 M units, where edits
// of a long text are followed at all.)
TEST_F(LongTextLoadingTest, TypingOnWhileAPassRunsIsFollowedFromThatPass) {
    QByteArray source = longSource();
    source = source.repeated(int(3'000'000 / source.size()) + 1);
    EditorController* controller = open(source, QStringLiteral("long.cpp"));
    ASSERT_TRUE(waitUntilColoured(controller));
    // Coloured ahead of its coming in, with room for the runs typing adds:
    // the first key must not copy them all.
    const std::vector<TemporaryColors::Run>& runs =
        controller->textView()->temporaryColors().runs();
    EXPECT_GT(runs.capacity(), runs.size() + runs.size() / 32);
    QTextCursor typing(document->contents());
    typing.setPosition(500);
    typing.insertText(QStringLiteral("/*"));
    controller->highlight(); // as the pause in typing would
    ASSERT_TRUE(controller->highlightScheduler()->hasBuiltInJob());
    typing.setPosition(600);
    typing.insertText(QStringLiteral("*/"));
    ASSERT_TRUE(waitUntilColoured(controller));
    EXPECT_TRUE(controller->highlightScheduler()->lastPassWasIncremental());
    EXPECT_EQ(controller->textView()->temporaryColors().runs(), freshRuns(controller));
}

// A long rich text comes in the same way, laid out where it is looked at from
// the start (only its first paragraphs are in when the window is made), and
// ends as the text read at once, unedited and with nothing to undo.
TEST_F(LongTextLoadingTest, ALongRichTextComesInLikeAPlainOne) {
    QTextDocument atOnce;
    EditorController* controller = openRichText(atOnce);
    QTextDocument* text = document->contents();
    ASSERT_TRUE(DocumentTailLoader::isLoading(*text));
    // Nothing to colour ahead of its coming in: rich text has no text() for it.
    EXPECT_FALSE(controller->highlightScheduler()->hasBuiltInJob());
    EXPECT_LT(text->blockCount(), PlainTextLayout::RichTextMinimumBlocks);
    EXPECT_LT(text->characterCount(), PlainTextLayout::RichTextMinimumCharacters);
    EXPECT_NE(PlainTextLayout::of(text), nullptr);
    ASSERT_TRUE(waitUntilLoaded());

    EXPECT_EQ(longrichtext::difference(*text, atOnce), "");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(text->isUndoAvailable());
    EXPECT_TRUE(savedRichText() == writeRtf(atOnce));
}

// A key typed while a rich text comes in edits it where the caret is, as one
// undo step that outlives what comes in after it; a copy for printing made
// meanwhile is of the whole text.
TEST_F(LongTextLoadingTest, AKeyOrAPrintWhileARichTextComesIn) {
    {
        QTextDocument atOnce;
        EditorController* controller = openRichText(atOnce);
        ASSERT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
        DocumentTailLoader::holdSlices(true);
        type(controller, QStringLiteral("z"));
        EXPECT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
        DocumentTailLoader::holdSlices(false);
        EXPECT_TRUE(document->isDocumentEdited());
        ASSERT_TRUE(waitUntilLoaded());
        EXPECT_EQ(document->contents()->characterCount(), atOnce.characterCount() + 1);
        document->contents()->undo();
        EXPECT_FALSE(document->contents()->isUndoAvailable());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(longrichtext::difference(*document->contents(), atOnce), "");
        EXPECT_TRUE(savedRichText() == writeRtf(atOnce));
    }
    {
        QTextDocument atOnce;
        openRichText(atOnce);
        ASSERT_TRUE(DocumentTailLoader::isLoading(*document->contents()));
        const std::unique_ptr<QTextDocument> copy =
            DocumentPrinting::printableCopy(*document->contents(), {}, {});
        EXPECT_EQ(copy->characterCount(), atOnce.characterCount());
        EXPECT_EQ(longrichtext::difference(*document->contents(), atOnce), "");
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

} // namespace
