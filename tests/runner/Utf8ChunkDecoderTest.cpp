/*
 * Checks Utf8ChunkDecoder, which turns a stream of byte chunks into text. decode returns only
 * whole characters and holds the bytes of an unfinished one for the next chunk, and finish returns
 * what is still held. Bytes that can neither start nor continue a valid character come out at once
 * as U+FFFD, one per byte in these cases.
 */
#include "runner/Utf8ChunkDecoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace {

const QChar Replacement(0xFFFD);

struct Case {
    const char* name;
    QList<QByteArray> chunks;
    // What each chunk shows as it arrives, then what the end of the stream adds.
    QStringList shown;
    QString atEnd;
};

TEST(Utf8ChunkDecoderTest, ShowsEachCharacterWholeAndInvalidBytesAsReplacements) {
    const QString e = QString::fromUtf8("é");
    const QString euro = QString::fromUtf8("€");
    const QString face = QString::fromUtf8("😀");
    // For example, é split as C3 | A9 shows "a" first, then é with "z" once A9 arrives; C0, F5 and
    // FF can never begin a character, so they are replaced without waiting.
    const Case cases[] = {
        {"é split between two reads", {"a\xC3", "\xA9z"}, {"a", e + "z"}, {}},
        {"€ in three reads", {"\xE2", "\x82", "\xAC"}, {"", "", euro}, {}},
        {"4-byte character split after each byte",
         {"\xF0\x9F", "\x98", "\x80!"},
         {"", "", face + "!"},
         {}},
        {"0xFF is shown at once, not held", {"x\xFF"}, {QStringLiteral("x") + Replacement}, {}},
        {"a continuation byte alone", {"\xA9", "b"}, {QString(Replacement), "b"}, {}},
        {"a lead that can never complete (overlong E0 80)",
         {"\xE0\x80"},
         {QString(Replacement) + Replacement},
         {}},
        {"C0 and F5 are never leads",
         {"\xC0", "\xF5"},
         {QString(Replacement), QString(Replacement)},
         {}},
        {"an incomplete character at the end of the stream",
         {"ok\xE2\x82"},
         {"ok"},
         QString(Replacement) + Replacement},
        {"invalid bytes in the middle never stop decoding",
         {"a\xFF\xFE"
          "b\xC3",
          "\xA9"},
         {QStringLiteral("a") + Replacement + Replacement + "b", e},
         {}},
        {"empty chunks change nothing", {"", "\xC3", "", "\xA9"}, {"", "", "", e}, {}},
    };
    // A fresh decoder for each case keeps bytes held from one case out of the next.
    for (const Case& c : cases) {
        Utf8ChunkDecoder decoder;
        QStringList shown;
        for (const QByteArray& chunk : c.chunks)
            shown.append(decoder.decode(chunk));
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(decoder.finish(), c.atEnd) << c.name;
    }
}

TEST(Utf8ChunkDecoderTest, EverySplitOfAMixedTextDecodesToTheWholeText) {
    const QByteArray bytes = QByteArray("añ€😀z\xFF") + "ü";
    // Qt's decoding of the whole buffer at once is the reference every split must match, including
    // its replacement for FF.
    const QString whole = QString::fromUtf8(bytes);
    // Cuts run from 0 to the full size, so an empty first or second chunk is tried too.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        Utf8ChunkDecoder decoder;
        QString text = decoder.decode(bytes.first(cut));
        text += decoder.decode(bytes.sliced(cut));
        text += decoder.finish();
        EXPECT_EQ(text, whole) << "cut at " << cut;
    }
}

} // namespace
