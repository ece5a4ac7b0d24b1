/*
 * Converts between bytes and text for a fixed list of encodings, using ICU converters with a stop
 * callback so that any invalid or unmapped input gives no result instead of replacement
 * characters. StringEncodingTableBuilder builds the list once: it drops entries whose converter
 * ICU cannot open and gives stateless one-byte encodings a 256-entry decode table. all() keeps the
 * list, and forId and forWindowsCodePage look entries up in it. decode tries Qt's UTF-8 decoder,
 * then the table, then ICU, in that order. decodeText and encodeText take an id and yield nothing
 * for an id not in the list.
 */
#include "documents/StringEncoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Deleter for the unique_ptr, so the converter is closed on every return path.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Empty when ICU reports a failure; warnings do not count as failures, so a converter opened with
// one is kept.
Converter openConverter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &error));
    if (U_FAILURE(error))
        return nullptr;
    return converter;
}

// Converts all of bytes in one or more calls. It yields nothing when the converter cannot be
// opened or the input holds an invalid or unmapped sequence.
std::optional<QString> decodeWithIcu(const char* name, QByteArrayView bytes) {
    Converter converter = openConverter(name);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    // The stop callback turns a bad byte sequence into an error instead of a substitute character.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
    if (U_FAILURE(error))
        return std::nullopt;
    // One UTF-16 unit per byte plus some spare room fits most single-byte input; longer output
    // makes the buffer grow below.
    QString out(bytes.size() + 16, Qt::Uninitialized);
    qsizetype written = 0;
    const char* source = bytes.data();
    const char* const sourceLimit = bytes.data() + bytes.size();
    for (;;) {
        // Recomputed on each pass because resize may move the buffer; ucnv_toUnicode advances both
        // target and source, so the next pass resumes where this one stopped.
        UChar* const start = reinterpret_cast<UChar*>(out.data());
        UChar* target = start + written;
        error = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, start + out.size(), &source, sourceLimit, nullptr,
                       true, &error);
        written = target - start;
        // The buffer is full, so it is doubled and the remaining input is converted, keeping the
        // units already written. For example, 10 bytes start with room for 26 units, then 52.
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(error))
            return std::nullopt;
        break;
    }
    // Drops the unused tail, which is still uninitialised.
    out.truncate(written);
    return out;
}

// The same loop in the other direction; characters the encoding cannot represent also fail,
// through the stop callback.
std::optional<QByteArray> encodeWithIcu(const char* name, QStringView text) {
    Converter converter = openConverter(name);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &error);
    if (U_FAILURE(error))
        return std::nullopt;
    // Two bytes per UTF-16 unit plus some spare room, doubled on overflow.
    QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
    qsizetype written = 0;
    const UChar* source = reinterpret_cast<const UChar*>(text.utf16());
    const UChar* const sourceLimit = source + text.size();
    for (;;) {
        char* const start = out.data();
        char* target = start + written;
        error = U_ZERO_ERROR;
        ucnv_fromUnicode(converter.get(), &target, start + out.size(), &source, sourceLimit,
                         nullptr, true, &error);
        written = target - start;
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(error))
            return std::nullopt;
        break;
    }
    out.truncate(written);
    return out;
}

