// Hexadecimal text: any text either parses into bytes whose rendering parses
// back to the same bytes, or fails cleanly; any bytes render and parse back.
#include "documents/HexText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView raw(reinterpret_cast<const char*>(data), qsizetype(size));
    // As UTF-8 text, the way the editor hands it over, and as raw bytes.
    const QString text = QString::fromUtf8(raw);
    const auto parsed = parseHex(text);
    if (parsed.ok()) {
        if (parsed->size() > hexByteLimit)
            std::abort();
        const auto rendered = renderHex(parsed.value());
        if (!rendered.ok())
            std::abort();
        const auto again = parseHex(rendered.value());
        if (!again.ok() || again.value() != parsed.value())
            std::abort();
    }
    const auto rendered = renderHex(raw);
    if (!rendered.ok() || rendered->size() != (size ? qsizetype(size) * 3 - 1 : 0))
        std::abort();
    const auto back = parseHex(rendered.value());
    if (!back.ok() || back.value() != raw)
        std::abort();
    return 0;
}
