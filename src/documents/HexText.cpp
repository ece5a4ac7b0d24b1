/*
 * Converts between raw bytes and the hexadecimal text the hex editor shows, with both directions
 * capped at hexByteLimit bytes. renderHex fills a string sized once from a table of precomputed
 * digit pairs. parseHex reads the pairs back through a table of per-character classes, so any text
 * renderHex produces parses back to the same bytes.
 */
#include "documents/HexText.h"

#include <algorithm>
#include <array>
#include <cstdint>

Error hexTooLargeError() {
    return Error(Error::CocoaDomain, CocoaError::ReadTooLarge,
                 QStringLiteral("The hexadecimal editor supports files up to 2 MiB."));
}

Error hexNotConvertibleError() {
    return Error(
        Error::CocoaDomain, CocoaError::WriteInapplicableStringEncoding,
        QStringLiteral("Use complete pairs of hexadecimal digits and keep the file within 2 MiB."));
}

namespace {

// The two digits of every byte value, as the UTF-16 units written for it.
struct DigitPair {
    char16_t high;
    char16_t low;
};

constexpr std::array<DigitPair, 256> makeDigitPairs() {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<DigitPair, 256> pairs{};
    for (int b = 0; b < 256; ++b)
        pairs[b] = {char16_t(digits[b >> 4]), char16_t(digits[b & 0x0F])};
    return pairs;
}

constexpr std::array<DigitPair, 256> digitPairs = makeDigitPairs();

} // namespace

Result<QString> renderHex(QByteArrayView bytes) {
    if (bytes.size() > hexByteLimit)
        return hexTooLargeError();
    if (bytes.isEmpty())
        return QString();
    // Sized once: two digits per byte and one separator between neighbours.
    QString out(bytes.size() * 3 - 1, Qt::Uninitialized);
    char16_t* target = reinterpret_cast<char16_t*>(out.data());
    const auto* source = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    // Every byte after the first has exactly one separator before it: a line feed when it starts a
    // new group of 16, a space otherwise. That is why the size above holds: 17 bytes give 17 * 3 -
    // 1 = 50 units, a line of 47 and, after the line feed, one of 2.
    for (qsizetype line = 0; line < size; line += 16) {
        if (line > 0)
            *target++ = u'\n';
        const qsizetype end = std::min(line + 16, size);
        for (qsizetype i = line; i < end; ++i) {
            if (i > line)
                *target++ = u' ';
            const DigitPair pair = digitPairs[source[i]];
            target[0] = pair.high;
            target[1] = pair.low;
            target += 2;
        }
    }
    return out;
}

namespace {

// Per ASCII character: its digit value, or one of the two markers.
constexpr std::uint8_t separator = 0x10;
// Both markers are above every digit value from 0 to 15, so the test value < separator picks out
// digits. Any ASCII character not set below stays invalid.
constexpr std::uint8_t invalid = 0x20;

constexpr std::array<std::uint8_t, 128> makeHexClasses() {
    std::array<std::uint8_t, 128> classes{};
    for (auto& c : classes)
        c = invalid;
    for (int i = 0; i < 10; ++i)
        classes['0' + i] = std::uint8_t(i);
    for (int i = 0; i < 6; ++i) {
        classes['A' + i] = std::uint8_t(10 + i);
        classes['a' + i] = std::uint8_t(10 + i);
    }
    classes[' '] = classes['\t'] = classes['\n'] = classes['\r'] = separator;
    return classes;
}

constexpr std::array<std::uint8_t, 128> hexClasses = makeHexClasses();

} // namespace

Result<QByteArray> parseHex(QStringView text) {
    // Every failure is one error; non-ASCII text (any unit above 7F) fails just
    // as its UTF-8 bytes would.
    const qsizetype capacity = std::min<qsizetype>(text.size() / 2, hexByteLimit + 1);
    // Two units make at most one byte, so half the text's length bounds the output; it is
    // truncated to what was written at the end.
    QByteArray out(capacity, Qt::Uninitialized);
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    qsizetype written = 0;
    // Holds the first digit of a pair, or -1 between pairs. A separator while it is set splits a
    // pair, which fails.
    int pending = -1;
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80)
            return hexNotConvertibleError();
        const std::uint8_t value = hexClasses[unit];
        if (value < separator) {
            if (pending < 0) {
                pending = value;
                continue;
            }
            // The check comes before the write, so a byte past 2 MiB fails instead of being
            // stored.
            if (written == hexByteLimit)
                return hexNotConvertibleError();
            target[written++] = static_cast<unsigned char>(pending << 4 | value);
            pending = -1;
        } else if (value == separator) {
            if (pending >= 0)
                return hexNotConvertibleError();
        } else {
            return hexNotConvertibleError();
        }
    }
    // A lone digit at the end, as in "4F A", is an unfinished pair.
    if (pending >= 0)
        return hexNotConvertibleError();
    out.truncate(written);
    return out;
}
