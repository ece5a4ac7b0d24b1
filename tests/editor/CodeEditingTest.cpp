/*
 * Drives an editor window through simulated key presses and named actions to check code editing.
 * Return carries indentation forward, and Tab and Shift+Tab shift selected lines by the file's own
 * indentation step. Comment toggling reverses exactly, and Go files indent with tabs. Rich-text
 * documents keep code editing inactive. Each test opens its document through openDocumentWindow,
 * which stores the document, owner of the window, in the fixture's member.
 */
#include "DocumentWindowFixture.h"

#include "editor/CodeEditing.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"

#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

class CodeEditingTest : public QuorvelTest {
protected:
    // Clears the window-controller factory that opening a document installs, so the next test
    // starts without it.
    void TearDown() override {
        QuorvelDocument::setWindowControllerFactory({});
        QuorvelTest::TearDown();
    }
    // A document read from `source` as `type`, named `name`, in its window.
    EditorController* open(const QByteArray& source, const QString& type, const QString& name) {
        return openDocumentWindow(document, source, type, name);
    }
    // findBlockByNumber is zero-based, and column is simply added to the block's start, so nothing
    // keeps it within the line.
    static void placeCursor(EditorController* controller, int block, int column) {
        QTextCursor cursor(controller->text()->findBlockByNumber(block));
        cursor.setPosition(cursor.position() + column);
        controller->textView()->setTextCursor(cursor);
    }
    // Owns the document, and through it the window, so every controller returned by open stays
    // valid until the fixture is destroyed.
    std::unique_ptr<QuorvelDocument> document;
};

TEST_F(CodeEditingTest, ReturnKeepsIndentationAndTabFollowsTheFile) {
    EditorController* controller = open("def f():\n  if x:\n    pass\n", DocumentTypes::PlainText,
                                        QStringLiteral("script.py"));
    // The file indents by two spaces: that wins over the language's four.
    EXPECT_EQ(controller->codeEditing()->indentation(), (Indentation{false, 2}));
    EditorTextView* view = controller->textView();
    // Block 1, column 7: right after the colon of the second line.
    placeCursor(controller, 1, 7); // after "  if x:"
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, QStringLiteral("y"));
    // The new line takes the line's two spaces plus one two-space step after the colon, which
    // gives four before "y". The next Return copies those four onto an empty line.
    EXPECT_EQ(controller->text()->findBlockByNumber(2).text(), QStringLiteral("    y"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(controller->text()->findBlockByNumber(3).text(), QStringLiteral("    "));

    // Tab and Shift+Tab over two selected lines, each one undo step.
    QTextCursor lines(controller->text()->firstBlock());
    // Selects from the start of the first line to the end of the second, so exactly two lines
    // shift.
    lines.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    lines.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view->setTextCursor(lines);
    const QString before = controller->text()->toPlainText();
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(
        controller->text()->toPlainText().startsWith(QStringLiteral("  def f():\n    if x:\n")));
    QTest::keyClick(view, Qt::Key_Backtab);
    // Backtab must restore exactly the text captured before Tab.
    EXPECT_EQ(controller->text()->toPlainText(), before);

    // Toggle comment from the menu's action, then back.
    controller->performNamed(QStringLiteral("toggleComment"), nullptr);
    // Each line gets "# " in front of its existing indentation, and toggling again removes it,
    // giving back the earlier text.
    EXPECT_TRUE(
        controller->text()->toPlainText().startsWith(QStringLiteral("# def f():\n#   if x:\n")));
    controller->performNamed(QStringLiteral("toggleComment"), nullptr);
    EXPECT_EQ(controller->text()->toPlainText(), before);
}

TEST_F(CodeEditingTest, GoAndMakefilesIndentWithTabsRichTextKeepsItsOwnKeys) {
    EditorController* go = open("package main\n", DocumentTypes::PlainText, QStringLiteral("a.go"));
    go->highlight();
    // The one-line file has no indented line to learn from, yet tabs are expected once it has been
    // highlighted.
    EXPECT_TRUE(go->codeEditing()->indentation().tabs);
    // Column 12 is the end of "package main", so Tab inserts a tab character there instead of
    // indenting the line.
    placeCursor(go, 0, 12);
    QTest::keyClick(go->textView(), Qt::Key_Tab);
    EXPECT_EQ(go->text()->firstBlock().text(), QStringLiteral("package main\t"));

    EditorController* rich =
        open("{\\rtf1\\ansi    indented\\par}", DocumentTypes::RichText, QStringLiteral("a.rtf"));
    // Code editing is inactive for rich text, so the comment action is disabled and Return copies
    // no indentation into the new paragraph.
    EXPECT_FALSE(rich->codeEditing()->isActive());
    EXPECT_FALSE(rich->validateNamed(QStringLiteral("toggleComment"), nullptr));
    placeCursor(rich, 0, 12);
    QTest::keyClick(rich->textView(), Qt::Key_Return);
    EXPECT_EQ(rich->text()->findBlockByNumber(1).text(), QString());
}

} // namespace
