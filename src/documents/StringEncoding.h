#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// One character encoding the editor offers: its numeric identifier (the number
// stored in sessions, never renumbered), the name shown to the user and the ICU
// converter that does the work. Conversions never substitute: decoding fails on
// any invalid byte sequence and encoding fails on any character the encoding
// cannot hold.
class StringEncoding {
public:
    using Id = std::uint64_t;

    // Identifiers of the encodings other code refers to by name.
    static constexpr Id ASCII = 1;
    static constexpr Id NEXTSTEP = 2;
    static constexpr Id JapaneseEUC = 3;
    static constexpr Id UTF8 = 4;
    static constexpr Id ISOLatin1 = 5;
    static constexpr Id Symbol = 6;
    static constexpr Id NonLossyASCII = 7;
    static constexpr Id ShiftJIS = 8;
    static constexpr Id ISOLatin2 = 9;
    static constexpr Id Unicode = 10; // UTF-16 with a byte-order mark
    static constexpr Id WindowsCP1251 = 11;
    static constexpr Id WindowsCP1252 = 12;
    static constexpr Id WindowsCP1253 = 13;
    static constexpr Id WindowsCP1254 = 14;
    static constexpr Id WindowsCP1250 = 15;
    static constexpr Id ISO2022JP = 21;
    static constexpr Id MacOSRoman = 30;
    static constexpr Id UTF16BigEndian = 0x90000100;
    static constexpr Id UTF16LittleEndian = 0x94000100;
    static constexpr Id UTF32 = 0x8c000100;
    static constexpr Id UTF32BigEndian = 0x98000100;
    static constexpr Id UTF32LittleEndian = 0x9c000100;
    // Further encodings are numbered 0x80000000 | their Core Foundation number.
    static constexpr Id fromCoreFoundation(std::uint32_t cf) { return 0x80000000u | cf; }
    static constexpr Id KOI8R = 0x80000A02;
    static constexpr Id GB18030 = 0x80000632;
    static constexpr Id Big5 = 0x80000A03;

    Id id() const { return id_; }
    const QString& displayName() const { return displayName_; }
    // The ICU converter name (a name ucnv_open accepts).
    const char* icuName() const { return icuName_; }

    // The text of `bytes`, or nothing when any sequence is invalid in this encoding.
    std::optional<QString> decode(QByteArrayView bytes) const;
    // The bytes of `text`, or nothing when any character (or a lone surrogate)
    // cannot be represented.
    std::optional<QByteArray> encode(QStringView text) const;

    // Every encoding offered, in menu order (Unicode first, then by region).
    static const std::vector<StringEncoding>& all();
    // The entry with this identifier, or null.
    static const StringEncoding* forId(Id id);
    // The entry for a Windows code page number (1252, 1251, 932, 936, 949, 950,
    // 10000 for Mac Roman, 65001 for UTF-8, 28591 for ISO Latin-1 ...), or null.
    static const StringEncoding* forWindowsCodePage(int codePage);

    StringEncoding(Id id, QString displayName, const char* icuName)
        : id_(id)
        , displayName_(std::move(displayName))
        , icuName_(icuName) {}

private:
    Id id_;
    QString displayName_;
    const char* icuName_;
    // For single-byte encodings: byte -> UTF-16 unit, 0xFFFF for an unmapped byte.
    // Filled once when the table is built; empty for all others.
    std::vector<char16_t> singleByteTable_;
    friend struct StringEncodingTableBuilder;
};

// UTF-8 decoding that also runs `acceptSlice` on each decoded slice of about
// 1 MiB while it is still in cache; nothing when the bytes are invalid or a
// slice is refused.
std::optional<QString> decodeUtf8Checked(QByteArrayView bytes, bool (*acceptSlice)(QStringView));

// Convenience for code that holds only an identifier: nothing for an unknown
// identifier or for bytes that do not decode.
std::optional<QString> decodeText(QByteArrayView bytes, StringEncoding::Id encoding);
std::optional<QByteArray> encodeText(QStringView text, StringEncoding::Id encoding);
