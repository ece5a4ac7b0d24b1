/*
 * Parses property list text into a flat PropertyList. It holds nodes for strings, data, arrays and
 * dictionaries, keeps all string characters in one shared buffer and all bytes in another, and
 * lays out container children in an items vector. AsciiReader walks the text once with an explicit
 * stack of frames instead of recursion, so nesting is bounded by maxDepth rather than the call
 * stack; step() drives each frame as a small state machine. Children collect in a shared pending
 * list and move into items when their container closes. isAsciiPropertyListText separately decides
 * whether text looks like this form rather than XML.
 */
#include "documents/AsciiPropertyList.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace {

using Kind = PropertyList::Kind;

// Characters 0x80 to 0xFF of the NeXTSTEP character set, which octal escapes
// above \177 name.
constexpr char16_t nextStepHighHalf[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB,
    0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3,
    0x2044, 0x00A5, 0x0192, 0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB,
    0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,
    0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD,
    0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x0141, 0x00D8, 0x0152, 0x00BA,
    0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD,
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD};

// The range 0x09 to 0x0D takes in tab, line feed, vertical tab, form feed and carriage return.
bool isSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == u' ' || c == 0x2028 || c == 0x2029;
}

// readUnquoted stops at the first character outside this set, and any other character where a
// string is expected is an error.
bool isUnquoted(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'/' || c == u':' || c == u'.' || c == u'-';
}

// Returns -1 for anything but 0-9, a-f and A-F, which callers use as the not-a-digit test.
int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// `c` for a message.
QString shown(char16_t c) {
    // Control characters print as a code, so a tab becomes U+0009; everything else is shown in
    // quotes.
    if (c < 0x20 || c == 0x7F)
        return QStringLiteral("U+%1").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("“%1”").arg(QChar(c));
}

QString shown(QStringView s) {
    // Text longer than 40 characters keeps its first 39 plus an ellipsis, so the result never
    // exceeds 40.
    return s.size() <= 40 ? s.toString() : s.first(39).toString() + u'…';
}

class AsciiReader {
public:
    // Holds a raw pointer into the view's UTF-16 data, so the text must outlive the reader.
    explicit AsciiReader(QStringView text)
        : s_(text.utf16())
        , n_(text.size()) {}

    Result<PropertyList> read() {
        // On failure the whole text, plus the offset and cause recorded by fail, go to
        // propertyListTextError.
        if (!parse())
            return propertyListTextError(QStringView(s_, n_), errorAt_, cause_);
        return std::move(list_);
    }

private:
    enum class State : std::uint8_t {
        ArrayValue,      // a value or ")"
        ArrayAfterValue, // "," or ")"
        Key,             // a key or "}" (the end of the text without braces)
        AfterKey,        // "=" or ";"
        Value,           // the value of a key
        AfterValue,      // ";"
    };
    // One open container. pendingFrom is where its children begin in pending_, openedAt is the
    // offset of its bracket for the not-closed message, and state is what it expects next.
    struct Frame {
        std::uint32_t node;
        std::size_t pendingFrom;
        qsizetype openedAt;
        bool dictionary;
        bool braced; // false: the dictionary without braces that is the whole text
        State state;
    };

    // Records the offset and cause and returns false, so every reader can end with return
    // fail(...).
    bool fail(qsizetype at, QString cause) {
        errorAt_ = at;
        cause_ = std::move(cause);
        return false;
    }

    // Moves past white space and comments; false at the end of the text. A
    // comment left open runs to the end.
    bool skipSpace() {
        while (pos_ < n_) {
            const char16_t c = s_[pos_];
            if (isSpace(c)) {
                ++pos_;
            } else if (c == u'/' && pos_ + 1 < n_ && s_[pos_ + 1] == u'/') {
                pos_ += 2;
                // A line comment ends before any line terminator, and the next round skips that
                // terminator as space.
                while (pos_ < n_ && s_[pos_] != u'\n' && s_[pos_] != u'\r' && s_[pos_] != 0x2028 &&
                       s_[pos_] != 0x2029)
                    ++pos_;
            } else if (c == u'/' && pos_ + 1 < n_ && s_[pos_ + 1] == u'*') {
                pos_ += 2;
                while (pos_ < n_ && !(s_[pos_] == u'*' && pos_ + 1 < n_ && s_[pos_ + 1] == u'/'))
                    ++pos_;
                // An unclosed block comment leaves pos_ at n_ after the loop, and min keeps the +2
                // from going past the end.
                pos_ = std::min(pos_ + 2, n_);
            } else {
                return true;
            }
        }
        return false;
    }

    std::uint32_t newNode(Kind kind) {
        list_.nodes.push_back({});
        list_.nodes.back().kind = kind;
        // Nodes are addressed by index, which stays valid as list_.nodes grows, unlike a pointer
        // or reference.
        return std::uint32_t(list_.nodes.size() - 1);
    }

