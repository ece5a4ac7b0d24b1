/*
 * Checks the encoding table and the free decodeText and encodeText functions. The table must have
 * unique ids and display names, and each id must map back to its own entry. Fixed ids and Windows
 * code pages must find the expected converters. Decoding must refuse malformed or unrepresentable
 * bytes by returning no value, and encoding must refuse characters the target cannot hold. A
 * round-trip test filters a multi-script sample down to what each encoding holds and requires
 * exact bytes and text both ways, and large UTF-8 input is checked whole and with a single
 * corrupted byte.
 */
#include <gtest/gtest.h>

#include "documents/StringEncoding.h"

#include <set>

namespace {

// Hex digits to raw bytes, so each case spells its input exactly: "c3a9" becomes the two bytes
// 0xC3 0xA9.
QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Not QString::fromUtf16, which would drop a leading U+FEFF.
QString u(const char16_t* text) {
    // A QStringView over a null-terminated char16_t array takes its length up to the terminator
    // and keeps every code unit as written.
    return QStringView(text).toString();
}

TEST(StringEncoding, TableHasUniqueIdsAndThePublishedNumbers) {
    std::set<StringEncoding::Id> ids;
    std::set<QString> names;
    for (const StringEncoding& e : StringEncoding::all()) {
        // insert(...).second is false when the value was already in the set, so a duplicate id or
        // name fails here with the offending value printed.
        EXPECT_TRUE(ids.insert(e.id()).second) << e.id();
        EXPECT_TRUE(names.insert(e.displayName()).second) << e.displayName().toStdString();
        // Compared by address: forId must hand back the very entry that all() yields, not an equal
        // copy.
        EXPECT_EQ(StringEncoding::forId(e.id()), &e);
    }
    const struct {
        StringEncoding::Id id;
        const char* icu;
    } expected[] = {
        {1, "US-ASCII"},
        {3, "EUC-JP"},
        {4, "UTF-8"},
        {5, "ISO-8859-1"},
        {8, "Shift_JIS"},
        {9, "ISO-8859-2"},
        {10, "UTF-16"},
        {11, "windows-1251"},
        {12, "windows-1252"},
        {13, "windows-1253"},
        {14, "windows-1254"},
        {15, "windows-1250"},
        {21, "ISO-2022-JP"},
        {30, "macintosh"},
        {0x90000100, "UTF-16BE"},
        {0x94000100, "UTF-16LE"},
        {0x8c000100, "UTF-32"},
        {0x98000100, "UTF-32BE"},
        {0x9c000100, "UTF-32LE"},
        {0x80000A02, "KOI8-R"},
        {0x80000A08, "KOI8-U"},
        {0x80000632, "GB18030"},
        {0x80000631, "GBK"},
        {0x80000A03, "Big5"},
        {0x80000A06, "Big5-HKSCS"},
        {0x80000940, "EUC-KR"},
        {0x8000020F, "ISO-8859-15"},
    };
    for (const auto& e : expected) {
        const StringEncoding* entry = StringEncoding::forId(e.id);
        // ASSERT rather than EXPECT, because the next line dereferences entry and a missing id
        // must stop the test first.
        ASSERT_NE(entry, nullptr) << std::hex << e.id;
        // STREQ compares the converter names as C strings rather than as pointers.
        EXPECT_STREQ(entry->icuName(), e.icu);
    }
    // Zero and an unlisted id both give null rather than some fallback entry.
    EXPECT_EQ(StringEncoding::forId(0), nullptr);
    EXPECT_EQ(StringEncoding::forId(0x12345678), nullptr);
}

// Several code pages land on ids already checked in the table test (1252 on 12, 65001 on 4), while
// 949 and 874 find ids absent from that list, so that list is not the whole table.
TEST(StringEncoding, WindowsCodePagesFindTheirEntries) {
    const std::pair<int, StringEncoding::Id> cases[] = {
        {1252, 12},          {1251, 11},          {1250, 15},
        {1253, 13},          {1254, 14},          {932, 8},
        {936, 0x80000631},   {949, 0x80000422},   {950, 0x80000A03},
        {10000, 30},         {65001, 4},          {28591, 5},
        {20866, 0x80000A02}, {54936, 0x80000632}, {1200, 0x94000100},
        {874, 0x8000041D},
    };
    for (const auto& [codePage, id] : cases) {
        const StringEncoding* entry = StringEncoding::forWindowsCodePage(codePage);
        ASSERT_NE(entry, nullptr) << codePage;
        EXPECT_EQ(entry->id(), id) << codePage;
    }
    // Zero and a number with no entry find nothing.
    EXPECT_EQ(StringEncoding::forWindowsCodePage(0), nullptr);
    EXPECT_EQ(StringEncoding::forWindowsCodePage(12345), nullptr);
}

// An expected nullopt means the whole decode fails, with no partial text or replacement character.
// The byte 0x80 alone shows how the id decides: the euro sign in 12, U+0080 in 5, and refusal in 1
// and as a lone continuation byte in 4. Id 10 reads either byte order from a leading mark and
// drops it, so "feff0041" and "fffe4100" both give "A".
TEST(StringEncoding, DecodesValidBytesAndRefusesInvalidOnes) {
    const struct {
        StringEncoding::Id id;
        const char* hex;
        std::optional<QString> text;
    } cases[] = {
        {12, "80", u(u"€")},
        {12, "e9", u(u"é")},
        {5, "80", u(u"\u0080")},
        {5, "e9", u(u"é")},
        {1, "41", QStringLiteral("A")},
        {1, "80", std::nullopt},
        {30, "8e", u(u"é")},
        {4, "c3a9", u(u"é")},
        {4, "efbbbf41", u(u"\uFEFFA")}, // a mark inside the payload stays text
        {4, "f09f9880", u(u"\U0001F600")},
        {4, "c328", std::nullopt},     // bad continuation
        {4, "eda080", std::nullopt},   // encoded surrogate
        {4, "c0af", std::nullopt},     // overlong
        {4, "e08080", std::nullopt},   // overlong
        {4, "f4908080", std::nullopt}, // above U+10FFFF
        {4, "e282", std::nullopt},     // truncated at the end
        {4, "ff", std::nullopt},
        {4, "80", std::nullopt},
        {8, "82a0", u(u"あ")},
        {8, "82", std::nullopt},
        {3, "a4a2", u(u"あ")},
        {0x94000100, "4100", QStringLiteral("A")},
        {0x94000100, "410042", std::nullopt},   // odd length
        {0x94000100, "00d84100", std::nullopt}, // lone high surrogate
        {0x90000100, "0041", QStringLiteral("A")},
        {0x9c000100, "41000000", QStringLiteral("A")},
        {0x9c000100, "00001100", std::nullopt}, // beyond Unicode
        {10, "feff0041", QStringLiteral("A")},
        {10, "fffe4100", QStringLiteral("A")},
        {0x80000A02, "c1", u(u"а")},
        {0x80000632, "d6d0", u(u"中")},
        {0x80000632, "81308130", u(u"\u0080")},
        {0x80000A03, "a440", u(u"一")},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeText(hexBytes(c.hex), c.id);
        // std::optional equality compares presence as well as text, so returning an empty string
        // where a failure is expected still fails.
        EXPECT_EQ(decoded, c.text) << std::hex << c.id << " " << c.hex;
    }
    // Empty input is not an error: UTF-8 gives a present, empty string, and for id 12 only the
    // presence is required.
    EXPECT_EQ(decodeText(QByteArray(), 4), QString());
    EXPECT_TRUE(decodeText(QByteArray(), 12).has_value());
    // An id with no entry gives no value instead of falling back to some encoding.
    EXPECT_EQ(decodeText("A", 0x7777), std::nullopt);
}

// Encoding fails as a whole if any character has no byte form in the target. Lone surrogates fail
// even in the Unicode encodings (ids 4 and 0x94000100), which have byte forms for every scalar
// value.
TEST(StringEncoding, EncodingRefusesWhatItCannotHold) {
    const struct {
        StringEncoding::Id id;
        QString text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {12, u(u"€"), hexBytes("80")},
        {12, u(u"ω"), std::nullopt},
        {5, u(u"€"), std::nullopt},
        {1, u(u"é"), std::nullopt},
        {1, QStringLiteral("plain"), QByteArray("plain")},
        {4, u(u"é"), hexBytes("c3a9")},
        {4, QString(QChar(0xD800)), std::nullopt}, // lone surrogate
        {0x94000100, QString(QChar(0xDC00)), std::nullopt},
        {8, u(u"あ"), hexBytes("82a0")},
        {8, u(u"ω€"), std::nullopt},
        {0x80000A02, u(u"é"), std::nullopt},
        {30, u(u"é"), hexBytes("8e")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeText(c.text, c.id), c.bytes)
            << std::hex << c.id << " " << c.text.toStdString();
}

// A sample of characters from many scripts; each encoding round-trips the ones
// it can hold.
QString sampleText() {
    // Holds \t, \r and \n as well as two characters outside the Basic Multilingual Plane, stored
    // as surrogate pairs. The filter below must therefore step over pairs as one character.
    return u(u"Plain ASCII 0123 ~!@#$%^&*()_+{}|:\"<>?\t\r\n"
             u"àéîõüßÆØÅçñ ¡¿ £¥©®°±µ¶·¼½¾ €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"
             u"ĄĆĘŁŃÓŚŹŻąćęłńóśźż ČĎĚŇŘŠŤŮŽčďěňřšťůž ŐŰőű ĀĒĪŌŪāēīōū"
             u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя ЄІЇҐєіїґ"
             u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψω"
             u"ĞİŞğış אבגדהוזחטיכלמנסעפצקרשת ابتثجحخدذرزسشصضطظعغفقكلمنهوي"
             u"กขฃคฅฆงจฉชซฌญ ẠẢẤẦẨẪẬ ăâêôơư đ"
             u"あいうえおアイウエオ日本語漢字 中文简体字繁體字 한국어 조선말 ─│┌┐"
             u"\U0001F600\U00020000");
}

TEST(StringEncoding, EveryEncodingRoundTripsTextItCanHoldByteForByte) {
    const QString sample = sampleText();
    for (const StringEncoding& e : StringEncoding::all()) {
        QString holdable;
        for (qsizetype i = 0; i < sample.size();) {
            // A high surrogate starts a two-unit character. Testing each half alone would give
            // lone surrogates, which encoding refuses, so the emoji would drop out even for UTF-8.
            const qsizetype length = sample.at(i).isHighSurrogate() ? 2 : 1;
            const QStringView ch = QStringView(sample).sliced(i, length);
            // A present result means this one character has a byte form in e.
            if (e.encode(ch))
                holdable += ch;
            i += length;
        }
        SCOPED_TRACE(e.displayName().toStdString());
        EXPECT_GE(holdable.size(), 20); // at least the ASCII letters and digits
        // Each piece encoded alone, so the joined text must encode as well. Decoding those bytes
        // must give it back unchanged, and encoding the decoded text must give the same bytes.
        const auto bytes = e.encode(holdable);
        ASSERT_TRUE(bytes.has_value());
        const auto text = e.decode(*bytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, holdable);
        EXPECT_EQ(e.encode(*text), bytes);
    }
}

TEST(StringEncoding, SingleByteEncodingsDecodeEachByteLikeTheirConverter) {
    // Every byte of Windows-1252 except the five unassigned ones is text; the
    // unassigned ones map to the C1 controls in ICU's table.
    QByteArray all;
    // Bytes 0 to 255 in order, so index b of the decoded text belongs to byte b, provided each
    // byte gives exactly one character, as the size check requires.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const auto text = decodeText(all, 12);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->size(), 256);
    // With that layout, byte 0x80 decodes to the euro sign U+20AC and 0x9F to U+0178.
    EXPECT_EQ(text->at(0x80), QChar(0x20AC));
    EXPECT_EQ(text->at(0x9F), QChar(0x0178));
    // All 256 bytes come back, including the five unassigned ones decoded as C1 controls.
    EXPECT_EQ(encodeText(*text, 12), all);
    const auto latin1 = decodeText(all, 5);
    ASSERT_TRUE(latin1.has_value());
    // Latin-1 is the identity: byte b becomes code point b.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(latin1->at(b).unicode(), b);
    // US-ASCII refuses the whole buffer because bytes from 0x80 on are in it. Its first 128 bytes
    // decode the same as Latin-1.
    EXPECT_EQ(decodeText(all, 1), std::nullopt);
    EXPECT_EQ(decodeText(all.first(128), 1), QString::fromLatin1(all.first(128)));
}

TEST(StringEncoding, LargeUtf8DecodesAcrossSliceBoundariesAndFailsAnywhere) {
    // Four-byte characters straddle every 1 MiB slice boundary at some offset.
    QByteArray big;
    // Each round puts shift % 4 filler bytes (0 to 3) before a 9-byte group of four-, two- and
    // three-byte characters, so the groups keep sliding. It stops once the size reaches 3 << 20 =
    // 3,145,728 bytes, past the 1 MiB and 2 MiB marks.
    for (int shift = 0; big.size() < (3 << 20); ++shift) {
        big.append(QByteArray(shift % 4, 'x'));
        big.append("\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC");
    }
    const auto decoded = decodeText(big, 4);
    ASSERT_TRUE(decoded.has_value());
    // QString::fromUtf8 serves as the reference, since both must agree on valid input.
    EXPECT_EQ(*decoded, QString::fromUtf8(big));
    // The first byte, the byte at exactly 1 MiB and the last byte are corrupted in turn. 0xFF
    // never occurs in valid UTF-8, so each copy must fail wherever the bad byte sits.
    for (const qsizetype at : {qsizetype(0), qsizetype(1 << 20), big.size() - 1}) {
        QByteArray broken = big;
        broken[at] = char(0xFF);
        EXPECT_EQ(decodeText(broken, 4), std::nullopt) << at;
    }
    QByteArray truncated = big;
    // The input always ends with the three-byte euro sign, so chopping one byte leaves E2 82: a
    // sequence cut off at the very end.
    truncated.chop(1);
    EXPECT_EQ(decodeText(truncated, 4), std::nullopt);
}

} // namespace
