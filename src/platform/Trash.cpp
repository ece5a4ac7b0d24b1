/*
 * Moves an item into a freedesktop.org trash. It first picks the home trash or the trash of the
 * item's volume, comparing devices and climbing to the volume's top folder. It then writes a
 * .trashinfo file under a free name and renames the item into files/ under that same name. The
 * helpers create owner-only folders, escape the original path for the info file, and write the
 * info file in full. Every failure is reported as an errno value in Outcome.
 */
#include "Trash.h"

#include "FileMove.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of ours: made (owner only) when missing, and then a real folder,
// not a link, owned by this user.
bool ensurePrivateFolder(const QByteArray& path) {
    // mkdir's EEXIST is accepted for a folder that already exists. lstat then judges what is
    // actually there, so a link with the folder's name is rejected rather than followed.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        // EACCES gives callers an errno to report for a path that exists but is not a folder owned
        // by this user.
        errno = EACCES;
        return false;
    }
    return true;
}

bool makeTrashFolders(const QByteArray& trash) {
    return ensurePrivateFolder(trash) && ensurePrivateFolder(FileMove::childPath(trash, "files")) &&
           ensurePrivateFolder(FileMove::childPath(trash, "info"));
}

// The nearest existing folder at or above `path` and its device.
bool existingAncestorDevice(QByteArray path, dev_t* device) {
    // The home trash may not exist yet, so its nearest existing ancestor tells which device it
    // will be on. The walk gives up at "/" or at an empty path.
    for (;;) {
        struct stat st;
        if (::stat(path.constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        if (path == "/" || path.isEmpty())
            return false;
        path = FileMove::parentPath(path);
    }
}

// The mount point of the file system that holds `folder` (a real path): the
// highest ancestor on the same device.
QByteArray topFolderOf(const QByteArray& folder, dev_t device) {
    QByteArray top = folder;
    // Example: for /media/usb/docs on the USB device, /media/usb is kept, and the loop stops at
    // /media, which is on another device.
    while (top != "/") {
        const QByteArray up = FileMove::parentPath(top);
        struct stat st;
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// The trash of the volume whose top folder is `top`, made when needed; empty when
// this user can have none there.
QByteArray volumeTrash(const QByteArray& top) {
    const QByteArray uid = QByteArray::number(uint(::geteuid()));
    const QByteArray shared = FileMove::childPath(top, ".Trash");
    struct stat st;
    // lstat keeps a link named .Trash from being used, and the sticky bit is required before a
    // per-user folder is made inside the shared one. When that fails, .Trash-uid under the top
    // folder is tried.
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = FileMove::childPath(shared, uid);
        if (makeTrashFolders(mine))
            return mine;
    }
    const QByteArray own = FileMove::childPath(top, ".Trash-" + uid);
    if (makeTrashFolders(own))
        return own;
    return {};
}

// The path as a URL path: bytes other than unreserved characters and "/" escaped.
QByteArray escapedPath(const QByteArray& path) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(path.size() * 3);
    for (const char c : path) {
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '.' || u == '_' || u == '~' || u == '/') {
            out += c;
        } else {
            // Example: a space (0x20) becomes "%20". Each byte of a multibyte UTF-8 character is
            // escaped on its own.
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

QByteArray trashInfo(const QByteArray& originalPath) {
    // The deletion date is local time with no zone offset.
    return "[Trash Info]\nPath=" + escapedPath(originalPath) + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
           "\n";
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Interrupted writes are retried. A write of zero bytes counts as failure, so the loop
        // cannot spin.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

namespace Trash {

QString homeTrashFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash");
}

Outcome moveToTrash(const QString& path) {
    Outcome outcome;
    if (path.isEmpty()) {
        outcome.error = ENOENT;
        return outcome;
    }
    // A relative path is made absolute against the current folder, and "." and ".." are removed,
    // but links are not resolved.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray item = QFile::encodeName(absolute);
    struct stat itemStat;
    if (::lstat(item.constData(), &itemStat) != 0) {
        outcome.error = errno;
        return outcome;
    }
    // The root folder cannot be trashed; EBUSY is reported for it.
    if (item == "/") {
        outcome.error = EBUSY;
        return outcome;
    }
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);

    // The folder holding the item, with links resolved: the item stays itself
    // (a link is trashed as a link), its folder is what the volume is judged by.
    char resolved[PATH_MAX];
    if (!::realpath(FileMove::parentPath(item).constData(), resolved)) {
        outcome.error = errno;
        return outcome;
    }
    const QByteArray realFolder(resolved);

    QByteArray trash;
    QByteArray infoPathValue;
    const QByteArray homeTrash = QFile::encodeName(homeTrashFolder());
    dev_t homeDevice = 0;
    // The item's own device (from lstat) decides, so a link on the home volume goes to the home
    // trash even if it points elsewhere. mkpath creates the data folder above Trash first.
    if (existingAncestorDevice(homeTrash, &homeDevice) && homeDevice == itemStat.st_dev) {
        if (!QDir().mkpath(QFile::decodeName(FileMove::parentPath(homeTrash))) ||
            !makeTrashFolders(homeTrash)) {
            // EACCES stands in when the failing call left errno at zero.
            outcome.error = errno ? errno : EACCES;
            return outcome;
        }
        trash = homeTrash;
        infoPathValue = item;
    } else {
        const QByteArray top = topFolderOf(realFolder, itemStat.st_dev);
        trash = volumeTrash(top);
        if (trash.isEmpty()) {
            outcome.error = EXDEV;
            return outcome;
        }
        const QByteArray realItem = FileMove::childPath(realFolder, name);
        // Example: top /media/usb and real item /media/usb/docs/a.txt give "docs/a.txt". With top
        // "/", only the leading slash is dropped.
        infoPathValue = top == "/" ? realItem.mid(1) : realItem.mid(top.size() + 1);
    }

    const QByteArray info = trashInfo(infoPathValue);
    const QByteArray files = FileMove::childPath(trash, "files");
    const QByteArray infoFolder = FileMove::childPath(trash, "info");
    // The names tried are a.txt, a.txt.2, a.txt.3 and so on up to a.txt.9999. The O_EXCL create
    // reserves each name in info/ before anything is moved.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray trashedName =
            attempt == 1 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = FileMove::childPath(infoFolder, trashedName + ".trashinfo");
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            outcome.error = errno;
            return outcome;
        }
        const bool written = writeAll(fd, info);
        // errno is taken before close, which may overwrite it. A close that fails after a full
        // write is reported as EIO.
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.constData());
            outcome.error = written ? EIO : writeError;
            return outcome;
        }
        const QByteArray target = FileMove::childPath(files, trashedName);
        const int moved = FileMove::renameWithoutReplacing(item, target);
        if (moved == EEXIST || moved == ENOTEMPTY) {
            // A leftover without its information file: keep it, take another name.
            ::unlink(infoPath.constData());
            continue;
        }
        if (moved != 0) {
            ::unlink(infoPath.constData());
            outcome.error = moved;
            return outcome;
        }
        outcome.trashedPath = QFile::decodeName(target);
        outcome.infoPath = QFile::decodeName(infoPath);
        return outcome;
    }
    // Every one of the 9998 names was taken.
    outcome.error = EEXIST;
    return outcome;
}

} // namespace Trash
