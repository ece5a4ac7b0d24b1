#include "FileMove.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The names in `folder`, without "." and ".."; false (errno set) when it cannot be read.
bool namesIn(const QByteArray& folder, std::vector<QByteArray>* names) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->emplace_back(entry->d_name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

int copyFile(const QByteArray& from, const QByteArray& to, const struct stat& st, bool* made) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return errno;
    const int out =
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    *made = true;
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    if (!error && ::fchmod(out, st.st_mode & 07777) != 0)
        error = errno;
    if (!error) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    return error;
}

// Copies the item at `from` to `to` (which must not exist). Returns 0 or errno;
// whatever was made of `to` stays for the caller to remove. `made` tells whether
// `to` itself was made here (and so may be removed again).
int copyTree(const QByteArray& from, const QByteArray& to, bool* made) {
    *made = false;
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(from.constData(), target.data(), target.size() - 1);
        if (n < 0)
            return errno;
        target[size_t(n)] = '\0';
        if (::symlink(target.data(), to.constData()) != 0)
            return errno;
        *made = true;
        return 0;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st, made);
    if (!S_ISDIR(st.st_mode))
        return ENOTSUP;
    if (::mkdir(to.constData(), 0700) != 0)
        return errno;
    *made = true;
    std::vector<QByteArray> names;
    if (!namesIn(from, &names))
        return errno;
    for (const QByteArray& name : names) {
        bool madeInside = false;
        if (const int error = copyTree(FileMove::childPath(from, name),
                                       FileMove::childPath(to, name), &madeInside))
            return error;
    }
    if (::chmod(to.constData(), st.st_mode & 07777) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

// Removes the item at `path` and everything in it; returns 0 or the first errno.
int removeTree(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? 0 : errno;
    std::vector<QByteArray> names;
    // A folder of our own copy may have lost its owner permissions on the way.
    if (!namesIn(path, &names) && ::chmod(path.constData(), 0700) == 0)
        namesIn(path, &names);
    int first = 0;
    for (const QByteArray& name : names)
        if (const int error = removeTree(FileMove::childPath(path, name)); error && !first)
            first = error;
    if (::rmdir(path.constData()) != 0 && !first)
        first = errno;
    return first;
}

// Whether everything below the folder `path` could be removed by this user:
// every folder in the tree is writable and searchable. Returns 0 or errno.
int checkRemovable(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return 0;
    if (::access(path.constData(), W_OK | X_OK | R_OK) != 0)
        return errno;
    std::vector<QByteArray> names;
    if (!namesIn(path, &names))
        return errno;
    for (const QByteArray& name : names)
        if (const int error = checkRemovable(FileMove::childPath(path, name)))
            return error;
    return 0;
}

} // namespace

namespace FileMove {

QByteArray childPath(const QByteArray& folder, const QByteArray& name) {
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

QByteArray parentPath(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot refuse by itself (or the move is into the item
    // itself, which rename refuses with EINVAL as well): check, then rename.
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

Outcome moveItem(const QByteArray& from, const QByteArray& to) {
    Outcome outcome;
    outcome.error = renameWithoutReplacing(from, to);
    if (outcome.error != EXDEV)
        return outcome;

    // Across file systems. Nothing starts unless the original can be removed
    // once copied: its folder and every folder inside it must be writable.
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) {
        outcome.error = errno;
        return outcome;
    }
    if (::lstat(to.constData(), &st) == 0) {
        outcome.error = EEXIST;
        return outcome;
    }
    if (::access(parentPath(from).constData(), W_OK | X_OK) != 0) {
        outcome.error = errno;
        return outcome;
    }
    if (const int error = checkRemovable(from)) {
        outcome.error = error;
        return outcome;
    }
    bool made = false;
    if (const int error = copyTree(from, to, &made)) {
        if (made)
            removeTree(to);
        outcome.error = error;
        return outcome;
    }
    if (const int error = removeTree(from)) {
        outcome.error = error;
        outcome.originalRemains = true;
        return outcome;
    }
    outcome.error = 0;
    return outcome;
}

} // namespace FileMove
