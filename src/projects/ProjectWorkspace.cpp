/*
 * Keeps the list of root folders and their bookmark data, loads them from Defaults and writes them
 * back, and creates, moves and trashes items while keeping open documents and roots in step. URLs
 * pass through the standardizing helpers in the anonymous namespace. A comparison by path
 * components (isPrefixPath) decides which documents and roots an operation touches. The public
 * methods that change roots or items end with postChange, after `roots_` is updated, so observers
 * see the new state. Failures go through fail(), which fills the optional Error and returns false.
 */
#include "projects/ProjectWorkspace.h"

#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/FileMove.h"
#include "platform/Notifier.h"
#include "platform/Trash.h"
#include "projects/ProjectError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<ProjectWorkspace>& sharedInstance() {
    // A function-local static owner lets resetShared destroy the instance so that shared() builds
    // a new one.
    static std::unique_ptr<ProjectWorkspace> instance;
    return instance;
}

// The absolute path without "." and ".."; empty for what is not a local file.
QString standardizedPath(const QUrl& url) {
    // Non-local URLs give an empty string, which callers treat as "not a local item". cleanPath
    // drops ".", "..", doubled and trailing slashes, so "/a/./b/../c/" becomes "/a/c".
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QUrl standardized(const QUrl& url) {
    return QUrl::fromLocalFile(standardizedPath(url));
}

// The path with symbolic links resolved as far as it exists.
QString resolvedPath(const QUrl& url) {
    QString path = standardizedPath(url);
    QString rest;
    // Walks up until an ancestor that exists canonicalizes, then reattaches the missing tail. For
    // example, with /link pointing to /real and /link/new missing, "/link/new/file" becomes
    // "/real/new/file".
    while (!path.isEmpty()) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0)
            break;
        rest = rest.isEmpty() ? path.mid(slash + 1) : path.mid(slash + 1) + u'/' + rest;
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
        // Stops when even "/" cannot be canonicalized; the result then falls back to the
        // standardized path.
        if (path == u"/" && QFileInfo(path).canonicalFilePath().isEmpty())
            break;
    }
    return standardizedPath(url);
}

QStringList componentsOf(const QUrl& url) {
    // Empty parts are skipped, so "/" gives an empty list and is a prefix of every path.
    return standardizedPath(url).split(u'/', Qt::SkipEmptyParts);
}

// The components of `inner` that follow those of `outer` (a prefix of it).
QStringList trailingComponents(const QUrl& outer, const QUrl& inner) {
    // Assumes `outer` is a prefix of `inner`: outer /a/b and inner /a/b/c/d give ["c", "d"].
    return componentsOf(inner).mid(componentsOf(outer).size());
}

QUrl appending(const QUrl& base, const QStringList& components) {
    QString path = standardizedPath(base);
    for (const QString& component : components)
        path += (path.endsWith(u'/') ? QString() : QStringLiteral("/")) + component;
    return QUrl::fromLocalFile(path);
}

bool fail(Error* error, Error value) {
    if (error)
        *error = std::move(value);
    return false;
}

// What an operation reports for a URL that names no local item.
Error notALocalItem(ProjectFileError::Operation operation, const QUrl& url) {
    // A non-local URL is reported as ENOENT.
    return ProjectFileError::fromErrno(operation, ENOENT, url.toDisplayString());
}

} // namespace

ProjectWorkspace& ProjectWorkspace::shared() {
    std::unique_ptr<ProjectWorkspace>& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<ProjectWorkspace>(Defaults::standard());
    return *instance;
}

void ProjectWorkspace::resetShared() {
    sharedInstance().reset();
}

ProjectWorkspace::ProjectWorkspace(Defaults& defaults)
    : ProjectWorkspace(defaults, locateDefaultRoot()) {
}

ProjectWorkspace::ProjectWorkspace(Defaults& defaults, std::optional<QUrl> defaultRoot)
    : defaults_(defaults)
    , defaultRoot_(defaultRoot ? std::optional<QUrl>(standardized(*defaultRoot)) : std::nullopt) {
    load();
}

ProjectWorkspace::~ProjectWorkspace() = default;

