/*
 * Converts between PropertyList and XML property-list text. XmlWriter walks the node tree
 * depth-first with an explicit stack, writing each container's tags around its items and each leaf
 * as one element, with markup characters escaped and dates turned from seconds since 2001 into
 * calendar text. XmlReader scans the UTF-16 text by hand, keeping open containers as frames and
 * the finished children of every open container in one pending list. Closing a container moves its
 * run of pending children into the list's items, so each container's items end up contiguous. The
 * first error stops the read and records a position and message, which read turns into the failure
 * result.
 */
#include "documents/XmlPropertyList.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using Kind = PropertyList::Kind;

// Days between 1970-01-01 and the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts February's leap day at the end of the year, so January and
    // February belong to the year before; e.g. 2001-01-01 is day 306 of the March-based year 2000.
    y -= m <= 2;
    // Each 400-year era holds 146097 days; subtracting 399 first makes the division round down for
    // negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // (153 * mp + 2) / 5 is the number of days before month mp of the March-based year, e.g. 31
    // for April (mp 1).
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    // yoe / 4 - yoe / 100 adds the leap days of the era's earlier years; the 400-year leap day
    // falls at the era's end.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Inverse of daysFromCivil: e.g. 11322 gives 2000-12-31 and 0 gives 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March-based year: January and February were counted in the year before.
    y += m <= 2;
}

// Days from 1970-01-01 to 2001-01-01, 31 years of 365 days plus 8 leap days; property-list dates
// count seconds from the later date.
constexpr std::int64_t days1970To2001 = 11323;

// The decimal digits after the point of `value` (in [0, 1)), exactly, without
// trailing zeros.
std::string exactDigits(double value) {
    // A double in [0, 1) has at most 1074 digits after the point in its exact decimal form, so
    // 1100 fixed digits show it exactly and 1200 bytes hold them with the leading "0.".
    char buffer[1200];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1100).ptr;
    std::string digits(buffer + 2, end); // after "0."
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// The digits of 1 - 0.d1...dn for the digits of 0.d1...dn (the last not 0).
std::string complementDigits(std::string digits) {
    // Each digit but the last is taken from 9 and the last from 10, which is the subtraction with
    // its borrows: "25" gives "75", since 1 - 0.25 = 0.75.
    for (std::size_t i = 0; i < digits.size(); ++i)
        digits[i] = char('0' + (i + 1 == digits.size() ? 10 : 9) - (digits[i] - '0'));
    return digits;
}

// The writer ------------------------------------------------------------------

class XmlWriter {
public:
    // Holds the list by reference, so the list must outlive the writer; write moves its output
    // away and is meant to run once.
    explicit XmlWriter(const PropertyList& list)
        : list_(list) {}

    QString write() {
        // Only a size hint: the string pool, twice the data bytes for base64 and line breaks, and
        // a few characters per node.
        out_.reserve(qsizetype(list_.strings.size() + list_.bytes.size() * 2 +
                               list_.nodes.size() * 24 + 256));
        out_ += QLatin1StringView("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n");
        // One open container: its node and the position of the next item to write.
        struct Frame {
            std::uint32_t node;
            std::uint32_t next;
        };
        std::vector<Frame> stack;
        // A dictionary key is written as <key> from its string; a non-empty container gets its
        // start tag and a frame for the loop below to fill; an empty one is written self-closed
        // with no frame; anything else is a leaf.
        auto emit = [&](std::uint32_t index, bool asKey) {
            const PropertyList::Node& node = list_.nodes[index];
            const int depth = int(stack.size());
            if (asKey) {
                indent(depth);
                out_ += QLatin1StringView("<key>");
                escape(list_.string(node));
                out_ += QLatin1StringView("</key>\n");
                return;
            }
            if (node.kind == Kind::Array || node.kind == Kind::Dictionary) {
                const bool dictionary = node.kind == Kind::Dictionary;
                indent(depth);
                if (node.count == 0) {
                    out_ += QLatin1StringView(dictionary ? "<dict/>\n" : "<array/>\n");
                    return;
                }
                out_ += QLatin1StringView(dictionary ? "<dict>\n" : "<array>\n");
                stack.push_back({index, 0});
                return;
            }
            leaf(node, depth);
        };
        // A root that is not a container pushes no frame, so the loop below does not run.
        emit(list_.root, false);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const PropertyList::Node& node = list_.nodes[frame.node];
            // All items written: the frame is popped before indenting, so the end tag sits at the
            // container's own depth, level with its start tag.
            if (frame.next == PropertyList::itemCount(node)) {
                const bool dictionary = node.kind == Kind::Dictionary;
                stack.pop_back();
                indent(int(stack.size()));
                out_ += QLatin1StringView(dictionary ? "</dict>\n" : "</array>\n");
                continue;
            }
            const std::uint32_t item = list_.itemsOf(node)[frame.next];
            // Dictionary items alternate key and value, so even positions are keys.
            const bool asKey = node.kind == Kind::Dictionary && frame.next % 2 == 0;
            // Advanced before emit, because emit may push a frame, which can reallocate the stack
            // and leave `frame` dangling.
            ++frame.next;
            emit(item, asKey);
        }
        out_ += QLatin1StringView("</plist>\n");
        return std::move(out_);
    }

