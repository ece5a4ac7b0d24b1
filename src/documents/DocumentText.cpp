/*
 * Turns a file's bytes into document text and back. Without a requested encoding,
 * decodeDocumentText tries a fixed cascade: byte-order marks, binary signatures, UTF-8, a UTF-16
 * guess, then Windows-1252. Every candidate it detects must also pass the control-character scan.
 * The encoding and mark it settles on are returned with the text, so encodeDocumentText can write
 * the file back in the same form. firstUnrepresentableCharacter finds where a text stops fitting
 * an encoding, for the saving error.
 */
#include "documents/DocumentText.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

DocumentTextEncoding defaultTextEncoding() {
    return {StringEncoding::UTF8, {}};
}

const std::vector<DocumentTextEncoding>& byteOrderMarkTable() {
    static const std::vector<DocumentTextEncoding> table{
        {StringEncoding::UTF32BigEndian, QByteArray("\x00\x00\xFE\xFF", 4)},
        {StringEncoding::UTF32LittleEndian, QByteArray("\xFF\xFE\x00\x00", 4)},
        {StringEncoding::UTF8, QByteArray("\xEF\xBB\xBF", 3)},
        {StringEncoding::UTF16BigEndian, QByteArray("\xFE\xFF", 2)},
        {StringEncoding::UTF16LittleEndian, QByteArray("\xFF\xFE", 2)},
    };
    return table;
}

Error unreadableTextError() {
    return Error(Error::CocoaDomain, CocoaError::ReadInapplicableStringEncoding,
                 QStringLiteral("Quorvel+ could not read this file as text."),
                 QStringLiteral("Open binary files in an app designed for their format."));
}

Error unrepresentableTextError() {
    return Error(Error::CocoaDomain, CocoaError::WriteInapplicableStringEncoding,
                 QStringLiteral("The original file encoding cannot represent one or more "
                                "characters. Remove those characters or copy the text into a new "
                                "UTF-8 document."));
}

namespace {

// Each unsigned 16-bit subtraction wraps values below a range to large numbers, so one comparison
// tests both of its bounds. For c = 0x1B, c - 0x1C wraps to 0xFFFF and fails, which leaves escape
// allowed.
inline bool isDisallowedControl(char16_t c) {
    // Only BMP scalars are concerned, so surrogate halves never match.
    return (c <= 0x08) | (char16_t(c - 0x0E) <= 0x0C) | (char16_t(c - 0x1C) <= 0x03) |
           (char16_t(c - 0x7F) <= 0x20);
}

std::optional<QString> decodeIn(StringEncoding::Id id, QByteArrayView bytes) {
    return decodeText(bytes, id);
}

bool acceptable(const std::optional<QString>& text) {
    return text && !containsDisallowedControls(*text);
}

bool withoutDisallowedControls(QStringView text) {
    return !containsDisallowedControls(text);
}

// Decoding and the control scan together; UTF-8 scans each slice while hot.
std::optional<QString> decodeAcceptable(StringEncoding::Id id, QByteArrayView bytes) {
    // UTF-8 decodes with the scan as a callback; any other encoding is decoded whole and scanned
    // afterwards. Either way a refusal is just nullopt, so callers cannot tell a decoding failure
    // from a control character.
    if (id == StringEncoding::UTF8)
        return decodeUtf8Checked(bytes, withoutDisallowedControls);
    auto text = decodeIn(id, bytes);
    if (!acceptable(text))
        return std::nullopt;
    return text;
}

} // namespace

