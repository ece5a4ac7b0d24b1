#include "DocumentWindowFixture.h"

#include "editor/BracketMatching.h"
#include "editor/CodeNavigation.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/HighlightScheduler.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "support/ScriptedAlerts.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace {

class CodeNavigationTest : public PlainDocumentWindowTest {
protected:
    static void placeCaret(EditorController* controller, int position) {
        QTextCursor cursor(controller->text());
        cursor.setPosition(position);
        controller->textView()->setTextCursor(cursor);
    }
    static std::pair<int, int> caretLineColumn(EditorController* controller) {
        const QTextCursor cursor = controller->textView()->textCursor();
        return {cursor.blockNumber() + 1, cursor.positionInBlock() + 1};
    }
};

// Answers the next prompt with "Go" after typing `text` into its field.
void typeLine(ScriptedAlerts& alerts, const QString& text, const QString& button = "Go") {
    alerts.answer(button, [text](QWidget* accessory) {
        auto* field = qobject_cast<QLineEdit*>(accessory);
        ASSERT_TRUE(field);
        field->setText(text);
    });
}

TEST_F(CodeNavigationTest, GoToLineTakesLineOrLineAndColumnClampedToTheText) {
    EditorController* controller = open("first\nsecond line\n\nfourth\nlast", "notes.txt");
    struct Case {
        const char* typed;
        int line;
        int column;
    };
    const Case cases[] = {
        {"2", 2, 1},         {"2:4", 2, 4},
        {" 4 : 3 ", 4, 3},   {"2:99", 2, 12}, // past the line's end: its end
        {"99", 5, 1},                         // past the last line: the last line
        {"999999999", 5, 1},                  // as far as it goes
        {"3:5", 3, 1},                        // an empty line has one place
        {"1", 1, 1},
    };
    for (const Case& c : cases) {
        placeCaret(controller, 0);
        ScriptedAlerts alerts;
        typeLine(alerts, QString::fromUtf8(c.typed));
        controller->performNamed(QStringLiteral("goToLine"), nullptr);
        EXPECT_EQ(alerts.shown().size(), 1) << c.typed;
        EXPECT_EQ(caretLineColumn(controller), std::make_pair(c.line, c.column)) << c.typed;
        EXPECT_EQ(alerts.unansweredCount(), 0);
    }
}

TEST_F(CodeNavigationTest, GoToLineAsksAgainWithTheTextKeptUntilItNamesALine) {
    EditorController* controller = open("a\nb\nc\n", "notes.txt");
    for (const char* bad : {"abc", "0", "2:0", "-1", "1:2:3", "", "12345678901"}) {
        placeCaret(controller, 2);
        ScriptedAlerts alerts;
        typeLine(alerts, QString::fromUtf8(bad));
        QString kept;
        // The second prompt shows what was typed; cancelling it leaves the caret.
        alerts.answer(QStringLiteral("Cancel"), [&kept](QWidget* accessory) {
            kept = qobject_cast<QLineEdit*>(accessory)->text();
        });
        controller->performNamed(QStringLiteral("goToLine"), nullptr);
        ASSERT_EQ(alerts.shown().size(), 2) << bad;
        EXPECT_EQ(kept, QString::fromUtf8(bad));
        EXPECT_TRUE(alerts.shown()[1].informativeText.contains(QStringLiteral("line:column")));
        EXPECT_NE(alerts.shown()[1].informativeText, alerts.shown()[0].informativeText);
        EXPECT_EQ(caretLineColumn(controller), std::make_pair(2, 1)) << bad;
    }
    // Corrected on the second prompt, it goes there.
    ScriptedAlerts alerts;
    typeLine(alerts, QStringLiteral("x3"));
    typeLine(alerts, QStringLiteral("3"));
    controller->performNamed(QStringLiteral("goToLine"), nullptr);
    EXPECT_EQ(alerts.shown().size(), 2);
    EXPECT_EQ(caretLineColumn(controller), std::make_pair(3, 1));
}