    std::uint32_t stringNode(qsizetype start) {
        const std::uint32_t index = newNode(Kind::String);
        list_.nodes[index].start = std::uint64_t(start);
        // The string is whatever was appended to list_.strings since start: start 10 with a buffer
        // size of 13 gives a count of 3.
        list_.nodes[index].count = std::uint32_t(list_.strings.size() - start);
        return index;
    }

    // The character after a backslash, at pos_, appended to the string.
    void readEscape() {
        const char16_t c = s_[pos_++];
        switch (c) {
        case u'a':
            list_.strings += u'\a';
            return;
        case u'b':
            list_.strings += u'\b';
            return;
        case u'f':
            list_.strings += u'\f';
            return;
        case u'n':
            list_.strings += u'\n';
            return;
        case u'r':
            list_.strings += u'\r';
            return;
        case u't':
            list_.strings += u'\t';
            return;
        case u'v':
            list_.strings += u'\v';
            return;
        case u'U': {
            char16_t unit = 0;
            // Reads up to four hex digits and stops early at a non-digit; \U00e9 gives the unit
            // 0xE9.
            for (int digits = 0; digits < 4 && pos_ < n_ && hexValue(s_[pos_]) >= 0; ++digits)
                unit = char16_t(unit * 16 + hexValue(s_[pos_++]));
            list_.strings += QChar(unit);
            return;
        }
        default:
            break;
        }
        if (c >= u'0' && c <= u'7') {
            // Up to three digits, kept to a byte as the form's readers do.
            unsigned byte = c - u'0';
            for (int digits = 1; digits < 3 && pos_ < n_ && s_[pos_] >= u'0' && s_[pos_] <= u'7';
                 ++digits)
                byte = byte * 8 + unsigned(s_[pos_++] - u'0');
            // Three octal digits reach 0777, which is 511; the mask keeps 255, the table's last
            // index plus 0x80. For example, \101 is 65 and stays 'A', while \777 becomes 255,
            // which is table index 127.
            byte &= 0xFF;
            list_.strings += QChar(byte < 0x80 ? char16_t(byte) : nextStepHighHalf[byte - 0x80]);
            return;
        }
        // Any other character after a backslash, q for example, is kept as itself.
        list_.strings += QChar(c); // \" \' \\ and a backslash before a line break among them
    }

    // At the opening quote.
    bool readQuoted(std::uint32_t& index) {
        const qsizetype from = pos_;
        const char16_t quote = s_[pos_++];
        const qsizetype start = list_.strings.size();
        // Characters between escapes are copied in runs rather than one by one; run marks where
        // the current run began.
        qsizetype run = pos_;
        while (pos_ < n_ && s_[pos_] != quote) {
            if (s_[pos_] != u'\\') {
                ++pos_;
                continue;
            }
            list_.strings.append(QStringView(s_ + run, pos_ - run));
            // A backslash as the last character leaves the loop at the end of the text, which
            // reports the string as not closed.
            if (++pos_ >= n_)
                break;
            readEscape();
            run = pos_;
        }
        if (pos_ >= n_)
            return fail(from, QStringLiteral("A quoted string is not closed."));
        list_.strings.append(QStringView(s_ + run, pos_ - run));
        ++pos_;
        index = stringNode(start);
        return true;
    }

    // At the first character of an unquoted string.
    std::uint32_t readUnquoted() {
        const qsizetype from = pos_;
        while (pos_ < n_ && isUnquoted(s_[pos_]))
            ++pos_;
        // An unquoted string always has at least one character, since readString calls this only
        // when the first one is in the set.
        const qsizetype start = list_.strings.size();
        list_.strings.append(QStringView(s_ + from, pos_ - from));
        return stringNode(start);
    }

    // A string, quoted or not, at pos_; false (with the cause) for anything else.
    bool readString(std::uint32_t& index, const QString& what) {
        const char16_t c = s_[pos_];
        if (c == u'"' || c == u'\'')
            return readQuoted(index);
        if (isUnquoted(c)) {
            index = readUnquoted();
            return true;
        }
        return fail(pos_, QStringLiteral("Found %1 where %2 was expected.").arg(shown(c), what));
    }

