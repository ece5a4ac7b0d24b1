/*
 * Moves property lists between their forms. Binary files are recognised by their leading marker,
 * and text goes to the ASCII or the XML reader. Conversions pass through the in-memory
 * PropertyList. Saving text as binary parses it, writes the binary form, then reads that binary
 * back, so bytes that would not open again are refused.
 */
#include "documents/PropertyListText.h"

#include "documents/AsciiPropertyList.h"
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

Result<PropertyList> readPropertyListText(QStringView text) {
    return isAsciiPropertyListText(text) ? readAsciiPropertyList(text) : readXmlPropertyList(text);
}

Result<QByteArray> propertyListTextToBinary(QStringView text) {
    // Wraps a reader's error as a save error with code WriteInapplicableStringEncoding. The
    // cause's recovery suggestion is kept as its own, and the full error is kept underneath.
    const auto saveError = [](const Error& cause) {
        Error error(Error::CocoaDomain, CocoaError::WriteInapplicableStringEncoding,
                    QStringLiteral("Fix the property list syntax before saving."),
                    cause.recoverySuggestion());
        error.setUnderlyingError(cause);
        return error;
    };
    auto list = readPropertyListText(text);
    if (!list)
        return saveError(list.error());
    QByteArray binary = writeBinaryPropertyList(list.value());
    // What is saved must open again: a short text in the ASCII form can stand
    // for a list whose XML text is longer than the binary reader shows.
    if (auto reopened = readBinaryPropertyList(binary); !reopened)
        return saveError(reopened.error());
    return binary;
}

Result<PropertyList> readPropertyListFile(QByteArrayView bytes) {
    if (hasBinaryPropertyListMarker(bytes))
        return readBinaryPropertyList(bytes);
    // Bytes without the marker are taken as UTF-8 text.
    return readPropertyListText(QString::fromUtf8(bytes));
}
