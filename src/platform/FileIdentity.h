#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

struct stat;

// Which file a path names on its file system: the device and inode numbers.
// A file replaced by another of the same name (a rename over it, a delete and
// create) has another identity; one written in place keeps its own.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity&) const = default;

    static FileIdentity of(const struct stat& status);
    // The identity of the regular file `path` names (symbolic links
    // followed); nothing when it names no regular file.
    static std::optional<FileIdentity> ofFile(const QString& path);

    // As fields "device" and "inode" of a stored record, in decimal strings
    // (inode numbers may need all 64 bits); nothing when either is missing or
    // not a number.
    void writeTo(QJsonObject& fields) const;
    static std::optional<FileIdentity> readFrom(const QJsonObject& fields);
};
