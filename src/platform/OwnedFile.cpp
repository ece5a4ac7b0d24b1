/*
 * Opens the path without following a final link and without blocking, then checks the opened
 * descriptor: it must be a regular file, owned by the effective user and within the limit. It then
 * reads the whole file with positioned reads. Any failure, including a failed allocation, yields
 * nothing, and the descriptor is closed on every path once it is open.
 */
#include "OwnedFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnedFile {

std::optional<QByteArray> read(const QString& path, qint64 maximumSize) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        status.st_size <= maximumSize) {
        try {
            QByteArray bytes;
            bytes.resize(qsizetype(status.st_size));
            qint64 done = 0;
            bool failed = false;
            while (done < bytes.size()) {
                const ssize_t n =
                    ::pread(fd, bytes.data() + done, std::size_t(bytes.size() - done), off_t(done));
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero means the file ended early and is not a failure: a file measured at 100
                // bytes that shrank to 80 stops the loop with done at 80, and the result is cut to
                // 80 bytes.
                if (n <= 0) {
                    failed = n < 0;
                    break;
                }
                done += n;
            }
            // A file that shrank meanwhile gives what it holds; one that grew
            // past what was measured is not what was checked.
            char more = 0;
            if (!failed && ::pread(fd, &more, 1, off_t(done)) == 0) {
                bytes.resize(qsizetype(done));
                result = std::move(bytes);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    ::close(fd);
    return result;
}

} // namespace OwnedFile
