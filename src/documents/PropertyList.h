#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <vector>

// A property list held flat: every value is one node of one array, the items
// of a container are a run of node indices, and the characters of strings and
// the bytes of data live in two shared pools. A node may be an item of several
// containers (a binary list shares objects); the readers make sure the graph
// has no cycle and stays within the bounds below, and nothing that walks it
// recurses, so no file can drive the stack or the memory.
class PropertyList {
public:
    enum class Kind : std::uint8_t {
        Array,
        Dictionary,
        String,
        Data,
        Date,
        Integer,
        Real,
        Boolean,
        Uid
    };

    struct Node {
        Kind kind = Kind::Boolean;
        // Integer below zero: the value is minus `integer`.
        bool negative = false;
        // String: UTF-16 units; Data: bytes; Array: items; Dictionary: pairs.
        std::uint32_t count = 0;
        // String, Data: offset in the pool. Array, Dictionary: offset in
        // `items` (a dictionary's run is key, value, key, value, ...).
        std::uint64_t start = 0;
        // Integer magnitude, Uid value, Boolean (0 or 1).
        std::uint64_t integer = 0;
        // Real value; Date in seconds since 2001-01-01 00:00:00 UTC.
        double real = 0;
    };

    // Containers nest at most this deep (the root is level 1).
    static constexpr int maxDepth = 512;
    // The XML text of a binary list may be at most this many characters,
    // shared objects counted every time they appear: 64 characters for each
    // byte of the file, at least 16 Mi and at most 128 Mi. Ordinary lists
    // stay far below 64 (about 3 for records of strings, numbers and data);
    // a few hundred bytes of shared references could otherwise expand to
    // gigabytes.
    static constexpr std::uint64_t maxTextLength = 128ull * 1024 * 1024;
    static constexpr std::uint64_t maxTextLengthFor(std::uint64_t fileSize) {
        const std::uint64_t proportional =
            fileSize < maxTextLength / 64 ? fileSize * 64 : maxTextLength;
        return proportional < 16ull * 1024 * 1024 ? 16ull * 1024 * 1024 : proportional;
    }

    // Dates the XML form can write: from year 0 up to the end of year 9999,
    // in seconds since 2001.
    static constexpr double earliestDate = -63145526400.0;
    static constexpr double dateLimit = 252423993600.0;
    static bool dateIsWritable(double seconds) {
        return seconds >= earliestDate && seconds < dateLimit; // false for NaN
    }

    std::vector<Node> nodes;
    std::vector<std::uint32_t> items;
    QString strings;
    QByteArray bytes;
    std::uint32_t root = 0;

    QStringView string(const Node& node) const {
        return QStringView(strings).sliced(qsizetype(node.start), node.count);
    }
    QByteArrayView data(const Node& node) const {
        return QByteArrayView(bytes).sliced(qsizetype(node.start), node.count);
    }
    const std::uint32_t* itemsOf(const Node& node) const { return items.data() + node.start; }
    // Items of a container: count for an array, twice count for a dictionary.
    static std::uint32_t itemCount(const Node& node) {
        return node.kind == Kind::Dictionary ? node.count * 2 : node.count;
    }

    // The list as Qt values: arrays as QVariantList, dictionaries as
    // QVariantMap (a repeated key keeps its last value), strings, data as
    // QByteArray, dates as QDateTime in UTC, integers as qlonglong (qulonglong
    // above its range), reals, booleans. A UID becomes an invalid QVariant.
    QVariant toVariant() const;
};

// The error a property-list reader reports for data that is not a property
// list it can show (code 3840); `cause`, when given, says what is wrong and is
// shown under the message.
Error propertyListCorruptError(const QString& cause = {});
// The same for a property-list text that went wrong at unit `at`: the cause
// after the number of the line it is in ("Line 3: …").
Error propertyListTextError(QStringView text, qsizetype at, const QString& cause);