private:
    void indent(int depth) { out_.append(QString(depth, u'\t')); }

    void ascii(const char* s, std::size_t n) { out_.append(QLatin1StringView(s, qsizetype(n))); }

    // Copies runs of ordinary characters in one append and replaces each other character: & < > by
    // named entities, and control characters other than tab and newline, U+007F to U+009F, U+FFFE
    // and U+FFFF by numeric references, e.g. a carriage return becomes &#13;.
    void escape(QStringView s) {
        const char16_t* p = s.utf16();
        const qsizetype n = s.size();
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            const bool plain = c >= 0x20 ? (c != u'&' && c != u'<' && c != u'>' &&
                                            (c < 0x7F || c > 0x9F) && c != 0xFFFE && c != 0xFFFF)
                                         : (c == u'\t' || c == u'\n');
            if (plain)
                continue;
            // Flushes the ordinary run before this character; the next run starts just after it.
            out_.append(QStringView(p + run, i - run));
            run = i + 1;
            switch (c) {
            case u'&':
                out_ += QLatin1StringView("&amp;");
                break;
            case u'<':
                out_ += QLatin1StringView("&lt;");
                break;
            case u'>':
                out_ += QLatin1StringView("&gt;");
                break;
            default: {
                char buffer[16];
                const int length = std::snprintf(buffer, sizeof buffer, "&#%u;", unsigned(c));
                ascii(buffer, std::size_t(length));
            }
            }
        }
        // The run left after the last replaced character, or the whole string when none was
        // replaced.
        out_.append(QStringView(p + run, n - run));
    }

    // Writes one non-container value starting at `depth`; data and UID values span several lines,
    // each indented.
    void leaf(const PropertyList::Node& node, int depth) {
        indent(depth);
        char buffer[512];
        switch (node.kind) {
        case Kind::String:
            out_ += QLatin1StringView("<string>");
            escape(list_.string(node));
            out_ += QLatin1StringView("</string>\n");
            break;
        case Kind::Boolean:
            out_ += QLatin1StringView(node.integer ? "<true/>\n" : "<false/>\n");
            break;
        case Kind::Integer: {
            out_ += QLatin1StringView("<integer>");
            // The node holds the magnitude with a separate sign, so a negative zero is written as
            // 0; e.g. magnitude 5 with the sign set gives <integer>-5</integer>.
            if (node.negative && node.integer != 0)
                out_ += u'-';
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, node.integer).ptr;
            ascii(buffer, std::size_t(end - buffer));
            out_ += QLatin1StringView("</integer>\n");
            break;
        }
        case Kind::Real: {
            out_ += QLatin1StringView("<real>");
            if (std::isnan(node.real)) {
                out_ += QLatin1StringView("nan");
            } else if (std::isinf(node.real)) {
                // These spellings are the ones readReal accepts back.
                out_ += QLatin1StringView(node.real > 0 ? "+infinity" : "-infinity");
            } else {
                // The shortest digits that read back as the same double, e.g. 0.1 rather than its
                // exact binary expansion.
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, node.real).ptr;
                ascii(buffer, std::size_t(end - buffer));
            }
            out_ += QLatin1StringView("</real>\n");
            break;
        }
        case Kind::Date: {
            // Whole seconds as a calendar date, and the rest, which is exact
            // in a double, with the fewest digits that read back the same;
            // within the second before 2001 the rest may not be a double,
            // and its exact digits are written.
            const double whole = std::floor(node.real);
            const double fraction = node.real - whole;
            // Only values in (-1, 0), which all fall in the second 2000-12-31T23:59:59.
            const bool lastSecond = node.real < 0 && node.real > -1;
            const std::int64_t seconds = std::int64_t(whole);
            // Floor division of the whole seconds into days and seconds of the day; e.g. -1 gives
            // days -1 and inDay 86399, that is 23:59:59 on the day before 2001-01-01.
            std::int64_t days = seconds / 86400;
            std::int64_t inDay = seconds % 86400;
            if (inDay < 0) {
                inDay += 86400;
                --days;
            }
            std::int64_t year;
            unsigned month, day;
            civilFromDays(days + days1970To2001, year, month, day);
            int length = std::snprintf(
                buffer, sizeof buffer, "<date>%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                static_cast<long long>(year), month, day, static_cast<long long>(inDay / 3600),
                static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60));
            ascii(buffer, std::size_t(length));
            // e.g. -0.25: whole -1 writes 2000-12-31T23:59:59, then the exact digits of 0.25,
            // "25", complemented to "75", give .75.
            if (lastSecond) {
                out_ += u'.';
                const std::string digits = complementDigits(exactDigits(-node.real));
                ascii(digits.data(), digits.size());
            } else if (fraction > 0) {
                // The fraction is in (0, 1), so its fixed form always starts with "0.".
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, fraction,
                                               std::chars_format::fixed)
                                     .ptr;
                ascii(buffer + 1, std::size_t(end - buffer - 1)); // ".25" of "0.25"
            }
            out_ += QLatin1StringView("Z</date>\n");
            break;
        }
        case Kind::Data: {
            const QByteArrayView d = list_.data(node);
            // An empty value stays on one line; otherwise the base64 text is split into lines of
            // 76 characters, each indented at the element's depth, e.g. 100 bytes encode to 136
            // characters, written as lines of 76 and 60.
            if (d.isEmpty()) {
                out_ += QLatin1StringView("<data></data>\n");
                break;
            }
            out_ += QLatin1StringView("<data>\n");
            const QByteArray encoded = d.toByteArray().toBase64();
            for (qsizetype at = 0; at < encoded.size(); at += 76) {
                indent(depth);
                out_ += QLatin1StringView(encoded.constData() + at,
                                          std::min<qsizetype>(76, encoded.size() - at));
                out_ += u'\n';
            }
            indent(depth);
            out_ += QLatin1StringView("</data>\n");
            break;
        }
        case Kind::Uid: {
            // A UID is written as a one-entry dictionary from CF$UID to its number; closeContainer
            // in the reader turns that form back into a UID.
            out_ += QLatin1StringView("<dict>\n");
            indent(depth + 1);
            out_ += QLatin1StringView("<key>CF$UID</key>\n");
            indent(depth + 1);
            out_ += QLatin1StringView("<integer>");
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, node.integer).ptr;
            ascii(buffer, std::size_t(end - buffer));
            out_ += QLatin1StringView("</integer>\n");
            indent(depth);
            out_ += QLatin1StringView("</dict>\n");
            break;
        }
        // Containers are written by write itself and never reach here.
        case Kind::Array:
        case Kind::Dictionary:
            break;
        }
    }

    const PropertyList& list_;
    QString out_;
};