// UTF-8 through Qt's vectorised decoder, in slices cut at character starts so
// that an invalid sequence stops the work early instead of after the whole input.
std::optional<QString> decodeUtf8(QByteArrayView bytes, bool (*acceptSlice)(QStringView)) {
    // UTF-8 never yields more UTF-16 units than it has bytes, so this buffer needs no growth.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* const begin = out.data();
    QChar* cursor = begin;
    // Slices of 1 << 20 bytes.
    constexpr qsizetype slice = qsizetype(1) << 20;
    qsizetype position = 0;
    while (position < bytes.size()) {
        qsizetype end = std::min(position + slice, bytes.size());
        // For example, if bytes[end] is the second byte of a two-byte character, end moves back
        // one so that the character starts the next slice. The end > position + 1 test keeps each
        // slice at least one byte long.
        if (end < bytes.size()) {
            // Back up over at most three continuation bytes to the start of a
            // character; four or more in a row are invalid wherever the cut falls.
            for (int back = 0; back < 3 && end > position + 1 &&
                               (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
                 ++back)
                --end;
        }
        // Each slice gets a fresh decoder, so no state carries between slices; the cut above makes
        // every slice end on a whole character. ConvertInitialBom keeps a leading byte order mark
        // as a character instead of removing it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        QChar* const sliceStart = cursor;
        cursor = decoder.appendToBuffer(cursor, bytes.sliced(position, end - position));
        if (decoder.hasError())
            return std::nullopt;
        // The caller's check sees only the units of this slice and can stop the decoding early; a
        // null callback accepts every slice.
        if (acceptSlice && !acceptSlice(QStringView(sliceStart, cursor)))
            return std::nullopt;
        position = end;
    }
    out.truncate(cursor - begin);
    return out;
}

// Marks a byte with no mapping in a single-byte table. A converter that itself yields this unit
// makes the table unusable.
constexpr char16_t unmappedByte = 0xFFFF;

// Pairs a Windows code page number with the id of a list entry.
struct CodePage {
    int codePage;
    StringEncoding::Id id;
};

// Declared constexpr so that the code-page table below can be a constexpr array.
constexpr StringEncoding::Id cf(std::uint32_t number) {
    return StringEncoding::fromCoreFoundation(number);
}

} // namespace

