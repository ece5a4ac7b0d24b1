#pragma once

// Small binary property lists built byte by byte, including ones no writer
// would make: deep nesting, objects shared many times over, loops.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace HostilePropertyLists {

inline void appendBigEndian(QByteArray& out, std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Assembles encoded objects (object 0 is the top) into a binary list whose
// references take `refSize` bytes.
inline QByteArray assemble(const std::vector<QByteArray>& objects, int refSize) {
    QByteArray out("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(std::uint64_t(out.size()));
        out += object;
    }
    const std::uint64_t table = std::uint64_t(out.size());
    const int offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : table < 0x100000000ull ? 4 : 8;
    for (std::uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    out.append(6, '\0');
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

// An array (or, with `marker` 0xD, a dictionary of the references taken as
// keys then values) referring to `refs`.
inline QByteArray container(const std::vector<std::uint64_t>& refs, int refSize, int marker = 0xA) {
    const std::uint64_t count = marker == 0xD ? refs.size() / 2 : refs.size();
    QByteArray out;
    if (count < 15) {
        out.append(char(marker << 4 | int(count)));
    } else {
        out.append(char(marker << 4 | 0xF));
        out.append(char(0x12));
        appendBigEndian(out, count, 4);
    }
    for (std::uint64_t ref : refs)
        appendBigEndian(out, ref, refSize);
    return out;
}

inline QByteArray asciiString(const QByteArray& text) {
    QByteArray out(1, char(0x50 | int(text.size())));
    out.append(text);
    return out;
}

// `levels` arrays, each holding the next; the innermost is empty.
inline QByteArray nestedArrays(int levels) {
    const int refSize = levels < 0x100 ? 1 : levels < 0x10000 ? 2 : 4;
    std::vector<QByteArray> objects;
    for (int i = 0; i + 1 < levels; ++i)
        objects.push_back(container({std::uint64_t(i + 1)}, refSize));
    objects.push_back(container({}, refSize));
    return assemble(objects, refSize);
}

// Each of `levels` arrays refers `fanout` times to the next; the last refers
// to a short string. Written out, the string appears fanout^levels times.
inline QByteArray sharedExpansion(int levels, int fanout) {
    std::vector<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects.push_back(container(std::vector<std::uint64_t>(std::size_t(fanout), i + 1), 1));
    objects.push_back(asciiString("lol"));
    return assemble(objects, 1);
}

} // namespace HostilePropertyLists
