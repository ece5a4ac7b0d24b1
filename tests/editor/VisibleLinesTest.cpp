#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/TemporaryColors.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

class VisibleLinesTest : public QuorvelTest {
protected:
    void TearDown() override {
        controller.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    // The line fragment at a document height, found by walking every block.
    std::pair<int, int> lineWalkingTo(double documentY) const {
        const QAbstractTextDocumentLayout* layout = document->documentLayout();
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            const QRectF rect = layout->blockBoundingRect(b);
            if (rect.bottom() <= documentY && b.next().isValid())
                continue;
            const QTextLayout* lines = b.layout();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                if (rect.top() + line.y() + line.height() > documentY ||
                    i == lines->lineCount() - 1)
                    return {b.position() + line.textStart(),
                            b.position() + line.textStart() + line.textLength()};
            }
        }
        return {-1, -1};
    }
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
};

// Right after a long text is shown, or rewrapped, Qt lays it out in steps; a
// change during them can leave its layout cut short, and its hit test then
// answers lines far below the point. The visible lines (which the gutter
// numbers and the colouring favours) must be right from the start, at every
// scroll position, zoom and width.
TEST_F(VisibleLinesTest, FirstAndLastVisibleLinesAgreeWithTheLayoutWhileItIsStillBuilt) {
    QString text;
    for (int i = 0; text.size() < 80000; ++i) {
        text += QStringLiteral("line %1 = value(%1);\n").arg(i);
        if (i % 50 == 0) // a paragraph that wraps
            text += QStringLiteral("w ").repeated(400) + u'\n';
    }
    showInEditorWindow(text, QStringLiteral("long.txt"), document, controller);
    EditorTextView* view = controller->textView();
    QScrollBar* bar = view->verticalScrollBar();

    EXPECT_EQ(view->firstVisiblePosition(), 0);
    EXPECT_GT(view->lastVisiblePosition(), 0);
    // Zoomed, and rewrapped in a narrower window (laid out again in steps).
    struct Step {
        double zoom;
        int windowWidth;
    };
    for (const Step step : {Step{1.0, 1000}, Step{2.5, 1000}, Step{1.0, 640}, Step{1.0, 1000}}) {
        const double zoom = step.zoom;
        view->setMagnification(zoom);
        controller->window()->resize(step.windowWidth, 700);
        QCoreApplication::sendPostedEvents(); // the window's own layout, not Qt's layout steps
        for (const double fraction : {0.0, 0.37, 0.8, 1.0}) {
            bar->setValue(int(bar->maximum() * fraction));
            SCOPED_TRACE(testing::Message()
                         << "zoom " << zoom << ", " << step.windowWidth << " wide, scrolled to "
                         << bar->value() << " of " << bar->maximum());
            // The text is laid out unmagnified; the scroll bar counts magnified points.
            const double top = bar->value() / zoom;
            const double bottom = (bar->value() + view->viewport()->height() - 1) / zoom;
            EXPECT_EQ(view->firstVisiblePosition(), lineWalkingTo(top).first);
            const auto [bottomStart, bottomEnd] = lineWalkingTo(bottom);
            EXPECT_GE(view->lastVisiblePosition(), bottomStart);
            EXPECT_LE(view->lastVisiblePosition(), bottomEnd);
            if (fraction == 0.0) {
                EXPECT_EQ(view->firstVisiblePosition(), 0);
            }
            if (fraction == 1.0) {
                EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
            }
        }
    }
}

// Colouring a long text, jumping to its end or typing into it while Qt is
// still laying it out leaves all of it laid out: every line keeps its height,
// every line is coloured and the view can go to the last one. Up to 256 Ki
// characters the colours come at once, a longer text's once Qt is done.
TEST_F(VisibleLinesTest, TheWholeTextIsLaidOutWhenItChangesWhileItIsLaidOut) {
    for (const int size : {60000, 300000}) {
        QString text;
        for (int i = 0; text.size() < size; ++i)
            text += QStringLiteral("int value%1 = %1; // note %1\n").arg(i);
        for (const bool typing : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << size << " characters, "
                         << (typing ? "typing at the start" : "jumping to the end"));
            // Typing into plain text: no colouring runs over the rest afterwards.
            showInEditorWindow(text, typing ? QStringLiteral("long.txt") : QStringLiteral("long.c"),
                               document, controller);
            EditorTextView* view = controller->textView();
            TemporaryColors& colors = view->temporaryColors();
            QScrollBar* bar = view->verticalScrollBar();
            if (typing) {
                view->setTextCursor(QTextCursor(document.get()));
                view->insertPlainText(QStringLiteral("x"));
            }
            bar->setValue(bar->maximum());
            ASSERT_TRUE(waitUntil([&] { return !colors.hasPending(); }));

            // Every line is one line high (none wraps) and shows its colours.
            const QAbstractTextDocumentLayout* layout = document->documentLayout();
            const double lineHeight = layout->blockBoundingRect(document->firstBlock()).height();
            EXPECT_GE(layout->documentSize().height(), document->blockCount() * lineHeight);
            EXPECT_GE(layout->blockBoundingRect(document->lastBlock()).top(),
                      (document->blockCount() - 1) * lineHeight);
            int uncoloured = 0;
            for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
                if (b.length() > 1 && b.layout()->formats().isEmpty())
                    ++uncoloured;
            EXPECT_EQ(uncoloured, 0);
            bar->setValue(bar->maximum());
            EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
            EXPECT_GT(view->firstVisiblePosition(), text.size() * 9 / 10);
        }
    }
}

} // namespace