struct StringEncodingTableBuilder {
    static std::vector<StringEncoding> build() {
        using E = StringEncoding;
        auto s = [](const char* text) { return QString::fromUtf8(text); };
        // Built once, through all(); the order written here is the order all() returns.
        std::vector<StringEncoding> table{
            // Unicode
            {E::UTF8, s("Unicode (UTF-8)"), "UTF-8"},
            {E::Unicode, s("Unicode (UTF-16)"), "UTF-16"},
            {E::UTF16BigEndian, s("Unicode (UTF-16BE)"), "UTF-16BE"},
            {E::UTF16LittleEndian, s("Unicode (UTF-16LE)"), "UTF-16LE"},
            {E::UTF32, s("Unicode (UTF-32)"), "UTF-32"},
            {E::UTF32BigEndian, s("Unicode (UTF-32BE)"), "UTF-32BE"},
            {E::UTF32LittleEndian, s("Unicode (UTF-32LE)"), "UTF-32LE"},
            {cf(0x04000100), s("Unicode (UTF-7)"), "UTF-7"},
            // Western
            {E::ASCII, s("Western (ASCII)"), "US-ASCII"},
            {E::ISOLatin1, s("Western (ISO Latin 1)"), "ISO-8859-1"},
            {E::WindowsCP1252, s("Western (Windows Latin 1)"), "windows-1252"},
            {E::MacOSRoman, s("Western (Mac OS Roman)"), "macintosh"},
            {cf(0x020F), s("Western (ISO Latin 9)"), "ISO-8859-15"},
            {cf(0x0203), s("Western (ISO Latin 3)"), "ISO-8859-3"},
            {cf(0x0410), s("Western (DOS Latin 1)"), "IBM850"},
            {cf(0x0400), s("Latin-US (DOS)"), "IBM437"},
            {cf(0x0415), s("Portuguese (DOS)"), "IBM860"},
            {cf(0x0416), s("Icelandic (DOS)"), "IBM861"},
            {cf(0x0418), s("Canadian French (DOS)"), "IBM863"},
            {cf(0x041A), s("Nordic (DOS)"), "IBM865"},
            {cf(0x0C02), s("Western (EBCDIC US)"), "IBM037"},
            // Central European, Baltic, Nordic, Celtic
            {E::ISOLatin2, s("Central European (ISO Latin 2)"), "ISO-8859-2"},
            {cf(0x0204), s("Central European (ISO Latin 4)"), "ISO-8859-4"},
            {E::WindowsCP1250, s("Central European (Windows Latin 2)"), "windows-1250"},
            {cf(0x001D), s("Central European (Mac OS)"), "x-mac-centraleurroman"},
            {cf(0x0412), s("Central European (DOS Latin 2)"), "IBM852"},
            {cf(0x020D), s("Baltic (ISO Latin 7)"), "ISO-8859-13"},
            {cf(0x0507), s("Baltic (Windows)"), "windows-1257"},
            {cf(0x0406), s("Baltic (DOS)"), "IBM775"},
            {cf(0x020A), s("Nordic (ISO Latin 6)"), "ISO-8859-10"},
            {cf(0x020E), s("Celtic (ISO Latin 8)"), "ISO-8859-14"},
            // Cyrillic
            {cf(0x0205), s("Cyrillic (ISO 8859-5)"), "ISO-8859-5"},
            {E::WindowsCP1251, s("Cyrillic (Windows)"), "windows-1251"},
            {E::KOI8R, s("Cyrillic (KOI8-R)"), "KOI8-R"},
            {cf(0x0A08), s("Ukrainian (KOI8-U)"), "KOI8-U"},
            {cf(0x0007), s("Cyrillic (Mac OS)"), "x-mac-cyrillic"},
            {cf(0x041B), s("Russian (DOS)"), "IBM866"},
            {cf(0x0413), s("Cyrillic (DOS)"), "IBM855"},
            // Greek
            {cf(0x0207), s("Greek (ISO 8859-7)"), "ISO-8859-7"},
            {E::WindowsCP1253, s("Greek (Windows)"), "windows-1253"},
            {cf(0x0006), s("Greek (Mac OS)"), "x-mac-greek"},
            {cf(0x0405), s("Greek (DOS)"), "IBM737"},
            {cf(0x041C), s("Greek (DOS Greek 2)"), "IBM869"},
            // Turkish
            {cf(0x0209), s("Turkish (ISO Latin 5)"), "ISO-8859-9"},
            {E::WindowsCP1254, s("Turkish (Windows Latin 5)"), "windows-1254"},
            {cf(0x0023), s("Turkish (Mac OS)"), "x-mac-turkish"},
            {cf(0x0414), s("Turkish (DOS)"), "IBM857"},
            // Hebrew, Arabic
            {cf(0x0208), s("Hebrew (ISO 8859-8)"), "ISO-8859-8"},
            {cf(0x0505), s("Hebrew (Windows)"), "windows-1255"},
            {cf(0x0417), s("Hebrew (DOS)"), "IBM862"},
            {cf(0x0206), s("Arabic (ISO 8859-6)"), "ISO-8859-6"},
            {cf(0x0506), s("Arabic (Windows)"), "windows-1256"},
            {cf(0x0419), s("Arabic (DOS)"), "IBM864"},
            // Thai, Vietnamese
            {cf(0x020B), s("Thai (ISO 8859-11)"), "ISO-8859-11"},
            {cf(0x041D), s("Thai (Windows, DOS)"), "windows-874"},
            {cf(0x0508), s("Vietnamese (Windows)"), "windows-1258"},
            // Japanese
            {E::ShiftJIS, s("Japanese (Shift JIS)"), "Shift_JIS"},
            {E::JapaneseEUC, s("Japanese (EUC)"), "EUC-JP"},
            {E::ISO2022JP, s("Japanese (ISO 2022-JP)"), "ISO-2022-JP"},
            {cf(0x0821), s("Japanese (ISO 2022-JP-2)"), "ISO-2022-JP-2"},
            // Chinese
            {E::GB18030, s("Chinese (GB 18030)"), "GB18030"},
            {cf(0x0631), s("Chinese (GBK)"), "GBK"},
            {cf(0x0930), s("Chinese (GB 2312)"), "GB2312"},
            {cf(0x0A05), s("Chinese (HZ GB 2312)"), "HZ-GB-2312"},
            {cf(0x0830), s("Chinese (ISO 2022-CN)"), "ISO-2022-CN"},
            {E::Big5, s("Chinese (Big 5)"), "Big5"},
            {cf(0x0A06), s("Chinese (Big 5 HKSCS)"), "Big5-HKSCS"},
            {cf(0x0931), s("Traditional Chinese (EUC)"), "EUC-TW"},
            // Korean
            {cf(0x0940), s("Korean (EUC)"), "EUC-KR"},
            {cf(0x0422), s("Korean (Windows, DOS)"), "windows-949"},
            {cf(0x0840), s("Korean (ISO 2022-KR)"), "ISO-2022-KR"},
        };
        // Converters ICU does not ship are left out rather than offered broken.
        std::erase_if(table, [](const StringEncoding& e) { return !openConverter(e.icuName_); });
        // Runs after the erase, so each remaining entry's converter is known to open, which
        // fillSingleByteTable relies on.
        for (StringEncoding& e : table)
            fillSingleByteTable(e);
        return table;
    }

