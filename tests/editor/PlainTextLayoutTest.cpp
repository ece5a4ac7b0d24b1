#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/LineRuler.h"
#include "editor/PlainTextLayout.h"
#include "editor/TemporaryColors.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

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

} // namespace
