// Property lists of any shape built from the fuzzer's bytes (nesting, every
// value type, odd strings and numbers), written in the binary format and then
// shown as XML text and saved back: the save must succeed and a second round
// must give the same text. Complements fuzz_plist, whose raw bytes rarely get
// past the parser.
#include "documents/PropertyListText.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint64_t number() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | byte();
        return value;
    }
    std::string bytes() {
        const std::size_t length = byte() % 24;
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s.push_back(char(byte()));
        return s;
    }
    // Strings as other writers store them: valid UTF-8 (libplist writes a
    // broken list for invalid UTF-8, which is not what this target is about).
    std::string text() {
        const std::string raw = bytes();
        return QString::fromUtf8(raw.data(), qsizetype(raw.size())).toStdString();
    }
};

plist_t build(Input& in, int depth) {
    switch (depth > 12 ? in.byte() % 7 : in.byte() % 9) {
    case 0:
        return plist_new_string(in.text().c_str());
    case 1:
        return plist_new_uint(in.number());
    case 2: {
        const std::uint64_t bits = in.number();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return plist_new_real(value);
    }
    case 3:
        return plist_new_bool(in.byte() & 1);
    case 4: {
        const std::string raw = in.bytes();
        return plist_new_data(raw.data(), raw.size());
    }
    case 5:
        return plist_new_date(std::int32_t(in.number()), std::int32_t(in.byte()) * 1000);
    case 6:
        return plist_new_uid(in.number());
    case 7: {
        plist_t array = plist_new_array();
        for (int n = in.byte() % 5; n > 0; --n)
            plist_array_append_item(array, build(in, depth + 1));
        return array;
    }
    default: {
        plist_t dict = plist_new_dict();
        for (int n = in.byte() % 5; n > 0; --n) {
            const std::string key = in.text();
            plist_dict_set_item(dict, key.c_str(), build(in, depth + 1));
        }
        return dict;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    plist_t root = build(in, 0);
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    if (!binary)
        return 0;
    const QByteArray bytes(binary, qsizetype(length));
    plist_to_bin_free(binary);

    const auto text = binaryPropertyListToText(bytes);
    if (!text.ok())
        std::abort();
    const auto saved = propertyListTextToBinary(text.value());
    if (!saved.ok())
        std::abort();
    const auto again = binaryPropertyListToText(saved.value());
    if (!again.ok() || again.value() != text.value())
        std::abort(); // saving the text unchanged must keep every value
    const auto savedAgain = propertyListTextToBinary(again.value());
    if (!savedAgain.ok())
        std::abort();
    const auto third = binaryPropertyListToText(savedAgain.value());
    if (!third.ok() || third.value() != again.value())
        std::abort();
    return 0;
}
