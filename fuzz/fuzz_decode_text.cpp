// Text decoding in both modes. The first byte picks the mode: 0xFF is
// automatic detection, anything else requests the encoding at that index of
// the table. Checks:
//  - automatic: accepted text holds no disallowed control and writes back to
//    exactly the bytes read (mark included);
//  - requested: the table's decoder agrees with ICU's own converter, so the
//    fast UTF-8 and single-byte paths never accept or produce anything ICU
//    would not.
#include "documents/DocumentText.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdlib>

namespace {

std::optional<QString> icuDecode(const char* name, QByteArrayView bytes) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &error);
    if (U_FAILURE(error))
        std::abort();
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    QString out(bytes.size() * 2 + 16, Qt::Uninitialized);
    UChar* target = reinterpret_cast<UChar*>(out.data());
    const char* source = bytes.data();
    ucnv_toUnicode(converter, &target, target + out.size(), &source, bytes.data() + bytes.size(),
                   nullptr, true, &error);
    ucnv_close(converter);
    if (U_FAILURE(error))
        return std::nullopt;
    out.truncate(target - reinterpret_cast<UChar*>(out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const auto& table = StringEncoding::all();
    if (data[0] == 0xFF) {
        const auto read = decodeDocumentText(bytes, std::nullopt);
        if (!read.ok())
            return 0;
        if (containsDisallowedControls(read->text))
            std::abort();
        const auto written = encodeDocumentText(read->text, read->encoding);
        if (!written.ok() || written.value() != bytes)
            std::abort();
        return 0;
    }
    const StringEncoding& encoding = table[data[0] % table.size()];
    const auto ours = encoding.decode(bytes);
    const auto icu = icuDecode(encoding.icuName(), bytes);
    if (ours != icu)
        std::abort();
    const auto read = decodeDocumentText(bytes, encoding.id());
    if (read.ok() != ours.has_value() && !read.ok())
        std::abort(); // taking a mark off can only help the payload decode
    if (read.ok() && read->encoding.encoding != encoding.id())
        std::abort();
    return 0;
}
