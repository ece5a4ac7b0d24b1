/*
 * Tests the status line of a text, which reads "Ln, Col · lines • selected", and the formatting of
 * point sizes. The `status` helper builds the line table from the same text, so line numbers are
 * counted; passing no table makes everything one line. The cases show how columns and selections
 * are counted in characters as seen, not in UTF-16 units. They also show how a CR LF break counts
 * once and how a location or selection past the end is clamped.
 */
#include "editor/StatusText.h"
#include "editor/LineTable.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

QString status(const QString& text, int location, int length = 0) {
    const auto starts = LineTable::lineStarts(text);
    return StatusText::statusLine(text, location, length, &starts);
}

TEST(StatusTextTest, LabelsForTheEdgeCases) {
    const QString familyEmoji = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        QString text;
        int location;
        int length;
        QString expected;
    };
    const Case cases[] = {
        {QString(), 0, 0, QStringLiteral("Ln 1, Col 1   \u00B7   1 line")},
        {QStringLiteral("ab\n"), 3, 0, QStringLiteral("Ln 2, Col 1   \u00B7   2 lines")},
        {QStringLiteral("x\n\tab"), 5, 0, QStringLiteral("Ln 2, Col 4   \u00B7   2 lines")},
        {familyEmoji + u"x", int(familyEmoji.size()), 0,
         QStringLiteral("Ln 1, Col 2   \u00B7   1 line")},
        {familyEmoji + u"x", 0, int(familyEmoji.size()),
         QStringLiteral("Ln 1, Col 1   \u00B7   1 line   \u2022   1 selected")},
        {QStringLiteral("ab\ncd"), 2, 1,
         QStringLiteral("Ln 1, Col 3   \u00B7   2 lines   \u2022   1 selected")},
        {QStringLiteral("e\u0301e\u0301x"), 4, 0, QStringLiteral("Ln 1, Col 3   \u00B7   1 line")},
        {QStringLiteral("ab\r\ncd"), 4, 0, QStringLiteral("Ln 2, Col 1   \u00B7   2 lines")},
        {QStringLiteral("a\r\nb"), 0, 4,
         QStringLiteral(
             "Ln 1, Col 1   \u00B7   2 lines   \u2022   3 selected")}, // CR LF counts once
        {QStringLiteral("abc"), 99, 0, QStringLiteral("Ln 1, Col 4   \u00B7   1 line")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(c.text, c.location, c.length), c.expected) << c.text.toStdString();
}

// Worked case: 1239 lines of "line\n" plus "abcd" make 1240 lines. The location just before 'd' is
// column 4, and a length of 17 is cut to the one remaining character.
TEST(StatusTextTest, LargeNumbersAreNotGroupedAndSelectionIsClampedToTheText) {
    QString text;
    for (int i = 0; i < 1239; ++i)
        text += u"line\n";
    text += u"abcd";
    EXPECT_EQ(status(text, int(text.size()) - 1, 17),
              QStringLiteral("Ln 1240, Col 4   \u00B7   1240 lines   \u2022   1 selected"));
}

// Location 4 in "ab\ncd" becomes column 5 of the only line.
TEST(StatusTextTest, WithoutALineTableEverythingIsOneLine) {
    EXPECT_EQ(StatusText::statusLine(u"ab\ncd", 4, 0, nullptr),
              QStringLiteral("Ln 1, Col 5   \u00B7   1 line"));
}

// Whole sizes drop the decimal point, and halves keep one digit.
TEST(StatusTextTest, PointSizesAsPercentG) {
    EXPECT_EQ(StatusText::formatPointSize(12), QStringLiteral("12"));
    EXPECT_EQ(StatusText::formatPointSize(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(StatusText::formatPointSize(13.5), QStringLiteral("13.5"));
    EXPECT_EQ(StatusText::formatPointSize(14), QStringLiteral("14"));
}

} // namespace
