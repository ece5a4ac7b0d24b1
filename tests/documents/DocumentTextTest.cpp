/*
 * Checks how raw file bytes become document text and back. decodeDocumentText either detects an
 * encoding itself, from a byte-order mark, a UTF-16 guess, UTF-8 or a Windows-1252 fallback, or
 * obeys a requested one, and it refuses input that looks binary. rejectKnownBinary,
 * guessUTF16Encoding and containsDisallowedControls are the parts of automatic detection, and each
 * is also probed on its own. encodeDocumentText takes the DocumentTextEncoding that a read
 * returned, meaning the encoding plus its mark, and must either write the same bytes back or
 * refuse characters the encoding cannot hold. Read refusals and write refusals each carry one
 * fixed error, checked field by field.
 */
#include <gtest/gtest.h>

#include "documents/DocumentText.h"

namespace {

using E = StringEncoding;

// Test bytes are written as hex digit strings, so marks and signatures can be set out exactly in
// the tables.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
// Builds a QString from a UTF-16 literal, so non-ASCII expectations can be written directly in the
// tables.
QString u(const char16_t* text) {
    return QStringView(text).toString();
}

// Every refusal from reading must produce exactly this domain, code, description and recovery
// suggestion. That covers a bad mark payload, a control character, a binary signature, invalid
// bytes and an unknown requested encoding.
void expectUnreadable(const Error& error) {
    EXPECT_EQ(error.domain(), Error::CocoaDomain);
    EXPECT_EQ(error.code(), 261);
    EXPECT_EQ(error.localizedDescription(), "Quorvel+ could not read this file as text.");
    EXPECT_EQ(error.recoverySuggestion(), "Open binary files in an app designed for their format.");
}

// One row of the decode table. requested left empty means automatic detection. encoding is the
// expected encoding and mark, and it is compared only when text is set.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    std::optional<E::Id> requested;
    std::optional<QString> text; // nothing: refused
    DocumentTextEncoding encoding;
};

