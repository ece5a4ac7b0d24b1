#pragma once

#include "documents/DocumentText.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

class QuorvelDocument;

// The stored session: the windows and tabs that reopen at the next launch.
// Stored as a UTF-8 JSON array of tab groups under "SavedEditorWorkspace".

// One tab of a saved window.
struct SavedWorkspaceTab {
    QUrl url;
    std::optional<QByteArray> bookmark;
    bool hex = false;
    // The encoding chosen when the file was opened; none for automatic and hex.
    std::optional<std::uint64_t> encoding;

    bool operator==(const SavedWorkspaceTab&) const = default;
};

// One saved window tab group.
struct SavedTabGroup {
    std::vector<SavedWorkspaceTab> tabs;
    std::int64_t selectedIndex = 0;
    QStringList expandedFolders;

    bool operator==(const SavedTabGroup&) const = default;
};

// One live tab group, gathered from the open windows; never stored.
struct OpenTabGroup {
    QList<QPointer<QuorvelDocument>> documents;
    QPointer<QuorvelDocument> selected;
    QStringList expandedFolders;

    // Each document's file and opening mode when it was gathered, for storing
    // the group after the document closed (a quit closes them first).
    struct Gathered {
        QUrl fileURL;
        DocumentOpeningMode mode;
    };
    QList<Gathered> gathered;
    qsizetype selectedPosition = -1;

    static Gathered gather(const QuorvelDocument* document);
    void append(QuorvelDocument* document);
    void select(QuorvelDocument* document);
};

namespace SessionRecords {
inline constexpr char SessionKey[] = "SavedEditorWorkspace";

// Compact UTF-8 JSON. File URLs are written fully percent-encoded, bookmarks
// as padded Base64, absent optionals leave their key out.
QByteArray encodeSession(const std::vector<SavedTabGroup>& groups);
// Strict: anything but an array of well-formed groups (a missing required
// key, a value of the wrong JSON type, a URL that does not parse, Base64 that
// does not decode, a number out of range) gives nothing at all. Unknown keys
// are ignored.
std::optional<std::vector<SavedTabGroup>> decodeSession(const QByteArray& json);

// A stored URL string, strictly: nothing when it does not parse, or when
// writing it again would not give the same URL back (a '#' inside a fragment).
std::optional<QUrl> parseStoredURL(const QString& text);
// A JSON number that is a whole number a double holds exactly (|n| <= 2^53).
std::optional<double> wholeNumber(const QJsonValue& value);
} // namespace SessionRecords
