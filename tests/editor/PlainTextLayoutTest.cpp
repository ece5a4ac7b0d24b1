#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/LineRuler.h"
#include "editor/PlainTextLayout.h"
#include "editor/TemporaryColors.h"

#include "documents/DocumentReading.h"
#include "support/ScriptedAlerts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace {

class PlainTextLayoutTest : public QuorvelTest {
protected:
    void TearDown() override {
        controller.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    void show(const QString& text, const QString& title) {
        showInEditorWindow(text, title, document, controller, TextLayoutKind::plain);
        ASSERT_NE(PlainTextLayout::of(document.get()), nullptr);
    }
    // Every block's top is the bottom of the one before it.
    void expectStackedBlocks() const {
        const QAbstractTextDocumentLayout* layout = document->documentLayout();
        double bottom = document->documentMargin();
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            const QRectF rect = layout->blockBoundingRect(b);
            ASSERT_NEAR(rect.top(), bottom, 0.01) << "block " << b.blockNumber();
            ASSERT_GE(rect.height(), b.layout()->lineCount() * 10.0) << "block " << b.blockNumber();
            bottom = rect.bottom();
        }
        EXPECT_NEAR(layout->documentSize().height(), bottom + document->documentMargin(), 0.01);
    }
    // The colour the layout of the block at `position` draws there.
    std::optional<QRgb> drawnColour(int position) const {
        const QTextBlock block = document->findBlock(position);
        const int offset = position - block.position();
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (offset >= range.start && offset < range.start + range.length)
                return range.format.foreground().color().rgb();
        return std::nullopt;
    }
    int laidOutBlocks() const {
        int count = 0;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            count += PlainTextLayout::isLaidOut(b) ? 1 : 0;
        return count;
    }
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
};

TEST_F(PlainTextLayoutTest, ALongTextIsLaidOutWhereItIsShownAndReachesItsEnd) {
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    show(text, QStringLiteral("long.txt"));
    EditorTextView* view = controller->textView();
    QTest::qWait(20);
    EXPECT_LT(laidOutBlocks(), 400);
    EXPECT_EQ(view->firstVisiblePosition(), 0);

    view->moveCursor(QTextCursor::End);
    view->scrollCaretIntoView();
    view->viewport()->repaint();
    controller->ruler()->repaint();
    EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
    ASSERT_FALSE(controller->ruler()->drawnNumbers().empty());
    EXPECT_EQ(controller->ruler()->drawnNumbers().back().line, 200001);
    EXPECT_LT(laidOutBlocks(), 800);
}

// Heights below the view are estimates until their lines are laid out (long
// paragraphs wrap into more lines than estimated): reaching the end of the
// scroll bar still shows the last line, at every zoom and width.
TEST_F(PlainTextLayoutTest, TheEndOfTheScrollBarShowsTheLastLine) {
    QString text;
    for (int i = 0; text.size() < 80000; ++i) {
        text += QStringLiteral("line %1 = value(%1);\n").arg(i);
        if (i % 50 == 0) // a paragraph that wraps, at word ends
            text +=
                QStringLiteral("w ").repeated(300) + QStringLiteral("wwww ").repeated(60) + u'\n';
    }
    struct Step {
        double zoom;
        int windowWidth;
    };
    for (const Step step : {Step{1.0, 1000}, Step{2.5, 1000}, Step{0.5, 640}, Step{1.0, 640}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << step.zoom << ", " << step.windowWidth);
        show(text, QStringLiteral("long.txt"));
        EditorTextView* view = controller->textView();
        controller->setZoom(step.zoom);
        controller->window()->resize(step.windowWidth, 700);
        QCoreApplication::sendPostedEvents();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        bar->setValue(bar->maximum());
        EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
        controller->ruler()->repaint();
        ASSERT_FALSE(controller->ruler()->drawnNumbers().empty());
        EXPECT_EQ(controller->ruler()->drawnNumbers().back().line,
                  controller->ruler()->lineCount());
        // Back at the top, the first line is at the top.
        bar->setValue(0);
        EXPECT_EQ(view->firstVisiblePosition(), 0);
    }
}

