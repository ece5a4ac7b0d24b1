/*
 * Reads and writes property lists in the binary "bplist00" form, using PropertyList's flat arrays
 * of nodes, item indices, UTF-16 strings and bytes. The reader first checks the 32-byte trailer at
 * the end of the file. It then walks the object graph depth-first from the top object, parsing
 * each object once into the node with the same number, and refuses cycles, sets, non-string keys
 * and nesting that is too deep. During the walk it sums an Extent for every object, which
 * estimates the size of the XML text so that a list whose shared objects would expand too far is
 * refused. The writer numbers each distinct value breadth-first from the root, sharing equal
 * strings, data and scalars, then emits the objects, the offset table and the trailer the reader
 * expects.
 */
#include "documents/BinaryPropertyList.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace {

using Kind = PropertyList::Kind;

// Extent counts saturate at 2^62 instead of wrapping, so a graph whose shared objects expand
// enormously still yields a large total rather than a small wrapped one.
constexpr std::uint64_t saturation = std::uint64_t(1) << 62;

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return std::min(a + b, saturation); // both below 2^62: no overflow
}

// Takes the bytes most significant first; for example the bytes 01 02 with size 2 give 0x0102 =
// 258.
std::uint64_t readBigEndian(const unsigned char* p, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | p[i];
    return value;
}

// The eight big-endian bytes are the IEEE bit pattern of the double.
double readDouble(const unsigned char* p) {
    return std::bit_cast<double>(readBigEndian(p, 8));
}

// How many characters the XML text gives the fraction of a second of a date
// (the point included): the fewest digits that read back the same, or within
// the second before 2001 the exact digits.
std::size_t fractionDigits(double seconds) {
    if (seconds < 0 && seconds > -1)
        return 1101;
    // The fraction lies in [0, 1) even for negative seconds: for -2.5 the floor is -3, so the
    // fraction is 0.5.
    const double fraction = seconds - std::floor(seconds);
    // Whole seconds write no fraction.
    if (fraction <= 0)
        return 0;
    char buffer[1200];
    // Fixed notation with no precision gives the shortest text that reads back the same; for 12.25
    // the fraction 0.25 becomes "0.25" and 4 is returned.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, fraction, std::chars_format::fixed).ptr;
    return std::size_t(end - buffer);
}

// What one object adds to the XML text, shared objects counted each time:
// characters without indentation, lines, the indentation of its lines below
// it (in tabs, relative to its own), and the containers it nests.
struct Extent {
    // Saturating sum, combined with add().
    std::uint64_t characters = 0;
    std::uint64_t lines = 0;
    // Sum of the tabs of every line below this object, relative to the object's own level.
    std::uint64_t indentation = 0;
    // Zero for scalars; a container is one more than its deepest item.
    std::uint32_t height = 0;
};

// Keeps a pointer into the caller's bytes, so those bytes must outlive read(). Nodes are indexed
// by object number, so an item index is directly an object number.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data()))
        , size_(std::uint64_t(bytes.size())) {}

    Result<PropertyList> read() {
        // The smallest accepted file is the 8-byte header, a 1-byte object and the 32-byte
        // trailer.
        if (size_ < 8 + 1 + 32 || std::memcmp(data_, "bplist00", 8) != 0)
            return propertyListCorruptError();
        // In the trailer, bytes 6 and 7 give the sizes of offsets and references, bytes 8 to 15
        // the object count, 16 to 23 the top object, and 24 to 31 where the offset table starts.
        const unsigned char* trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
        const std::uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        const std::uint64_t tableEnd = size_ - 32;
        // Together these checks keep every offset table entry between the table start and the
        // trailer, so open() can read any entry without further checks. Each object needs at least
        // one byte after the header, which bounds the count by tableOffset - 8, and the count must
        // fit in 32 bits. For example, 3 objects with 2-byte offsets need 6 bytes before the
        // trailer.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 ||
            objectCount == 0 || top >= objectCount || tableOffset_ < 9 ||
            tableOffset_ >= tableEnd || objectCount > (tableEnd - tableOffset_) / offsetSize_ ||
            objectCount > tableOffset_ - 8 ||
            objectCount >= std::numeric_limits<std::uint32_t>::max())
            return propertyListCorruptError(
                QStringLiteral("The table of objects at the end of the file is damaged."));
        objectCount_ = objectCount;

        // Objects the walk never reaches keep default nodes.
        list_.nodes.resize(objectCount);
        // The reservation is capped at 2^26 characters, however large the file claims to be.
        list_.strings.reserve(qsizetype(std::min<std::uint64_t>(size_, 1 << 26)));
        extents_.resize(objectCount);
        state_.assign(objectCount, Unread);
        if (!walk(std::uint32_t(top)))
            return propertyListCorruptError(cause_);
        const Extent& whole = extents_[top];
        // The height counts the top container itself, and a UID counts as one dictionary level.
        if (whole.height > std::uint32_t(PropertyList::maxDepth))
            return propertyListCorruptError(
                QStringLiteral("The property list nests more than %1 levels deep.")
                    .arg(PropertyList::maxDepth));
        const std::uint64_t limit = PropertyList::maxTextLengthFor(size_);
        // Indentation is counted in tabs, one character each, and compared against a limit derived
        // from the file size.
        if (add(whole.characters, whole.indentation) > limit)
            return propertyListCorruptError(
                QStringLiteral("Its shared objects written out, the property list would be "
                               "longer as text than %1 million characters.")
                    .arg(limit / 1000000));
        list_.root = std::uint32_t(top);
        return std::move(list_);
    }

