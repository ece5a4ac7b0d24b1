/*
 * Reads a file's device and inode numbers from stat, and stores them in JSON records as decimal
 * strings. They are read back only when both fields parse.
 */
#include "FileIdentity.h"

#include <QFile>
#include <QJsonValue>

#include <sys/stat.h>

FileIdentity FileIdentity::of(const struct stat& status) {
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

std::optional<FileIdentity> FileIdentity::ofFile(const QString& path) {
    struct stat status {};
    // stat follows symbolic links. An empty path, a failed stat or anything but a regular file
    // gives nothing.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return std::nullopt;
    return of(status);
}

namespace {
const QString DeviceKey = QStringLiteral("device");
const QString InodeKey = QStringLiteral("inode");

// A JSON number is refused. Only a string that toULongLong parses in full counts, so "42" gives
// 42, while "" or "4x" gives nothing.
std::optional<quint64> decimal(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const quint64 number = value.toString().toULongLong(&ok);
    return ok ? std::optional<quint64>(number) : std::nullopt;
}
} // namespace

void FileIdentity::writeTo(QJsonObject& fields) const {
    fields.insert(DeviceKey, QString::number(device));
    fields.insert(InodeKey, QString::number(inode));
}

std::optional<FileIdentity> FileIdentity::readFrom(const QJsonObject& fields) {
    const std::optional<quint64> dev = decimal(fields.value(DeviceKey));
    const std::optional<quint64> ino = decimal(fields.value(InodeKey));
    if (!dev || !ino)
        return std::nullopt;
    return FileIdentity{*dev, *ino};
}
