#include "documents/PropertyListText.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

Plist parse(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &node);
    return Plist(node);
}

Error propertyListWriteError() {
    return Error(Error::CocoaDomain, 3851,
                 QStringLiteral("The data couldn’t be written because it isn’t in the correct "
                                "format."));
}

} // namespace

bool hasBinaryPropertyListMarker(QByteArrayView bytes) {
    return bytes.startsWith("bplist00");
}

Error propertyListCorruptError() {
    return Error(
        Error::CocoaDomain, 3840,
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

Result<QString> binaryPropertyListToText(QByteArrayView bytes) {
    const Plist root = parse(bytes);
    if (!root)
        return propertyListCorruptError();
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        return propertyListWriteError();
    // Invalid UTF-8 (from strings that were not valid) becomes U+FFFD.
    QString text = QString::fromUtf8(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return text;
}

Result<QByteArray> propertyListTextToBinary(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const Plist root = parse(utf8);
    if (!root) {
        Error error(Error::CocoaDomain, 517,
                    QStringLiteral("Fix the property list syntax before saving."));
        error.setUnderlyingError(propertyListCorruptError());
        return error;
    }
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &binary, &length);
    if (!binary)
        return propertyListWriteError();
    QByteArray bytes(binary, qsizetype(length));
    plist_to_bin_free(binary);
    return bytes;
}
