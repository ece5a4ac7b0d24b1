// Binary property lists whose object tables are built from the fuzzer's
// bytes: every kind of object, references to any object (shared objects,
// loops, references out of range), long chains of nested arrays and wide
// fan-outs, as a hostile file would have them. Whatever opens must be within
// the bounds, save, and show exactly the same text after saving.
#include "documents/PropertyListText.h"

#include "../tests/support/HostilePropertyLists.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

using HostilePropertyLists::appendBigEndian;

void appendMarker(QByteArray& out, int type, std::uint64_t length) {
    if (length < 15) {
        out.append(char(type << 4 | int(length)));
    } else {
        out.append(char(type << 4 | 0xF));
        out.append(char(0x11));
        appendBigEndian(out, length, 2);
    }
}

constexpr int refSize = 2;

QByteArray build(Input& in) {
    std::vector<QByteArray> objects;
    // References are drawn below `limit`, which is only known at the end:
    // draw them as raw numbers and reduce them modulo the final count.
    struct Pending {
        std::size_t object;
        std::size_t at;
        std::uint32_t raw;
    };
    std::vector<Pending> refs;
    auto addRefs = [&](QByteArray& object, std::size_t index, int count, Input& input) {
        for (int i = 0; i < count; ++i) {
            refs.push_back({index, std::size_t(object.size()),
                            std::uint32_t(input.byte() << 8 | input.byte())});
            appendBigEndian(object, 0, refSize);
        }
    };
    while (!in.done() && objects.size() < 20000) {
        QByteArray object;
        const std::size_t index = objects.size();
        switch (in.byte() % 13) {
        case 0:
            object.append(char(0x08 | (in.byte() & 1)));
            break;
        case 1: {
            const int sizeLog = in.byte() % 5;
            object.append(char(0x10 | sizeLog));
            for (int i = 0; i < (1 << sizeLog); ++i)
                object.append(char(in.byte()));
            break;
        }
        case 2:
        case 3: {
            // A real or a date: raw bits, or a value with a fraction.
            object.append(char(in.byte() & 1 ? 0x23 : 0x33));
            for (int i = 0; i < 8; ++i)
                object.append(char(in.byte()));
            break;
        }
        case 4: {
            const int length = in.byte() % 40;
            appendMarker(object, 0x4, std::uint64_t(length));
            for (int i = 0; i < length; ++i)
                object.append(char(in.byte()));
            break;
        }
        case 5: {
            const int length = in.byte() % 24;
            appendMarker(object, 0x5, std::uint64_t(length));
            for (int i = 0; i < length; ++i)
                object.append(char(in.byte() & 0x7F)); // NUL, controls, markup characters
            break;
        }
        case 6: {
            const int length = in.byte() % 16;
            appendMarker(object, 0x6, std::uint64_t(length));
            for (int i = 0; i < 2 * length; ++i)
                object.append(char(in.byte()));
            break;
        }
        case 7: {
            const int size = in.byte() % 8;
            object.append(char(0x80 | size));
            for (int i = 0; i <= size; ++i)
                object.append(char(in.byte()));
            break;
        }
        case 8:
        case 9: {
            const int count = in.byte() % 6;
            appendMarker(object, 0xA, std::uint64_t(count));
            addRefs(object, index, count, in);
            break;
        }
        case 10: {
            const int count = in.byte() % 5;
            appendMarker(object, 0xD, std::uint64_t(count));
            addRefs(object, index, 2 * count, in);
            break;
        }
        case 11: {
            // A wide array: one object referred to many times.
            const int count = 1 + in.byte();
            appendMarker(object, 0xA, std::uint64_t(count));
            const std::uint32_t target = std::uint32_t(in.byte() << 8 | in.byte());
            for (int i = 0; i < count; ++i) {
                refs.push_back({index, std::size_t(object.size()), target});
                appendBigEndian(object, 0, refSize);
            }
            break;
        }
        default: {
            // A chain of nested arrays, each holding the next, ending at the
            // object built after it.
            const int length = 1 + in.byte() * 4;
            for (int i = 0; i < length; ++i) {
                QByteArray link;
                link.append(char(0xA1));
                appendBigEndian(link, objects.size() + 1, refSize);
                objects.push_back(link);
            }
            continue;
        }
        }
        objects.push_back(object);
    }
    if (objects.empty())
        return {};
    for (const Pending& ref : refs) {
        QByteArray& object = objects[ref.object];
        const std::uint32_t target =
            ref.raw % std::uint32_t(objects.size() + 1); // sometimes out of range
        object[qsizetype(ref.at)] = char(target >> 8);
        object[qsizetype(ref.at + 1)] = char(target & 0xFF);
    }
    return HostilePropertyLists::assemble(objects, refSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const QByteArray bytes = build(in);
    const auto text = binaryPropertyListToText(bytes);
    if (!text.ok())
        return 0;
    if (std::uint64_t(text->size()) > PropertyList::maxTextLengthFor(std::uint64_t(bytes.size())))
        std::abort();
    const auto saved = propertyListTextToBinary(text.value());
    if (!saved.ok())
        std::abort();
    const auto again = binaryPropertyListToText(saved.value());
    if (!again.ok() || again.value() != text.value())
        std::abort(); // saving the text unchanged must keep every value
    return 0;
}
