#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Defaults;
class Document;

// The project folders (roots) the sidebars show, the default projects folder,
// their persistence, and the file operations inside the roots, which keep the
// open documents, the roots and their bookmarks in step with the file system.
// One shared instance per process, used on the main thread only.
//
// URLs are local file URLs in standardized form (absolute, no "." or "..",
// no trailing slash). Operations that can fail return false (or an empty URL)
// and fill `error`: a ProjectError's message, or the file system's failure
// as the platform's error value.
class ProjectWorkspace : public QObject {
    Q_OBJECT
public:
    // Posted through Notifier::shared() with the workspace (as QObject*) as the
    // object after every change the workspace makes; sidebars rebuild on it.
    static inline const QString DidChangeNotification =
        QStringLiteral("QuorvelProjectWorkspaceDidChange");
    // Preference keys.
    static inline const QString BookmarksKey = QStringLiteral("ProjectFolderBookmarks");
    static inline const QString LegacyBookmarkKey = QStringLiteral("ProjectFolderBookmark");
    static inline const QString DefaultClosedKey = QStringLiteral("DefaultProjectClosed");

    // The one instance, loaded from Defaults::standard() on first use.
    static ProjectWorkspace& shared();
    // Throws the shared instance away; the next shared() loads again (tests).
    static void resetShared();

    // Loads: the default root (shown unless it was closed), then the stored
    // bookmarks in order; then writes the bookmarks back.
    explicit ProjectWorkspace(Defaults& defaults);
    // The same with a given default projects folder (nullopt: none).
    ProjectWorkspace(Defaults& defaults, std::optional<QUrl> defaultRoot);
    ~ProjectWorkspace() override;

    // Where the default projects folder is: the legacy sandbox container's
    // "Library/Application Support/Quorvel+/Projects" when something exists
    // there, else "Quorvel+/Projects" in the application support folder.
    static std::optional<QUrl> locateDefaultRoot();

    const QList<QUrl>& roots() const { return roots_; }
    const std::optional<QUrl>& defaultRoot() const { return defaultRoot_; }
    // Bookmark data of each root the user added, keyed by the URL in roots().
    const QHash<QUrl, QByteArray>& bookmarks() const { return bookmarks_; }
    // Stored bookmarks that did not resolve at load; written back unchanged.
    const QList<QByteArray>& unavailableBookmarks() const { return unavailableBookmarks_; }

    // Whether some root names the same folder as `url`, with symbolic links resolved.
    bool containsRoot(const QUrl& url) const;
    // The root (of roots(), first in order) that has `url` as itself or below it.
    std::optional<QUrl> rootContaining(const QUrl& url) const;
    // Adds a folder the user chose. Nothing happens when it is a root already;
    // the default folder is shown again instead of being added. Fails when no
    // bookmark can be made for it.
    bool addRoot(const QUrl& url, Error* error = nullptr);
    // Puts the default projects folder back at the top.
    void showDefaultRoot();
    // Removes a root; closing the default root is remembered.
    void closeRoot(const QUrl& url);
    // Writes the roots' bookmarks, then the unavailable ones, to the defaults.
    void saveBookmarks();
    // Posts DidChangeNotification.
    void postChange();
    // Calls `handler` for every change notification of this workspace while `context` lives.
    QMetaObject::Connection observeChanges(QObject* context, std::function<void()> handler);

    // Items inside the roots.

    // Rejects (ProjectError "Enter a visible name with no slashes or colons.")
    // an empty name, ".", "..", a name containing "/" or ":" or beginning with ".".
    static bool validateItemName(const QString& name, Error* error = nullptr);
    static const QString& invalidNameMessage();
    // The message of a trash refused because of unsaved documents.
    static const QString& unsavedDocumentsMessage();
    // The shared document controller's documents, in its order, whose file is
    // `url` or lies below it.
    static QList<Document*> documentsInside(const QUrl& url);
    // Whether `a` is `b` or one of its ancestors, by standardized path components.
    static bool isPrefixPath(const QUrl& a, const QUrl& b);

    // Creates an empty file or a folder named `name` in `parent` and returns its
    // URL (empty on failure). An existing item of that name is never replaced:
    // the file system's error is reported. The default projects folder is
    // created first when the item goes directly into it.
    QUrl createItem(const QString& name, bool isFolder, const QUrl& parent, Error* error = nullptr);
    // Moves or renames; open documents inside follow, and so do the roots
    // inside (keeping their places and getting fresh bookmarks). The target
    // must not exist. On failure nothing has changed.
    bool moveItem(const QUrl& from, const QUrl& to, Error* error = nullptr);
    // Moves the item to the Trash (with the information a file manager needs to
    // put it back), closes the documents inside and drops the roots inside.
    // Refused while a document inside has unsaved changes.
    bool trashItem(const QUrl& url, Error* error = nullptr);

private:
    void load();
    void removeRootsInside(const QUrl& url);

    Defaults& defaults_;
    QHash<QUrl, QByteArray> bookmarks_;
    QList<QByteArray> unavailableBookmarks_;
    QList<QUrl> roots_;
    std::optional<QUrl> defaultRoot_;
};
