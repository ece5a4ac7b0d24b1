#include "DocumentFileWatcher.h"

#include "Document.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <utility>

DocumentFileWatcher& DocumentFileWatcher::shared() {
    static QPointer<DocumentFileWatcher> watcher;
    if (!watcher)
        watcher = new DocumentFileWatcher(QCoreApplication::instance());
    return *watcher;
}

DocumentFileWatcher::DocumentFileWatcher(QObject* parent)
    : QObject(parent)
    , watcher_(new QFileSystemWatcher(this))
    , settle_(new QTimer(this)) {
    // A save by another program is several events (truncate, write, rename):
    // they are looked at together once they have settled.
    settle_->setSingleShot(true);
    settle_->setInterval(50);
    connect(settle_, &QTimer::timeout, this, &DocumentFileWatcher::checkPending);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &DocumentFileWatcher::pathChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            &DocumentFileWatcher::folderChanged);
}

DocumentFileWatcher::~DocumentFileWatcher() {
    for (const QMetaObject::Connection& connection : std::as_const(connections_))
        disconnect(connection);
}

void DocumentFileWatcher::watch(Document* document) {
    if (!document || connections_.contains(document))
        return;
    connections_.insert(document, connect(document, &Document::fileURLChanged, this,
                                          [this, document] { follow(document); }));
    connect(document, &QObject::destroyed, this, [this, document] { unwatch(document); });
    follow(document);
}

void DocumentFileWatcher::unwatch(Document* document) {
    if (auto found = connections_.find(document); found != connections_.end()) {
        disconnect(*found);
        connections_.erase(found);
    }
    const QString path = takePath(document);
    missing_.remove(document);
    pending_.removeAll(document);
    // Another document may still show the same file.
    if (!path.isEmpty() && !documentsByPath_.contains(path))
        watcher_->removePath(path);
    updateFolders();
}

QString DocumentFileWatcher::takePath(Document* document) {
    const QString path = paths_.take(document);
    if (const auto found = documentsByPath_.find(path); found != documentsByPath_.end()) {
        found->removeAll(document);
        if (found->isEmpty())
            documentsByPath_.erase(found);
    }
    return path;
}

QStringList DocumentFileWatcher::watchedPaths() const {
    return watcher_->files() + watcher_->directories();
}

void DocumentFileWatcher::follow(Document* document) {
    const QString old = takePath(document);
    if (!old.isEmpty() && !documentsByPath_.contains(old))
        watcher_->removePath(old);
    missing_.remove(document);
    const QUrl url = document->fileURL();
    if (url.isLocalFile()) {
        const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
        paths_.insert(document, path);
        documentsByPath_[path].append(document);
        if (QFileInfo(path).isFile()) {
            // (A path watched already is left as it is; asking first would
            // copy the list of every watched file for each document opened.)
            watcher_->addPath(path);
        } else {
            missing_.insert(document);
        }
    }
    updateFolders();
}

void DocumentFileWatcher::pathChanged(const QString& path) {
    for (Document* document : documentsByPath_.value(path))
        pending_.append(document);
    settle_->start();
}

void DocumentFileWatcher::folderChanged(const QString& folder) {
    for (Document* document : std::as_const(missing_))
        if (QFileInfo(paths_.value(document)).absolutePath() == folder)
            pending_.append(document);
    settle_->start();
}

void DocumentFileWatcher::checkPending() {
    const QList<QPointer<Document>> pending = std::exchange(pending_, {});
    QSet<Document*> checked;
    for (const QPointer<Document>& document : pending)
        if (document && paths_.contains(document) && !checked.contains(document)) {
            checked.insert(document);
            check(document);
        }
    updateFolders();
}

void DocumentFileWatcher::check(Document* document) {
    const QString path = paths_.value(document);
    const QFileInfo info(path);
    if (!info.isFile()) {
        // Gone, or something else now has the name (a folder).
        watcher_->removePath(path);
        if (!missing_.contains(document)) {
            missing_.insert(document);
            Q_EMIT fileMissing(document);
        }
        return;
    }
    // A file renamed over the old one is a new file to the system: watch it.
    watcher_->addPath(path);
    // A file that is back counts as changed only when it differs from what
    // the document last read or wrote (a save of the document brings it back too).
    missing_.remove(document);
    if (document->fileChangedOnDisk())
        Q_EMIT fileChanged(document);
}

void DocumentFileWatcher::updateFolders() {
    // Only the folders of missing files are watched.
    QSet<QString> wanted;
    for (Document* document : std::as_const(missing_)) {
        const QString folder = QFileInfo(paths_.value(document)).absolutePath();
        if (QFileInfo(folder).isDir())
            wanted.insert(folder);
    }
    const QStringList watched = watcher_->directories();
    for (const QString& folder : watched)
        if (!wanted.contains(folder))
            watcher_->removePath(folder);
    for (const QString& folder : std::as_const(wanted))
        if (!watched.contains(folder))
            watcher_->addPath(folder);
}