// Brackets and their partners in a C file: '|' marks the caret, '<' comes
// before the bracket it is at and '>' before the partner; neither for no pair.
// Brackets in the colouring's strings and comments do not count.
TEST_F(CodeNavigationTest, BracketAtTheCaretAndItsPartnerLeaveStringsAndCommentsOut) {
    const char* const cases[] = {
        "f<(|a, b>)",                // after an opening bracket
        "f>(a, b<)|",                // after a closing one
        "f|<(a, b>)",                // before an opening one
        "f>(a, b|<)",                // before a closing one
        "<(|>)",                     // between the two: the one before
        ">{ a[0]; { b(); } |<}",     // nested, same kind
        "<(|[>)]",                   // other kinds are not counted
        ">[a, \"]\", b|<]",          // a bracket in a string is skipped
        "x = <(| 1 /* ) */ + 2 >);", // and one in a comment
        "<{|\n  if (a) {\n  }\n>}",  // across lines
        "g(\"(|\")",                 // the caret's bracket in a string: none
        "// (|)",                    // or in a comment
        "f(|a, b",                   // no partner
        "a|b",                       // no bracket
    };
    for (const char* marked : cases) {
        QString text;
        int caret = -1, bracket = -1, partner = -1;
        for (const QChar c : QString::fromUtf8(marked)) {
            if (c == u'|')
                caret = int(text.size());
            else if (c == u'<')
                bracket = int(text.size());
            else if (c == u'>')
                partner = int(text.size());
            else
                text += c;
        }
        EditorController* controller = open(text.toUtf8(), QStringLiteral("code.c"));
        placeCaret(controller, caret);
        CodeNavigation* navigation = controller->codeNavigation();
        navigation->markBrackets();
        const auto pair = navigation->currentPair();
        const auto marks = controller->textView()->extraSelections();
        if (bracket < 0) {
            EXPECT_FALSE(pair) << marked;
            EXPECT_TRUE(marks.isEmpty()) << marked;
            EXPECT_FALSE(
                controller->validateNamed(QStringLiteral("jumpToMatchingBracket"), nullptr));
            continue;
        }
        ASSERT_TRUE(pair) << marked;
        EXPECT_EQ(*pair, (BracketMatching::Pair{bracket, partner})) << marked;
        ASSERT_EQ(marks.size(), 2) << marked;
        EXPECT_EQ(marks[0].cursor.selectionStart(), bracket);
        EXPECT_EQ(marks[1].cursor.selectionStart(), partner);
        EXPECT_EQ(marks[1].cursor.selectedText().size(), 1);
    }
}

TEST_F(CodeNavigationTest, TheScriptHighlightersStringsCountOnceTheyArrive) {
    // Go is coloured by the script highlighter on its queue; here by one that
    // calls characters 2 to 4 a string.
    EditorController* controller = open("f(\"(\", a)", QStringLiteral("main.go"));
    HighlightScheduler* scheduler = controller->highlightScheduler();
    scheduler->setExtendedEngine([](const QString&, const QString&) {
        return std::vector<HighlightSpan>{HighlightSpan{2, 3, Role::string}};
    });
    controller->highlight();
    placeCaret(controller, 9);
    EXPECT_TRUE(waitUntil([&] {
        return controller->codeNavigation()->currentPair() == BracketMatching::Pair{8, 1} &&
               controller->textView()->extraSelections().size() == 2 &&
               controller->textView()->extraSelections()[1].cursor.selectionStart() == 1;
    }));
    EXPECT_TRUE(scheduler->isInCommentOrString(3));
    EXPECT_FALSE(scheduler->isInCommentOrString(1));
    EXPECT_FALSE(scheduler->isInCommentOrString(5));
}

TEST_F(CodeNavigationTest, JumpToMatchingBracketGoesToThePartnerAndBack) {
    EditorController* controller = open("call(a, [1, 2], b);\n", "code.c");
    // After the opening bracket: after the closing one, and back.
    placeCaret(controller, 5);
    controller->performNamed(QStringLiteral("jumpToMatchingBracket"), nullptr);
    EXPECT_EQ(controller->textView()->textCursor().position(), 18);
    controller->performNamed(QStringLiteral("jumpToMatchingBracket"), nullptr);
    EXPECT_EQ(controller->textView()->textCursor().position(), 5);
    // Before a bracket: before its partner.
    placeCaret(controller, 8);
    controller->performNamed(QStringLiteral("jumpToMatchingBracket"), nullptr);
    EXPECT_EQ(controller->textView()->textCursor().position(), 13);
    // The marks follow the caret once the event loop turns.
    EXPECT_TRUE(waitUntil([&] { return controller->textView()->extraSelections().size() == 2; }));
    EXPECT_EQ(controller->textView()->extraSelections()[0].cursor.selectionStart(), 13);
    // Typing away from any bracket clears them.
    placeCaret(controller, 19);
    EXPECT_TRUE(waitUntil([&] { return controller->textView()->extraSelections().isEmpty(); }));
}

TEST(BracketMatchingTest, TheSearchForAPartnerIsBounded) {
    // An opening bracket whose partner lies beyond the limit is not matched;
    // within the limit it is, every character read and each line break
    // counted (1,101 from one bracket to the other here).
    QString text = QStringLiteral("(");
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("0123456789\n");
    text += u')';
    QTextDocument document(text);
    const int partner = int(text.size()) - 1;
    EXPECT_EQ(BracketMatching::matchAt(document, 1, {}, 1101), (BracketMatching::Pair{0, partner}));
    EXPECT_FALSE(BracketMatching::matchAt(document, 1, {}, 1100));
    // And backwards.
    EXPECT_EQ(BracketMatching::matchAt(document, partner + 1, {}, 1101),
              (BracketMatching::Pair{partner, 0}));
    EXPECT_FALSE(BracketMatching::matchAt(document, partner + 1, {}, 1100));
}

} // namespace
