#pragma once

#include "documents/DocumentReading.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextDocument;

// Documents are written only by Save and Save As: no autosave in place and no
// drafts of untitled documents.
inline constexpr bool documentAutosavesInPlace = false;
inline constexpr bool documentAutosavesDrafts = false;

// The type names documents can be saved as (the same list as the readable ones).
const QStringList& writableDocumentTypes();

// The bytes of `text` saved under `typeName`: RTF for the rich-text type; the
// bytes parsed from the hexadecimal text for plain text in hex mode; a binary
// property list rebuilt from the text for the property-list type when the file
// was binary; otherwise the plain characters in the read encoding with its
// byte-order mark. Character attributes survive only in RTF.
Result<QByteArray> writeDocument(const QTextDocument& text, const QString& typeName,
                                 const DocumentFields& fields);