TEST(DecodeDocumentText, ChoosesTheEncodingOrRefuses) {
    // Expected text for the PNG signature read as Windows-1252, where its first byte becomes
    // U+2030.
    const QString png = u(u"\u2030PNG");
    // Rows come in three groups. In automatic mode a mark decides alone: after a mark, a bad
    // payload or a disallowed control is refused rather than retried another way. Without a mark,
    // bytes with enough zeros at one parity are read as UTF-16. Input that is not UTF-8, or that
    // decodes to a disallowed control as in the NEL row, is retried as Windows-1252 and refused
    // only if that also yields a control. A requested encoding skips the control and signature
    // checks and keeps a mark only when it is that encoding's own.
    const DecodeCase cases[] = {
        // Automatic: byte-order marks in table order, the first match decides.
        {"empty file", {}, {}, QString(), {E::UTF8, {}}},
        {"UTF-8 mark only", hex("efbbbf"), {}, QString(), {E::UTF8, hex("efbbbf")}},
        {"UTF-8 mark and text", hex("efbbbf41c3a9"), {}, u(u"Aé"), {E::UTF8, hex("efbbbf")}},
        {"UTF-32LE before UTF-16LE",
         hex("fffe000041000000"),
         {},
         u(u"A"),
         {E::UTF32LittleEndian, hex("fffe0000")}},
        {"UTF-32LE mark only",
         hex("fffe0000"),
         {},
         QString(),
         {E::UTF32LittleEndian, hex("fffe0000")}},
        {"UTF-32BE", hex("0000feff00000041"), {}, u(u"A"), {E::UTF32BigEndian, hex("0000feff")}},
        {"UTF-16BE", hex("feff00410042"), {}, u(u"AB"), {E::UTF16BigEndian, hex("feff")}},
        {"UTF-16LE", hex("fffe41004200"), {}, u(u"AB"), {E::UTF16LittleEndian, hex("fffe")}},
        {"mark but odd payload: no fallback", hex("fffe41"), {}, {}, {}},
        {"mark but control character", hex("efbbbf07"), {}, {}, {}},
        {"mark but invalid UTF-8", hex("efbbbfff41"), {}, {}, {}},
        // Automatic without a mark.
        {"plain UTF-8", hex("636166c3a9"), {}, u(u"café"), {E::UTF8, {}}},
        {"escape, tab, form feed",
         hex("1b5b316d090c0a0b0d"),
         {},
         u(u"\x1b[1m\t\f\n\v\r"),
         {E::UTF8, {}}},
        {"bell refused", hex("4107"), {}, {}, {}},
        {"bell refused alone", hex("07"), {}, {}, {}},
        {"DEL refused", hex("7f"), {}, {}, {}},
        {"ABC in UTF-16LE, no mark",
         hex("410042004300"),
         {},
         u(u"ABC"),
         {E::UTF16LittleEndian, {}}},
        {"AB in UTF-16BE, no mark", hex("00410042"), {}, u(u"AB"), {E::UTF16BigEndian, {}}},
        {"five zeros", hex("0000000000"), {}, {}, {}},
        {"Latin-1 falls back to Windows-1252",
         hex("636166e9"),
         {},
         u(u"café"),
         {E::WindowsCP1252, {}}},
        {"Windows-1252 euro", hex("803132"), {}, u(u"€12"), {E::WindowsCP1252, {}}},
        {"unassigned 81 is a C1 control", hex("4181"), {}, {}, {}},
        {"NEL in UTF-8 reads as Windows-1252", hex("c285"), {}, u(u"Â…"), {E::WindowsCP1252, {}}},
        {"short PDF prefix is text", QByteArray("%PDF"), {}, u(u"%PDF"), {E::UTF8, {}}},
        {"GIF88a is text", QByteArray("GIF88a"), {}, u(u"GIF88a"), {E::UTF8, {}}},
        // Requested encoding: obeyed, no binary or control test.
        {"bell in UTF-8 on request", hex("07"), E::UTF8, u(u"\a"), {E::UTF8, {}}},
        {"UTF-8 mark kept on request", hex("efbbbf41"), E::UTF8, u(u"A"), {E::UTF8, hex("efbbbf")}},
        {"UTF-16LE mark on request",
         hex("fffe4100"),
         E::UTF16LittleEndian,
         u(u"A"),
         {E::UTF16LittleEndian, hex("fffe")}},
        {"UTF-32LE mark read as UTF-16LE on request",
         hex("fffe00004100"),
         E::UTF16LittleEndian,
         QString(QChar(0)) + u(u"A"),
         {E::UTF16LittleEndian, hex("fffe")}},
        {"UTF-32LE on request",
         hex("fffe000041000000"),
         E::UTF32LittleEndian,
         u(u"A"),
         {E::UTF32LittleEndian, hex("fffe0000")}},
        {"mark of another encoding stays text",
         hex("efbbbf41"),
         E::WindowsCP1252,
         u(u"ï»¿A"),
         {E::WindowsCP1252, {}}},
        {"Windows-1252 on request", hex("e9"), E::WindowsCP1252, u(u"é"), {E::WindowsCP1252, {}}},
        {"PNG signature on request",
         hex("89504e47"),
         E::WindowsCP1252,
         png,
         {E::WindowsCP1252, {}}},
        {"invalid in requested ASCII", hex("e9"), E::ASCII, {}, {}},
        {"invalid in requested UTF-8", hex("ff"), E::UTF8, {}, {}},
        {"unknown requested encoding", hex("41"), E::Id(0x7fff1234), {}, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decodeDocumentText(c.bytes, c.requested);
        // A refused row must fail with the common unreadable error. The continue skips the text
        // and encoding checks, which would otherwise read an empty result.
        if (!c.text) {
            ASSERT_FALSE(result.ok());
            expectUnreadable(result.error());
            continue;
        }
        // On an unexpected refusal the error's description is printed, so the cause shows in the
        // failure.
        ASSERT_TRUE(result.ok()) << result.error().localizedDescription().toStdString();
        EXPECT_EQ(result->text, *c.text);
        EXPECT_EQ(result->encoding.encoding, c.encoding.encoding);
        // Marks are compared as hex so a mismatch prints readable digits. An empty mark must stay
        // empty, since the encode cases show an empty mark writes no mark.
        EXPECT_EQ(result->encoding.bom.toHex(), c.encoding.bom.toHex());
    }
}

// Each signature must be refused by rejectKnownBinary and by automatic decoding, both with the
// same error. A requested ISOLatin1 read of the same bytes still succeeds, because an explicit
// encoding bypasses the signature check.
TEST(DecodeDocumentText, RefusesEveryBinarySignatureOnlyInAutomaticMode) {
    const QByteArray signatures[] = {
        QByteArray("%PDF-1.7\n"), QByteArray("GIF87a..."), QByteArray("GIF89a..."),
        hex("89504e470d0a1a0a"),  hex("ffd8ffe0"),         hex("504b0304"),
        hex("1f8b0800"),          hex("7f454c46020101"),   hex("cafebabe0000"),
    };
    for (const QByteArray& bytes : signatures) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto refusal = rejectKnownBinary(bytes);
        ASSERT_TRUE(refusal.has_value());
        expectUnreadable(*refusal);
        // Shorter than the signature never matches.
        EXPECT_FALSE(rejectKnownBinary(bytes.first(1)).has_value());
        const auto automatic = decodeDocumentText(bytes, std::nullopt);
        ASSERT_FALSE(automatic.ok());
        expectUnreadable(automatic.error());
        EXPECT_TRUE(decodeDocumentText(bytes, E::ISOLatin1).ok());
    }
    // Signatures must be complete: a bare %PDF, a lone first byte or ordinary text yields no
    // refusal. This matches the decode rows that accept %PDF and GIF88a as text.
    EXPECT_FALSE(rejectKnownBinary(QByteArray("%PDF")).has_value());
    EXPECT_FALSE(rejectKnownBinary(hex("1f")).has_value());
    EXPECT_FALSE(rejectKnownBinary(QByteArray("plain text")).has_value());
}

