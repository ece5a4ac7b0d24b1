/*
 * Turns the bytes of RTF text into characters. codePageForCharset and symbolCodePageForFont choose
 * a code page for a font, isDoubleByte and isLeadByte let the reader keep the two bytes of an East
 * Asian character together, and Decoder converts a batch of collected bytes into a QString. Symbol
 * and Wingdings bytes are looked up in local tables and Windows-1252 is decoded by hand; every
 * other code page goes through an ICU converter that the Decoder opens on first use and caches,
 * failed opens included, until it is destroyed.
 */
#include "documents/RtfCodePages.h"

#include "documents/StringEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <string>
#include <unordered_map>

namespace RtfCodePages {

int codePageForCharset(int charset, int documentCodePage) {
    // The numbers on the left are \fcharset values; each case returns the code page the reader
    // decodes that font's bytes with.
    switch (charset) {
    case 0:
        return 1252; // ANSI
    case 2:
        return Symbol; // refined by the font's name
    case 77:
        return 10000; // Mac Roman
    case 78:
        return 932; // Mac Japanese: its characters are those of Shift JIS
    case 79:
        return 949;
    case 80:
        return 936;
    case 81:
        return 950;
    case 85:
        return 10006; // Mac Greek
    case 88:
        return 10029; // Mac Central European
    case 89:
        return 10007; // Mac Cyrillic
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        // Charset 1 and every value not listed take the document's code page, so an unknown
        // charset never fails a read.
        return documentCodePage;
    }
}

int symbolCodePageForFont(QStringView fontName) {
    // A prefix match, case-insensitive, so any font name starting with "wingdings" in any case
    // gets the Wingdings table.
    if (fontName.startsWith(u"Wingdings", Qt::CaseInsensitive))
        return Wingdings;
    // Only the whole name "Symbol" gets the Symbol table; every other font of the symbol charset
    // is read as Windows-1252.
    if (fontName.compare(u"Symbol", Qt::CaseInsensitive) == 0)
        return Symbol;
    return Windows1252;
}

bool isDoubleByte(int codePage) {
    // Exactly these five pages are treated as double-byte; for any other page isLeadByte returns
    // false, so no byte is held for a trail byte.
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

bool isLeadByte(int codePage, unsigned char byte) {
    switch (codePage) {
    case 932:
        // For 932 the lead bytes fall in two ranges; bytes from 0xA0 to 0xDF are not lead bytes
        // here and stay single characters.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    case 1361:
        // 1361 also has two separate lead ranges, with 0xD4 to 0xD7 excluded between them.
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xF9);
    default:
        // Single-byte pages have no lead bytes.
        return false;
    }
}

namespace {

// The Symbol font's glyphs from 0x20 to 0xFF; 0 where there is nothing sensible.
constexpr std::array<char16_t, 224> symbolTable = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x0000, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0x0000,
    // 0x80, 0x90: unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0x0000, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD, 0x0000};

// The Wingdings glyphs that word processors use as list bullets.
char16_t wingdingsCharacter(unsigned char byte) {
    // Bytes not listed give 0, which tells symbolCharacter's callers to fall back to the
    // Windows-1252 character.
    switch (byte) {
    case 0x28:
        return 0x260E;
    case 0x4A:
        return 0x263A;
    case 0x4C:
        return 0x2639;
    case 0x6C:
        return 0x25CF;
    case 0x6E:
        return 0x25A0;
    case 0x6F:
        return 0x25A1;
    case 0x71:
        return 0x2751;
    case 0x75:
        return 0x25C6;
    case 0x76:
        return 0x2756;
    case 0x77:
        return 0x2B25;
    case 0x9F:
        return 0x2022;
    case 0xA7:
        return 0x25AA;
    case 0xA8:
        return 0x25FB;
    case 0xD8:
        return 0x27A2;
    case 0xFB:
        return 0x2717;
    case 0xFC:
        return 0x2714;
    default:
        return 0;
    }
}

// Windows-1252 from 0x80 to 0x9F; the bytes 0xA0 to 0xFF are Latin-1.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178};

char16_t windows1252Character(unsigned char byte) {
    // Below 0x80 and from 0xA0 up the byte equals its code point, so no table is needed.
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t c = windows1252High[byte - 0x80];
    // The five holes of the table (0 entries) give the byte itself as a code point, so 0x81
    // becomes U+0081 rather than nothing.
    return c ? c : char16_t(byte);
}

std::string converterName(int codePage) {
    // A StringEncoding that knows the Windows code page supplies its ICU name first; the switch
    // covers only pages it does not know.
    if (const StringEncoding* encoding = StringEncoding::forWindowsCodePage(codePage))
        return encoding->icuName();
    switch (codePage) {
    case 10000:
        return "macintosh";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurroman";
    case 10081:
        return "x-mac-turkish";
    case 65001:
        return "UTF-8";
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
        // These OEM pages get ICU's "ibm-" names, so 850 becomes "ibm-850".
        return "ibm-" + std::to_string(codePage);
    default:
        // Any other number becomes "windows-N": an unknown 1234 gives "windows-1234", which ICU
        // may fail to open, and the Decoder then decodes that page as Windows-1252.
        return "windows-" + std::to_string(codePage);
    }
}

// Bytes that do not decode become U+FFFD whatever the converter's own
// substitution character is (some give U+001A).
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*,
                                    int32_t, UConverterCallbackReason reason, UErrorCode* status) {
    // ICU's reasons order unassigned, illegal and irregular before reset, close and clone; only
    // the first three are input errors, so the others return untouched.
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    // Clearing the status before writing lets the conversion continue past the bad bytes; one
    // U+FFFD is written per call.
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

} // namespace

char16_t symbolCharacter(int codePage, unsigned char byte) {
    // The Wingdings lookup covers any byte; the Symbol table starts at 0x20, so lower bytes give 0
    // as for any other code page.
    if (codePage == Wingdings)
        return wingdingsCharacter(byte);
    // byte - 0x20 is at most 0xDF, which is index 223 of the 224-entry table.
    if (codePage == Symbol && byte >= 0x20)
        return symbolTable[byte - 0x20];
    return 0;
}

char windows1252Byte(char16_t c) {
    // The inverse of windows1252Character for characters that code page shows; 0 is returned both
    // for characters it cannot show and for U+0000 itself.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // A linear search over the 32 high entries; the index found becomes the byte, so U+20AC at
    // index 0 gives 0x80.
    for (std::size_t i = 0; i < windows1252High.size(); ++i) {
        if (windows1252High[i] == c)
            return char(0x80 + i);
    }
    return 0;
}

struct Decoder::Private {
    std::unordered_map<int, UConverter*> converters;