// The colours of a long source text reach the blocks that are drawn, and only
// them: a block far from the view is never laid out; scrolling there colours
// it; a new colouring reaches the lines in view at their next paint.
TEST_F(PlainTextLayoutTest, ColoursReachTheBlocksDrawnAndOnlyThem) {
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("int value%1 = %1; // note %1\n").arg(i);
    show(text, QStringLiteral("long.c"));
    controller->language()->setCurrentText(QStringLiteral("C / C++"));
    controller->highlight();
    EditorTextView* view = controller->textView();
    const TemporaryColors& colors = view->temporaryColors();
    EXPECT_FALSE(colors.hasPending());
    view->viewport()->repaint();

    const auto expectColouredAsRuns = [&](int position) {
        SCOPED_TRACE(testing::Message() << "at " << position);
        ASSERT_TRUE(PlainTextLayout::isLaidOut(document->findBlock(position)));
        const std::optional<QColor> expected = colors.foregroundAt(position);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(drawnColour(position), expected->rgb());
    };
    // "int" and the comment of the first line, and of a line in view.
    expectColouredAsRuns(0);
    expectColouredAsRuns(text.indexOf(u'/'));
    const int fifth = document->findBlockByNumber(5).position();
    expectColouredAsRuns(fifth);
    // A line far below was never laid out, so it holds no colour yet.
    const QTextBlock far = document->findBlockByNumber(15000);
    EXPECT_FALSE(PlainTextLayout::isLaidOut(far));
    EXPECT_LT(laidOutBlocks(), 300);

    // Scrolled there and drawn: coloured.
    QTextCursor cursor(far);
    view->setTextCursor(cursor);
    view->scrollCaretIntoView();
    view->viewport()->repaint();
    expectColouredAsRuns(far.position());
    expectColouredAsRuns(far.position() + far.text().indexOf(u'/'));

    // Another colouring (no language): the lines in view change at their
    // next paint, the text keeps one colour.
    const QRgb keyword = *drawnColour(far.position());
    controller->language()->setCurrentText(QStringLiteral("Plain Text"));
    controller->highlight();
    view->viewport()->repaint();
    EXPECT_NE(drawnColour(far.position()), keyword);
    EXPECT_EQ(drawnColour(far.position()), drawnColour(far.position() + 20));
    EXPECT_LT(laidOutBlocks(), 600);
}

// Typing, new lines, a paste of many lines and undo keep the blocks stacked
// and the gutter numbering the lines in view.
TEST_F(PlainTextLayoutTest, EditsKeepTheBlocksStacked) {
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1%2\n").arg(i).arg(i % 7 == 0 ? QString(200, u'z') : "");
    show(text, QStringLiteral("edit.txt"));
    EditorTextView* view = controller->textView();
    QTextCursor cursor(document->findBlockByNumber(1500));
    view->setTextCursor(cursor);
    view->scrollCaretIntoView();
    QTest::keyClicks(view, QStringLiteral("typed "));
    QTest::keyClick(view, Qt::Key_Return);
    view->insertPlainText(QStringLiteral("pasted\n").repeated(500) + QString(3000, u'p'));
    // The caret at the start of the long pasted line, which the gutter numbers.
    view->moveCursor(QTextCursor::StartOfBlock);
    view->scrollCaretIntoView();
    view->viewport()->repaint();
    controller->ruler()->repaint();
    ASSERT_FALSE(controller->ruler()->drawnNumbers().empty());
    const int caretLine = controller->ruler()->lineNumber(view->textCursor().position()).first;
    bool caretNumbered = false;
    for (const LineRuler::DrawnNumber& number : controller->ruler()->drawnNumbers())
        caretNumbered = caretNumbered || number.line == caretLine;
    EXPECT_TRUE(caretNumbered);
    expectStackedBlocks();
    // The long pasted line wraps: several lines, all of its height.
    const QTextBlock pasted = view->textCursor().block();
    EXPECT_GT(pasted.layout()->lineCount(), 3);

    while (document->isUndoAvailable())
        document->undo();
    EXPECT_EQ(document->toPlainText(), text);
    expectStackedBlocks();
}

