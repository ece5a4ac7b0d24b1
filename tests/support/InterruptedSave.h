#pragma once

#include "platform/FileReplacement.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Saves `data` into `path` in place (FileReplacement::writeInPlace) in a child
// process that the kernel kills once it writes past `limit` bytes into any
// file (SIGXFSZ), as a program killed half-way through a save. The copy of
// the old bytes and the note must fit under the limit. True when the child
// died that way.
inline bool killedWhileSavingInPlace(const QString& path, const QByteArray& data, qint64 limit) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limited { rlim_t(limit), rlim_t(limit) };
        ::setrlimit(RLIMIT_FSIZE, &limited);
        FileReplacement::writeInPlace(path, data);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}
