/*
 * Turns the flat node graph of a PropertyList into Qt values and builds the errors its readers
 * report. leafVariant converts one non-container node. toVariant walks the containers with an
 * explicit stack, converting every child before its parent and storing each result by node index,
 * so a node reached again through another container reuses its stored value. propertyListTextError
 * counts lines up to a unit offset and wraps the cause in the corruption error.
 */
#include "documents/PropertyList.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

QVariant leafVariant(const PropertyList& list, const PropertyList::Node& node) {
    using Kind = PropertyList::Kind;
    switch (node.kind) {
    case Kind::String:
        return list.string(node).toString();
    case Kind::Data:
        return list.data(node).toByteArray();
    case Kind::Date: {
        // Rounds to whole milliseconds, e.g. 1.2345 s becomes llround(1234.5) = 1235 ms after the
        // 2001 epoch.
        const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return epoch.addMSecs(qint64(std::llround(node.real * 1000)));
    }
    case Kind::Integer:
        if (node.negative)
            return node.integer == 0 ? qlonglong(0) : qlonglong(-qint64(node.integer - 1) - 1);
        // Magnitudes up to 2^63 - 1 become qlonglong; larger ones stay unsigned as qulonglong.
        if (node.integer <= quint64(std::numeric_limits<qlonglong>::max()))
            return qlonglong(node.integer);
        return qulonglong(node.integer);
    case Kind::Real:
        return node.real;
    case Kind::Boolean:
        return node.integer != 0;
    default:
        return {};
    }
}

} // namespace

Error propertyListCorruptError(const QString& cause) {
    return Error(
        Error::CocoaDomain, CocoaError::PropertyListReadCorrupt,
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format."), cause);
}

Error propertyListTextError(QStringView text, qsizetype at, const QString& cause) {
    int line = 1;
    for (qsizetype i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return propertyListCorruptError(QStringLiteral("Line %1: %2").arg(line).arg(cause));
}

QVariant PropertyList::toVariant() const {
    // An empty list gives an invalid QVariant.
    if (nodes.empty())
        return {};
    // Post-order over the graph with an explicit stack; a node shared by
    // several containers is converted once (Qt's values share their data).
    std::vector<QVariant> values(nodes.size());
    std::vector<bool> done(nodes.size(), false);
    struct Frame {
        std::uint32_t node;
        std::uint32_t next;
    };
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Node& node = nodes[frame.node];
        if (node.kind != Kind::Array && node.kind != Kind::Dictionary) {
            values[frame.node] = leafVariant(*this, node);
            done[frame.node] = true;
            stack.pop_back();
            continue;
        }
        const std::uint32_t total = itemCount(node);
        const std::uint32_t* children = itemsOf(node);
        // Skips children that are already converted, including those converted under another
        // container, so each node is converted once.
        while (frame.next < total && done[children[frame.next]])
            ++frame.next;
        // The loop continues at once because push_back may move the frames; frame is fetched again
        // from stack.back(), and this frame resumes at frame.next.
        if (frame.next < total) {
            stack.push_back({children[frame.next], 0});
            continue;
        }
        if (node.kind == Kind::Array) {
            QVariantList list;
            list.reserve(total);
            for (std::uint32_t i = 0; i < total; ++i)
                list.append(values[children[i]]);
            values[frame.node] = list;
        } else {
            QVariantMap map;
            // Items alternate key and value, so i steps by two, and insert replaces an earlier
            // equal key.
            for (std::uint32_t i = 0; i < total; i += 2)
                map.insert(values[children[i]].toString(), values[children[i + 1]]);
            values[frame.node] = map;
        }
        done[frame.node] = true;
        stack.pop_back();
    }
    return values[root];
}