    UConverter* converter(int codePage) {
        // Each code page is opened at most once per Decoder; later calls return the cached
        // pointer, which may be null.
        const auto found = converters.find(codePage);
        if (found != converters.end())
            return found->second;
        UErrorCode status = U_ZERO_ERROR;
        // Bad input is replaced by U+FFFD through the callback installed here, not by the
        // converter's own substitution character.
        UConverter* opened = ucnv_open(converterName(codePage).c_str(), &status);
        if (U_SUCCESS(status))
            ucnv_setToUCallBack(opened, substituteReplacementCharacter, nullptr, nullptr, nullptr,
                                &status);
        // A converter that opened but could not take the callback is closed, so only fully set-up
        // converters are ever cached.
        if (U_FAILURE(status)) {
            if (opened)
                ucnv_close(opened);
            opened = nullptr;
        }
        // A failure is cached as null, so a page ICU cannot open is tried once per Decoder and
        // then decoded as Windows-1252 each time.
        converters.emplace(codePage, opened);
        return opened;
    }
};

Decoder::Decoder()
    : d(std::make_unique<Private>()) {
}

Decoder::~Decoder() {
    // The cache owns every converter it opened; null entries from failed opens are skipped.
    for (auto& entry : d->converters) {
        if (entry.second)
            ucnv_close(entry.second);
    }
}

QString Decoder::decode(const QByteArray& bytes, int codePage) {
    QString text;
    // Empty input returns an empty string without opening a converter.
    if (bytes.isEmpty())
        return text;
    // Symbol pages give exactly one QChar per byte: the table's character, or the Windows-1252
    // character where the table has none.
    if (codePage == Symbol || codePage == Wingdings) {
        text.reserve(bytes.size());
        for (const char b : bytes) {
            const char16_t c = symbolCharacter(codePage, static_cast<unsigned char>(b));
            text.append(QChar(c ? c : windows1252Character(static_cast<unsigned char>(b))));
        }
        return text;
    }
    // Windows-1252 never reaches ICU, and a page whose converter could not be opened is decoded
    // the same way.
    UConverter* conv = codePage == Windows1252 ? nullptr : d->converter(codePage);
    if (!conv) {
        text.reserve(bytes.size());
        for (const char b : bytes)
            text.append(QChar(windows1252Character(static_cast<unsigned char>(b))));
        return text;
    }
    // Converters are reused between calls, so state left by a previous batch, such as half of a
    // double-byte character, is cleared first.
    ucnv_reset(conv);
    // The buffer has twice the byte count plus four units: ten bytes get room for 24 UTF-16 units.
    text.resize(bytes.size() * 2 + 4);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(conv, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                      bytes.constData(), int32_t(bytes.size()), &status);
    // On any ICU failure the whole batch becomes one U+FFFD per byte, so ten bytes give ten
    // replacement characters.
    if (U_FAILURE(status))
        return QString(bytes.size(), QChar(0xFFFD));
    // ucnv_toUChars returns the number of units written; the spare room is cut off.
    text.truncate(length);
    return text;
}

} // namespace RtfCodePages
