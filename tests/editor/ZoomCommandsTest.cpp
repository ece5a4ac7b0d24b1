/*
 * Exercises the editor's zoom as a magnification of the display alone, moving in tenths between
 * 0.5 and 3.0 and reached both directly on the controller and through named responder-chain
 * actions. Each test shows a fresh editor window through open, which fills the shared document and
 * controller, then changes the zoom and checks what the text view derives from it: wrap width,
 * wrapped line count, scroll range, gutter rectangles, caret visibility, paging, hit testing and
 * the horizontal scroller. Events are processed before line counts or geometry are read, so the
 * layout is settled first.
 */
#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "documents/DocumentReading.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "platform/Responder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

class ZoomCommandsTest : public QuorvelTest {
protected:
    // showInEditorWindow fills document and controller through its out parameters, so calling open
    // again, as the paging test does for each zoom, replaces the previous pair; processing events
    // afterwards lets the window show and lay out before anything is measured.
    void open(const QString& text) {
        showInEditorWindow(text, QStringLiteral("z.txt"), document, controller);
        QApplication::processEvents();
    }
    // The controller is released before the document it shows, and both go before the base
    // fixture's own teardown.
    void TearDown() override {
        controller.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    EditorTextView* view() const { return controller->textView(); }
    // Events are processed first so the block's layout reflects the latest zoom or wrap change; a
    // block that has no layout yet counts as zero lines.
    int linesOfFirstBlock() const {
        QApplication::processEvents();
        const QTextLayout* layout = document->firstBlock().layout();
        return layout ? layout->lineCount() : 0;
    }

    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
};

TEST_F(ZoomCommandsTest, ZoomStepsByATenthAndStaysBetweenHalfAndThree) {
    open(QStringLiteral("zoom"));
    EXPECT_EQ(controller->zoom(), 1.0);
    // 2.95 plus a tenth is 3.05, which zoomIn clamps to the 3.0 ceiling; the second zoomIn then
    // stays at 3.0.
    controller->setZoom(2.95);
    controller->zoomIn();
    EXPECT_EQ(controller->zoom(), 3.0); // clamped
    controller->zoomIn();
    EXPECT_EQ(controller->zoom(), 3.0);
    controller->resetZoom();
    EXPECT_EQ(controller->zoom(), 1.0);
    controller->resetZoom(); // already at 1.0: nothing
    EXPECT_EQ(controller->zoom(), 1.0);

    // From 1.0, five steps down give 0.9, 0.8, 0.7, 0.6 and 0.5 by repeated subtraction, hence the
    // tolerance rather than exact equality.
    for (int i = 0; i < 5; ++i)
        controller->zoomOut();
    EXPECT_NEAR(controller->zoom(), 0.5, 1e-9);
    const double fifth = controller->zoom();
    controller->zoomOut(); // clamps to 0.5, within 0.001 of the current value
    // Because the change is ignored, the zoom keeps exactly the floating-point result of the fifth
    // step instead of being replaced by 0.5.
    EXPECT_EQ(controller->zoom(), fifth);
    // Changes of at most 0.001 are ignored.
    controller->resetZoom();
    // 1.0005 differs from 1.0 by 0.0005, so the zoom stays 1.0; 0.1 on the next line is a real
    // change that clamps up to the 0.5 floor.
    controller->setZoom(1.0005);
    EXPECT_EQ(controller->zoom(), 1.0);
    controller->setZoom(0.1);
    EXPECT_EQ(controller->zoom(), 0.5);
}

TEST_F(ZoomCommandsTest, TheViewMenuReachesTheZoomCommands) {
    open(QStringLiteral("menu"));
    // Each send must report the action as handled; one zoomIn from 1.0 gives 1.1, and two zoomOuts
    // from there give 0.9.
    view()->setFocus();
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("zoomIn")));
    EXPECT_NEAR(controller->zoom(), 1.1, 1e-9);
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("zoomOut")));
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("zoomOut")));
    EXPECT_NEAR(controller->zoom(), 0.9, 1e-9);
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("resetZoom")));
    EXPECT_EQ(controller->zoom(), 1.0);
}

