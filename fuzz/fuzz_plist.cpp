// Property-list conversion on any bytes: as a binary list, shown as text, and
// as edited text (XML or the old ASCII form), saved. Nothing may crash, hang
// or grow without bound. What opens must save, and the saved list must show
// exactly the same text again; text that saves must give the same binary list
// after another round. The same bytes as a legacy preference file are read
// into Qt values.
#include "documents/PropertyListText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto text = binaryPropertyListToText(bytes);
    if (text.ok()) {
        if (std::uint64_t(text->size()) >
            PropertyList::maxTextLengthFor(std::uint64_t(bytes.size())))
            std::abort();
        const auto binary = propertyListTextToBinary(text.value());
        if (!binary.ok())
            std::abort();
        const auto again = binaryPropertyListToText(binary.value());
        if (!again.ok() || again.value() != text.value())
            std::abort();
    }
    // The same bytes as edited text.
    const auto saved = propertyListTextToBinary(QString::fromUtf8(bytes));
    if (saved.ok()) {
        if (!hasBinaryPropertyListMarker(saved.value()))
            std::abort();
        const auto shown = binaryPropertyListToText(saved.value());
        if (!shown.ok())
            std::abort();
        const auto savedAgain = propertyListTextToBinary(shown.value());
        if (!savedAgain.ok() || savedAgain.value() != saved.value())
            std::abort();
    }
    // The preference import's path: either format, into Qt values.
    if (const auto list = readPropertyListFile(bytes))
        (void)list->toVariant();
    return 0;
}
