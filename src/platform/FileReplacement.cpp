#include "FileReplacement.h"

#include "InPlaceSaveJournal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace FileReplacement {

namespace {

Failure failure(int code) {
    return Failure{code, QString::fromLocal8Bit(std::strerror(code))};
}

bool inGroup(gid_t group) {
    if (group == getegid())
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == group)
            return true;
    return false;
}

// Writes all of `data` at `fd` from offset 0, then cuts the file to its
// length and flushes it to the disk; the errno value on failure.
int writeWhole(int fd, const QByteArray& data) {
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n =
            pwrite(fd, data.constData() + done, std::size_t(data.size() - done), done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += n;
    }
    if (ftruncate(fd, data.size()) != 0 || fsync(fd) != 0)
        return errno;
    return 0;
}

// Reads the whole file at `fd`; nothing on a read error (errno set).
std::optional<QByteArray> readWhole(int fd) {
    QByteArray bytes;
    char buffer[64 * 1024];
    for (qint64 offset = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        offset += n;
    }
}

// A new private file in `folder` holding `bytes`; its path, or nothing. The
// save's note (when notes are kept), which names the copy, is written before
// the copy is filled: wherever the program is killed, a copy that holds
// anything is named by a note.
std::optional<QString> writeCopy(const QString& folder, const QString& name,
                                 const QByteArray& bytes, InPlaceSave& save,
                                 std::unique_ptr<InPlaceSaveJournal::Note>& note) {
    QByteArray pattern =
        QFile::encodeName(folder + u"/." + name + QStringLiteral(".saving-XXXXXX"));
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::nullopt;
    save.copyPath = QFile::decodeName(pattern);
    note = InPlaceSaveJournal::begin(save);
    const int code = writeWhole(fd, bytes);
    close(fd);
    if (code != 0) {
        unlink(pattern.constData());
        note.reset();
        return std::nullopt;
    }
    return save.copyPath;
}

} // namespace

bool needsWriteInPlace(const struct stat& status) {
    if (status.st_nlink > 1)
        return true;
    if (geteuid() == 0)
        return false; // root gives any owner and group
    return status.st_uid != geteuid() || !inGroup(status.st_gid);
}

void adoptIdentity(int fd, const struct stat& original) {
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return;
    if (now.st_uid != original.st_uid || now.st_gid != original.st_gid) [[maybe_unused]]
        const int changed = fchown(fd, original.st_uid, original.st_gid);
    [[maybe_unused]] const int moded = fchmod(fd, original.st_mode & 07777);
}

std::optional<Failure> writeInPlace(const QString& path, const QByteArray& data) {
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = open(encoded.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    struct stat before {};
    if (fstat(fd, &before) != 0) {
        const int code = errno;
        close(fd);
        return failure(code);
    }
    const std::optional<QByteArray> old = readWhole(fd);
    if (!old) {
        const int code = errno;
        close(fd);
        return failure(code);
    }
    // The copy on disk outlives a crash during the write, and the note names
    // it and tells the old bytes from the new for the next launch.
    const QFileInfo info(path);
    InPlaceSave save;
    save.path = QDir::cleanPath(info.absoluteFilePath());
    save.file = FileIdentity::of(before);
    save.oldSize = old->size();
    save.newSize = data.size();
    save.started = QDateTime::currentDateTimeUtc();
    if (!InPlaceSaveJournal::folder().isEmpty()) {
        save.oldDigest = QCryptographicHash::hash(*old, QCryptographicHash::Sha256);
        save.newDigest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    }
    std::unique_ptr<InPlaceSaveJournal::Note> note;
    std::optional<QString> copy = writeCopy(info.absolutePath(), info.fileName(), *old, save, note);
    if (!copy)
        copy = writeCopy(QDir::tempPath(), info.fileName(), *old, save, note);
    if (!copy) {
        close(fd);
        return Failure{EIO, QStringLiteral("No copy of the file could be kept while saving.")};
    }

    const int code = writeWhole(fd, data);
    if (code == 0) {
        // Writing cleared the set-id bits; the owner puts them back.
        struct stat after {};
        if (fstat(fd, &after) == 0 && (after.st_mode & 07777) != (before.st_mode & 07777))
            [[maybe_unused]]
            const int moded = fchmod(fd, before.st_mode & 07777);
        close(fd);
        QFile::remove(*copy);
        return std::nullopt;
    }
    Failure result = failure(code);
    if (writeWhole(fd, *old) == 0)
        QFile::remove(*copy);
    else
        result.message += QStringLiteral(" The old contents of the file are in %1.").arg(*copy);
    close(fd);
    return result;
}

} // namespace FileReplacement