std::optional<QUrl> ProjectWorkspace::locateDefaultRoot() {
    const QString support = Bundle::applicationSupportFolder();
    // The legacy container folder is used only when it exists. Otherwise the support-folder path
    // is returned even if it does not exist yet, and createItem makes it on demand.
    if (const std::optional<QString> container = Bundle::legacyContainerDataFolder()) {
        const QString legacy =
            *container + QStringLiteral("/Library/Application Support/Quorvel+/Projects");
        if (QFileInfo::exists(legacy))
            return standardized(QUrl::fromLocalFile(legacy));
    }
    if (support.isEmpty())
        return std::nullopt;
    return standardized(QUrl::fromLocalFile(support + QStringLiteral("/Quorvel+/Projects")));
}

void ProjectWorkspace::load() {
    // The default root always comes first in the list, unless it was closed.
    if (defaultRoot_ && !defaults_.boolForKey(DefaultClosedKey))
        roots_.append(*defaultRoot_);

    // The candidates: the array when it holds data values only (also when it is
    // empty), else the legacy single value.
    QList<QByteArray> candidates;
    // The legacy single value is the fallback candidate; a usable array under BookmarksKey
    // replaces it.
    const QVariant legacy = defaults_.objectForKey(LegacyBookmarkKey);
    if (legacy.typeId() == QMetaType::QByteArray)
        candidates = {legacy.toByteArray()};
    if (defaults_.hasKey(BookmarksKey)) {
        const QVariant stored = defaults_.objectForKey(BookmarksKey);
        // The settings file keeps an empty array as an invalid value and a
        // one-element array as its element.
        QVariantList elements;
        bool isArray = true;
        if (stored.typeId() == QMetaType::QVariantList)
            elements = stored.toList();
        else if (stored.typeId() == QMetaType::QByteArray)
            elements = {stored};
        else
            isArray = !stored.isValid();
        for (const QVariant& element : std::as_const(elements))
            isArray = isArray && element.typeId() == QMetaType::QByteArray;
        if (isArray) {
            candidates.clear();
            for (const QVariant& element : std::as_const(elements))
                candidates.append(element.toByteArray());
        }
    }

    for (const QByteArray& data : std::as_const(candidates)) {
        const std::optional<BookmarkResolution> resolved = Bookmark::resolve(data);
        if (!resolved) {
            // Unresolved data is kept in stored order, and saveBookmarks writes it back after the
            // roots, so it is not lost.
            unavailableBookmarks_.append(data);
            continue;
        }
        const QUrl url = standardized(QUrl::fromLocalFile(resolved->path));
        // A duplicate folder is skipped, matched with links resolved and including the default
        // root. Its data is then not written back by saveBookmarks.
        if (containsRoot(url))
            continue;
        roots_.append(url);
        QByteArray kept = data;
        // A stale bookmark is replaced only when fresh data can be made; otherwise the old data is
        // kept.
        if (resolved->stale) {
            const QByteArray fresh = Bookmark::dataForPath(resolved->path);
            if (!fresh.isEmpty())
                kept = fresh;
        }
        bookmarks_.insert(url, kept);
    }
    // Writes back at once, so the legacy value and refreshed data end up stored as the array under
    // BookmarksKey.
    saveBookmarks();
}

bool ProjectWorkspace::containsRoot(const QUrl& url) const {
    // Comparing resolved paths makes a symbolic link to a root count as that root. Every root is
    // resolved on each call.
    const QString wanted = resolvedPath(url);
    for (const QUrl& root : roots_)
        if (resolvedPath(root) == wanted)
            return true;
    return false;
}

std::optional<QUrl> ProjectWorkspace::rootContaining(const QUrl& url) const {
    // With nested roots, the one earlier in `roots_` wins even if it is not the innermost.
    for (const QUrl& root : roots_)
        if (isPrefixPath(root, url))
            return root;
    return std::nullopt;
}

bool ProjectWorkspace::addRoot(const QUrl& url, Error* error) {
    if (containsRoot(url))
        return true;
    const QUrl folder = standardized(url);
    // The default root never gets a bookmark; it is brought back through showDefaultRoot.
    if (defaultRoot_ && folder == *defaultRoot_) {
        showDefaultRoot();
        return true;
    }
    const QByteArray data = Bookmark::dataForPath(folder.toLocalFile());
    if (data.isEmpty()) {
        struct stat st;
        // If stat succeeds the item exists, so the failure is reported as EIO; otherwise stat's
        // own errno (for example ENOENT) is used.
        const int code =
            ::stat(QFile::encodeName(folder.toLocalFile()).constData(), &st) == 0 ? EIO : errno;
        return fail(error, ProjectFileError::fromErrno(ProjectFileError::Operation::Bookmark, code,
                                                       folder.toLocalFile()));
    }
    roots_.append(folder);
    bookmarks_.insert(folder, data);
    saveBookmarks();
    postChange();
    return true;
}

