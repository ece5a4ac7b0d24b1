// Decoding of the stored custom-theme list: any bytes must either decode into
// themes that encode and decode to the same list, or fail cleanly.
#include "themes/EditorTheme.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto themes = decodeThemeList(bytes);
    if (!themes)
        return 0;
    const auto again = decodeThemeList(encodeThemeList(*themes));
    if (!again || *again != *themes)
        std::abort();
    return 0;
}