private:
    // Unread: never parsed. Open: a container that is parsed but whose items are still being
    // walked, which puts it on the stack. Done: parsed, with its extent known.
    enum State : std::uint8_t { Unread, Open, Done };

    // Stores the cause and returns false, so callers can write return fail(...).
    bool fail(QString cause) {
        cause_ = std::move(cause);
        return false;
    }
    bool damaged() { return fail(QStringLiteral("An object of the property list is damaged.")); }

    // Depth-first over the graph from the top object with an explicit stack:
    // parses each object once, refuses cycles, and computes each object's
    // extent from its items' so that shared objects cost nothing more to
    // measure. Stops as soon as the nesting passes the limit.
    bool walk(std::uint32_t top) {
        struct Frame {
            std::uint32_t object;
            std::uint32_t next;
        };
        std::vector<Frame> stack;
        // A scalar top object is Done at once and needs no stack.
        if (!open(top))
            return false;
        if (state_[top] == Done)
            return true;
        stack.push_back({top, 0});
        while (!stack.empty()) {
            // The frame reference is not used after the push_back below, which may reallocate the
            // stack.
            Frame& frame = stack.back();
            const PropertyList::Node& node = list_.nodes[frame.object];
            const std::uint32_t total = PropertyList::itemCount(node);
            bool descended = false;
            // Resumes at frame.next, so a frame that comes back from a child continues with its
            // next item.
            while (frame.next < total) {
                const std::uint32_t item = list_.items[node.start + frame.next];
                // An Open item is an ancestor still on the stack, so reaching it again means a
                // loop. A Done item is merely shared and is accepted.
                if (state_[item] == Open)
                    return fail(QStringLiteral("The objects of the property list refer to "
                                               "themselves in a loop."));
                if (state_[item] == Unread && !open(item))
                    return false;
                // Items interleave key and value, so the even positions of a dictionary are its
                // keys.
                if (node.kind == Kind::Dictionary && frame.next % 2 == 0 &&
                    list_.nodes[item].kind != Kind::String)
                    return fail(QStringLiteral("A dictionary has a key that is not a string."));
                if (state_[item] == Open) {
                    // Checking before the push allows at most maxDepth frames at once.
                    if (stack.size() >= std::size_t(PropertyList::maxDepth))
                        return fail(QStringLiteral("The property list nests more than %1 levels "
                                                   "deep.")
                                        .arg(PropertyList::maxDepth));
                    stack.push_back({item, 0});
                    descended = true;
                    break;
                }
                // A scalar, or a container already finished elsewhere, adds nothing more to walk.
                ++frame.next;
            }
            if (descended)
                continue;
            // Every item is now Done, so the container's extent can be summed.
            finishContainer(frame.object);
            stack.pop_back();
            // The parent steps past the child it has just finished.
            if (!stack.empty())
                ++stack.back().next;
        }
        return true;
    }

    void finishContainer(std::uint32_t object) {
        const PropertyList::Node& node = list_.nodes[object];
        const std::uint32_t total = PropertyList::itemCount(node);
        Extent extent;
        // <dict> and </dict> on their lines, or <dict/> alone.
        extent.characters = total == 0 ? 9 : 17;
        extent.lines = total == 0 ? 1 : 2;
        // Each item is summed once per reference, which is how shared objects are counted each
        // time they appear.
        for (std::uint32_t i = 0; i < total; ++i) {
            const Extent& item = extents_[list_.items[node.start + i]];
            extent.characters = add(extent.characters, item.characters);
            extent.lines = add(extent.lines, item.lines);
            // Every line of the item is one level deeper than this container.
            extent.indentation = add(extent.indentation, add(item.indentation, item.lines));
            extent.height = std::max(extent.height, item.height);
        }
        // An empty container gets height 1.
        extent.height += 1;
        extents_[object] = extent;
        state_[object] = Done;
    }

    // Parses one object into its node. A container is left Open for the walk;
    // anything else is Done with its extent.
    bool open(std::uint32_t object) {
        // object is below objectCount_, so read() has already shown this entry lies inside the
        // table.
        const std::uint64_t offset =
            readBigEndian(data_ + tableOffset_ + std::uint64_t(object) * offsetSize_, offsetSize_);
        // An object must start after the header and before the offset table.
        if (offset < 8 || offset >= tableOffset_)
            return damaged();
        const unsigned char* p = data_ + offset;
        // Every read below is checked against room, so a damaged length cannot run into the table
        // or past the end.
        const std::uint64_t room = tableOffset_ - offset; // bytes up to the offset table
        PropertyList::Node& node = list_.nodes[object];
        const unsigned char marker = p[0];
        const int low = marker & 0x0F;
        Extent extent;
        extent.lines = 1;
        // The high nibble of the marker is the type and the low nibble is the size or length.
        switch (marker >> 4) {
        case 0x0:
            // Only 0x08 (false) and 0x09 (true) are accepted from this type.
            if (marker != 0x08 && marker != 0x09)
                return fail(QStringLiteral("The property list holds a kind of value that cannot "
                                           "be written as text."));
            node.kind = Kind::Boolean;
            node.integer = marker & 1;
            extent.characters = 9;
            break;
        case 0x1: {
            // low is the base-2 logarithm of the byte count: 0 to 4 give 1, 2, 4, 8 or 16 bytes.
            // For example, marker 0x12 reads 4 bytes and needs room of at least 5.
            if (low > 4 || room < 1 + (std::uint64_t(1) << low))
                return damaged();
            node.kind = Kind::Integer;
            if (!readInteger(p + 1, low, node))
                return fail(QStringLiteral("An integer of the property list is out of range."));
            extent.characters = 48;
            break;
        }
        case 0x2:
            if ((low != 2 && low != 3) || room < 1 + (std::uint64_t(1) << low))
                return damaged();
            node.kind = Kind::Real;
            // A 4-byte float is widened to double, so both sizes land in node.real.
            node.real = low == 2
                            ? double(std::bit_cast<float>(std::uint32_t(readBigEndian(p + 1, 4))))
                            : readDouble(p + 1);
            extent.characters = 40;
            break;
        case 0x3:
            // A date is always an 8-byte double.
            if (marker != 0x33 || room < 9)
                return damaged();
            node.kind = Kind::Date;
            node.real = readDouble(p + 1);
            if (!PropertyList::dateIsWritable(node.real))
                return fail(QStringLiteral("The property list holds a date outside the years 0 "
                                           "to 9999, which cannot be written as text."));
            extent.characters = 36 + fractionDigits(node.real);
            break;
        case 0x4: {
            std::uint64_t length = 0, skip = 0;
            // node.count is 32 bits, so longer data is refused.
            if (!readLength(p, room, length, skip) || length > room - skip ||
                length > std::numeric_limits<std::uint32_t>::max())
                return damaged();
            node.kind = Kind::Data;
            node.start = std::uint64_t(list_.bytes.size());
            node.count = std::uint32_t(length);
            list_.bytes.append(reinterpret_cast<const char*>(p + skip), qsizetype(length));
            // Base64 makes 4 characters of every 3 bytes. For 10 bytes, encoded is 16, lines is 2
            // + 1 = 3, and characters is 15 + 16 + 3 = 34.
            const std::uint64_t encoded = (length + 2) / 3 * 4;
            extent.lines = 2 + (encoded + 75) / 76;
            extent.characters = 15 + encoded + extent.lines;
            break;
        }
        case 0x5:
        case 0x6: {
            std::uint64_t length = 0, skip = 0;
            if (!readLength(p, room, length, skip) ||
                length > std::numeric_limits<std::uint32_t>::max())
                return damaged();
            // Type 0x5 is one byte per character and 0x6 is big-endian UTF-16; in both cases the
            // length counts characters.
            const bool wide = marker >> 4 == 0x6;
            // Dividing the room instead of doubling the length avoids overflow.
            if (length > (room - skip) / (wide ? 2 : 1))
                return damaged();
            node.kind = Kind::String;
            node.start = std::uint64_t(list_.strings.size());
            node.count = std::uint32_t(length);
            const qsizetype at = list_.strings.size();
            // The string is grown first and then filled through a pointer into its buffer.
            list_.strings.resize(at + qsizetype(length));
            char16_t* out = reinterpret_cast<char16_t*>(list_.strings.data()) + at;
            const unsigned char* in = p + skip;
            std::uint64_t escaped = 0;
            for (std::uint64_t i = 0; i < length; ++i) {
                char16_t c;
                if (wide) {
                    c = char16_t(in[2 * i] << 8 | in[2 * i + 1]);
                } else {
                    if (in[i] >= 0x80)
                        return fail(QStringLiteral("A string of the property list is not ASCII "
                                                   "although it is marked so."));
                    c = in[i];
                }
                out[i] = c;
                // Counts the characters that are escaped in XML text: controls, &, <, >, 0x7F to
                // 0x9F, and U+FFFE and U+FFFF. Each one adds 7 characters to the estimate.
                if (c < 0x20 || c == u'&' || c == u'<' || c == u'>' || (c >= 0x7F && c <= 0x9F) ||
                    c >= 0xFFFE)
                    ++escaped;
            }
            extent.characters = 18 + length + 7 * escaped;
            break;
        }
        case 0x8: {
            // The low nibble holds the byte count minus one, so 1 to 8 bytes.
            if (low > 7 || room < std::uint64_t(low) + 2)
                return damaged();
            node.kind = Kind::Uid;
            node.integer = readBigEndian(p + 1, low + 1);
            // <dict><key>CF$UID</key><integer>…</integer></dict> on four
            // lines: a dictionary as text, so one level of nesting.
            extent.characters = 80;
            extent.lines = 4;
            extent.indentation = 2;
            extent.height = 1;
            break;
        }
        case 0xA:
        case 0xD: {
            std::uint64_t length = 0, skip = 0;
            if (!readLength(p, room, length, skip))
                return damaged();
            const bool dictionary = marker >> 4 == 0xD;
            // A dictionary's length counts pairs, so it has twice as many references.
            const std::uint64_t refs = dictionary ? length * 2 : length;
            // The half limit keeps refs and the item count within 32 bits. Dividing the room
            // avoids overflow in refs * refSize.
            if (length > std::numeric_limits<std::uint32_t>::max() / 2 ||
                refs > (room - skip) / refSize_)
                return damaged();
            node.kind = dictionary ? Kind::Dictionary : Kind::Array;
            node.count = std::uint32_t(length);
            node.start = list_.items.size();
            const unsigned char* ref = p + skip;
            // The binary form lists a dictionary's keys, then its values.
            for (std::uint64_t i = 0; i < refs; ++i) {
                // Interleaves the keys with the values. For length 2, binary indices 0, 2, 1 and 3
                // give key0, value0, key1, value1.
                const std::uint64_t index = dictionary ? (i % 2 == 0 ? i / 2 : length + i / 2) : i;
                const std::uint64_t target = readBigEndian(ref + index * refSize_, refSize_);
                // Only the range is checked here; the kinds of the targets are checked when the
                // walk reaches them.
                if (target >= objectCount_)
                    return damaged();
                list_.items.push_back(std::uint32_t(target));
            }
            // The return skips storing an extent; finishContainer sets it once the items are Done.
            state_[object] = Open;
            return true;
        }
        case 0xC:
            return fail(QStringLiteral("The property list holds a set, which cannot be written "
                                       "as text."));
        default:
            return damaged();
        }
        extents_[object] = extent;
        state_[object] = Done;
        return true;
    }

    // A length in the low half of the marker, or 0xF and an integer object
    // after it. `skip` is where the content starts.
    bool readLength(const unsigned char* p, std::uint64_t room, std::uint64_t& length,
                    std::uint64_t& skip) const {
        const int low = p[0] & 0x0F;
        if (low != 0x0F) {
            length = std::uint64_t(low);
            skip = 1;
            return true;
        }
        // The length after 0xF must be an integer object, 0x1n, whose value has 2^n bytes. For
        // example, 4F 10 14 gives a length of 20 and a skip of 3.
        if (room < 2 || p[1] >> 4 != 0x1)
            return false;
        const int size = 1 << (p[1] & 0x0F);
        // Only n of 0 to 3 is accepted, so 1 to 8 bytes.
        if (size > 8 || room < std::uint64_t(2 + size))
            return false;
        length = readBigEndian(p + 2, size);
        skip = std::uint64_t(2 + size);
        // Lengths above the signed 64-bit range are refused.
        return length <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    }

    // 1, 2 and 4 bytes are unsigned, 8 bytes signed; 16 bytes hold the
    // unsigned 64-bit values above the signed range (or a sign extension).
    static bool readInteger(const unsigned char* p, int sizeLog, PropertyList::Node& node) {
        // 1, 2 and 4 bytes are zero-extended.
        if (sizeLog < 3) {
            node.integer = readBigEndian(p, 1 << sizeLog);
            return true;
        }
        if (sizeLog == 3) {
            const std::int64_t value = std::int64_t(readBigEndian(p, 8));
            node.negative = value < 0;
            // Computing the magnitude as -(value + 1) + 1 avoids overflow at the minimum: -2^63
            // gives 2^63 - 1 + 1 = 2^63.
            node.integer = value < 0 ? std::uint64_t(-(value + 1)) + 1 : std::uint64_t(value);
            return true;
        }
        const std::uint64_t high = readBigEndian(p, 8);
        const std::uint64_t lowPart = readBigEndian(p + 8, 8);
        // A zero high half holds an unsigned value up to 2^64 - 1.
        if (high == 0) {
            node.integer = lowPart;
            return true;
        }
        // All-ones high bits with bit 63 of the low half set is a sign-extended negative; its
        // magnitude is the two's complement of the low half.
        if (high == ~std::uint64_t(0) && (lowPart >> 63) != 0) {
            node.negative = true;
            node.integer = ~lowPart + 1;
            return true;
        }
        // Any other 16-byte value does not fit in a sign and 64 bits.
        return false;
    }

    const unsigned char* data_;
    std::uint64_t size_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    // Start of the offset table; open() bounds object offsets and their room by it.
    std::uint64_t tableOffset_ = 0;
    std::uint64_t objectCount_ = 0;
    PropertyList list_;
    std::vector<Extent> extents_;
    std::vector<State> state_;
    // Set by fail() and reported by read().
    QString cause_;
};