// The cases pin the zero-byte thresholds. Zeros at odd offsets mean UTF-16LE and zeros at even
// offsets mean UTF-16BE. Sixteen bytes need two zeros and 64 bytes need eight. A longer input is
// judged on its first 4096 bytes and needs 512 zeros. Each count one lower gives no guess. Odd
// lengths and zeros at both parities give no guess either.
TEST(GuessUTF16Encoding, FollowsTheZeroByteThresholds) {
    // Builds size bytes of 'A' and zeroes the first zeros bytes of the given parity: parity 1 hits
    // offsets 1, 3, 5 and on, parity 0 hits 0, 2, 4 and on.
    auto withZeros = [](qsizetype size, qsizetype zeros, int parity) {
        QByteArray b(size, 'A');
        for (qsizetype i = 0; i < zeros; ++i)
            b[2 * i + parity] = 0;
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<E::Id> guess;
    } cases[] = {
        {"three bytes", hex("410042"), {}},
        {"odd length", hex("4100420043"), {}},
        {"ABC little-endian", hex("410042004300"), E::UTF16LittleEndian},
        {"AB big-endian", hex("00410042"), E::UTF16BigEndian},
        {"one odd zero in a short sample", hex("41004243"), {}},
        {"zeros on both sides", hex("00004100"), {}},
        {"sixteen bytes, two odd zeros (n/8)", withZeros(16, 2, 1), E::UTF16LittleEndian},
        {"sixteen bytes, one odd zero", withZeros(16, 1, 1), {}},
        {"sixteen bytes, two even zeros", withZeros(16, 2, 0), E::UTF16BigEndian},
        {"64 bytes, 8 odd zeros", withZeros(64, 8, 1), E::UTF16LittleEndian},
        {"64 bytes, 7 odd zeros", withZeros(64, 7, 1), {}},
        {"4096-byte sample, 512 zeros", withZeros(6000, 512, 1), E::UTF16LittleEndian},
        {"4096-byte sample, 511 zeros", withZeros(6000, 511, 1), {}},
        {"zeros only after the sample", withZeros(4096, 0, 1) + withZeros(4096, 2048, 1), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guessUTF16Encoding(c.bytes), c.guess) << c.name;
}

// Every code unit up to U+00A0 is tried three ways: alone, at offset 130 of a 200-character text,
// and at the end of a 201-character text. A check that scans only a prefix or misses the final
// unit therefore fails. Tab through carriage return, escape, printable ASCII and U+00A0 must stay
// allowed.
TEST(ContainsDisallowedControls, MatchesTheControlSetAtAnyPosition) {
    for (char16_t c = 0; c <= 0xA0; ++c) {
        const bool disallowed = c <= 0x08 || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F) ||
                                (c >= 0x7F && c <= 0x9F);
        const QString alone{QChar(c)};
        EXPECT_EQ(containsDisallowedControls(alone), disallowed) << int(c);
        // Deep inside a long text (past the first blocks) and at its very end.
        QString longText(200, QChar(u'x'));
        longText[130] = QChar(c);
        EXPECT_EQ(containsDisallowedControls(longText), disallowed) << int(c);
        longText[130] = u'x';
        longText.append(QChar(c));
        EXPECT_EQ(containsDisallowedControls(longText), disallowed) << int(c);
    }
    // Characters outside the control set are not counted, including a non-character, a line
    // separator, a no-break space and an unpaired surrogate at the end.
    EXPECT_FALSE(
        containsDisallowedControls(QString(u(u"\U0001F600\uFFFE\u2028 \u00A0") + QChar(0xD800))));
    EXPECT_FALSE(containsDisallowedControls(QString()));
}

