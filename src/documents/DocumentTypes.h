#pragma once

#include <QString>

// The document type names that reading, writing and the document controller compare.
namespace DocumentTypes {
inline const QString RichText = QStringLiteral("public.rtf");
inline const QString PlainText = QStringLiteral("public.plain-text");
// The desktop's content type of property lists.
inline const QString PropertyList = QStringLiteral("application/x-plist");
} // namespace DocumentTypes