void ProjectWorkspace::showDefaultRoot() {
    // prepend puts the default root at the top, and removing the key makes load show it again next
    // time.
    if (!defaultRoot_ || containsRoot(*defaultRoot_))
        return;
    roots_.prepend(*defaultRoot_);
    defaults_.removeObject(DefaultClosedKey);
    postChange();
}

void ProjectWorkspace::closeRoot(const QUrl& url) {
    // Matches by exact URL equality, unlike containsRoot, so callers pass the URL as it appears in
    // roots().
    roots_.removeAll(url);
    bookmarks_.remove(url);
    if (defaultRoot_ && url == *defaultRoot_)
        defaults_.setBool(DefaultClosedKey, true);
    saveBookmarks();
    postChange();
}

void ProjectWorkspace::saveBookmarks() {
    // The stored order follows `roots_`. Roots without bookmark data, such as the default root,
    // add nothing.
    QVariantList stored;
    for (const QUrl& root : std::as_const(roots_)) {
        const auto found = bookmarks_.constFind(root);
        if (found != bookmarks_.cend())
            stored.append(*found);
    }
    for (const QByteArray& data : std::as_const(unavailableBookmarks_))
        stored.append(data);
    defaults_.setObject(BookmarksKey, stored);
}

void ProjectWorkspace::postChange() {
    // The workspace pointer is the notification object, so observeChanges can filter by instance.
    Notifier::shared().post(DidChangeNotification,
                            QVariant::fromValue(static_cast<QObject*>(this)));
}

QMetaObject::Connection ProjectWorkspace::observeChanges(QObject* context,
                                                         std::function<void()> handler) {
    return Notifier::shared().observe(DidChangeNotification, context,
                                      [this, handler = std::move(handler)](const QVariant& object) {
                                          // Notifications posted by other workspace instances are
                                          // ignored.
                                          if (object.value<QObject*>() == this)
                                              handler();
                                      });
}

const QString& ProjectWorkspace::invalidNameMessage() {
    static const QString message =
        QStringLiteral("Enter a visible name with no slashes or colons.");
    return message;
}

const QString& ProjectWorkspace::unsavedDocumentsMessage() {
    static const QString message =
        QStringLiteral("Save or close the documents with unsaved changes in this item before "
                       "moving it to the Trash.");
    return message;
}

bool ProjectWorkspace::validateItemName(const QString& name, Error* error) {
    // startsWith('.') alone already covers "." and "..", and it also rejects hidden names such as
    // ".env".
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(u':') || name.startsWith(u'.'))
        return fail(error, ProjectError{invalidNameMessage()}.error());
    return true;
}

QList<Document*> ProjectWorkspace::documentsInside(const QUrl& url) {
    QList<Document*> inside;
    DocumentController* controller = DocumentController::shared();
    // Without a document controller, no documents are reported.
    if (!controller)
        return inside;
    for (Document* document : controller->documents()) {
        const QUrl file = document->fileURL();
        if (!file.isEmpty() && file.isLocalFile() && isPrefixPath(url, file))
            inside.append(document);
    }
    return inside;
}

bool ProjectWorkspace::isPrefixPath(const QUrl& a, const QUrl& b) {
    // Comparing components stops "/a/bc" from counting as inside "/a/b". Equal paths count as a
    // prefix.
    if (standardizedPath(a).isEmpty() || standardizedPath(b).isEmpty())
        return false;
    const QStringList outer = componentsOf(a);
    const QStringList inner = componentsOf(b);
    if (inner.size() < outer.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i)
        if (outer[i] != inner[i])
            return false;
    return true;
}

QUrl ProjectWorkspace::createItem(const QString& name, bool isFolder, const QUrl& parent,
                                  Error* error) {
    if (!validateItemName(name, error))
        return {};
    using ProjectFileError::Operation;
    const QString folder = standardizedPath(parent);
    if (folder.isEmpty()) {
        fail(error, notALocalItem(Operation::Create, parent));
        return {};
    }
    // The default projects folder, with any missing parents, is created only when `parent` is
    // exactly that folder and it is missing.
    if (defaultRoot_ && standardized(parent) == *defaultRoot_ && !QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            // errno may be unset after mkpath, so EACCES stands in as the reported code.
            const int code = errno ? errno : EACCES;
            fail(error, ProjectFileError::fromErrno(Operation::Create, code, folder));
            return {};
        }
    }
    const QString path = folder + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
    if (isFolder) {
        // mkdir fails with EEXIST on an existing name; the mode is narrowed by the process umask.
        if (::mkdir(native.constData(), 0777) != 0) {
            fail(error, ProjectFileError::fromErrno(Operation::Create, errno, path));
            return {};
        }
    } else {
        // O_EXCL makes an existing file fail with EEXIST instead of being truncated.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            fail(error, ProjectFileError::fromErrno(Operation::Create, errno, path));
            return {};
        }
        ::close(fd);
    }
    postChange();
    return QUrl::fromLocalFile(path);
}