// The writer ------------------------------------------------------------------

int bytesFor(std::uint64_t value) {
    if (value < 0x100)
        return 1;
    if (value < 0x10000)
        return 2;
    if (value < 0x100000000ull)
        return 4;
    return 8;
}

// Writes the low size bytes most significant first; any higher bytes are dropped.
void appendBigEndian(QByteArray& out, std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A length below 15 fits in the marker's low nibble. Otherwise the nibble is 0xF and an integer
// object follows. For example, length 20 gives 0xF, then 0x10, then 0x14.
void appendMarker(QByteArray& out, int type, std::uint64_t length) {
    if (length < 15) {
        out.append(char(type << 4 | int(length)));
        return;
    }
    out.append(char(type << 4 | 0x0F));
    const int size = bytesFor(length);
    // countr_zero of 1, 2, 4 or 8 is the base-2 logarithm 0 to 3 that the integer marker holds.
    out.append(char(0x10 | std::countr_zero(unsigned(size))));
    appendBigEndian(out, length, size);
}

// Scalars are shared by kind, sign and raw bits. A Real and a Date with the same bits stay apart,
// and 0.0 and -0.0 differ in bits, so they stay apart too.
struct ScalarKey {
    Kind kind;
    bool negative;
    std::uint64_t bits;
    bool operator==(const ScalarKey&) const = default;
};
struct ScalarHash {
    std::size_t operator()(const ScalarKey& k) const {
        return std::hash<std::uint64_t>()(k.bits * 31 + std::uint64_t(k.kind) * 2 + k.negative);
    }
};

// The string and data maps hold views into the list's buffers, so the list must outlive the writer
// and stay unchanged while it writes.
class Writer {
public:
    explicit Writer(const PropertyList& list)
        : list_(list) {}

    QByteArray write() {
        number();
        // References are object numbers below the count, so the count sets their size; 300 objects
        // give 2-byte references.
        const int refSize = bytesFor(objects_.size());
        QByteArray out("bplist00");
        // Only an estimate for reserving; the buffer still grows as needed.
        out.reserve(qsizetype(list_.strings.size() * 2 + list_.bytes.size() +
                              list_.nodes.size() * 10 + 64));
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            // Offsets are recorded in object-number order, so table entry i is object i.
            offsets.push_back(std::uint64_t(out.size()));
            writeObject(out, object, refSize);
        }
        const std::uint64_t tableOffset = std::uint64_t(out.size());
        // The table start is beyond every object offset, so its size is enough for all of them.
        const int offsetSize = bytesFor(tableOffset);
        for (std::uint64_t offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // The trailer has six zero bytes, the two sizes, the count, the top object and the table
        // start, in the layout Reader::read takes apart.
        out.append(6, '\0');
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBigEndian(out, objects_.size(), 8);
        // The top object is 0 because number() gives the root the first number.
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    // refsStart indexes refs_, where a container's references follow one another in item order.
    struct Object {
        std::uint32_t node;
        std::uint32_t refsStart;
    };

    // Gives every distinct value an object number, the root first, then
    // breadth-first; a container's references are its items' numbers.
    void number() {
        // Containers are shared by node index only: a node reached twice becomes one object, but
        // equal separate containers stay two.
        containerObject_.assign(list_.nodes.size(), none);
        std::vector<std::uint32_t> queue;
        objectFor(list_.root, queue);
        // The queue grows during the loop, so it is walked by index and reaches every container
        // breadth-first.
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::uint32_t objectIndex = queue[q];
            const PropertyList::Node& node = list_.nodes[objects_[objectIndex].node];
            const std::uint32_t total = PropertyList::itemCount(node);
            const std::uint32_t* items = list_.itemsOf(node);
            std::vector<std::uint32_t> refs(total);
            for (std::uint32_t i = 0; i < total; ++i)
                refs[i] = objectFor(items[i], queue);
            // Written through the index after the calls, since objectFor's push_back may
            // reallocate objects_.
            objects_[objectIndex].refsStart = std::uint32_t(refs_.size());
            refs_.insert(refs_.end(), refs.begin(), refs.end());
        }
    }

    std::uint32_t objectFor(std::uint32_t nodeIndex, std::vector<std::uint32_t>& queue) {
        const PropertyList::Node& node = list_.nodes[nodeIndex];
        std::uint32_t* slot = nullptr;
        switch (node.kind) {
        case Kind::Array:
        case Kind::Dictionary:
            // A container already numbered returns its number without being queued again.
            if (containerObject_[nodeIndex] != none)
                return containerObject_[nodeIndex];
            containerObject_[nodeIndex] = std::uint32_t(objects_.size());
            queue.push_back(std::uint32_t(objects_.size()));
            objects_.push_back({nodeIndex, 0});
            return containerObject_[nodeIndex];
        case Kind::String: {
            const QStringView s = list_.string(node);
            slot =
                &strings_.try_emplace(std::u16string_view(s.utf16(), std::size_t(s.size())), none)
                     .first->second;
            break;
        }
        case Kind::Data: {
            const QByteArrayView d = list_.data(node);
            slot = &data_.try_emplace(std::string_view(d.data(), std::size_t(d.size())), none)
                        .first->second;
            break;
        }
        default: {
            // Reals and dates are keyed by their bit pattern, and the other scalars by their
            // integer.
            const std::uint64_t bits = node.kind == Kind::Real || node.kind == Kind::Date
                                           ? std::bit_cast<std::uint64_t>(node.real)
                                           : node.integer;
            slot = &scalars_.try_emplace(ScalarKey{node.kind, node.negative, bits}, none)
                        .first->second;
            break;
        }
        }
        // The first occurrence takes the next number. Non-containers are not queued because they
        // have no items.
        if (*slot == none) {
            *slot = std::uint32_t(objects_.size());
            objects_.push_back({nodeIndex, 0});
        }
        return *slot;
    }

    void writeObject(QByteArray& out, const Object& object, int refSize) const {
        const PropertyList::Node& node = list_.nodes[object.node];
        switch (node.kind) {
        case Kind::Boolean:
            out.append(char(node.integer ? 0x09 : 0x08));
            break;
        case Kind::Integer:
            // A negative magnitude is written as 8-byte two's complement; -1 with magnitude 1
            // becomes eight 0xFF bytes. A negative zero falls through and is written as 0.
            if (node.negative && node.integer != 0) {
                out.append(char(0x13));
                appendBigEndian(out, ~node.integer + 1, 8);
            } else if (node.integer > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                out.append(char(0x14));
                appendBigEndian(out, 0, 8);
                appendBigEndian(out, node.integer, 8);
            } else {
                // At most int64 max here, so the 8-byte case, which is read back as signed, stays
                // positive.
                const int size = bytesFor(node.integer);
                out.append(char(0x10 | std::countr_zero(unsigned(size))));
                appendBigEndian(out, node.integer, size);
            }
            break;
        case Kind::Real:
            // Reals are always written as 8-byte doubles, whatever size they were read from.
            out.append(char(0x23));
            appendBigEndian(out, std::bit_cast<std::uint64_t>(node.real), 8);
            break;
        case Kind::Date:
            out.append(char(0x33));
            appendBigEndian(out, std::bit_cast<std::uint64_t>(node.real), 8);
            break;
        case Kind::Uid: {
            const int size = bytesFor(node.integer);
            // The low nibble holds the byte count minus one; 300 gives 0x81 followed by two bytes.
            out.append(char(0x80 | (size - 1)));
            appendBigEndian(out, node.integer, size);
            break;
        }
        case Kind::Data: {
            appendMarker(out, 0x4, node.count);
            const QByteArrayView d = list_.data(node);
            out.append(d.data(), d.size());
            break;
        }
        case Kind::String: {
            const QStringView s = list_.string(node);
            // A string below 0x80 throughout is written one byte per character; otherwise it is
            // written as big-endian UTF-16. node.count counts characters in both cases.
            const bool ascii =
                std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
            appendMarker(out, ascii ? 0x5 : 0x6, node.count);
            const qsizetype at = out.size();
            out.resize(at + s.size() * (ascii ? 1 : 2));
            char* p = out.data() + at;
            for (QChar c : s) {
                if (ascii) {
                    *p++ = char(c.unicode());
                } else {
                    *p++ = char(c.unicode() >> 8);
                    *p++ = char(c.unicode() & 0xFF);
                }
            }
            break;
        }
        case Kind::Array:
        case Kind::Dictionary: {
            const bool dictionary = node.kind == Kind::Dictionary;
            // A dictionary's node.count counts pairs, as the marker needs, while total counts keys
            // and values.
            appendMarker(out, dictionary ? 0xD : 0xA, node.count);
            const std::uint32_t* refs = refs_.data() + object.refsStart;
            const std::uint32_t total = PropertyList::itemCount(node);
            // Keys first, then values.
            if (dictionary) {
                for (std::uint32_t i = 0; i < total; i += 2)
                    appendBigEndian(out, refs[i], refSize);
                for (std::uint32_t i = 1; i < total; i += 2)
                    appendBigEndian(out, refs[i], refSize);
            } else {
                for (std::uint32_t i = 0; i < total; ++i)
                    appendBigEndian(out, refs[i], refSize);
            }
            break;
        }
        }
    }

    // Marks a node or value that has no object number yet.
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    const PropertyList& list_;
    std::vector<Object> objects_;
    std::vector<std::uint32_t> refs_;
    // Object number per node index, used only for containers.
    std::vector<std::uint32_t> containerObject_;
    std::unordered_map<std::u16string_view, std::uint32_t> strings_;
    std::unordered_map<std::string_view, std::uint32_t> data_;
    std::unordered_map<ScalarKey, std::uint32_t, ScalarHash> scalars_;
};

} // namespace

// The Reader holds views into bytes only for the duration of this call.
Result<PropertyList> readBinaryPropertyList(QByteArrayView bytes) {
    return Reader(bytes).read();
}

QByteArray writeBinaryPropertyList(const PropertyList& list) {
    return Writer(list).write();
}
