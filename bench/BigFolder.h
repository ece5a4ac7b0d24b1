#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Fills the existing `folder` with `count` entries named "folder N" (every
// tenth) and "file N.txt" (empty), made in a scrambled order so that the
// order of a plain listing is not already sorted.
inline void makeBigFolder(const QString& folder, int count) {
    const QByteArray base = QFile::encodeName(folder);
    for (int n = 0; n < count; ++n) {
        // A permutation of 0..count-1: 7919 is a prime that divides no count used.
        const int i = int((qint64(n) * 7919) % count);
        const QByteArray path =
            base + (i % 10 == 0 ? QByteArray("/folder " + QByteArray::number(i))
                                : QByteArray("/file " + QByteArray::number(i) + ".txt"));
        if (i % 10 == 0) {
            ::mkdir(path.constData(), 0755);
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}