bool containsDisallowedControls(QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time: a unit is in the range [low, low + span] when the
    // saturating difference (unit - low) minus span is zero.
    const auto inRange = [](__m128i v, short low, short span) {
        const __m128i shifted = _mm_sub_epi16(v, _mm_set1_epi16(low));
        return _mm_cmpeq_epi16(_mm_subs_epu16(shifted, _mm_set1_epi16(span)), _mm_setzero_si128());
    };
    // Each block of 32 units is checked as four vectors whose masks are ORed, so there is one
    // movemask test per block. Units past the last whole block, or the whole text without SSE2, go
    // to the scalar loop: for 70 units the blocks cover 0 to 63 and the loop checks 64 to 69.
    for (; i + 32 <= size; i += 32) {
        __m128i hits = _mm_setzero_si128();
        for (int k = 0; k < 32; k += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + k));
            hits = _mm_or_si128(hits, inRange(v, 0x00, 0x08));
            hits = _mm_or_si128(hits, inRange(v, 0x0E, 0x0C));
            hits = _mm_or_si128(hits, inRange(v, 0x1C, 0x03));
            hits = _mm_or_si128(hits, inRange(v, 0x7F, 0x20));
        }
        if (_mm_movemask_epi8(hits))
            return true;
    }
#endif
    for (; i < size; ++i)
        if (isDisallowedControl(units[i]))
            return true;
    return false;
}

std::optional<Error> rejectKnownBinary(QByteArrayView bytes) {
    static const QByteArray signatures[] = {
        QByteArray("%PDF-"),
        QByteArray("GIF87a"),
        QByteArray("GIF89a"),
        QByteArray("\x89\x50\x4E\x47", 4),
        QByteArray("\xFF\xD8\xFF", 3),
        QByteArray("\x50\x4B\x03\x04", 4),
        QByteArray("\x1F\x8B", 2),
        QByteArray("\x7F\x45\x4C\x46", 4),
        QByteArray("\xCA\xFE\xBA\xBE", 4),
    };
    // Only a prefix match counts, so bytes shorter than a signature never match it.
    for (const QByteArray& signature : signatures)
        if (bytes.startsWith(signature))
            return unreadableTextError();
    return std::nullopt;
}

std::optional<StringEncoding::Id> guessUTF16Encoding(QByteArrayView bytes) {
    // Fewer than four bytes, or an odd count, cannot pass this test, so nothing is guessed.
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return std::nullopt;
    const QByteArrayView sample = bytes.first(std::min<qsizetype>(bytes.size(), 4096));
    const qsizetype n = sample.size();
    qsizetype even = 0;
    qsizetype odd = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (sample[i] == 0)
            ++((i % 2 == 0) ? even : odd);
    }
    // Short samples need only two zeros, and longer ones need a zero in one byte of eight, so a
    // full 4096-byte sample needs 512. For "a\0b\0" the zeros sit at offsets 1 and 3: odd = 2
    // meets the threshold of 2, and little-endian is guessed.
    const qsizetype threshold = n <= 15 ? 2 : n / 8;
    if (even >= threshold && odd == 0)
        return StringEncoding::UTF16BigEndian;
    if (odd >= threshold && even == 0)
        return StringEncoding::UTF16LittleEndian;
    return std::nullopt;
}