bool ProjectWorkspace::moveItem(const QUrl& from, const QUrl& to, Error* error) {
    struct MovedDocument {
        Document* document;
        QStringList components;
    };
    struct MovedRoot {
        qsizetype position;
        QUrl url;
        QStringList components;
    };
    // Each open document and root inside `from` is recorded with its components relative to
    // `from`. For example, from /p/a with a document /p/a/x/y.txt and to /q/b gives ["x",
    // "y.txt"], rebuilt as /q/b/x/y.txt.
    QList<MovedDocument> documents;
    for (Document* document : documentsInside(from))
        documents.append({document, trailingComponents(from, document->fileURL())});
    QList<MovedRoot> roots;
    for (qsizetype i = 0; i < roots_.size(); ++i)
        if (isPrefixPath(from, roots_[i]))
            roots.append({i, roots_[i], trailingComponents(from, roots_[i])});

    const QString source = standardizedPath(from);
    const QString target = standardizedPath(to);
    if (source.isEmpty() || target.isEmpty())
        return fail(error,
                    notALocalItem(ProjectFileError::Operation::Move, source.isEmpty() ? from : to));
    const FileMove::Outcome outcome =
        FileMove::moveItem(QFile::encodeName(source), QFile::encodeName(target));
    // Stops before any bookkeeping when the move failed and the original is still the only copy.
    if (outcome.error && !outcome.originalRemains)
        return fail(error, ProjectFileError::fromErrno(ProjectFileError::Operation::Move,
                                                       outcome.error, source, target));

    const QUrl destination = QUrl::fromLocalFile(target);
    for (const MovedDocument& moved : std::as_const(documents))
        moved.document->setFileURL(appending(destination, moved.components));
    for (const MovedRoot& moved : std::as_const(roots)) {
        const QUrl url = appending(destination, moved.components);
        // The old bookmark is taken out. A fresh one is made for the new path, falling back to the
        // old data. A root that had neither stays without a bookmark.
        const QByteArray old = bookmarks_.take(moved.url);
        roots_[moved.position] = url;
        QByteArray data = Bookmark::dataForPath(url.toLocalFile());
        if (data.isEmpty())
            data = old;
        if (!data.isEmpty())
            bookmarks_.insert(url, data);
    }
    saveBookmarks();
    postChange();
    // The item is complete in its new place; what is left of the original is reported.
    if (outcome.originalRemains)
        return fail(error, ProjectFileError::originalRemains(outcome.error, source, target));
    return true;
}

bool ProjectWorkspace::trashItem(const QUrl& url, Error* error) {
    const QList<Document*> documents = documentsInside(url);
    // Checked before touching the file system, so a refusal leaves everything unchanged.
    for (Document* document : documents)
        if (document->isDocumentEdited())
            return fail(error, ProjectError{unsavedDocumentsMessage()}.error());

    const QString path = standardizedPath(url);
    if (path.isEmpty())
        return fail(error, notALocalItem(ProjectFileError::Operation::Trash, url));
    const Trash::Outcome outcome = Trash::moveToTrash(path);
    if (outcome.error)
        return fail(error, ProjectFileError::fromErrno(ProjectFileError::Operation::Trash,
                                                       outcome.error, path));
    // Documents are closed only after the trash has succeeded.
    for (Document* document : documents)
        document->close();
    // removeRootsInside does not save, so saveBookmarks follows it here.
    removeRootsInside(url);
    saveBookmarks();
    postChange();
    return true;
}

void ProjectWorkspace::removeRootsInside(const QUrl& url) {
    QList<QUrl> inside;
    for (const QUrl& root : std::as_const(roots_))
        if (isPrefixPath(url, root) && !inside.contains(root))
            inside.append(root);
    for (const QUrl& root : std::as_const(inside)) {
        roots_.removeAll(root);
        bookmarks_.remove(root);
    }
}