// Encoding writes the stored mark ahead of the text, even for empty text. It refuses with one
// fixed error when a character has no byte in the target: omega in Windows-1252, the euro sign in
// ISO Latin-1, and é in ASCII. An unknown encoding id is refused the same way.
TEST(EncodeDocumentText, WritesTheReadMarkAndRefusesUnrepresentableText) {
    const struct {
        QString text;
        DocumentTextEncoding encoding;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {u(u"A"), {E::UTF8, hex("efbbbf")}, hex("efbbbf41")},
        {u(u"A"), {E::UTF8, {}}, hex("41")},
        {QString(), {E::UTF8, hex("efbbbf")}, hex("efbbbf")},
        {u(u"AB"), {E::UTF16LittleEndian, {}}, hex("41004200")},
        {u(u"A"), {E::UTF32LittleEndian, hex("fffe0000")}, hex("fffe000041000000")},
        {u(u"€"), {E::WindowsCP1252, {}}, hex("80")},
        {u(u"ω"), {E::WindowsCP1252, {}}, {}},
        {u(u"€"), {E::ISOLatin1, {}}, {}},
        {u(u"é"), {E::ASCII, {}}, {}},
        {u(u"A"), {E::Id(0x7fff1234), {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto result = encodeDocumentText(c.text, c.encoding);
        if (c.bytes) {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value().toHex(), c.bytes->toHex());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain(), Error::CocoaDomain);
        EXPECT_EQ(result.error().code(), 517);
        EXPECT_EQ(result.error().localizedDescription(),
                  "The original file encoding cannot represent one or more characters. Remove "
                  "those characters or copy the text into a new UTF-8 document.");
    }
}

// Every file that automatic reading accepts must come back byte for byte from the encoding the
// read reported. This includes unmarked UTF-16, the Windows-1252 fallback, a bare mark and an
// empty file. The returned encoding must therefore carry everything needed to rewrite the file,
// mark included.
TEST(EncodeDocumentText, ReadFilesWriteBackByteForByte) {
    const QByteArray files[] = {
        hex("efbbbf616263"),     hex("616263"),       hex("fffe000061000000"),
        hex("0000feff00000061"), hex("feff00610062"), hex("fffe61006200"),
        hex("610062006300"),     hex("00610062"),     hex("636166e9"),
        hex("efbbbf"),           QByteArray(),        hex("e282ac0d0a0a"),
    };
    for (const QByteArray& file : files) {
        const auto read = decodeDocumentText(file, std::nullopt);
        ASSERT_TRUE(read.ok()) << file.toHex().toStdString();
        const auto written = encodeDocumentText(read->text, read->encoding);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written.value().toHex(), file.toHex());
    }
}

} // namespace
