/*
 * Creates and removes a run's temporary folder with POSIX calls. create makes an owner-only folder
 * with a fresh upper-case UUID as its name. remove opens the folder without following links and
 * empties it through removeContents. removeContents works relative to each open folder's
 * descriptor, restores owner permissions where needed, and recurses into subfolders.
 */
#include "TemporaryFolder.h"

#include <QDir>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TemporaryFolder {

Result<QString> create(const QString& parent) {
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = QDir(base).filePath(name);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        // errno is saved before building the message, which makes further calls.
        const int error = errno;
        return Error(Error::PosixDomain, error,
                     QStringLiteral("The temporary folder “%1” could not be created.").arg(path),
                     QString::fromLocal8Bit(std::strerror(error)));
    }
    return path;
}

namespace {

// Removes the entries of the open folder `dir`; false when one stays.
bool removeContents(int dir) {
    // The folder may have been left without permissions to read or search it.
    ::fchmod(dir, S_IRWXU);
    // closedir closes the descriptor given to fdopendir, so a duplicate is listed and `dir` stays
    // open for the *at calls.
    const int listing = ::dup(dir);
    if (listing < 0)
        return false;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return false;
    }
    bool removed = true;
    while (dirent* entry = ::readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Without AT_REMOVEDIR this removes files and symbolic links themselves. A folder fails
        // with EISDIR or EPERM and is then emptied.
        if (::unlinkat(dir, name, 0) == 0)
            continue;
        if (errno != EISDIR && errno != EPERM) {
            removed = false;
            continue;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int child = ::openat(dir, name, flags);
        // A folder left without permissions gets its owner's back first.
        if (child < 0 && errno == EACCES && ::fchmodat(dir, name, S_IRWXU, 0) == 0)
            child = ::openat(dir, name, flags);
        if (child < 0) {
            removed = false;
            continue;
        }
        const bool emptied = removeContents(child);
        ::close(child);
        // A failure is recorded, but the listing goes on removing what it can.
        if (!emptied || ::unlinkat(dir, name, AT_REMOVEDIR) != 0)
            removed = false;
    }
    ::closedir(entries);
    return removed;
}

} // namespace

bool remove(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    const int dir = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A missing folder counts as removed. One that cannot be opened regains owner permissions and
    // is removed only if it is empty.
    if (dir < 0) {
        if (errno == ENOENT)
            return true;
        ::chmod(encoded.constData(), S_IRWXU);
        if (::rmdir(encoded.constData()) == 0)
            return true;
        return false;
    }
    const bool emptied = removeContents(dir);
    ::close(dir);
    return emptied && ::rmdir(encoded.constData()) == 0;
}

} // namespace TemporaryFolder
