/*
 * Checks the editor's line commands on a QTextDocument. Each table case writes its text with the
 * selection marked. unmark turns that into plain text plus an anchor and a position, the command
 * runs on a cursor set from them, and mark writes the result back in the same notation for
 * comparison. Any case that changes the text must also return to the original text with a single
 * undo. Separate tests cover the indentation a new line gets in each language, and the parsing and
 * clamping of go-to-line targets.
 */
#include "editor/LineCommands.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <functional>

namespace {

// Texts mark the selection with « (anchor) and » (position); a lone « is the caret.
struct Marked {
    QString text;
    int anchor = 0;
    int position = 0;
};

// The « is removed before » is searched for, so the » offset already counts in the text without
// the «. Example: "a«b»c" becomes "ab»c" with anchor 1, then "abc" with position 2. Without a »,
// position equals anchor and the cursor is a bare caret.
Marked unmark(const QString& marked) {
    Marked out;
    out.text = marked;
    const int a = int(out.text.indexOf(u'«'));
    out.text.remove(a, 1);
    const int p = int(out.text.indexOf(u'»'));
    if (p >= 0)
        out.text.remove(p, 1);
    out.anchor = a;
    out.position = p >= 0 ? p : a;
    return out;
}

// The marker at the later offset is inserted first so that the earlier insertion does not shift
// it. For a backward selection with anchor 3 and position 1, « goes in at 3 and then » at 1, so »
// is read before «.
QString mark(const QTextCursor& cursor) {
    QString text = cursor.document()->toPlainText();
    const int a = cursor.anchor();
    const int p = cursor.position();
    if (a == p)
        return text.insert(a, u'«');
    text.insert(std::max(a, p), a < p ? u'»' : u'«');
    text.insert(std::min(a, p), a < p ? u'«' : u'»');
    return text;
}

using Command = std::function<void(QTextCursor&)>;

struct Case {
    const char* name;
    Command command;
    const char* before;
    const char* after; // with the selection the command leaves
};

// spaces and tabs differ only in their first field; the IndentWithTabs case expects "\ta«", which
// shows that the true value indents with a tab.
const CommentMarkers python = commentMarkers(QStringLiteral("Python"));
const CommentMarkers html = commentMarkers(QStringLiteral("HTML"));
const Indentation spaces{false, 4};
const Indentation tabs{true, 4};

Command duplicate = [](QTextCursor& c) { LineCommands::duplicateLines(c); };
Command up = [](QTextCursor& c) { LineCommands::moveLines(c, true); };
Command down = [](QTextCursor& c) { LineCommands::moveLines(c, false); };
Command remove = [](QTextCursor& c) { LineCommands::deleteLines(c); };
Command commentPython = [](QTextCursor& c) { LineCommands::toggleComment(c, python); };
Command commentHtml = [](QTextCursor& c) { LineCommands::toggleComment(c, html); };
Command indentSpaces = [](QTextCursor& c) { LineCommands::indentLines(c, spaces); };
Command outdentSpaces = [](QTextCursor& c) { LineCommands::outdentLines(c, spaces); };
Command indentTabs = [](QTextCursor& c) { LineCommands::indentLines(c, tabs); };

// A selection ending at column zero leaves that line out, as the SelectionEndingAtColumnZero and
// CommentEndingAtColumnZero cases show. Cases at the edges of the text, such as MoveUpAtTheTop,
// expect the text and caret to be unchanged.
const Case cases[] = {
    {"DuplicateLine", duplicate, "a\nb«x\nc", "a\nbx\nb«x\nc"},
    {"DuplicateSelectedLines", duplicate, "«a\nb»\nc", "a\nb\n«a\nb»\nc"},
    {"DuplicateLastLine", duplicate, "a\nb«", "a\nb\nb«"},
    {"MoveUp", up, "a\nb«b\nc", "b«b\na\nc"},
    {"MoveDown", down, "a«\nb\nc", "b\na«\nc"},
    {"MoveTwoLinesDown", down, "«a\nb»\nc", "c\n«a\nb»"},
    {"MoveUpAtTheTop", up, "a«\nb", "a«\nb"},
    {"MoveDownAtTheEnd", down, "a\nb«", "a\nb«"},
    {"SelectionEndingAtColumnZeroLeavesThatLine", down, "«a\n»b\nc", "b\n«a\n»c"},
    {"DeleteMiddleLine", remove, "a\n  b«b\nc", "a\n«c"},
    {"DeleteLastLine", remove, "a\nb«", "«a"},
    {"DeleteOnlyLine", remove, "a«b", "«"},
    {"CommentAtTheSmallestIndentation", commentPython, "«def f():\n    x = 1»\n",
     "«# def f():\n#     x = 1»\n"},
    {"CommentSkipsBlankLines", commentPython, "«a\n\n  b»", "«# a\n\n#   b»"},
    {"UncommentWhenEveryLineHasOne", commentPython, "«# a\n  # b»", "«a\n  b»"},
    {"CommentWhenOnlySomeLinesHaveOne", commentPython, "«# a\nb»", "«# # a\n# b»"},
    {"CommentEndingAtColumnZero", commentPython, "«a\n»b", "«# a»\nb"},
    {"BlockCommentWraps", commentHtml, "  «<p>x</p>»", "  <!-- «<p>x</p> -->»"},
    {"BlockCommentUnwraps", commentHtml, "  <!-- «<p>x</p> -->»", "  «<p>x</p>»"},
    {"IndentLines", indentSpaces, "«a\n\nb»", "    «a\n\n    b»"},
    {"IndentWithTabs", indentTabs, "a«", "\ta«"},
    {"OutdentLines", outdentSpaces, "«      a\n\tb\n  \tc\nd»", "«  a\nb\nc\nd»"},
};

class LineCommandsTest : public ::testing::TestWithParam<Case> {};

TEST_P(LineCommandsTest, ChangesTheLinesInOneUndoStep) {
    const Case& c = GetParam();
    const Marked before = unmark(QString::fromUtf8(c.before));
    QTextDocument document;
    document.setPlainText(before.text);
    // The anchor is set first and the position is then moved with KeepAnchor, so a position before
    // the anchor gives a backward selection.
    QTextCursor cursor(&document);
    cursor.setPosition(before.anchor);
    cursor.setPosition(before.position, QTextCursor::KeepAnchor);
    c.command(cursor);
    EXPECT_EQ(mark(cursor).toStdString(), c.after);
    // Cases that change nothing leave no undo step, so undo is checked only when the text differs;
    // a single undo() restoring the text shows the whole command was one step.
    if (document.toPlainText() != before.text) {
        document.undo();
        EXPECT_EQ(document.toPlainText(), before.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineCommandsTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Python adds a level after a colon, an open bracket adds four spaces after the line's own tab,
// and a brace opens a level in C / C++ but not in Plain Text.
TEST(LineCommandsNewLine, KeepsTheIndentationAndOpensBlocks) {
    struct NewLine {
        const char* language;
        const char* line;
        const char* indentation;
    };
    const NewLine lines[] = {
        {"Python", "    if x:", "        "}, {"Python", "    x = 1", "    "},
        {"C / C++", "\tf(", "\t    "},       {"C / C++", "int main() {", "    "},
        {"Rust", "  let v = [", "      "},   {"Plain Text", "  a {", "  "},
        {"C / C++", "  a: ", "  "},
    };
    for (const NewLine& l : lines) {
        QTextDocument document;
        document.setPlainText(QString::fromUtf8(l.line));
        const QTextBlock block = document.firstBlock();
        // block.length() counts one extra for the block's separator, so length() - 1 is the offset
        // just past the line's last character.
        EXPECT_EQ(LineCommands::newLineIndentation(block, block.length() - 1,
                                                   QString::fromUtf8(l.language), spaces)
                      .toStdString(),
                  l.indentation)
            << l.language << " / " << l.line;
    }
}

// The column defaults to 1 and spaces around the numbers and the colon are allowed; a zero, a
// negative value, a missing or zero column, a third part and a number too large for an int all
// give nullopt.
TEST(LineCommandsGoToLine, ParsesLineAndColumnAndClampsToTheText) {
    using LC = std::optional<std::pair<int, int>>;
    EXPECT_EQ(LineCommands::parseLineColumn(QStringLiteral("12")), (LC{{12, 1}}));
    EXPECT_EQ(LineCommands::parseLineColumn(QStringLiteral(" 3 : 7 ")), (LC{{3, 7}}));
    for (const char* bad : {"", "0", "x", "3:", "3:0", "-1", "1:2:3", "99999999999"})
        EXPECT_EQ(LineCommands::parseLineColumn(QString::fromUtf8(bad)), std::nullopt) << bad;

    QTextDocument document;
    document.setPlainText(QStringLiteral("one\ntwo\nthree"));
    QTextCursor cursor(&document);
    LineCommands::goToLine(cursor, 2, 3);
    EXPECT_EQ(cursor.position(), 6);
    LineCommands::goToLine(cursor, 99, 99); // past the end: the end of the last line
    // 13 is the whole length of "one\ntwo\nthree" (3 + 1 + 3 + 1 + 5).
    EXPECT_EQ(cursor.position(), 13);
}

} // namespace
