#include "documents/DocumentWriting.h"

#include "documents/DocumentTypes.h"
#include "documents/HexText.h"
#include "documents/PropertyListText.h"

#if __has_include("documents/RtfWriter.h")
#include "documents/RtfWriter.h"
#define QUORVEL_HAVE_RTF_WRITER 1
#endif

#include <QTextDocument>

const QStringList& writableDocumentTypes() {
    return readableDocumentTypes();
}

Result<QByteArray> writeDocument(const QTextDocument& text, const QString& typeName,
                                 const DocumentFields& fields) {
    if (typeName == DocumentTypes::RichText) {
#ifdef QUORVEL_HAVE_RTF_WRITER
        return writeRtf(text);
#else
        return Error(Error::CocoaDomain, 512, QStringLiteral("The file couldn’t be saved."));
#endif
    }
    const QString plain = documentPlainText(text);
    if (typeName == DocumentTypes::PlainText && fields.readingMode.isHex())
        return parseHex(plain);
    if (typeName == DocumentTypes::PropertyList && fields.binaryPropertyList)
        return propertyListTextToBinary(plain);
    return encodeDocumentText(plain, fields.textEncoding);
}
