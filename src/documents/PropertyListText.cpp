#include "documents/PropertyListText.h"

#include "documents/BinaryPropertyList.h"
#include "documents/XmlPropertyList.h"

bool hasBinaryPropertyListMarker(QByteArrayView bytes) {
    return bytes.startsWith("bplist00");
}

Result<QString> binaryPropertyListToText(QByteArrayView bytes) {
    auto list = readBinaryPropertyList(bytes);
    if (!list)
        return list.error();
    return writeXmlPropertyList(list.value());
}

Result<QByteArray> propertyListTextToBinary(QStringView text) {
    auto list = readXmlPropertyList(text);
    if (!list) {
        Error error(Error::CocoaDomain, CocoaError::WriteInapplicableStringEncoding,
                    QStringLiteral("Fix the property list syntax before saving."),
                    list.error().recoverySuggestion());
        error.setUnderlyingError(list.error());
        return error;
    }
    return writeBinaryPropertyList(list.value());
}

Result<PropertyList> readPropertyListFile(QByteArrayView bytes) {
    if (hasBinaryPropertyListMarker(bytes))
        return readBinaryPropertyList(bytes);
    return readXmlPropertyList(QString::fromUtf8(bytes));
}
