#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class Document;
class QFileSystemWatcher;
class QTimer;

// Tells when another program changes or removes the file of an open document.
// One QFileSystemWatcher serves the whole process and holds only the files of
// the documents asked for (and, while a file is missing, its folder, so that a
// file created again under its name is noticed). A file replaced by renaming
// another over it, as most programs save, is watched again under its name.
// Changes are judged by the document's own record of the file
// (Document::fileChangedOnDisk), so the document's own saves report nothing.
class DocumentFileWatcher : public QObject {
    Q_OBJECT
public:
    // The process's watcher (a child of the application).
    static DocumentFileWatcher& shared();

    explicit DocumentFileWatcher(QObject* parent = nullptr);
    ~DocumentFileWatcher() override;

    // Follows `document`'s file, also when it is saved under another name,
    // until the document goes or unwatch is called.
    void watch(Document* document);
    void unwatch(Document* document);
    // The paths watched now (files, and folders of missing files).
    QStringList watchedPaths() const;

Q_SIGNALS:
    // The file is there and differs from what the document last read or wrote.
    void fileChanged(Document* document);
    // The file is gone: removed, renamed away, or no longer a regular file.
    // Reported once until the file is back.
    void fileMissing(Document* document);

private:
    void follow(Document* document);
    void pathChanged(const QString& path);
    void folderChanged(const QString& folder);
    void checkPending();
    void check(Document* document);
    void updateFolders();
    // Forgets the path `document` was watched under, and returns it.
    QString takePath(Document* document);

    QFileSystemWatcher* watcher_;
    QTimer* settle_;
    // Each watched document and the path of its file.
    QHash<Document*, QString> paths_;
    // The same, by path.
    QHash<QString, QList<Document*>> documentsByPath_;
    QSet<Document*> missing_;
    QList<QPointer<Document>> pending_;
    QHash<Document*, QMetaObject::Connection> connections_;
};
