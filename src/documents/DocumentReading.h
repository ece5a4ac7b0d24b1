#pragma once

#include "documents/DocumentResult.h"
#include "documents/DocumentText.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <optional>

class QTextDocument;

// What a read decides about a document besides its text, and what the writer
// needs to write it back the same way.
struct DocumentFields {
    DocumentTextEncoding textEncoding = defaultTextEncoding();
    bool binaryPropertyList = false;
    DocumentOpeningMode readingMode;

    bool operator==(const DocumentFields&) const = default;
};

// The attributes of text built from plain characters: the system monospaced
// font at 14 points, regular weight. The foreground is left unset so the view
// paints the palette's text colour, which follows the light or dark appearance.
// Built once on first use (needs the GUI application).
const QTextCharFormat& defaultTextAttributes();

// The type names documents are read as, in order: rich text, plain text,
// property list.
const QStringList& readableDocumentTypes();

// The longest line a text read as plain characters may have: laying out one
// line takes Qt time in proportion to its length (some 60 ms here at this
// length), and every keystroke in it lays it out again.
inline constexpr qsizetype longestLineLimit = 512 * 1024;
// The error (code 263) for text with a line longer than that, if it has one.
std::optional<Error> refuseOverlongLines(QStringView text);

// Reads `bytes` of type `typeName` in `readingMode` into `into`, replacing its
// whole content, and returns the fields of the read. Hex mode shows the bytes
// as hexadecimal text; the rich-text type is parsed as RTF; a property list
// beginning "bplist00" is shown as XML; everything else is decoded as text.
// Text (or XML) with a line longer than longestLineLimit is refused (code 263).
// On failure `into` is left as it was.
Result<DocumentFields> readDocument(QByteArrayView bytes, const QString& typeName,
                                    const DocumentOpeningMode& readingMode, QTextDocument& into);

// Replaces the content of `document` with plain `text` in the default text
// attributes. Each line break (LF, CR LF, CR or U+2029, and the characters
// U+FDD0 and U+FDD1, which QTextDocument also turns into breaks) is kept with the line
// after it so that documentPlainText gives the same characters back. The
// replacement is not recorded for undo, and the undo stacks are emptied.
void setDocumentPlainText(QTextDocument& document, QStringView text);

// The plain characters of `document`: the text of its blocks joined by the line
// break each block was read with (a line feed for new lines).
QString documentPlainText(const QTextDocument& document);
