// Property-list conversion: binary to XML text and text back to binary. Text
// produced from a binary list must convert back, and converting that result
// again must give the same text (the conversion reaches a fixed point).
#include "documents/PropertyListText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto text = binaryPropertyListToText(bytes);
    if (text.ok()) {
        const auto binary = propertyListTextToBinary(text.value());
        if (!binary.ok())
            std::abort();
        const auto again = binaryPropertyListToText(binary.value());
        if (!again.ok())
            std::abort();
        const auto binaryAgain = propertyListTextToBinary(again.value());
        if (!binaryAgain.ok())
            std::abort();
        const auto third = binaryPropertyListToText(binaryAgain.value());
        if (!third.ok() || third.value() != again.value())
            std::abort();
    }
    // The same bytes as edited text.
    const auto saved = propertyListTextToBinary(QString::fromUtf8(bytes));
    if (saved.ok() && !hasBinaryPropertyListMarker(saved.value()))
        std::abort();
    return 0;
}
