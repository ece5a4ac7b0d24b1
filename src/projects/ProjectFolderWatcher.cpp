/*
 * Keeps one system folder watch per folder, however many clients ask for it. setFolders replaces a
 * client's set and moves a per-folder count of the clients that want it. It drops the watches
 * whose count reaches zero and adds watches for wanted folders that exist on disk but are not
 * watched yet. A client that is destroyed goes through setFolders with an empty set, which forgets
 * it. The system watcher's directoryChanged is passed on unchanged as folderChanged.
 */
#include "ProjectFolderWatcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

#include <algorithm>

ProjectFolderWatcher& ProjectFolderWatcher::shared() {
    // A QPointer, so if the watcher is destroyed along with its parent, the next call makes a new
    // one instead of reaching a dangling pointer.
    static QPointer<ProjectFolderWatcher> watcher;
    if (!watcher)
        watcher = new ProjectFolderWatcher(QCoreApplication::instance());
    return *watcher;
}

ProjectFolderWatcher::ProjectFolderWatcher(QObject* parent)
    : QObject(parent)
    , watcher_(new QFileSystemWatcher(this)) {
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            &ProjectFolderWatcher::folderChanged);
}

ProjectFolderWatcher::~ProjectFolderWatcher() = default;

void ProjectFolderWatcher::setFolders(const QObject* client, const QSet<QString>& folders) {
    if (!client)
        return;
    auto found = clients_.find(client);
    if (found == clients_.end()) {
        // A new client that asks for nothing is never recorded, so no destroyed connection is made
        // for it.
        if (folders.isEmpty())
            return;
        found = clients_.insert(client, {});
        connect(client, &QObject::destroyed, this,
                [this, client] { setFolders(client, QSet<QString>()); });
    }
    const QSet<QString> old = std::exchange(*found, folders);
    if (folders.isEmpty()) {
        disconnect(client, &QObject::destroyed, this, nullptr);
        clients_.erase(found);
    }

    QStringList unwatched;
    // Counts move only for folders that left or entered the set, so repeating a call with the same
    // set changes nothing. Example: two clients want /a (count 2); one drops it (2→1, still
    // watched); the other drops it (1→0, removed from wanted_ and unwatched).
    for (const QString& folder : old)
        if (!folders.contains(folder) && --wanted_[folder] <= 0) {
            wanted_.remove(folder);
            unwatched.append(folder);
        }
    for (const QString& folder : folders)
        if (!old.contains(folder))
            ++wanted_[folder];
    if (!unwatched.isEmpty())
        watcher_->removePaths(unwatched);

    // New folders, and wanted ones the system stopped watching when they were
    // removed and that are back now.
    const QStringList directories = watcher_->directories();
    const QSet<QString> watched(directories.begin(), directories.end());
    QStringList added;
    for (const QString& folder : folders)
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            added.append(folder);
    if (!added.isEmpty())
        watcher_->addPaths(added);
}

QStringList ProjectFolderWatcher::watchedPaths() const {
    QStringList paths = watcher_->directories();
    std::sort(paths.begin(), paths.end());
    return paths;
}
