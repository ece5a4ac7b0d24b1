/*
 * Turns saved tab groups into compact JSON and back, and keeps the live tab groups gathered from
 * open windows. Writing runs encodeSession, then groupToJson, then tabToJson. Reading runs
 * decodeSession, then groupFromJson, then tabFromJson, and each level returns nothing as soon as
 * one child fails, so one bad tab drops the whole session rather than part of it. OpenTabGroup
 * keeps its documents and gathered lists in step, one entry in each per append.
 */
#include "SessionRecords.h"

#include "documents/QuorvelDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The reader and writer share these keys. Tabs without url or hex, or groups without tabs,
// selectedIndex or expandedFolders, fail to decode.
const QString UrlKey = QStringLiteral("url");
const QString BookmarkKey = QStringLiteral("bookmark");
const QString HexKey = QStringLiteral("hex");
const QString EncodingKey = QStringLiteral("encoding");
const QString TabsKey = QStringLiteral("tabs");
const QString SelectedIndexKey = QStringLiteral("selectedIndex");
const QString ExpandedFoldersKey = QStringLiteral("expandedFolders");

QJsonObject tabToJson(const SavedWorkspaceTab& tab) {
    QJsonObject object{
        {UrlKey, tab.url.toString(QUrl::FullyEncoded)},
        {HexKey, tab.hex},
    };
    // An absent optional leaves its key out, and tabFromJson reads that as unset. Base64 text is
    // ASCII, so Latin-1 holds it exactly.
    if (tab.bookmark)
        object.insert(BookmarkKey, QString::fromLatin1(tab.bookmark->toBase64()));
    // JSON keeps every number as a double, and tabFromJson reads this one back through
    // wholeNumber.
    if (tab.encoding)
        object.insert(EncodingKey, double(*tab.encoding));
    return object;
}

std::optional<SavedWorkspaceTab> tabFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SavedWorkspaceTab tab;

    const QJsonValue url = object.value(UrlKey);
    // The url key is required and must be a non-empty string; any other JSON type rejects the tab.
    if (!url.isString() || url.toString().isEmpty())
        return std::nullopt;
    const std::optional<QUrl> parsed = SessionRecords::parseStoredURL(url.toString());
    if (!parsed)
        return std::nullopt;
    tab.url = *parsed;

    const QJsonValue hex = object.value(HexKey);
    // hex is required and must be a JSON boolean, so 1 or "true" reject the tab.
    if (!hex.isBool())
        return std::nullopt;
    tab.hex = hex.toBool();

    // An absent bookmark leaves it unset. A present one that is not a string, or that holds a
    // character outside Base64, rejects the tab.
    if (const QJsonValue bookmark = object.value(BookmarkKey); !bookmark.isUndefined()) {
        if (!bookmark.isString())
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(
            bookmark.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        tab.bookmark = *decoded;
    }
    if (const QJsonValue encoding = object.value(EncodingKey); !encoding.isUndefined()) {
        const std::optional<double> number = SessionRecords::wholeNumber(encoding);
        // Only whole, non-negative numbers pass: 5 gives encoding 5, while -1 or 5.5 reject the
        // tab.
        if (!number || *number < 0)
            return std::nullopt;
        tab.encoding = std::uint64_t(*number);
    }
    return tab;
}

QJsonObject groupToJson(const SavedTabGroup& group) {
    QJsonArray tabs;
    for (const SavedWorkspaceTab& tab : group.tabs)
        tabs.append(tabToJson(tab));
    return QJsonObject{
        {TabsKey, tabs},
        {SelectedIndexKey, double(group.selectedIndex)},
        {ExpandedFoldersKey, QJsonArray::fromStringList(group.expandedFolders)},
    };
}

std::optional<SavedTabGroup> groupFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SavedTabGroup group;

    const QJsonValue tabs = object.value(TabsKey);
    if (!tabs.isArray())
        return std::nullopt;
    for (const QJsonValue& element : tabs.toArray()) {
        std::optional<SavedWorkspaceTab> tab = tabFromJson(element);
        if (!tab)
            return std::nullopt;
        group.tabs.push_back(std::move(*tab));
    }

    // selectedIndex is required: a missing key is undefined rather than a double, so wholeNumber
    // rejects it.
    const std::optional<double> selected =
        SessionRecords::wholeNumber(object.value(SelectedIndexKey));
    if (!selected)
        return std::nullopt;
    group.selectedIndex = std::int64_t(*selected);

    const QJsonValue folders = object.value(ExpandedFoldersKey);
    if (!folders.isArray())
        return std::nullopt;
    for (const QJsonValue& folder : folders.toArray()) {
        if (!folder.isString())
            return std::nullopt;
        group.expandedFolders.append(folder.toString());
    }
    return group;
}

} // namespace

std::optional<QUrl> SessionRecords::parseStoredURL(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // The text is parsed, written fully encoded, parsed again and compared. A string that does not
    // come back as the same URL is refused even when QUrl accepted it.
    if (!url.isValid() || QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode) != url)
        return std::nullopt;
    return url;
}

std::optional<double> SessionRecords::wholeNumber(const QJsonValue& value) {
    // Only whole numbers that a double holds exactly are integers here.
    constexpr double exactLimit = 9007199254740992.0;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // For example, 3.0 passes and 3.5 fails the trunc test. NaN and infinities fail isfinite. 2^53
    // itself still passes, since only larger magnitudes are refused.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exactLimit)
        return std::nullopt;
    return number;
}

QByteArray SessionRecords::encodeSession(const std::vector<SavedTabGroup>& groups) {
    QJsonArray array;
    for (const SavedTabGroup& group : groups)
        array.append(groupToJson(group));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<SavedTabGroup>> SessionRecords::decodeSession(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error, or a top-level object or scalar, gives nothing; an empty array gives an
    // empty session.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<SavedTabGroup> groups;
    for (const QJsonValue& element : document.array()) {
        std::optional<SavedTabGroup> group = groupFromJson(element);
        if (!group)
            return std::nullopt;
        groups.push_back(std::move(*group));
    }
    return groups;
}

// Copies the URL and mode now, so they stay available after the document closes and its QPointer
// in documents becomes null.
OpenTabGroup::Gathered OpenTabGroup::gather(const QuorvelDocument* document) {
    return {document->fileURL(), document->readingMode()};
}

void OpenTabGroup::append(QuorvelDocument* document) {
    // Appending to both lists together keeps gathered[i] describing documents[i].
    documents.append(document);
    gathered.append(gather(document));
}

void OpenTabGroup::select(QuorvelDocument* document) {
    selected = document;
    // indexOf gives -1 for a document not in the group, the same value selectedPosition starts
    // with.
    selectedPosition = documents.indexOf(document);
}
