/*
 * Checks LineTable's vector of line-start offsets. lineStarts builds the vector by scanning a text
 * for line breaks, lineNumber maps an offset to a 1-based line number and that line's start, and
 * applyEdit updates the vector in place after an edit. The edit test keeps one table in step with
 * a QTextDocument through its contentsChange signal and compares it with a fresh scan after every
 * change; rulerThickness sizes the gutter from the line count.
 */
#include "editor/LineTable.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

#include <random>

namespace {

struct StartsCase {
    const char16_t* text;
    std::vector<int> starts;
};

// The table covers LF, CR, CR LF as a single break, U+0085, U+2028 and U+2029. The first start is
// always 0, and a break at the very end adds a start equal to the text length; for example, in
// "x\r\n\r\n" the two breaks end at 3 and 5.
TEST(LineTableTest, StartsForEveryKindOfLineBreak) {
    const StartsCase cases[] = {
        {u"", {0}},
        {u"a", {0}},
        {u"a\nb", {0, 2}},
        {u"a\nb\n", {0, 2, 4}}, // the empty last line has its own entry
        {u"a\r\nb", {0, 3}},    // CR LF is one break
        {u"a\rb", {0, 2}},
        {u"a\r\rb", {0, 2, 3}},   // two CRs are two breaks
        {u"a\n\r\nb", {0, 2, 4}}, // LF then CR LF
        {u"a\u0085b", {0, 2}},
        {u"a\u2028b", {0, 2}},
        {u"a\u2029b", {0, 2}},
        {u"\n", {0, 1}},
        {u"\r\n", {0, 2}},
        {u"\r", {0, 1}},
        {u"x\r\n\r\n", {0, 3, 5}},
        {u"ab\u2029\u2029cd\u2028", {0, 3, 4, 7}},
    };
    for (const StartsCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(LineTable::lineStarts(text), c.starts) << text.toStdString();
    }
}

TEST(LineTableTest, LineNumberFindsTheLastStartAtOrBeforeTheOffset) {
    const std::vector<int> starts{0, 2, 4}; // "a\nb\n"
    struct Case {
        int offset;
        int line;
        int start;
    };
    const Case cases[] = {
        {0, 1, 0},   {1, 1, 0}, {2, 2, 2}, {3, 2, 2}, {4, 3, 4}, // text end: the empty last line
        {100, 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineTable::lineNumber(starts, c.offset), std::make_pair(c.line, c.start))
            << "offset " << c.offset;
    }
    EXPECT_EQ(LineTable::lineNumber({0}, 0), std::make_pair(1, 0));
    EXPECT_EQ(LineTable::lineNumber({0}, 57), std::make_pair(1, 0));
}

// Each of the 500 lines ends in a break, so there are 501 starts, the last being the empty final
// line. Line k starts at starts[k - 1], so starts[line] is the next line's start, and the scan
// steps on while that start is at or before the offset.
TEST(LineTableTest, LineNumberAgreesWithALinearScanOnManyLines) {
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QString(i % 7, u'x') + (i % 3 == 0 ? u"\r\n" : i % 3 == 1 ? u"\n" : u"\u2028");
    const auto starts = LineTable::lineStarts(text);
    ASSERT_EQ(starts.size(), 501u);
    int line = 1;
    for (int offset = 0; offset <= text.size(); ++offset) {
        while (std::size_t(line) < starts.size() && starts[std::size_t(line)] <= offset)
            ++line;
        ASSERT_EQ(LineTable::lineNumber(starts, offset).first, line) << offset;
    }
}

TEST(LineTableTest, EditsKeepTheTableEqualToAFullScan) {
    // Random typing, deleting and pasting in a document, the table following
    // each change as the document reports it.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("first\nsecond\n\nthird"));
    // The table is built before the connection is made, so it starts from the text that
    // setPlainText gave.
    std::vector<int> starts = LineTable::lineStarts(doc.toRawText());
    doc.documentLayout(); // a document reports its changes once it has a layout
    QObject::connect(&doc, &QTextDocument::contentsChange,
                     [&](int position, int removed, int added) {
                         QTextCursor range(&doc);
                         range.setPosition(position);
                         // The added text is read back from the document itself. The end is
                         // clamped to characterCount() - 1 because characterCount() includes the
                         // document's final separator, past which the cursor cannot select.
                         range.setPosition(std::min(position + added, doc.characterCount() - 1),
                                           QTextCursor::KeepAnchor);
                         // selectedText() returns block breaks as U+2029, which lineStarts also
                         // counts as a break, so the edited table and a scan of toRawText() can
                         // agree.
                         LineTable::applyEdit(starts, position, removed, range.selectedText());
                     });
    const QString pieces[] = {QStringLiteral("x"),      QStringLiteral("\n"),
                              QStringLiteral("a\nb\n"), QStringLiteral("\u2028"),
                              QStringLiteral("q\r\nr"), QStringLiteral("\u0085z"),
                              QStringLiteral("\r"),     QStringLiteral("")};
    // A fixed seed makes all 600 steps the same on every run.
    std::mt19937 random(11);
    for (int step = 0; step < 600; ++step) {
        const int length = doc.characterCount() - 1;
        QTextCursor c(&doc);
        // a ranges over 0..length, and b lies up to five characters further on, clamped to the
        // end.
        const int a = int(random() % unsigned(length + 1));
        const int b = std::min(length, a + int(random() % 6));
        c.setPosition(a);
        if (random() % 2)
            c.setPosition(b, QTextCursor::KeepAnchor);
        const QString& piece = pieces[random() % std::size(pieces)];
        // An empty piece with no selection becomes a backspace; with a selection, inserting an
        // empty piece deletes the selection.
        if (piece.isEmpty() && !c.hasSelection())
            c.deletePreviousChar();
        else
            c.insertText(piece);
        // Steps 96, 193 and so on undo the last change, so the table must also follow the changes
        // an undo reports.
        if (step % 97 == 96)
            doc.undo();
        ASSERT_EQ(starts, LineTable::lineStarts(doc.toRawText())) << "step " << step;
    }
}

TEST(LineTableTest, GutterThicknessGrowsWithTheDigitsOfTheLineCount) {
    // The thickness stays at 44 up to 999 lines, then rises at each new digit: 51 for four digits,
    // 59 for five, 67 for six and 75 for seven.
    const std::pair<std::size_t, int> cases[] = {
        {1, 44},    {9, 44},     {99, 44},    {999, 44},    {1000, 51},
        {9999, 51}, {10000, 59}, {99999, 59}, {100000, 67}, {1000000, 75},
    };
    for (const auto& [lines, thickness] : cases)
        EXPECT_EQ(LineTable::rulerThickness(lines), thickness) << lines;
}

} // namespace