TEST_F(ZoomCommandsTest, ZoomIsDisplayOnlyAndWrapsAtTheVisibleTextWidth) {
    QString longLine;
    // Sixty words of the form wordN followed by a space make one block long enough to wrap at zoom
    // 1, which the assertion on linesAtOne relies on; the short line gives the document a second
    // block.
    for (int i = 0; i < 60; ++i)
        longLine += QStringLiteral("word%1 ").arg(i);
    open(longLine + QStringLiteral("\nshort"));
    // The HTML taken before zooming is the reference for showing that zoom alters neither the text
    // nor its formatting.
    const QString html = document->toHtml();
    const int linesAtOne = linesOfFirstBlock();
    ASSERT_GT(linesAtOne, 1);

    controller->setZoom(2.0);
    // The text wraps at half the viewport's width in text coordinates.
    EXPECT_NEAR(view()->visibleTextWidth(), view()->viewport()->width() / 2.0, 0.5);
    EXPECT_NEAR(view()->lineWrapColumnOrWidth(), view()->viewport()->width() / 2.0, 1.0);
    // Halving the wrap width roughly doubles the wrapped lines; one less than double allows for a
    // last line that was already short. With a 600-pixel viewport, for example, the text wraps at
    // 300 text units.
    EXPECT_GE(linesOfFirstBlock(), 2 * linesAtOne - 1);
    // The document's fonts and its text are unchanged, and nothing reached undo.
    EXPECT_EQ(document->toHtml(), html);
    EXPECT_FALSE(document->isUndoAvailable());
    // The scroll range covers the magnified text.
    const double height = document->documentLayout()->documentSize().height() * 2.0;
    EXPECT_NEAR(view()->verticalScrollBar()->maximum(),
                std::max(0.0, height - view()->viewport()->height()), 1.0);
    // The gutter's line rectangles are magnified too.
    EXPECT_NEAR(view()->lineRect(0).height(),
                document->firstBlock().layout()->lineAt(0).height() * 2.0, 0.01);

    // A resized window wraps at its new visible width.
    controller->window()->resize(800, 700);
    QApplication::processEvents();
    // The wrap width is recomputed from the resized viewport and is still half of it at zoom 2.
    EXPECT_NEAR(view()->lineWrapColumnOrWidth(), view()->viewport()->width() / 2.0, 1.0);

    controller->resetZoom();
    EXPECT_EQ(linesOfFirstBlock() > 1, true);
    // Back at zoom 1 the view wraps at the widget's width again, and the HTML still matches the
    // reference.
    EXPECT_EQ(view()->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(document->toHtml(), html);
}

TEST_F(ZoomCommandsTest, ZoomingKeepsTheCaretInView) {
    QString text;
    for (int i = 1; i <= 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    open(text);
    // The caret goes to the end of 200 lines, far below the first screen, so each zoom change must
    // scroll to keep it visible.
    QTextCursor end = view()->textCursor();
    end.movePosition(QTextCursor::End);
    view()->setTextCursor(end);
    QApplication::processEvents();
    const QRectF area = view()->viewport()->geometry();
    // The order zooms in twice, then below 1 and back to 1, so each step changes the scale and the
    // scroll position needed; area is the viewport's rectangle within the view, and the caret
    // line's centre must fall inside it.
    for (const double zoom : {2.0, 3.0, 0.5, 1.0}) {
        controller->setZoom(zoom);
        QApplication::processEvents();
        const QRectF caretLine = view()->lineRect(end.position());
        EXPECT_TRUE(area.contains(caretLine.center())) << zoom;
    }
}

TEST_F(ZoomCommandsTest, PageUpAndDownMoveByOneVisiblePageAtEveryZoom) {
    QString text;
    for (int i = 1; i <= 600; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    for (double zoom : {0.5, 1.0, 2.0, 3.0}) {
        SCOPED_TRACE(zoom);
        // Reopening for each zoom gives every round a fresh document and controller, so earlier
        // page moves do not carry over.
        open(text);
        controller->setZoom(zoom);
        QApplication::processEvents();
        const QTextBlock first = document->firstBlock();
        const double lineHeight = document->documentLayout()->blockBoundingRect(first).height();
        // Lines on one visible page: the viewport's height in text coordinates.
        const double pageLines = view()->viewport()->height() / zoom / lineHeight;
        QScrollBar* bar = view()->verticalScrollBar();
        const int step = bar->pageStep();
        // The scroll bar works in screen pixels, so its page step is the viewport height whatever
        // the zoom.
        EXPECT_EQ(step, view()->viewport()->height());
        // The text scrolls by one page, give or take the caret's line kept in view.
        const double slack = lineHeight * zoom + 1;

        // Each line of text is its own block, so the block number is the caret's line.
        auto caretLine = [&] { return view()->textCursor().blockNumber(); };
        QTest::keyClick(view(), Qt::Key_PageDown);
        QApplication::processEvents();
        // The tolerance grows from 1.5 to 2.5 lines once two page moves have added their rounding.
        EXPECT_NEAR(caretLine(), pageLines, 1.5);
        EXPECT_NEAR(bar->value(), step, slack);
        QTest::keyClick(view(), Qt::Key_PageDown);
        QApplication::processEvents();
        EXPECT_NEAR(caretLine(), 2 * pageLines, 2.5);
        EXPECT_NEAR(bar->value(), 2 * step, slack);
        QTest::keyClick(view(), Qt::Key_PageUp);
        QApplication::processEvents();
        EXPECT_NEAR(caretLine(), pageLines, 2.5);
        EXPECT_NEAR(bar->value(), step, slack);
        // Shift+Page Down selects one page.
        const int anchor = view()->textCursor().position();
        // Shift keeps the anchor where Page Up left the caret, about pageLines, and moves only the
        // position one page further, to about 2 × pageLines.
        QTest::keyClick(view(), Qt::Key_PageDown, Qt::ShiftModifier);
        EXPECT_EQ(view()->textCursor().anchor(), anchor);
        EXPECT_NEAR(document->findBlock(view()->textCursor().position()).blockNumber(),
                    2 * pageLines, 2.5);
    }
}

TEST_F(ZoomCommandsTest, AClickInMagnifiedTextPlacesTheCaretUnderThePointer) {
    // The first block, ten letters and a newline, covers positions 0 to 10, so the second line
    // starts at position 11, which lineRect(11) is given.
    open(QStringLiteral("abcdefghij\nsecond line"));
    controller->setZoom(2.0);
    // Both scroll bars are reset so lineRect and the target point share an unscrolled origin.
    view()->horizontalScrollBar()->setValue(0);
    view()->verticalScrollBar()->setValue(0);
    // Just right of the fifth character of the second line, drawn twice as large.
    const QRectF second = view()->lineRect(11);
    const QTextLine line = document->findBlockByNumber(1).layout()->lineAt(0);
    // cursorToX(4) is the x of the boundary before the fifth character in text units, doubled for
    // zoom 2; the extra 3 pixels, 1.5 text units, stay nearer that boundary, so the click resolves
    // to offset 4 of the block, position 11 + 4 = 15.
    const QPointF target(second.left() + 2.0 * line.cursorToX(4) + 3, second.center().y());
    // The target is in the view's coordinates; subtracting the viewport's offset gives the point
    // mouseClick needs on the viewport widget.
    const QPoint inViewport =
        (target - QPointF(view()->viewport()->geometry().topLeft())).toPoint();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, inViewport);
    EXPECT_EQ(view()->textCursor().position(), 15);
}

TEST_F(ZoomCommandsTest, WrapOffShowsTheHorizontalScrollerAndOnWrapsAgain) {
    QString longLine;
    for (int i = 0; i < 60; ++i)
        longLine += QStringLiteral("word%1 ").arg(i);
    open(longLine);
    // Wrapping starts on, with the horizontal scroller switched off because wrapped text never
    // needs it.
    ASSERT_TRUE(controller->wrap()->isChecked());
    EXPECT_GT(linesOfFirstBlock(), 1);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    controller->wrap()->setChecked(false); // the check box's action
    EXPECT_EQ(linesOfFirstBlock(), 1);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Unwrapped, the sixty words form one line wider than the viewport, so a horizontal range
    // appears.
    EXPECT_GT(view()->horizontalScrollBar()->maximum(), 0);
    // Magnified, the line is twice as long on screen.
    const int unzoomed = view()->horizontalScrollBar()->maximum();
    controller->setZoom(2.0);
    EXPECT_EQ(linesOfFirstBlock(), 1);
    // At zoom 2 the same single line is twice as wide on screen, so the range grows beyond the
    // unzoomed one.
    EXPECT_GT(view()->horizontalScrollBar()->maximum(), unzoomed);

    controller->wrap()->setChecked(true);
    EXPECT_GT(linesOfFirstBlock(), 1);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Wrapping again uses the zoomed width, half the viewport at zoom 2.
    EXPECT_NEAR(view()->lineWrapColumnOrWidth(), view()->viewport()->width() / 2.0, 1.0);
}

} // namespace