    // Stateless one-byte encodings decode through a 256-entry table built from
    // ICU's own mapping, which is what makes large Windows-1252 reads cheap.
    static void fillSingleByteTable(StringEncoding& e) {
        // Only plain one-byte converter types qualify; multibyte and stateful encodings keep
        // decoding through ICU.
        Converter converter = openConverter(e.icuName_);
        const UConverterType type = ucnv_getType(converter.get());
        if (type != UCNV_SBCS && type != UCNV_LATIN_1 && type != UCNV_US_ASCII)
            return;
        std::vector<char16_t> table(256, unmappedByte);
        for (int byte = 0; byte < 256; ++byte) {
            const char in = static_cast<char>(byte);
            // Each byte is decoded alone. A byte ICU rejects stays unmappedByte, so decode later
            // refuses any input that holds it. With US-ASCII, for example, bytes 128 to 255 fail
            // here.
            const auto decoded = decodeWithIcu(e.icuName_, QByteArrayView(&in, 1));
            if (!decoded)
                continue;
            if (decoded->size() != 1 || decoded->at(0).unicode() == unmappedByte)
                return; // a byte that yields more than one unit: keep using ICU
            table[byte] = decoded->at(0).unicode();
        }
        // Reached only when all 256 bytes were tried without a multi-unit or sentinel result.
        e.singleByteTable_ = std::move(table);
    }
};

// A function-local static, so the list is built on the first call only and its element addresses
// stay fixed afterwards.
const std::vector<StringEncoding>& StringEncoding::all() {
    static const std::vector<StringEncoding> table = StringEncodingTableBuilder::build();
    return table;
}

