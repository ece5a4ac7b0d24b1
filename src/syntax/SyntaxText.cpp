/*
 * Compiles ICU regexes with line-wise anchors, reporting a refused pattern as null, and
 * lower-cases text by the root locale's rules, copying it into ICU and back.
 */
#include "SyntaxText.h"

#include <unicode/locid.h>

namespace SyntaxText {

std::unique_ptr<icu::RegexPattern> compileMultiline(const QString& expression) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(alias(expression), UREGEX_MULTILINE, parseError, status));
    if (U_FAILURE(status))
        return nullptr;
    return pattern;
}

QString lowercased(const QString& text) {
    // A writable copy rather than alias(), since toLower changes the string in place.
    icu::UnicodeString copy(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    copy.toLower(icu::Locale::getRoot());
    return fromICU(copy);
}

} // namespace SyntaxText
