/*
 * Runs the formatting commands in a real editor window over a small rich-text document, then
 * checks the resulting character and paragraph formats, the text, the selection and the undo
 * stack. Each test opens a fresh window with showInEditorWindow, sets a selection on the view's
 * cursor with select(), and fires a named action through performFormatting, a ribbon button, the
 * size box, the highlight well or the responder chain. Formats are read back from the document's
 * fragments. The tests expect toggles to follow the first selected character, paragraph commands
 * to reach whole touched paragraphs, and each command to be a single undo step.
 */
#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "documents/DocumentReading.h"
#include "editor/EditingRibbon.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/FormattingCommands.h"
#include "platform/Responder.h"
#include "themes/ColorWell.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>

namespace {

using namespace FormattingCommands;

// Owns the document and the controller; each open() replaces both, and TearDown releases the
// controller before the document it was built over.
class FormattingCommandsTest : public QuorvelTest {
protected:
    void open(const QString& text) {
        // Every document is titled t.rtf and uses the default rich layout.
        showInEditorWindow(text, QStringLiteral("t.rtf"), document, controller);
    }
    void TearDown() override {
        // The controller was constructed over this document, so it is released first.
        controller.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    EditorTextView* view() const { return controller->textView(); }
    // Sets the anchor, then moves the position with KeepAnchor on the view's own cursor, so a
    // range with anchor after position keeps its direction.
    void select(int anchor, int position) {
        QTextCursor c = view()->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        view()->setTextCursor(c);
    }
    // Fails the test, naming the action, when the controller does not handle it.
    void command(const char* action) {
        ASSERT_TRUE(controller->performFormatting(QString::fromLatin1(action))) << action;
    }
    // The format of the character at `position`.
    QTextCharFormat at(int position) const {
        QTextCursor c(document.get());
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        // Scans the fragments of the block that holds position and returns the format of the one
        // containing it, or an empty format when none does, as at a paragraph break.
        const QTextBlock block = document->findBlock(position);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().contains(position))
                return it.fragment().charFormat();
        return {};
    }
    // Counts DemiBold and heavier as bold.
    bool boldAt(int position) const { return at(position).fontWeight() >= QFont::DemiBold; }
    QTextBlockFormat paragraph(int index) const {
        return document->findBlockByNumber(index).blockFormat();
    }
    QString lines() const { return document->toPlainText(); }
    void pickHighlight(const QColor& color) { pickHighlightColor(*controller, color); }

    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
};

// The first selected character decides whether bold is added to the whole range or removed from
// it.
TEST_F(FormattingCommandsTest, BoldIsDecidedByTheFirstCharacterOfTheSelection) {
    open(QStringLiteral("boldplain"));
    select(0, 4);
    // Only 0..4 is bolded, so the 'p' at 4 stays regular.
    command("bold");
    EXPECT_TRUE(boldAt(0));
    EXPECT_FALSE(boldAt(4));
    // Bold then plain: the whole selection loses bold.
    select(0, 9);
    // The first character is bold, so all nine characters lose bold.
    command("bold");
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(boldAt(i)) << i;
    // Plain then bold: all of it becomes bold.
    select(4, 6);
    // Bolding 'pl' first gives a range whose first character is plain, so the full selection then
    // turns bold throughout.
    command("bold");
    select(0, 9);
    command("bold");
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(boldAt(i)) << i;
    // Sizes and families of the runs are kept.
    EXPECT_EQ(at(2).fontPointSize(), 14.0);
    // The command keeps the selection end and leaves focus on the view.
    EXPECT_EQ(view()->textCursor().selectionEnd(), 9);
    EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(FormattingCommandsTest, WithoutASelectionOnlyTheTypingAttributesChange) {
    open(QStringLiteral("abc"));
    // A caret at the end with no selection, so bold and italic change only what is typed next.
    select(3, 3);
    command("bold");
    command("italic");
    // Existing text is not touched.
    EXPECT_FALSE(boldAt(0));
    QTest::keyClicks(view(), QStringLiteral("de"));
    // The typed 'd' at 3 and 'e' at 4 carry the new traits, while 'c' at 2 stays plain.
    EXPECT_TRUE(boldAt(3));
    EXPECT_TRUE(at(4).fontItalic());
    EXPECT_FALSE(boldAt(2));
    EXPECT_EQ(lines(), QStringLiteral("abcde"));
}

TEST_F(FormattingCommandsTest, SizeTextsAreParsedStrictly) {
    struct Case {
        QString text;
        std::optional<double> size;
    };
    // Accepted sizes run from 6 to 288 inclusive, decimals allowed; spaces, commas, hex, the words
    // inf and nan, empty text and out-of-range values give no value.
    const Case cases[] = {
        {QStringLiteral("12"), 12},   {QStringLiteral("12.5"), 12.5},
        {QStringLiteral("288"), 288}, {QStringLiteral("6"), 6},
        {QStringLiteral("5"), {}},    {QStringLiteral("300"), {}},
        {QStringLiteral("abc"), {}},  {QStringLiteral(" 12"), {}},
        {QStringLiteral("12 "), {}},  {QString(), {}},
        {QStringLiteral("inf"), {}},  {QStringLiteral("nan"), {}},
        {QStringLiteral("1,2"), {}},  {QStringLiteral("0x10"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePointSize(c.text), c.size) << c.text.toStdString();

    open(QStringLiteral("sized"));
    select(0, 5);
    // changeSize reads the combo's edit text, not its list selection.
    controller->size()->setEditText(QStringLiteral("12.5"));
    command("changeSize");
    EXPECT_EQ(at(0).fontPointSize(), 12.5);
    EXPECT_EQ(at(4).fontPointSize(), 12.5);
    // A rejected text changes nothing and the box shows the current size again.
    for (const char* bad : {"5", "300", "abc", " 12", ""}) {
        controller->size()->setEditText(QString::fromLatin1(bad));
        command("changeSize");
        EXPECT_EQ(at(0).fontPointSize(), 12.5) << bad;
        EXPECT_EQ(controller->size()->currentText(), QStringLiteral("12.5")) << bad;
    }
    // Only the 12.5 change reached the undo stack; the rejected attempts added no steps.
    EXPECT_EQ(document->availableUndoSteps(), 1);
}

// Typing a size and pressing Return applies it once, and the typed value is never added to the
// box's list.
TEST_F(FormattingCommandsTest, TheSizeBoxAppliesWhatIsTypedOnceAndKeepsItsList) {
    open(QStringLiteral("sized text"));
    QComboBox* size = controller->size();
    QLineEdit* edit = size->lineEdit();
    ASSERT_TRUE(edit);
    struct Case {
        const char* typed;
        double applied;
    };
    // "7" is not completed to "72"; a size of the list and one outside it.
    const Case cases[] = {{"7", 7}, {"16", 16}, {"13", 13}, {"72", 72}};
    int steps = 0;
    for (const Case& c : cases) {
        select(0, 5);
        // Focusing and selecting all in the line edit makes the typed keys replace its text;
        // Return then applies it.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(at(0).fontPointSize(), c.applied) << c.typed;
        EXPECT_EQ(at(4).fontPointSize(), c.applied) << c.typed;
        // One undo step per applied size.
        EXPECT_EQ(document->availableUndoSteps(), ++steps) << c.typed;
        // The list keeps its thirteen sizes.
        EXPECT_EQ(size->count(), 13) << c.typed;
        EXPECT_EQ(size->findText(QStringLiteral("7")), -1);
        EXPECT_EQ(size->findText(QStringLiteral("13")), -1);
    }
    // Choosing from the list is one step too.
    select(0, 5);
    size->setCurrentIndex(0);
    // The test emits activated(0) as a user's choice would; index 0 holds 9 points.
    Q_EMIT size->activated(0);
    EXPECT_EQ(at(0).fontPointSize(), 9.0);
    // That choice adds exactly one more undo step.
    EXPECT_EQ(document->availableUndoSteps(), ++steps);
}

// A command over several paragraphs must also format the empty ones and the breaks, so that text
// typed there takes the format.
TEST_F(FormattingCommandsTest, FormattingAcrossParagraphsCoversTheirBreaksAndEmptyLines) {
    struct Case {
        const char* action;
        std::function<bool(const QTextCharFormat&)> applied;
    };
    const Case cases[] = {
        {"changeSize", [](const QTextCharFormat& f) { return f.fontPointSize() == 20; }},
        {"bold", [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }},
        {"italic", [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {"underline", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // 'one\n\nthree\n' has four blocks: 'one', an empty one, 'three' and an empty last one.
        open(QStringLiteral("one\n\nthree\n"));
        select(0, int(lines().size()));
        // The size text is set before every action, so changeSize has 20 to read.
        controller->size()->setEditText(QStringLiteral("20"));
        command(c.action);
        // Every line, the empty ones included, has the format: their height
        // and what is typed there follow it.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            EXPECT_TRUE(c.applied(block.charFormat())) << block.blockNumber();
        // 'two' typed at 4 fills positions 4 to 6.
        select(4, 4); // the empty second line
        QTest::keyClicks(view(), QStringLiteral("two"));
        for (int i = 4; i < 7; ++i)
            EXPECT_TRUE(c.applied(at(i))) << i;
        // After 'two' the text is 'one\ntwo\nthree\n', so 14 is the start of the empty last block.
        select(14, 14); // the empty last line
        QTest::keyClicks(view(), QStringLiteral("four"));
        EXPECT_TRUE(c.applied(at(14)));
        EXPECT_EQ(lines(), QStringLiteral("one\ntwo\nthree\nfour"));
        // Still one undo step for the command.
        view()->undo();
        view()->undo();
        view()->undo();
        EXPECT_EQ(lines(), QStringLiteral("one\n\nthree\n"));
        // The empty second block has lost the format again.
        EXPECT_FALSE(c.applied(document->findBlockByNumber(1).charFormat()));
    }
}

// Switching to SystemMonospace or another family must keep the point size and the bold and italic
// traits.
TEST_F(FormattingCommandsTest, SystemMonospaceKeepsBoldItalicAndSize) {
    open(QStringLiteral("serif"));
    select(0, 5);
    QTextCharFormat helvetica = defaultTextAttributes();
    helvetica.setFontFamilies(QStringList{QStringLiteral("Helvetica")});
    helvetica.setFontPointSize(17);
    helvetica.setFontWeight(QFont::Bold);
    helvetica.setFontItalic(true);
    QTextCursor(document.get()).movePosition(QTextCursor::Start);
    QTextCursor c = view()->textCursor();
    // Gives 'serif' Helvetica at 17 points, bold and italic, through the view's cursor, which
    // still holds the 0..5 selection.
    c.setCharFormat(helvetica);

    controller->family()->setCurrentIndex(0);
    // Index 0 of the family box is expected to be the SystemMonospace entry.
    ASSERT_EQ(controller->family()->currentText(), SystemMonospace);
    command("changeFamily");
    const QFont font = fontOf(at(2));
    // The family resolves to the platform's fixed-pitch font, while size and traits stay as they
    // were.
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(font.pointSizeF(), 17.0);
    EXPECT_EQ(traitsOf(font), Bold | Italic);

    // Another family keeps size and traits too.
    const int other = controller->family()->count() > 1 ? 1 : 0;
    controller->family()->setCurrentIndex(other);
    command("changeFamily");
    EXPECT_EQ(fontOf(at(2)).family(), controller->family()->itemText(other));
    EXPECT_EQ(fontOf(at(2)).pointSizeF(), 17.0);
    EXPECT_EQ(traitsOf(fontOf(at(2))), Bold | Italic);
}

TEST_F(FormattingCommandsTest, LineStylesToggleFromTheFirstCharacter) {
    open(QStringLiteral("lines"));
    select(0, 2);
    // Underline and strike apply to 'li' only, so position 2 stays without underline.
    command("underline");
    command("strike");
    EXPECT_EQ(at(1).underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_TRUE(at(1).fontStrikeOut());
    EXPECT_EQ(at(2).underlineStyle(), QTextCharFormat::NoUnderline);
    select(0, 5);
    command("underline"); // the first character is underlined: all lose it
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(at(i).hasProperty(QTextFormat::TextUnderlineStyle)) << i;
    // Strike is independent of the underline toggle.
    EXPECT_TRUE(at(1).fontStrikeOut());
    select(2, 5);
    command("strike"); // the first character is not struck: all get it
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(at(i).fontStrikeOut()) << i;
}

TEST_F(FormattingCommandsTest, HighlightColourComesFromTheWellAndClearFormattingRemovesIt) {
    open(QStringLiteral("one\ntwo\n"));
    select(0, 3);
    pickHighlight(QColor(0x33, 0xCC, 0x66)); // each pick is applied
    EXPECT_EQ(at(1).background().color(), QColor(0x33, 0xCC, 0x66));
    pickHighlight(QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(at(1).background().color(), QColor(0xFF, 0x00, 0x00));
    // Picking the colour the well already shows applies it too.
    select(4, 7);
    pickHighlight(QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(at(5).background().color(), QColor(0xFF, 0x00, 0x00));
    select(0, 3);
    // increaseIndent adds 24 to the first paragraph's left margin and center sets its alignment;
    // both are expected to go with clearFormatting.
    command("increaseIndent");
    command("center");
    EXPECT_EQ(paragraph(0).leftMargin(), 24.0);

    select(0, 7);
    // Over both paragraphs, clearFormatting resets characters to defaultTextAttributes and removes
    // indent and alignment.
    command("clearFormatting");
    EXPECT_FALSE(at(1).hasProperty(QTextFormat::BackgroundBrush));
    // The whole format is compared, so nothing beyond the default attributes may remain.
    EXPECT_EQ(at(1), defaultTextAttributes());
    EXPECT_EQ(paragraph(0).leftMargin(), 0.0);
    EXPECT_EQ(paragraph(0).textIndent(), 0.0);
    EXPECT_FALSE(paragraph(0).hasProperty(QTextFormat::BlockAlignment));
    // One undo brings back the colour and the indent together.
    view()->undo();
    EXPECT_EQ(at(1).background().color(), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(paragraph(0).leftMargin(), 24.0);
}

// Indent steps of 24 apply to every touched paragraph, keep the selection, and clamp at zero while
// keeping a hanging first line's offset.
TEST_F(FormattingCommandsTest, IndentMovesWholeParagraphsAndNeverBelowZero) {
    open(QStringLiteral("first\nsecond\nthird"));
    // Positions 2..8 reach into 'first' (0..5) and 'second' (6..12); 'third' starts at 13.
    select(2, 8); // inside the first two paragraphs
    QTextBlockFormat ten;
    ten.setLeftMargin(10);
    // A margin of 10, smaller than one step, is set directly on the first paragraph.
    QTextCursor(document->findBlockByNumber(0)).setBlockFormat(ten);
    // Outdent clamps at zero: 10 − 24 gives 0, not −14.
    command("outdent");
    EXPECT_EQ(paragraph(0).leftMargin(), 0.0);
    EXPECT_EQ(paragraph(0).textIndent(), 0.0);
    command("increaseIndent");
    command("increaseIndent");
    // Two steps of 24 starting from 0; the second paragraph, also at 0, reaches 48 too.
    EXPECT_EQ(paragraph(0).leftMargin(), 48.0);
    EXPECT_EQ(paragraph(1).leftMargin(), 48.0);
    EXPECT_EQ(paragraph(2).leftMargin(), 0.0); // not touched
    // The selection is kept.
    EXPECT_EQ(view()->textCursor().selectionStart(), 2);
    EXPECT_EQ(view()->textCursor().selectionEnd(), 8);
    // A first line indented more than the others keeps its offset.
    QTextBlockFormat hanging;
    hanging.setLeftMargin(10);
    hanging.setTextIndent(20); // first line at 30
    QTextCursor(document->findBlockByNumber(2)).setBlockFormat(hanging);
    // The caret at 15 lies inside 'third', which starts at 13.
    select(15, 15);
    command("outdent");
    EXPECT_EQ(paragraph(2).leftMargin(), 0.0);
    EXPECT_EQ(paragraph(2).textIndent(), 6.0); // first line max(30 − 24, 0) = 6
}

TEST_F(FormattingCommandsTest, AlignmentsActOnTheTouchedParagraphs) {
    open(QStringLiteral("a\nb\nc"));
    const std::pair<const char*, Qt::Alignment> cases[] = {
        {"center", Qt::AlignHCenter},
        {"right", Qt::AlignRight},
        {"justify", Qt::AlignJustify},
        {"left", Qt::AlignLeft},
    };
    for (const auto& [action, alignment] : cases) {
        // 0..3 covers 'a', its break and 'b'; 'c' starts at 4 and is never touched.
        select(0, 3);
        command(action);
        EXPECT_EQ(paragraph(0).alignment(), alignment) << action;
        EXPECT_EQ(paragraph(1).alignment(), alignment) << action;
        // The third paragraph must not carry the applied alignment; for left the check compares
        // against right instead, since an untouched paragraph can read as left.
        EXPECT_NE(paragraph(2).alignment() & Qt::AlignHorizontal_Mask,
                  (alignment == Qt::AlignLeft ? Qt::AlignRight : alignment) &
                      Qt::AlignHorizontal_Mask);
    }
}

TEST_F(FormattingCommandsTest, BulletsAreAddedToUnmarkedLinesAndRemovedWhenAllHaveThem) {
    open(QStringLiteral("a\n\u2022 b\nc\nafter"));
    select(0, 6); // ends where "c" starts: "c" is not touched
    command("bullets");
    // The already bulleted 'b' is not bulleted twice; 'a' gains a marker and 'c' stays bare.
    EXPECT_EQ(lines(), QStringLiteral("\u2022 a\n\u2022 b\nc\nafter"));
    view()->undo();
    select(0, 7); // "a", "• b", "c"
    command("bullets");
    EXPECT_EQ(lines(), QStringLiteral("\u2022 a\n\u2022 b\n\u2022 c\nafter"));
    // The selection covers the whole rewritten block.
    EXPECT_EQ(view()->textCursor().selectionStart(), 0);
    // 12 is where 'after' starts, so the selection runs past the break of '• c'.
    EXPECT_EQ(view()->textCursor().selectionEnd(), 12);
    // Every touched line now has a marker, so the command removes them all.
    command("bullets");
    EXPECT_EQ(lines(), QStringLiteral("a\nb\nc\nafter"));
    // A selection inside one line acts on its whole paragraph.
    select(9, 10);
    command("bullets");
    EXPECT_EQ(lines(), QStringLiteral("a\nb\nc\n\u2022 after"));
    // The selection grows to the whole paragraph, 6..13, marker included.
    EXPECT_EQ(view()->textCursor().selectionStart(), 6);
    EXPECT_EQ(view()->textCursor().selectionEnd(), 13);
    // Each toggle is one undo step.
    view()->undo();
    EXPECT_EQ(lines(), QStringLiteral("a\nb\nc\nafter"));
    view()->undo();
    EXPECT_EQ(lines(), QStringLiteral("\u2022 a\n\u2022 b\n\u2022 c\nafter"));
}

TEST_F(FormattingCommandsTest, NumbersCountEveryLineOfTheBlock) {
    open(QStringLiteral("a\n7. b\nc"));
    select(0, 8);
    command("numbering");
    // Numbers follow line position: the existing '7.' is kept, and the third line gets 3, not 2.
    EXPECT_EQ(lines(), QStringLiteral("1. a\n7. b\n3. c"));
    command("numbering");
    // Every line now has a number, so all of them are removed, '7.' included.
    EXPECT_EQ(lines(), QStringLiteral("a\nb\nc"));
}

TEST_F(FormattingCommandsTest, NumberingOnAnEmptyLastLineUsesTheTypingAttributes) {
    open(QStringLiteral("text\n"));
    // Position 5 is the empty block after 'text\n'.
    select(5, 5);
    command("bold"); // typing attributes only
    command("numbering");
    // The marker '1. ' fills 5..7 and the caret lands after it at 8 with no selection.
    EXPECT_EQ(lines(), QStringLiteral("text\n1. "));
    EXPECT_EQ(view()->textCursor().position(), 8);
    EXPECT_FALSE(view()->textCursor().hasSelection());
    // The marker takes the bold typing attributes while 'text' stays regular.
    EXPECT_TRUE(boldAt(5));
    EXPECT_FALSE(boldAt(0));
    // The caret in a line keeps its place in the text after the marker.
    open(QStringLiteral("one\ntwo"));
    // The caret at 6 sits between the 'w' and 'o' of 'two'; after the two-character marker it is
    // at 8, the same place in the word.
    select(6, 6);
    command("bullets");
    EXPECT_EQ(lines(), QStringLiteral("one\n\u2022 two"));
    EXPECT_EQ(view()->textCursor().position(), 8);
}

TEST_F(FormattingCommandsTest, TextTypedAfterAListKeepsTheFont) {
    open(QStringLiteral("alpha\nbeta"));
    select(0, 10);
    command("numbering");
    EXPECT_EQ(lines(), QStringLiteral("1. alpha\n2. beta"));
    // Text typed after one Return and after two Returns must both keep the family and size.
    for (int returns : {1, 2}) {
        SCOPED_TRACE(returns);
        // Ctrl+End moves to the document end; with one character per Return, the typed 'x' lands
        // at end + returns.
        QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
        const int end = view()->textCursor().position();
        for (int i = 0; i < returns; ++i)
            QTest::keyClick(view(), Qt::Key_Return);
        QTest::keyClicks(view(), QStringLiteral("x"));
        const QTextCharFormat typed = at(end + returns);
        // The family must be set on the character itself and equal the default attributes' family.
        EXPECT_TRUE(typed.hasProperty(QTextFormat::FontFamilies));
        EXPECT_EQ(typed.font().family(), defaultTextAttributes().font().family());
        EXPECT_EQ(typed.fontPointSize(), 14.0);
    }
}

TEST_F(FormattingCommandsTest, FormatMenuCommandsReachTheWindowThroughTheResponderChain) {
    open(QStringLiteral("menu"));
    select(0, 4);
    view()->setFocus();
    for (const char* action : {"bold", "italic", "underline"}) {
        // With the view focused, the chain must resolve each action to the controller, and send
        // must report it handled.
        Responder* target = ResponderChain::target(QString::fromLatin1(action));
        ASSERT_EQ(target, static_cast<Responder*>(controller.get())) << action;
        EXPECT_TRUE(ResponderChain::send(QString::fromLatin1(action)));
    }
    EXPECT_TRUE(boldAt(1));
    EXPECT_TRUE(at(1).fontItalic());
    EXPECT_EQ(at(1).underlineStyle(), QTextCharFormat::SingleUnderline);
    // Three commands give three undo steps.
    EXPECT_EQ(document->availableUndoSteps(), 3);
}

TEST_F(FormattingCommandsTest, EveryCommandIsOneUndoStep) {
    const char* actions[] = {
        "bold",           "italic",  "underline", "strike",     "clearFormatting",
        "left",           "center",  "right",     "justify",    "outdent",
        "increaseIndent", "bullets", "numbering", "changeSize", "changeFamily"};
    for (const char* action : actions) {
        // Each round opens a fresh window with a centred first paragraph at margin 30 and a yellow
        // background on 'alp', so clearing, alignment and indent commands all have something to
        // change.
        open(QStringLiteral("alpha\nbeta\n"));
        QTextBlockFormat indented;
        indented.setLeftMargin(30);
        indented.setAlignment(Qt::AlignHCenter);
        QTextCursor(document->findBlockByNumber(0)).setBlockFormat(indented);
        QTextCursor c(document.get());
        c.setPosition(0);
        c.setPosition(3, QTextCursor::KeepAnchor);
        QTextCharFormat yellow;
        yellow.setBackground(Qt::yellow);
        c.mergeCharFormat(yellow);
        // Clearing the stacks takes the setup out of undo, so exactly one step exists after the
        // command.
        document->clearUndoRedoStacks();
        const QString html = document->toHtml();
        select(1, 8); // the font controls show the selection's font
        // The font controls are set after the selection, because a selection change makes them
        // show the selection's font.
        controller->size()->setEditText(QStringLiteral("20"));
        controller->family()->setCurrentIndex(controller->family()->count() - 1);
        command(action);
        // Every action must change the HTML, so a command that did nothing cannot pass the undo
        // check.
        EXPECT_NE(document->toHtml(), html) << action;
        // One undo restores everything the command changed.
        view()->undo();
        EXPECT_EQ(document->toHtml(), html) << action;
        EXPECT_FALSE(document->isUndoAvailable()) << action;
    }
}

TEST_F(FormattingCommandsTest, ARibbonButtonSendsItsCommand) {
    open(QStringLiteral("click"));
    select(0, 5);
    // Picks the button whose tooltip is 'Bold'; if several match, the last one wins.
    QAbstractButton* bold = nullptr;
    for (QAbstractButton* b : controller->ribbon()->findChildren<QAbstractButton*>())
        if (b->toolTip() == u"Bold")
            bold = b;
    ASSERT_TRUE(bold);
    bold->click();
    EXPECT_TRUE(boldAt(0));
}

TEST_F(FormattingCommandsTest, AReadOnlyViewIsLeftUnchanged) {
    open(QStringLiteral("locked\n"));
    view()->setReadOnly(true);
    select(0, 6);
    const QString html = document->toHtml();
    // command() still asserts that each action is handled, while the HTML must stay unchanged.
    for (const char* action : {"bold", "underline", "increaseIndent", "bullets", "clearFormatting"})
        command(action);
    EXPECT_EQ(document->toHtml(), html);
}

} // namespace
