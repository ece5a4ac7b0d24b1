/*
 * Picks the bytes a document is saved as, from its type name and the fields read with it. Rich
 * text goes straight to the RTF writer. Any other type takes the whole plain text first, then
 * becomes parsed hex, a binary property list or bytes in the remembered encoding.
 */
#include "documents/DocumentWriting.h"

#include "documents/DocumentTypes.h"
#include "documents/HexText.h"
#include "documents/PropertyListText.h"

#include "documents/RtfWriter.h"

#include <QTextDocument>

const QStringList& writableDocumentTypes() {
    return readableDocumentTypes();
}

Result<QByteArray> writeDocument(const QTextDocument& text, const QString& typeName,
                                 const DocumentFields& fields) {
    if (typeName == DocumentTypes::RichText) {
        return writeRtf(text);
    }
    const QString plain = documentPlainText(text);
    if (typeName == DocumentTypes::PlainText && fields.readingMode.isHex())
        return parseHex(plain);
    if (typeName == DocumentTypes::PropertyList && fields.binaryPropertyList)
        return propertyListTextToBinary(plain);
    return encodeDocumentText(plain, fields.textEncoding);
}