Result<DecodedDocumentText> decodeDocumentText(QByteArrayView bytes,
                                               std::optional<StringEncoding::Id> requested) {
    const auto& marks = byteOrderMarkTable();
    // A requested encoding is used as given: no control scan and no fallback, so only a decoding
    // failure is an error. A mark is taken off only when it belongs to the requested encoding, and
    // the result keeps it so saving writes it back.
    if (requested) {
        DocumentTextEncoding result{*requested, {}};
        QByteArrayView payload = bytes;
        for (const DocumentTextEncoding& mark : marks) {
            if (mark.encoding == *requested && bytes.startsWith(mark.bom)) {
                result = mark;
                payload = bytes.sliced(mark.bom.size());
                break;
            }
        }
        auto text = decodeIn(*requested, payload);
        if (!text)
            return unreadableTextError();
        return DecodedDocumentText{std::move(*text), std::move(result)};
    }

    // The first matching mark decides the encoding. If that decoding fails or holds controls, the
    // file is refused at once and no other encoding is tried.
    for (const DocumentTextEncoding& mark : marks) {
        if (!bytes.startsWith(mark.bom))
            continue;
        auto text = decodeAcceptable(mark.encoding, bytes.sliced(mark.bom.size()));
        if (!text)
            return unreadableTextError();
        return DecodedDocumentText{std::move(*text), mark};
    }
    // Signatures are checked only after the marks, so a file that starts with a mark is never
    // refused for the bytes after it.
    if (auto refusal = rejectKnownBinary(bytes))
        return std::move(*refusal);
    if (auto text = decodeAcceptable(StringEncoding::UTF8, bytes))
        return DecodedDocumentText{std::move(*text), defaultTextEncoding()};
    if (const auto guess = guessUTF16Encoding(bytes)) {
        if (auto text = decodeAcceptable(*guess, bytes))
            return DecodedDocumentText{std::move(*text), {*guess, {}}};
    }
    // Reached only when no mark, no UTF-8 reading and no UTF-16 guess gave acceptable text, and
    // this text still has to pass the control scan.
    if (auto text = decodeAcceptable(StringEncoding::WindowsCP1252, bytes))
        return DecodedDocumentText{std::move(*text), {StringEncoding::WindowsCP1252, {}}};
    return unreadableTextError();
}

Result<QByteArray> encodeDocumentText(QStringView text, const DocumentTextEncoding& encoding) {
    auto bytes = encodeText(text, encoding.encoding);
    if (!bytes)
        return unrepresentableTextError();
    // Without a mark the encoded bytes go out as they are; otherwise the remembered mark is put in
    // front of them.
    if (encoding.bom.isEmpty())
        return std::move(*bytes);
    return QByteArray(encoding.bom + *bytes);
}

namespace {
// The end of the chunk of about `size` units from `from`, never splitting a
// surrogate pair.
qsizetype chunkEnd(QStringView text, qsizetype from, qsizetype size) {
    qsizetype end = std::min(text.size(), from + size);
    // A chunk that would end right after a high surrogate grows by one unit, so the pair stays
    // whole: chunkEnd(text, 0, 1) on a pair gives 2. At the end of the text nothing is added.
    if (end < text.size() && end > from && QChar::isHighSurrogate(text[end - 1].unicode()))
        ++end;
    return end;
}
} // namespace

std::optional<UnrepresentableCharacter> firstUnrepresentableCharacter(QStringView text,
                                                                      StringEncoding::Id encoding) {
    const StringEncoding* converter = StringEncoding::forId(encoding);
    if (!converter)
        return std::nullopt;
    // Chunks first, then the characters of the first chunk that fails.
    constexpr qsizetype chunk = 4096;
    // Whole chunks are tried first, so a text that fits costs one encode per 4096 units. Only a
    // failing chunk is walked one character at a time.
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = chunkEnd(text, from, chunk);
        if (converter->encode(text.sliced(from, end - from))) {
            from = end;
            continue;
        }
        for (qsizetype i = from; i < end;) {
            const qsizetype next = chunkEnd(text, i, 1);
            if (!converter->encode(text.sliced(i, next - i))) {
                UnrepresentableCharacter found;
                found.offset = i;
                // A two-unit step is a surrogate pair and is reported as one code point; a single
                // unit, including a lone surrogate, is reported as itself.
                found.character = next - i == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                                : char32_t(text[i].unicode());
                // Lines are counted only once a character is found. LF and U+2029 count, and a CR
                // counts only when no LF follows it. For "a\r\nb" with the bad character at offset
                // 3, the CR is skipped, the LF counts, and line becomes 2.
                for (qsizetype k = 0; k < i; ++k) {
                    const char16_t c = text[k].unicode();
                    if (c == u'\n' || c == u'\u2029' ||
                        (c == u'\r' && (k + 1 >= text.size() || text[k + 1] != u'\n')))
                        ++found.line;
                }
                return found;
            }
            i = next;
        }
        // The chunk fails only as a whole (a stateful encoding): go on.
        from = end;
    }
    return std::nullopt;
}
