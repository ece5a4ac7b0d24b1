#pragma once

#include "documents/StringEncoding.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// How a file is to be read: as text in one encoding, with the encoding
// detected, or as hexadecimal bytes.
class DocumentOpeningMode {
public:
    enum class Kind { text, automatic, hex };

    DocumentOpeningMode() = default; // automatic
    static DocumentOpeningMode automatic() { return {}; }
    static DocumentOpeningMode hex() { return DocumentOpeningMode(Kind::hex, 0); }
    static DocumentOpeningMode text(StringEncoding::Id encoding) {
        return DocumentOpeningMode(Kind::text, encoding);
    }

    Kind kind() const { return kind_; }
    bool isHex() const { return kind_ == Kind::hex; }
    bool isAutomatic() const { return kind_ == Kind::automatic; }
    // The payload of `text`; nothing for the other cases.
    std::optional<StringEncoding::Id> requestedEncoding() const {
        return kind_ == Kind::text ? std::optional(encoding_) : std::nullopt;
    }

    bool operator==(const DocumentOpeningMode&) const = default;

private:
    DocumentOpeningMode(Kind kind, StringEncoding::Id encoding)
        : kind_(kind)
        , encoding_(encoding) {}
    Kind kind_ = Kind::automatic;
    StringEncoding::Id encoding_ = 0;
};

// The encoding a document's text was read in and will be written back in,
// with the byte-order mark the file began with (empty when it had none).
struct DocumentTextEncoding {
    StringEncoding::Id encoding = StringEncoding::UTF8;
    QByteArray bom;

    bool operator==(const DocumentTextEncoding&) const = default;
};

// UTF-8 without a mark.
DocumentTextEncoding defaultTextEncoding();

// The marks tested when reading, in the order they are tried: UTF-32 before
// UTF-16 because FF FE is a prefix of FF FE 00 00.
const std::vector<DocumentTextEncoding>& byteOrderMarkTable();

// Code 261: "Quorvel+ could not read this file as text."
Error unreadableTextError();
// Code 517: the text holds characters the file's encoding cannot represent.
Error unrepresentableTextError();

struct DecodedDocumentText {
    QString text;
    DocumentTextEncoding encoding;
};

// The text of a file's bytes. Without a requested encoding the encoding is
// detected (byte-order mark, binary signatures, UTF-8, a UTF-16 guess, then
// Windows-1252) and text with control characters is refused; with one, exactly
// that encoding is used (a matching mark is still taken off and remembered).
Result<DecodedDocumentText> decodeDocumentText(QByteArrayView bytes,
                                               std::optional<StringEncoding::Id> requested);

// True when any character lies in U+0000-U+0008, U+000E-U+001A, U+001C-U+001F
// or U+007F-U+009F (tab, line feed, vertical tab, form feed, return and escape
// are allowed).
bool containsDisallowedControls(QStringView text);

// The unreadable-text error when the bytes begin with the signature of a known
// binary format (PDF, GIF, PNG, JPEG, ZIP, gzip, ELF, Mach-O/Java class).
std::optional<Error> rejectKnownBinary(QByteArrayView bytes);

// UTF-16 big- or little-endian when the zero bytes of the first 4096 bytes sit
// only on even or only on odd offsets, often enough; otherwise nothing.
std::optional<StringEncoding::Id> guessUTF16Encoding(QByteArrayView bytes);

// The bytes of `text` in `encoding`, after its byte-order mark, or the
// unrepresentable-text error. Nothing is ever substituted.
Result<QByteArray> encodeDocumentText(QStringView text, const DocumentTextEncoding& encoding);

// The first character of a text that an encoding cannot hold.
struct UnrepresentableCharacter {
    qsizetype offset = 0; // in UTF-16 units
    char32_t character = 0;
    int line = 1; // counting LF, CR LF, CR and U+2029 as line breaks
};
// Nothing when `encoding` can represent all of `text` (or is unknown).
std::optional<UnrepresentableCharacter> firstUnrepresentableCharacter(QStringView text,
                                                                      StringEncoding::Id encoding);