// The reader ------------------------------------------------------------------

bool isSpace(char16_t c) {
    // XML whitespace only; other Unicode spaces count as content.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Lets indented content such as <integer> 5 </integer> read as 5.
QStringView trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isSpace(s[b].unicode()))
        ++b;
    while (e > b && isSpace(s[e - 1].unicode()))
        --e;
    return s.sliced(b, e - b);
}

// `s` for a message: at most 40 characters, the rest elided.
QString shown(QStringView s) {
    s = trimmed(s);
    // e.g. a 50-character text shows as its first 39 characters and an ellipsis.
    return s.size() <= 40 ? s.toString() : s.first(39).toString() + u'…';
}

// The ASCII characters of `s`, or nothing when it holds anything else.
bool toAscii(QStringView s, std::string& out) {
    // Fails at the first character from U+0080 up; `out` then holds only the ASCII prefix before
    // it.
    out.clear();
    out.reserve(std::size_t(s.size()));
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

class XmlReader {
public:
    // Keeps a pointer into `text` without copying, so the text must outlive the reader; read moves
    // the list away and is meant to run once.
    explicit XmlReader(QStringView text)
        : s_(text.utf16())
        , n_(text.size()) {}

    Result<PropertyList> read() {
        if (!parse())
            return propertyListTextError(QStringView(s_, n_), errorAt_, cause_);
        return std::move(list_);
    }

private:
    // One open container. pendingFrom is where its items begin in pending_; openedAt is its start
    // tag, for the error when it never closes; in a dictionary, expectValue says a key has been
    // read and its value is due, and keyAt is that key's tag.
    struct Frame {
        std::uint32_t node;
        qsizetype pendingFrom;
        qsizetype openedAt;
        bool dictionary;
        bool expectValue;
        qsizetype keyAt;
    };

    // Every caller passes this false straight back up, so parsing stops at the first recorded
    // error.
    bool fail(qsizetype at, QString cause) {
        errorAt_ = at;
        cause_ = std::move(cause);
        return false;
    }

    // Whether the ASCII `literal` begins at pos_, without moving; false when the text ends first.
    bool at(const char* literal) const {
        const qsizetype length = qsizetype(std::strlen(literal));
        if (n_ - pos_ < length)
            return false;
        for (qsizetype i = 0; i < length; ++i) {
            if (s_[pos_ + i] != char16_t(literal[i]))
                return false;
        }
        return true;
    }

    // Moves past `end`, or fails with `what` when it never comes.
    bool skipPast(const char* end, qsizetype from, const QString& what) {
        // Scans one position at a time; on failure the error points at `from`, the construct's
        // opening, not at the end of the text.
        while (pos_ < n_) {
            if (at(end)) {
                pos_ += qsizetype(std::strlen(end));
                return true;
            }
            ++pos_;
        }
        return fail(from, what);
    }

    void skipSpace() {
        while (pos_ < n_ && isSpace(s_[pos_]))
            ++pos_;
    }

    // Whitespace, comments and processing instructions.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (at("<!--")) {
                const qsizetype from = pos_;
                // Skipping "<!--" before searching keeps "<!-->" from counting as a closed
                // comment.
                pos_ += 4;
                if (!skipPast("-->", from, QStringLiteral("A comment is not closed.")))
                    return false;
            } else if (at("<?")) {
                const qsizetype from = pos_;
                if (!skipPast("?>", from,
                              QStringLiteral("A processing instruction is not "
                                             "closed.")))
                    return false;
            } else {
                return true;
            }
        }
    }

    // Anything but whitespace and markup delimiters, so names are not checked against XML's name
    // rules; readName returns an empty view when pos_ is on a delimiter.
    static bool isNameCharacter(char16_t c) {
        return !(isSpace(c) || c == u'/' || c == u'>' || c == u'<' || c == u'=' || c == u'"' ||
                 c == u'\'' || c == u'&');
    }

    QStringView readName() {
        const qsizetype from = pos_;
        while (pos_ < n_ && isNameCharacter(s_[pos_]))
            ++pos_;
        return QStringView(s_ + from, pos_ - from);
    }

    // At '<': reads the element's name and attributes up to '>' or '/>'.
    bool readStartTag(QStringView& name, bool& selfClosing) {
        // Attributes are checked for form only (name, '=', quoted value) and then discarded; e.g.
        // <plist version="1.0"> gives the name plist with selfClosing false.
        const qsizetype from = pos_;
        ++pos_;
        name = readName();
        if (name.isEmpty())
            return fail(from, QStringLiteral("A tag has no name."));
        for (;;) {
            const qsizetype before = pos_;
            skipSpace();
            if (pos_ >= n_)
                return fail(from, QStringLiteral("The tag <%1> is not closed.").arg(shown(name)));
            if (s_[pos_] == u'>') {
                ++pos_;
                selfClosing = false;
                return true;
            }
            if (at("/>")) {
                pos_ += 2;
                selfClosing = true;
                return true;
            }
            const QStringView attribute = readName();
            if (attribute.isEmpty() || pos_ == before)
                return fail(pos_, QStringLiteral("The tag <%1> is malformed.").arg(shown(name)));
            skipSpace();
            if (pos_ >= n_ || s_[pos_] != u'=')
                return fail(pos_, QStringLiteral("The attribute %1 of <%2> has no value.")
                                      .arg(shown(attribute), shown(name)));
            ++pos_;
            skipSpace();
            if (pos_ >= n_ || (s_[pos_] != u'"' && s_[pos_] != u'\''))
                return fail(pos_, QStringLiteral("The value of the attribute %1 of <%2> is not "
                                                 "quoted.")
                                      .arg(shown(attribute), shown(name)));
            const char16_t quote = s_[pos_++];
            // A value ends at its own kind of quote; meeting '<' or the end of the text first
            // means the tag is not closed.
            while (pos_ < n_ && s_[pos_] != quote && s_[pos_] != u'<')
                ++pos_;
            if (pos_ >= n_ || s_[pos_] != quote)
                return fail(from, QStringLiteral("The tag <%1> is not closed.").arg(shown(name)));
            ++pos_;
        }
    }

    // At "</": reads the end tag, which must close `name`.
    bool readEndTag(QStringView name) {
        // Whitespace may come before '>'; a wrong name is reported at this end tag.
        const qsizetype from = pos_;
        pos_ += 2;
        const QStringView found = readName();
        skipSpace();
        if (pos_ >= n_ || s_[pos_] != u'>')
            return fail(from, QStringLiteral("The end tag </%1> is malformed.").arg(shown(found)));
        ++pos_;
        if (found != name)
            return fail(from, QStringLiteral("Found </%1> where </%2> was expected.")
                                  .arg(shown(found), shown(name)));
        return true;
    }

    // The character content of `name` up to its end tag, entities and CDATA
    // resolved, appended to `out`.
    bool readContent(QStringView name, qsizetype openedAt, QString& out) {
        // Plain characters are copied in runs; each '&', CDATA section or comment interrupts the
        // run, and the end tag ends the content. Any other markup, a processing instruction
        // included, counts as a child element and fails. E.g. a&amp;<![CDATA[<b>]]>c appends
        // a&<b>c.
        qsizetype run = pos_;
        while (pos_ < n_) {
            const char16_t c = s_[pos_];
            if (c != u'<' && c != u'&') {
                ++pos_;
                continue;
            }
            out.append(QStringView(s_ + run, pos_ - run));
            if (c == u'&') {
                if (!readReference(out))
                    return false;
            } else if (at("</")) {
                return readEndTag(name);
            } else if (at("<![CDATA[")) {
                const qsizetype from = pos_;
                pos_ += 9;
                const qsizetype start = pos_;
                if (!skipPast("]]>", from, QStringLiteral("A CDATA section is not closed.")))
                    return false;
                // The section's text without the "]]>" that skipPast moved past, taken literally
                // with no entity handling.
                out.append(QStringView(s_ + start, pos_ - 3 - start));
            } else if (at("<!--")) {
                const qsizetype from = pos_;
                if (!skipPast("-->", from, QStringLiteral("A comment is not closed.")))
                    return false;
            } else {
                return fail(pos_,
                            QStringLiteral("<%1> cannot hold other elements.").arg(shown(name)));
            }
            run = pos_;
        }
        // The text ended first; the error points at the element's start tag.
        return fail(openedAt, QStringLiteral("<%1> is not closed.").arg(shown(name)));
    }

    bool readReference(QString& out) {
        const qsizetype from = pos_;
        // The entity name may be at most 11 characters; with no ';' by then the '&' is reported as
        // a bare ampersand.
        qsizetype end = pos_ + 1;
        while (end < n_ && end - pos_ < 12 && s_[end] != u';')
            ++end;
        if (end >= n_ || s_[end] != u';')
            return fail(from, QStringLiteral("A “&” does not begin an entity; write &amp;amp; "
                                             "for the character."));
        const QStringView entity(s_ + pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (entity == u"lt")
            out += u'<';
        else if (entity == u"gt")
            out += u'>';
        else if (entity == u"amp")
            out += u'&';
        else if (entity == u"quot")
            out += u'"';
        else if (entity == u"apos")
            out += u'\'';
        else if (entity.startsWith(u'#')) {
            // Decimal or hexadecimal (x or X) code points; surrogates and values above U+10FFFF
            // are refused, and e.g. &#x1F600; appends the surrogate pair of U+1F600.
            std::string digits;
            const bool hex = entity.size() > 1 && (entity[1] == u'x' || entity[1] == u'X');
            std::uint32_t code = 0;
            if (!toAscii(entity.sliced(hex ? 2 : 1), digits) || digits.empty() ||
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10)
                        .ptr != digits.data() + digits.size() ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return fail(from,
                            QStringLiteral("&%1; is not a valid character.").arg(shown(entity)));
            const char32_t c = code;
            out.append(QString::fromUcs4(&c, 1));
        } else {
            return fail(from, QStringLiteral("The entity &%1; is unknown.").arg(shown(entity)));
        }
        return true;
    }

    // Nodes are zero-initialised and appended, so an index is fixed when the element opens; a
    // container's node therefore precedes its children's.
    std::uint32_t newNode(Kind kind) {
        list_.nodes.push_back({});
        list_.nodes.back().kind = kind;
        return std::uint32_t(list_.nodes.size() - 1);
    }

    // An optional sign, then decimal digits, with surrounding whitespace allowed; the magnitude
    // goes in node.integer and the sign in node.negative. Negatives reach 2^63 so that
    // -9223372036854775808 fits and one less fails; -0 is stored unsigned.
    bool readInteger(QStringView text, qsizetype from, PropertyList::Node& node) {
        QStringView digits = trimmed(text);
        if (!digits.isEmpty() && (digits[0] == u'-' || digits[0] == u'+')) {
            node.negative = digits[0] == u'-';
            digits = digits.sliced(1);
        }
        std::string ascii;
        const auto bad = [&] {
            return fail(from, QStringLiteral("“%1” is not an integer.").arg(shown(text)));
        };
        if (!toAscii(digits, ascii) || ascii.empty())
            return bad();
        for (char c : ascii) {
            if (c < '0' || c > '9')
                return bad();
        }
        const auto result =
            std::from_chars(ascii.data(), ascii.data() + ascii.size(), node.integer);
        if (result.ec != std::errc() || (node.negative && node.integer > (std::uint64_t(1) << 63)))
            return fail(from, QStringLiteral("The integer %1 is out of range.").arg(shown(text)));
        if (node.integer == 0)
            node.negative = false;
        return true;
    }

    // nan, inf and infinity match case-insensitively, the infinities with an optional sign such as
    // the writer's +infinity. Otherwise the sign is removed by hand and the rest must start with a
    // digit or '.', so only plain decimals reach from_chars; e.g. 1e400 is reported as out of
    // range.
    bool readReal(QStringView text, qsizetype from, double& value) {
        const QStringView t = trimmed(text);
        const auto bad = [&] {
            return fail(from, QStringLiteral("“%1” is not a number.").arg(shown(text)));
        };
        std::string ascii;
        if (!toAscii(t, ascii) || ascii.empty())
            return bad();
        std::string lower = ascii;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "nan") {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        const bool minus = lower[0] == '-';
        const std::string unsignedText =
            lower[0] == '-' || lower[0] == '+' ? lower.substr(1) : lower;
        if (unsignedText == "inf" || unsignedText == "infinity") {
            value = minus ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
            return true;
        }
        if (unsignedText.empty() ||
            !(std::isdigit(static_cast<unsigned char>(unsignedText[0])) || unsignedText[0] == '.'))
            return bad();
        const auto result =
            std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
        if (result.ptr != unsignedText.data() + unsignedText.size())
            return bad();
        if (result.ec != std::errc())
            return fail(from, QStringLiteral("The number %1 is out of range.").arg(shown(text)));
        if (minus)
            value = -value;
        return true;
    }

    // The layout is fixed: a four-digit year and two-digit fields at set offsets, an optional
    // fraction after '.', then Z, so at least 20 characters. E.g. 2001-01-02T00:00:01.5Z gives day
    // 1, 86401 whole seconds, plus 0.5.
    bool readDate(QStringView text, qsizetype from, double& value) {
        const auto bad = [&] {
            return fail(from, QStringLiteral("“%1” is not a date of the form "
                                             "2001-01-31T12:00:00Z.")
                                  .arg(shown(text)));
        };
        std::string a;
        if (!toAscii(trimmed(text), a) || a.size() < 20)
            return bad();
        const auto digits = [&](std::size_t at, std::size_t count, unsigned& out) {
            out = 0;
            for (std::size_t i = at; i < at + count; ++i) {
                if (a[i] < '0' || a[i] > '9')
                    return false;
                out = out * 10 + unsigned(a[i] - '0');
            }
            return true;
        };
        unsigned year, month, day, hour, minute, second;
        if (!digits(0, 4, year) || a[4] != '-' || !digits(5, 2, month) || a[7] != '-' ||
            !digits(8, 2, day) || a[10] != 'T' || !digits(11, 2, hour) || a[13] != ':' ||
            !digits(14, 2, minute) || a[16] != ':' || !digits(17, 2, second) || a.back() != 'Z')
            return bad();
        std::string fractionDigits;
        if (a.size() > 20) {
            if (a[19] != '.' || a.size() == 21)
                return bad();
            fractionDigits = a.substr(20, a.size() - 21);
            for (const char c : fractionDigits) {
                if (c < '0' || c > '9')
                    return bad();
            }
            // Trailing zeros are dropped so the last fraction digit is never 0, as
            // complementDigits needs; an all-zero fraction becomes a whole second.
            while (!fractionDigits.empty() && fractionDigits.back() == '0')
                fractionDigits.pop_back();
        }
        // February allows 29 here; the leap test refuses it in other years, e.g. 1900, divisible
        // by 100 but not by 400.
        static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] ||
            (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
            return fail(from, QStringLiteral("The date %1 does not exist.").arg(shown(text)));
        const std::int64_t days = daysFromCivil(year, month, day) - days1970To2001;
        const std::int64_t whole = days * 86400 + hour * 3600 + minute * 60 + second;
        if (fractionDigits.empty()) {
            value = double(whole);
            return true;
        }
        // In the second before 2001 the value is -(1 - fraction), read in
        // one rounding from its exact digits.
        const bool lastSecond = whole == -1;
        // e.g. 2000-12-31T23:59:59.75Z: whole is -1, "75" complements to "25", and the value is
        // -0.25, the same the writer starts from.
        const std::string decimal =
            "0." + (lastSecond ? complementDigits(fractionDigits) : fractionDigits);
        double fraction = 0;
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
        value = lastSecond ? -fraction : double(whole) + fraction;
        return true;
    }

    // Whitespace anywhere is dropped, since the writer breaks and indents the lines; the rest must
    // be strict base64. The decoded bytes go at the end of the shared byte pool, with the node
    // recording where they start and how many.
    bool readData(QStringView text, qsizetype from, PropertyList::Node& node) {
        QByteArray compact;
        compact.reserve(text.size());
        for (QChar c : text) {
            if (isSpace(c.unicode()))
                continue;
            if (c.unicode() >= 0x80)
                return fail(from, QStringLiteral("The data is not valid base64."));
            compact.append(char(c.unicode()));
        }
        auto decoded = QByteArray::fromBase64Encoding(
            compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(from, QStringLiteral("The data is not valid base64."));
        node.start = std::uint64_t(list_.bytes.size());
        node.count = std::uint32_t(decoded.decoded.size());
        list_.bytes.append(decoded.decoded);
        return true;
    }

    // A value element whose start tag has been read. Containers are opened on
    // the stack; anything else is read whole. The node is added to the items
    // of the enclosing container, or becomes the root.
    bool readValue(QStringView name, bool selfClosing, qsizetype tagAt) {
        std::uint32_t index;
        if (name == u"dict" || name == u"array") {
            const bool dictionary = name == u"dict";
            index = newNode(dictionary ? Kind::Dictionary : Kind::Array);
            if (!selfClosing) {
                // Only open containers count against maxDepth; a self-closed one adds no frame.
                if (frames_.size() >= std::size_t(PropertyList::maxDepth))
                    return fail(tagAt, QStringLiteral("The property list nests more than %1 "
                                                      "levels deep.")
                                           .arg(PropertyList::maxDepth));
                // Its items are the entries of pending_ from here on, moved into items when it
                // closes.
                frames_.push_back({index, qsizetype(pending_.size()), tagAt, dictionary, false, 0});
                return true;
            }
            // An empty container: count stays 0 from newNode, and start is the current end of
            // items.
            list_.nodes[index].start = list_.items.size();
        } else if (name == u"string") {
            index = newNode(Kind::String);
            const qsizetype start = list_.strings.size();
            // The content goes straight into the shared string pool; start and count then come
            // from how far the pool grew, zero when self-closed.
            if (!selfClosing && !readContent(name, tagAt, list_.strings))
                return false;
            list_.nodes[index].start = std::uint64_t(start);
            list_.nodes[index].count = std::uint32_t(list_.strings.size() - start);
        } else if (name == u"true" || name == u"false") {
            index = newNode(Kind::Boolean);
            list_.nodes[index].integer = name == u"true";
            // Content is read only to check that it is empty; scratch_ is one buffer reused for
            // every element.
            scratch_.clear();
            if (!selfClosing && !readContent(name, tagAt, scratch_))
                return false;
            if (!scratch_.isEmpty())
                return fail(tagAt, QStringLiteral("<%1> must be empty.").arg(shown(name)));
        } else if (name == u"integer" || name == u"real" || name == u"date" || name == u"data") {
            const Kind kind = name == u"integer" ? Kind::Integer
                              : name == u"real"  ? Kind::Real
                              : name == u"date"  ? Kind::Date
                                                 : Kind::Data;
            index = newNode(kind);
            scratch_.clear();
            if (!selfClosing && !readContent(name, tagAt, scratch_))
                return false;
            // Taken only now: readContent adds no nodes, so this reference into nodes stays valid
            // through the parse below.
            PropertyList::Node& node = list_.nodes[index];
            bool ok = true;
            switch (kind) {
            case Kind::Integer:
                ok = readInteger(scratch_, tagAt, node);
                break;
            case Kind::Real:
                ok = readReal(scratch_, tagAt, node.real);
                break;
            case Kind::Date:
                ok = readDate(scratch_, tagAt, node.real);
                break;
            default:
                ok = readData(scratch_, tagAt, node);
                break;
            }
            if (!ok)
                return false;
        } else if (name == u"key") {
            // A key where a dictionary expects one is handled in readContainers, so one reaching
            // here is out of place.
            return fail(tagAt, QStringLiteral("<key> belongs in a <dict>, before its value."));
        } else {
            return fail(
                tagAt,
                QStringLiteral("<%1> is not an element of property lists.").arg(shown(name)));
        }
        attach(index);
        return true;
    }

    // With no open container the value is the root; otherwise it joins the pending items of the
    // innermost one.
    void attach(std::uint32_t index) {
        if (frames_.empty()) {
            list_.root = index;
            haveRoot_ = true;
        } else {
            pending_.push_back(index);
        }
    }

    // At "</" inside the innermost container.
    bool closeContainer() {
        // Copied, since the frame is popped below.
        Frame frame = frames_.back();
        const QStringView name = frame.dictionary ? QStringView(u"dict") : QStringView(u"array");
        // The dictionary closes after a key but before its value; pending_.back() is that key.
        if (frame.expectValue) {
            const PropertyList::Node& key = list_.nodes[pending_.back()];
            return fail(frame.keyAt,
                        QStringLiteral("The key “%1” has no value.").arg(shown(list_.string(key))));
        }
        // The end tag's name is peeked and pos_ restored, so a mismatch is reported at the
        // container's start tag, which lacks its end.
        const qsizetype endAt = pos_;
        pos_ += 2;
        const QStringView found = readName();
        pos_ = endAt;
        if (found != name)
            return fail(
                frame.openedAt,
                QStringLiteral("<%1> is not closed: found </%2>.").arg(shown(name), shown(found)));
        if (!readEndTag(name))
            return false;
        frames_.pop_back();
        PropertyList::Node& node = list_.nodes[frame.node];
        // Containers opened later were closed first and took their own runs out of pending_, so
        // what remains are this container's children; e.g.
        // <dict><key>a</key><integer>1</integer></dict> moves two items and gets count 1, one
        // pair.
        const std::size_t count = pending_.size() - std::size_t(frame.pendingFrom);
        node.start = list_.items.size();
        node.count = std::uint32_t(frame.dictionary ? count / 2 : count);
        list_.items.insert(list_.items.end(), pending_.begin() + frame.pendingFrom, pending_.end());
        pending_.resize(std::size_t(frame.pendingFrom));
        // A one-pair dictionary from CF$UID to a non-negative integer becomes a UID node, the form
        // the writer gives UIDs; the node no longer refers to its two items.
        if (frame.dictionary && node.count == 1) {
            const PropertyList::Node& key = list_.nodes[list_.items[node.start]];
            const PropertyList::Node& value = list_.nodes[list_.items[node.start + 1]];
            if (list_.string(key) == u"CF$UID" && value.kind == Kind::Integer && !value.negative) {
                const std::uint64_t uid = value.integer;
                node = PropertyList::Node{};
                node.kind = Kind::Uid;
                node.integer = uid;
            }
        }
        attach(frame.node);
        return true;
    }

    bool readContainers() {
        // Runs until the outermost open container closes; each pass reads one key, one value or
        // one end tag.
        while (!frames_.empty()) {
            // Used only before readValue, which may push a frame and reallocate frames_;
            // expectValue is cleared before that call for this reason.
            Frame& frame = frames_.back();
            if (!skipMisc())
                return false;
            if (pos_ >= n_)
                return fail(frame.openedAt, QStringLiteral("<%1> is not closed.")
                                                .arg(frame.dictionary ? u"dict" : u"array"));
            // Text between elements is an error; up to 40 characters of it are shown.
            if (s_[pos_] != u'<') {
                const qsizetype from = pos_;
                while (pos_ < n_ && s_[pos_] != u'<' && pos_ - from < 40)
                    ++pos_;
                return fail(from, QStringLiteral("Text “%1” is not inside a value element.")
                                      .arg(shown(QStringView(s_ + from, pos_ - from))));
            }
            if (at("</")) {
                if (!closeContainer())
                    return false;
                continue;
            }
            if (at("<!")) // a DOCTYPE or CDATA here
                return fail(pos_, QStringLiteral("Unexpected markup inside <%1>.")
                                      .arg(frame.dictionary ? u"dict" : u"array"));
            const qsizetype tagAt = pos_;
            QStringView name;
            bool selfClosing = false;
            if (!readStartTag(name, selfClosing))
                return false;
            // Dictionaries alternate: with no value due, the next element must be a key, read as a
            // string node and kept in pending_ ahead of its value.
            if (frame.dictionary && !frame.expectValue) {
                if (name != u"key")
                    return fail(tagAt, QStringLiteral("Found <%1> where a <dict> needs a <key>.")
                                           .arg(shown(name)));
                const std::uint32_t index = newNode(Kind::String);
                const qsizetype start = list_.strings.size();
                if (!selfClosing && !readContent(name, tagAt, list_.strings))
                    return false;
                list_.nodes[index].start = std::uint64_t(start);
                list_.nodes[index].count = std::uint32_t(list_.strings.size() - start);
                pending_.push_back(index);
                frame.expectValue = true;
                frame.keyAt = tagAt;
                continue;
            }
            // Two keys in a row: the first one's value is missing.
            if (frame.dictionary && name == u"key") {
                const PropertyList::Node& key = list_.nodes[pending_.back()];
                return fail(
                    frame.keyAt,
                    QStringLiteral("The key “%1” has no value.").arg(shown(list_.string(key))));
            }
            frame.expectValue = false;
            if (!readValue(name, selfClosing, tagAt))
                return false;
        }
        return true;
    }

    // Accepts an optional byte-order mark, comments and processing instructions such as the XML
    // declaration, a DOCTYPE without an internal subset, then either <plist> holding one value or
    // a bare value; after it only comments, processing instructions and whitespace may follow.
    bool parse() {
        if (pos_ < n_ && s_[pos_] == 0xFEFF)
            ++pos_;
        if (!skipMisc())
            return false;
        if (at("<!DOCTYPE")) {
            const qsizetype from = pos_;
            // The DOCTYPE is skipped up to its '>'; a '[' would open an internal subset, which is
            // refused.
            while (pos_ < n_ && s_[pos_] != u'>') {
                if (s_[pos_] == u'[')
                    return fail(from, QStringLiteral("Declarations inside the DOCTYPE are not "
                                                     "allowed in a property list."));
                ++pos_;
            }
            if (pos_ >= n_)
                return fail(from, QStringLiteral("The DOCTYPE is not closed."));
            ++pos_;
            if (!skipMisc())
                return false;
        }
        if (pos_ >= n_ || s_[pos_] != u'<' || at("</") || at("<!"))
            return fail(pos_, QStringLiteral("The text does not begin with a property list."));
        qsizetype tagAt = pos_;
        QStringView name;
        bool selfClosing = false;
        if (!readStartTag(name, selfClosing))
            return false;
        const bool wrapped = name == u"plist";
        if (wrapped) {
            if (selfClosing)
                return fail(tagAt, QStringLiteral("The property list holds no value."));
            if (!skipMisc())
                return false;
            if (pos_ >= n_ || s_[pos_] != u'<' || at("</") || at("<!"))
                return fail(pos_ < n_ ? pos_ : tagAt,
                            QStringLiteral("<plist> must hold exactly one value."));
            tagAt = pos_;
            if (!readStartTag(name, selfClosing))
                return false;
        }
        // The first value may open containers, which readContainers reads to their ends, so the
        // whole value is complete after this.
        if (!readValue(name, selfClosing, tagAt) || !readContainers())
            return false;
        if (wrapped) {
            if (!skipMisc())
                return false;
            // Something other than an end tag follows the value: a second element when text
            // remains, otherwise the end of the text where </plist> should be.
            if (!at("</"))
                return fail(pos_ < n_ ? pos_ : n_, pos_ < n_
                                                       ? QStringLiteral("<plist> must hold exactly "
                                                                        "one value.")
                                                       : QStringLiteral("</plist> is missing."));
            if (!readEndTag(u"plist"))
                return false;
        }
        if (!skipMisc())
            return false;
        if (pos_ < n_)
            return fail(pos_, QStringLiteral("Nothing may follow the end of the property list."));
        // Set by attach once the first value is complete.
        return haveRoot_;
    }

    const char16_t* s_;
    qsizetype n_;
    qsizetype pos_ = 0;
    PropertyList list_;
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> pending_;
    QString scratch_;
    bool haveRoot_ = false;
    qsizetype errorAt_ = 0;
    QString cause_;
};

} // namespace

// A fresh reader per call, so no state carries over; the text need only live for the call.
Result<PropertyList> readXmlPropertyList(QStringView text) {
    return XmlReader(text).read();
}

// A fresh writer per call, since write moves its output away.
QString writeXmlPropertyList(const PropertyList& list) {
    return XmlWriter(list).write();
}
