#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

// Code pages of RTF text: the \'hh bytes and raw 8-bit characters of an RTF
// file are in the code page of the current font (its \fcharset or \cpg) or of
// the document (\ansicpg, \mac, \pc, \pca). Windows code page numbers are used
// throughout; the two symbol fonts that word processors use for list bullets
// get pseudo code pages of their own.
namespace RtfCodePages {

inline constexpr int Windows1252 = 1252;
inline constexpr int Symbol = 42;     // the Windows CP_SYMBOL number
inline constexpr int Wingdings = -42; // private: the Wingdings font's glyph order

// The code page that a font's \fcharset value stands for; `documentCodePage`
// answers for the "default" charset 1 and for values not in the table.
int codePageForCharset(int charset, int documentCodePage);

// The code page of a font of the symbol charset (2), decided by its name.
int symbolCodePageForFont(QStringView fontName);

// True for the East Asian double-byte code pages, where a lead byte and the
// byte after it form one character.
bool isDoubleByte(int codePage);
// True when `byte` starts a two-byte character in the double-byte `codePage`.
bool isLeadByte(int codePage, unsigned char byte);

// The character that a symbol-font byte shows, or 0 when the byte has none.
char16_t symbolCharacter(int codePage, unsigned char byte);

// The Windows-1252 byte for `c`, or 0 when the code page cannot show it.
char windows1252Byte(char16_t c);

// Converts bytes of one code page to text. One decoder serves one reading and
// keeps the converters it opens until it is destroyed; it is not shared
// between threads. Bytes that do not decode become U+FFFD; unknown code pages
// fall back to Windows-1252.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    QString decode(const QByteArray& bytes, int codePage);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace RtfCodePages
