#pragma once

#include <QString>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

// Small bridges between Qt's and ICU's UTF-16 strings, shared by the syntax code.
namespace SyntaxText {

// A read-only ICU view of the QString's UTF-16 buffer, without copying. The
// QString must stay alive and unchanged while the view is used.
inline icu::UnicodeString alias(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              int32_t(text.size()));
}

inline QString fromICU(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// `expression` compiled once for sharing between threads, with anchors that
// match at every line; nothing when ICU refuses it.
std::unique_ptr<icu::RegexPattern> compileMultiline(const QString& expression);

// Full, locale-independent lower-case mapping (the root locale's rules).
QString lowercased(const QString& text);

} // namespace SyntaxText