    // At "<".
    bool readData(std::uint32_t& index) {
        // Bytes are gathered locally and added to list_.bytes only once the data closes, so the
        // node's start and count describe one contiguous block.
        const qsizetype from = pos_++;
        QByteArray bytes;
        for (;;) {
            // Only space, tab, line feed, carriage return and the two Unicode separators may sit
            // between bytes. A vertical tab or a comment fails as a non-digit.
            while (pos_ < n_ && (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\n' ||
                                 s_[pos_] == u'\r' || s_[pos_] == 0x2028 || s_[pos_] == 0x2029))
                ++pos_;
            if (pos_ >= n_)
                return fail(from, QStringLiteral("The data is not closed with “>”."));
            if (s_[pos_] == u'>') {
                ++pos_;
                break;
            }
            const int high = hexValue(s_[pos_]);
            if (high < 0)
                return fail(
                    pos_,
                    QStringLiteral("%1 is not a hexadecimal digit of data.").arg(shown(s_[pos_])));
            // The two digits of a byte must be adjacent: <0a1B> gives the bytes 0x0A and 0x1B, but
            // <0 a> fails here.
            if (pos_ + 1 >= n_ || hexValue(s_[pos_ + 1]) < 0)
                return fail(pos_, QStringLiteral("The data needs two hexadecimal digits for "
                                                 "each byte."));
            bytes.append(char(high * 16 + hexValue(s_[pos_ + 1])));
            pos_ += 2;
        }
        index = newNode(Kind::Data);
        list_.nodes[index].start = std::uint64_t(list_.bytes.size());
        list_.nodes[index].count = std::uint32_t(bytes.size());
        list_.bytes.append(bytes);
        return true;
    }

    bool open(bool dictionary, qsizetype at) {
        // frames_ holds one frame per open container, so its size is the current depth.
        if (frames_.size() >= std::size_t(PropertyList::maxDepth))
            return fail(at, QStringLiteral("The property list nests more than %1 levels deep.")
                                .arg(PropertyList::maxDepth));
        const std::uint32_t index = newNode(dictionary ? Kind::Dictionary : Kind::Array);
        // This container's children will start at the current end of pending_. A dictionary first
        // expects a key, and an array a value.
        frames_.push_back({index, pending_.size(), at, dictionary, true,
                           dictionary ? State::Key : State::ArrayValue});
        return true;
    }

    void attach(std::uint32_t index) {
        if (frames_.empty()) {
            // With no open container the value is the whole list's root; inside one, it waits in
            // pending_ until that container closes.
            list_.root = index;
            haveRoot_ = true;
        } else {
            pending_.push_back(index);
        }
    }

    void close() {
        // The frame is copied rather than referenced, because pop_back ends its lifetime.
        const Frame frame = frames_.back();
        frames_.pop_back();
        PropertyList::Node& node = list_.nodes[frame.node];
        const std::size_t count = pending_.size() - frame.pendingFrom;
        node.start = list_.items.size();
        // A dictionary's pending items alternate key and value, so six items give count 3. The
        // children move into items as one block starting at start.
        node.count = std::uint32_t(frame.dictionary ? count / 2 : count);
        list_.items.insert(list_.items.end(), pending_.begin() + qsizetype(frame.pendingFrom),
                           pending_.end());
        // Inner containers close before outer ones, so their children are already in items, and
        // the outer block holds only its direct children.
        pending_.resize(frame.pendingFrom);
        // The finished container becomes a child of its parent, or the root when none is open.
        attach(frame.node);
    }

    // A value at pos_ (not at the end): a leaf is read and attached, a
    // container is opened.
    bool readValue() {
        const char16_t c = s_[pos_];
        std::uint32_t index = 0;
        if (c == u'{' || c == u'(') {
            ++pos_;
            // A container only opens here; step() reads its contents later on the new frame.
            return open(c == u'{', pos_ - 1);
        }
        if (c == u'<') {
            if (!readData(index))
                return false;
        } else if (!readString(index, QStringLiteral("a value"))) {
            return false;
        }
        attach(index);
        return true;
    }

    // The key `back` places from the end of the pending items, quoted for a message.
    QString pendingKey(std::size_t back) const {
        // pending_ ends with the key when back is 1, or with the key and then its value when back
        // is 2.
        return QStringLiteral("“%1”").arg(
            shown(list_.string(list_.nodes[pending_[pending_.size() - back]])));
    }

