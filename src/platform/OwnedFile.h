#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a file the program keeps for itself (recovery records and the
// like) from a folder that anything may have been put into: only a regular
// file owned by this user is read, and only when it is no larger than asked.
// The path's last component is never followed as a symbolic link and opening
// never waits (a FIFO or a device is refused, not opened for good), and the
// checks are made on the opened file, so it cannot be swapped in between.
namespace OwnedFile {

// The whole file; nothing when it is not such a file, is larger than
// `maximumSize` bytes, or cannot be read.
std::optional<QByteArray> read(const QString& path, qint64 maximumSize);

} // namespace OwnedFile