// Wrapping, alignment, indents and fonts are the document's: a long line
// wraps at the view's width (one line when wrapping is off, with a scroller),
// a centred line starts further right, an indented paragraph by its indent,
// and a larger font makes its lines taller and moves what follows.
TEST_F(PlainTextLayoutTest, WrappingAlignmentIndentsAndFontsAreLaidOut) {
    const QString longLine = QStringLiteral("word ").repeated(120);
    show(longLine + QStringLiteral("\nshort\nnext\nlast"), QStringLiteral("format.txt"));
    EditorTextView* view = controller->textView();
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    const auto lines = [&](int block) {
        const QTextBlock b = document->findBlockByNumber(block);
        layout->blockBoundingRect(b);
        return b.layout()->lineCount();
    };
    // Where the first character of a block is drawn, alignment included.
    const auto firstLineX = [&](int block) {
        const QTextBlock b = document->findBlockByNumber(block);
        layout->blockBoundingRect(b);
        return b.layout()->lineAt(0).cursorToX(0);
    };
    EXPECT_GT(lines(0), 2);
    expectStackedBlocks();

    view->setTextCursor(QTextCursor(document->findBlockByNumber(1)));
    ASSERT_TRUE(controller->performFormatting(QStringLiteral("center")));
    EXPECT_GT(firstLineX(1), 100);
    view->setTextCursor(QTextCursor(document->findBlockByNumber(2)));
    ASSERT_TRUE(controller->performFormatting(QStringLiteral("increaseIndent")));
    EXPECT_NEAR(firstLineX(2), 24, 0.5);

    const double nextTop = layout->blockBoundingRect(document->findBlockByNumber(2)).top();
    QTextCursor shortLine(document->findBlockByNumber(1));
    shortLine.select(QTextCursor::BlockUnderCursor);
    view->setTextCursor(shortLine);
    controller->size()->setEditText(QStringLiteral("36"));
    ASSERT_TRUE(controller->performFormatting(QStringLiteral("changeSize")));
    EXPECT_GT(layout->blockBoundingRect(document->findBlockByNumber(2)).top(), nextTop + 20);
    expectStackedBlocks();

    controller->wrap()->setChecked(false);
    EXPECT_EQ(lines(0), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    expectStackedBlocks();
    controller->wrap()->setChecked(true);
    EXPECT_GT(lines(0), 2);
}

// A paste with a line too long to lay out in time is refused with an alert
// and changes nothing; a paste of a long line that fits goes in and shows.
// A wrapped line continues under its own first character; an unindented one,
// or one indented more than half the width, does not push its rows further.
TEST_F(PlainTextLayoutTest, WrappedLinesContinueAtTheirIndentation) {
    const QString words = QStringLiteral("word ").repeated(120);
    show(QStringLiteral("        ") + words + QStringLiteral("\n") + words +
             QStringLiteral("\n\t") + words,
         QStringLiteral("indented.py"));
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    const auto rowX = [&](int block, int row) {
        const QTextBlock b = document->findBlockByNumber(block);
        layout->blockBoundingRect(b);
        return b.layout()->lineAt(row).x();
    };
    const auto textX = [&](int block, int position) {
        const QTextBlock b = document->findBlockByNumber(block);
        return b.layout()->lineAt(0).cursorToX(position);
    };
    ASSERT_GT(document->firstBlock().layout()->lineCount(), 2);
    EXPECT_NEAR(rowX(0, 1), textX(0, 8), 0.5);
    EXPECT_NEAR(rowX(0, 2), textX(0, 8), 0.5);
    EXPECT_NEAR(rowX(1, 1), rowX(1, 0), 0.5);
    EXPECT_NEAR(rowX(2, 1), textX(2, 1), 0.5);
    EXPECT_GT(rowX(0, 1), rowX(0, 0) + 20);
    expectStackedBlocks();
}

TEST_F(PlainTextLayoutTest, APasteWithALineTooLongToShowIsRefused) {
    ScriptedAlerts alerts;
    show(QStringLiteral("first\nsecond\n"), QStringLiteral("paste.txt"));
    EditorTextView* view = controller->textView();
    view->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QString(longestLineLimit + 1, u'x') + u"\nmore");
    view->paste();
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().front().messageText,
              QStringLiteral("The text has a line of %L1 characters, too long to show.")
                  .arg(longestLineLimit + 1));
    EXPECT_EQ(document->toPlainText(), QStringLiteral("first\nsecond\n"));
    EXPECT_FALSE(document->isUndoAvailable());

    QApplication::clipboard()->setText(QString(20000, u'y'));
    view->paste();
    EXPECT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(document->characterCount(), 13 + 20000 + 1);
    view->viewport()->repaint();
    EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
}

// A click lands on the character under the pointer, on a line far down too.
TEST_F(PlainTextLayoutTest, AClickPlacesTheCaretUnderThePointer) {
    QString text;
    for (int i = 0; i < 50000; ++i)
        text += QStringLiteral("row %1 of text\n").arg(i, 5, 10, QLatin1Char('0'));
    show(text, QStringLiteral("click.txt"));
    EditorTextView* view = controller->textView();
    for (const int block : {3, 41234}) {
        const QTextBlock target = document->findBlockByNumber(block);
        QTextCursor cursor(target);
        view->setTextCursor(cursor);
        view->scrollCaretIntoView();
        const QTextLine line = target.layout()->lineAt(0);
        const QRectF rect = view->lineRect(target.position());
        const QPointF point(rect.left() + line.cursorToX(7) + 1, rect.center().y());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          (point - QPointF(view->viewport()->geometry().topLeft())).toPoint());
        EXPECT_EQ(view->textCursor().position(), target.position() + 7) << block;
    }
}

} // namespace