    // One step of the innermost container.
    bool step() {
        Frame& frame = frames_.back();
        const bool more = skipSpace();
        // Only the unbraced dictionary may meet the end of the text; for a braced container that
        // is the not-closed error.
        if (!more && frame.braced)
            return fail(
                frame.openedAt,
                QStringLiteral("%1 is not closed.").arg(shown(frame.dictionary ? u'{' : u'(')));
        // At the end of the text c is 0. That matches no punctuation, so each state falls to its
        // own error, except Key, which closes the dictionary.
        const char16_t c = more ? s_[pos_] : 0;
        switch (frame.state) {
        case State::ArrayValue:
            if (c == u')') {
                ++pos_;
                close();
                return true;
            }
            // The state is set before readValue because opening a container pushes onto frames_.
            // That push may reallocate and leave frame dangling.
            frame.state = State::ArrayAfterValue;
            return readValue();
        case State::ArrayAfterValue:
            if (c == u',') {
                ++pos_;
                frame.state = State::ArrayValue;
                return true;
            }
            if (c == u')') {
                ++pos_;
                close();
                return true;
            }
            return fail(pos_, QStringLiteral("An array needs “,” between its values and “)” at "
                                             "its end; found %1.")
                                  .arg(shown(c)));
        case State::Key: {
            // For the unbraced dictionary only the end of the text closes it; a "}" there fails as
            // a key.
            if (!more || (frame.braced && c == u'}')) {
                pos_ += more ? 1 : 0;
                close();
                return true;
            }
            std::uint32_t key = 0;
            if (!readString(key, QStringLiteral("a key")))
                return false;
            pending_.push_back(key);
            frame.state = State::AfterKey;
            return true;
        }
        case State::AfterKey:
            if (c == u'=') {
                ++pos_;
                frame.state = State::Value;
                return true;
            }
            if (c == u';') {
                // A key alone stands for itself.
                const PropertyList::Node key = list_.nodes[pending_.back()];
                // The value node copies the key's start and count, sharing its characters in
                // strings, so { a; } gives a = a. key is a copy because newNode grows nodes and
                // could move what a reference points to.
                pending_.push_back(newNode(Kind::String));
                list_.nodes.back().start = key.start;
                list_.nodes.back().count = key.count;
                frame.state = State::AfterValue;
                return true;
            }
            // At the end of the text the error points at n_, since pos_ holds no character.
            return fail(more ? pos_ : n_,
                        QStringLiteral("The key %1 needs “=” and a value.").arg(pendingKey(1)));
        case State::Value:
            if (!more)
                return fail(n_, QStringLiteral("The key %1 has no value.").arg(pendingKey(1)));
            frame.state = State::AfterValue;
            return readValue();
        case State::AfterValue:
            if (c == u';') {
                ++pos_;
                frame.state = State::Key;
                return true;
            }
            return fail(
                more ? pos_ : n_,
                QStringLiteral("The value of the key %1 needs “;” after it.").arg(pendingKey(2)));
        }
        return true;
    }

    bool readContainers() {
        while (!frames_.empty()) {
            if (!step())
                return false;
        }
        return true;
    }

    bool parse() {
        if (pos_ < n_ && s_[pos_] == 0xFEFF)
            ++pos_;
        const qsizetype begin = pos_;
        if (!skipSpace())
            return fail(n_, QStringLiteral("The text does not begin with a property list."));
        // A root that is not a container or data may instead be the first key of a dictionary
        // written without braces.
        const bool rootIsString = s_[pos_] != u'{' && s_[pos_] != u'(' && s_[pos_] != u'<';
        if (!readValue() || !readContainers())
            return false;
        // With nothing after the root, a lone string or a container that closed is the whole list.
        if (!skipSpace())
            return haveRoot_;
        if (!rootIsString)
            return fail(pos_, QStringLiteral("Nothing may follow the end of the property list."));
        // Keys and values without the braces: the whole text is a dictionary.
        list_ = PropertyList();
        // For example, "a = b;" first reads a as the root string, finds "=" left over, and starts
        // again from the beginning as an unbraced dictionary. The nodes and strings made so far
        // are dropped.
        haveRoot_ = false;
        pos_ = begin;
        // This frame has pendingFrom 0 and braced false. haveRoot_ becomes true only when it
        // closes at the end of the text.
        frames_.push_back({newNode(Kind::Dictionary), 0, begin, true, false, State::Key});
        return readContainers() && haveRoot_;
    }

    const char16_t* s_;
    qsizetype n_;
    qsizetype pos_ = 0;
    PropertyList list_;
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> pending_;
    bool haveRoot_ = false;
    qsizetype errorAt_ = 0;
    QString cause_;
};

} // namespace

Result<PropertyList> readAsciiPropertyList(QStringView text) {
    return AsciiReader(text).read();
}

bool isAsciiPropertyListText(QStringView text) {
    qsizetype at = 0;
    // Skips a byte order mark and white space, but not comments; empty or all-space text is not
    // this form.
    if (at < text.size() && text[at] == QChar(0xFEFF))
        ++at;
    while (at < text.size() && isSpace(text[at].unicode()))
        ++at;
    if (at >= text.size())
        return false;
    // Any text that does not start with < is taken as this form.
    if (text[at] != u'<')
        return true;
    // Data holds hexadecimal digits and white space; an XML tag or
    // declaration has a letter beyond F, "?" or "!" before its end.
    for (++at; at < text.size() && text[at] != u'>'; ++at) {
        // <?xml and <plist stop here at ? or p. <0a1b>, and a < with no closing >, count as this
        // form.
        if (hexValue(text[at].unicode()) < 0 && !isSpace(text[at].unicode()))
            return false;
    }
    return true;
}
