/*
 * Checks the line-ending tools on a QTextDocument. summarizeLineEndings reports the most common
 * break kind and whether other kinds occur. convertLineEndings rewrites every break as one
 * undoable edit and returns whether it did anything. firstUnrepresentableCharacter finds the first
 * character an encoding cannot hold, with its offset and line. Text goes in through
 * setDocumentPlainText and out through documentPlainText, so each break is checked as the
 * characters written.
 */
#include "documents/LineEndings.h"
#include "documents/DocumentReading.h"
#include "documents/DocumentText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Reading a text, converting its line breaks, then undoing: the characters
// written before, after and after the undo.
TEST(LineEndings, ConvertEveryBreakInOneUndoStep) {
    // before is the expected summary of the text as read: the most common kind and whether any
    // other kind appears. In the mixed row CRLF occurs twice and LF and CR once each, so CRLF wins
    // and the text counts as mixed.
    struct Case {
        const char* name;
        QString text;
        LineEnding target;
        QString converted;
        LineEndingSummary before;
    };
    using L = LineEnding;
    const Case cases[] = {
        {"LF to CRLF", u"a\nb\n\nc"_qs, L::CRLF, u"a\r\nb\r\n\r\nc"_qs, {L::LF, false}},
        {"CRLF to LF", u"a\r\nb\r\n"_qs, L::LF, u"a\nb\n"_qs, {L::CRLF, false}},
        {"CR to CRLF", u"a\rb\r"_qs, L::CRLF, u"a\r\nb\r\n"_qs, {L::CR, false}},
        {"mixed to CR", u"a\r\nb\nc\r\nd\re"_qs, L::CR, u"a\rb\rc\rd\re"_qs, {L::CRLF, true}},
        // A tie goes to the first break's kind.
        {"tie", u"a\nb\r\nc"_qs, L::LF, u"a\nb\nc"_qs, {L::LF, true}},
        // Paragraph separators and frame markers are not line endings.
        {"separators kept", u"a\u2029b\r\nc"_qs, L::LF, u"a\u2029b\nc"_qs, {L::CRLF, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        setDocumentPlainText(document, c.text);
        // Clearing the stacks and the modified flag leaves the conversion as the only undo step
        // and the only change, so the later checks measure it alone.
        document.clearUndoRedoStacks();
        document.setModified(false);
        EXPECT_EQ(summarizeLineEndings(document), c.before);

        EXPECT_TRUE(convertLineEndings(document, c.target));
        EXPECT_EQ(documentPlainText(document), c.converted);
        EXPECT_EQ(summarizeLineEndings(document), (LineEndingSummary{c.target, false}));
        EXPECT_TRUE(document.isModified());

        // One undo brings every break back.
        document.undo();
        EXPECT_EQ(documentPlainText(document), c.text);
        EXPECT_FALSE(document.isUndoAvailable());
        EXPECT_EQ(summarizeLineEndings(document), c.before);
        document.redo();
        EXPECT_EQ(documentPlainText(document), c.converted);
    }
}

// Converting to the kind already in use returns false and leaves no undo step. After a conversion,
// new blocks made by copying a block's format get the converted break, at the start of the text as
// well as mid-line.
TEST(LineEndings, NewLinesTakeTheConvertedKindAndNothingToDoRecordsNothing) {
    QTextDocument document;
    setDocumentPlainText(document, u"one\ntwo");
    document.clearUndoRedoStacks();
    EXPECT_FALSE(convertLineEndings(document, LineEnding::LF));
    EXPECT_FALSE(document.isUndoAvailable());

    ASSERT_TRUE(convertLineEndings(document, LineEnding::CRLF));
    // Return copies the block format of the line it splits, the first line's too.
    for (int position : {0, 2}) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.insertBlock(cursor.blockFormat());
    }
    EXPECT_EQ(documentPlainText(document), u"\r\no\r\nne\r\ntwo"_qs);

    // A single line keeps the kind for the lines to come.
    QTextDocument single;
    setDocumentPlainText(single, u"only");
    // With no breaks at all, converting still returns true and sets the kind the summary reports,
    // although the text itself is unchanged.
    ASSERT_TRUE(convertLineEndings(single, LineEnding::CR));
    EXPECT_EQ(summarizeLineEndings(single), (LineEndingSummary{LineEnding::CR, false}));
    EXPECT_EQ(documentPlainText(single), u"only"_qs);
}

// Only the break kind changes: the centred alignment set on the middle block survives conversion
// and does not spread to the next block.
TEST(LineEndings, ConversionKeepsOtherBlockFormats) {
    QTextDocument document;
    setDocumentPlainText(document, u"a\r\nb\r\nc");
    QTextCursor middle(document.findBlockByNumber(1));
    QTextBlockFormat centred = middle.blockFormat();
    centred.setAlignment(Qt::AlignHCenter);
    middle.setBlockFormat(centred);
    ASSERT_TRUE(convertLineEndings(document, LineEnding::LF));
    EXPECT_EQ(documentPlainText(document), u"a\nb\nc"_qs);
    EXPECT_EQ(document.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_NE(document.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignHCenter);
}

TEST(UnrepresentableCharacter, FirstOneWithItsLine) {
    struct Case {
        QString text;
        StringEncoding::Id encoding;
        std::optional<qsizetype> offset;
        char32_t character;
        int line;
    };
    // Long enough that the character lies beyond the first chunk tried.
    const QString longLine(5000, u'a');
    const Case cases[] = {
        {u"caf\u00E9"_qs, StringEncoding::ISOLatin1, std::nullopt, 0, 0},
        {u"a\r\nb\rc\nd\u03C9"_qs, StringEncoding::ISOLatin1, 8, U'\u03C9', 4},
        {u"x\U0001F600"_qs, StringEncoding::WindowsCP1252, 1, U'\U0001F600', 1},
        {longLine + u"\n\u20AC"_qs, StringEncoding::ISOLatin1, 5001, U'\u20AC', 2},
        {u"\u20AC"_qs, StringEncoding::WindowsCP1252, std::nullopt, 0, 0},
        {u"\u00E9"_qs, StringEncoding::ASCII, 0, U'\u00E9', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        const auto found = firstUnrepresentableCharacter(c.text, c.encoding);
        ASSERT_EQ(found.has_value(), c.offset.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->offset, *c.offset);
        EXPECT_EQ(found->character, c.character);
        EXPECT_EQ(found->line, c.line);
    }
}

} // namespace
