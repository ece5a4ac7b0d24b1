/*
 * Checks the hexadecimal view of a file. renderHex turns bytes into upper-case digit pairs,
 * sixteen to a line, and parseHex turns edited text back into bytes. Both stop at hexByteLimit,
 * each with its own error, and parsing rendered text in either case must restore the bytes
 * exactly.
 */
#include <gtest/gtest.h>

#include "documents/HexText.h"

namespace {

// Every parse refusal carries this one error, whether it comes from a bad character, a split pair
// or too many bytes.
void expectNotConvertible(const Result<QByteArray>& result) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain(), Error::CocoaDomain);
    EXPECT_EQ(result.error().code(), 517);
    EXPECT_EQ(result.error().localizedDescription(),
              "Use complete pairs of hexadecimal digits and keep the file within 2 MiB.");
}

TEST(RenderHex, LaysOutSixteenUpperCasePairsPerLine) {
    QByteArray seventeen;
    for (int b = 0; b <= 0x10; ++b)
        seventeen.append(char(b));
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("\xff", 1), "FF"},
        {QByteArray("\xab\x01", 2), "AB 01"},
        {seventeen, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n10"},
        {QByteArray(32, '\x5a'), QString("5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A\n"
                                         "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A")},
    };
    for (const auto& c : cases) {
        const auto text = renderHex(c.bytes);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text.value(), c.text);
    }
}

// Each byte takes two digits plus one separator, and the last byte has none: 3 × 2,097,152 − 1 =
// 6,291,455 characters. One byte more is refused with a render-specific error.
TEST(RenderHex, AllowsExactlyTwoMebibytes) {
    const auto largest = renderHex(QByteArray(hexByteLimit, '\x7e'));
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(largest->size(), 6291455);
    EXPECT_FALSE(largest->endsWith(u'\n'));
    const auto tooLarge = renderHex(QByteArray(hexByteLimit + 1, '\x7e'));
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().domain(), Error::CocoaDomain);
    EXPECT_EQ(tooLarge.error().code(), 263);
    EXPECT_EQ(tooLarge.error().localizedDescription(),
              "The hexadecimal editor supports files up to 2 MiB.");
}

// Only space, tab, CR and LF separate pairs, in any number, and the two digits of a pair must be
// adjacent. Digits may be either case. Anything else refuses the whole text, including a prefix, a
// comma, a no-break space, a full-width digit, a form feed or a vertical tab.
TEST(ParseHex, FollowsEveryRule) {
    const struct {
        QString text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"", QByteArray()},
        {" \t\r\n\n  ", QByteArray()},
        {"0a0B", QByteArray("\x0a\x0b")},
        {"00 01\r\n02", QByteArray("\x00\x01\x02", 3)},
        {"ff\n\n\n  EE\t dd", QByteArray("\xff\xee\xdd")},
        {"  41  ", QByteArray("A")},
        {"0 A", {}},
        {"0\nA", {}},
        {"A", {}},
        {"414", {}},
        {"0G", {}},
        {"0x41", {}},
        {"41,42", {}},
        {QString::fromUtf8("41 é"), {}},
        {QString::fromUtf8("41\u00a042"), {}}, // no-break space is not a separator
        {QString::fromUtf8("4１"), {}},        // full-width digit
        {"41\f42", {}},
        {"41\v42", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto result = parseHex(c.text);
        if (c.bytes) {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value().toHex(), c.bytes->toHex());
        } else {
            expectNotConvertible(result);
        }
    }
}

TEST(ParseHex, RoundTripsRenderedBytesAndStopsAboveTwoMebibytes) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const auto text = renderHex(all);
    ASSERT_TRUE(text.ok());
    const auto back = parseHex(text.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), all);
    EXPECT_EQ(parseHex(text->toLower()).value(), all);

    const QByteArray largest(hexByteLimit, '\x11');
    const auto largestText = renderHex(largest);
    ASSERT_TRUE(largestText.ok());
    const auto parsed = parseHex(largestText.value());
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value(), largest);
    // One pair beyond the limit is refused, but trailing separators add no bytes and are accepted.
    expectNotConvertible(parseHex(QString(largestText.value() + " 11")));
    EXPECT_TRUE(parseHex(QString(largestText.value() + " \n ")).ok());
}

} // namespace
