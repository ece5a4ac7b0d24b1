#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;

// Tells project sidebars when another program changes what their folders
// hold. One QFileSystemWatcher serves the whole process and watches the union
// of the folders its clients ask for (each sidebar asks for its roots and the
// folders it shows expanded), so windows that show the same folders share one
// watch per folder. Main thread only.
class ProjectFolderWatcher : public QObject {
    Q_OBJECT
public:
    // The process's watcher (a child of the application).
    static ProjectFolderWatcher& shared();

    explicit ProjectFolderWatcher(QObject* parent = nullptr);
    ~ProjectFolderWatcher() override;

    // Replaces the set of folders (absolute paths) `client` wants watched; an
    // empty set, or the client's destruction, drops it. Folders that do not
    // exist are left out until a later call finds them (a folder that is
    // removed stops being watched by the system).
    void setFolders(const QObject* client, const QSet<QString>& folders);
    QSet<QString> folders(const QObject* client) const { return clients_.value(client); }
    // The folders watched now, sorted.
    QStringList watchedPaths() const;

Q_SIGNALS:
    // An item in `folder` was created, removed, renamed or had its attributes
    // changed, or `folder` itself went. Every client hears of every folder.
    void folderChanged(const QString& folder);

private:
    QFileSystemWatcher* watcher_;
    QHash<const QObject*, QSet<QString>> clients_;
    // How many clients want each folder.
    QHash<QString, int> wanted_;
};
