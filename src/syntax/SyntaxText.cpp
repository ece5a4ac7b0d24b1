#include "SyntaxText.h"

#include <unicode/locid.h>

namespace SyntaxText {

QString lowercased(const QString& text) {
    icu::UnicodeString copy(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    copy.toLower(icu::Locale::getRoot());
    return fromICU(copy);
}

} // namespace SyntaxText