const StringEncoding* StringEncoding::forId(Id id) {
    // Pointers into the static list, valid for the rest of the program; when ids repeat, emplace
    // keeps the first entry.
    static const auto index = [] {
        std::unordered_map<Id, const StringEncoding*> map;
        for (const StringEncoding& e : all())
            map.emplace(e.id(), &e);
        return map;
    }();
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

// Several page numbers can name one entry, as 28598 and 38598 do. An unknown page yields nothing,
// and so does a page whose entry was dropped for lack of an ICU converter, because forId then
// finds no entry.
const StringEncoding* StringEncoding::forWindowsCodePage(int codePage) {
    static constexpr CodePage codePages[] = {
        {65001, UTF8},
        {1200, UTF16LittleEndian},
        {1201, UTF16BigEndian},
        {12000, UTF32LittleEndian},
        {12001, UTF32BigEndian},
        {65000, cf(0x04000100)},
        {20127, ASCII},
        {28591, ISOLatin1},
        {1252, WindowsCP1252},
        {10000, MacOSRoman},
        {28605, cf(0x020F)},
        {28593, cf(0x0203)},
        {850, cf(0x0410)},
        {437, cf(0x0400)},
        {860, cf(0x0415)},
        {861, cf(0x0416)},
        {863, cf(0x0418)},
        {865, cf(0x041A)},
        {37, cf(0x0C02)},
        {28592, ISOLatin2},
        {28594, cf(0x0204)},
        {1250, WindowsCP1250},
        {10029, cf(0x001D)},
        {852, cf(0x0412)},
        {28603, cf(0x020D)},
        {1257, cf(0x0507)},
        {775, cf(0x0406)},
        {28595, cf(0x0205)},
        {1251, WindowsCP1251},
        {20866, KOI8R},
        {21866, cf(0x0A08)},
        {10007, cf(0x0007)},
        {866, cf(0x041B)},
        {855, cf(0x0413)},
        {28597, cf(0x0207)},
        {1253, WindowsCP1253},
        {10006, cf(0x0006)},
        {737, cf(0x0405)},
        {869, cf(0x041C)},
        {28599, cf(0x0209)},
        {1254, WindowsCP1254},
        {10081, cf(0x0023)},
        {857, cf(0x0414)},
        {28598, cf(0x0208)},
        {38598, cf(0x0208)},
        {1255, cf(0x0505)},
        {862, cf(0x0417)},
        {28596, cf(0x0206)},
        {1256, cf(0x0506)},
        {864, cf(0x0419)},
        {874, cf(0x041D)},
        {1258, cf(0x0508)},
        {932, ShiftJIS},
        {20932, JapaneseEUC},
        {51932, JapaneseEUC},
        {50220, ISO2022JP},
        {50221, ISO2022JP},
        {50222, ISO2022JP},
        {54936, GB18030},
        {936, cf(0x0631)},
        {20936, cf(0x0930)},
        {52936, cf(0x0A05)},
        {950, Big5},
        {51950, cf(0x0931)},
        {949, cf(0x0422)},
        {51949, cf(0x0940)},
        {50225, cf(0x0840)},
    };
    // A linear scan of a few dozen pairs; the first match wins.
    for (const CodePage& entry : codePages)
        if (entry.codePage == codePage)
            return forId(entry.id);
    return nullptr;
}

std::optional<QString> StringEncoding::decode(QByteArrayView bytes) const {
    // UTF-8 bypasses ICU for Qt's decoder, with no per-slice check.
    if (id_ == UTF8)
        return decodeUtf8(bytes, nullptr);
    if (!singleByteTable_.empty()) {
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t* target = reinterpret_cast<char16_t*>(out.data());
        const char16_t* const table = singleByteTable_.data();
        // Each byte maps straight to one unit. The loop only records whether any byte was
        // unmapped, and the whole input is rejected after the pass, so a single such byte anywhere
        // gives no result.
        char16_t seen = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char16_t unit = table[static_cast<unsigned char>(bytes[i])];
            target[i] = unit;
            seen |= unit == unmappedByte ? 1 : 0;
        }
        if (seen)
            return std::nullopt;
        return out;
    }
    // Reached by multibyte and stateful encodings, and by one-byte encodings whose table could not
    // be built.
    return decodeWithIcu(icuName_, bytes);
}

// Encoding always goes through ICU; the table is used only for decoding.
std::optional<QByteArray> StringEncoding::encode(QStringView text) const {
    return encodeWithIcu(icuName_, text);
}

// Exposes the sliced UTF-8 decoder with the caller's per-slice check.
std::optional<QString> decodeUtf8Checked(QByteArrayView bytes, bool (*acceptSlice)(QStringView)) {
    return decodeUtf8(bytes, acceptSlice);
}

// Yields nothing when the id has no entry in the list, as well as when the bytes do not decode.
std::optional<QString> decodeText(QByteArrayView bytes, StringEncoding::Id encoding) {
    const StringEncoding* entry = StringEncoding::forId(encoding);
    if (!entry)
        return std::nullopt;
    return entry->decode(bytes);
}

// Yields nothing for an unknown id, or when a character cannot be encoded.
std::optional<QByteArray> encodeText(QStringView text, StringEncoding::Id encoding) {
    const StringEncoding* entry = StringEncoding::forId(encoding);
    if (!entry)
        return std::nullopt;
    return entry->encode(text);
}
