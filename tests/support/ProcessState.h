#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <sys/types.h>

// What /proc says of processes started by a test.

// "pid (name) state ppid pgrp ...": the fields after the name, or none.
inline QList<QByteArray> processStatFields(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>{} : line.mid(close + 2).split(' ');
}

// Whether no live process has this id (a zombie that nobody reaps, as in a
// container without an init, counts as gone).
inline bool processGone(pid_t pid) {
    const QList<QByteArray> fields = processStatFields(QString::number(pid));
    return fields.isEmpty() || fields[0] == "Z";
}

// Whether no live process is in this process group.
inline bool groupGone(pid_t group) {
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields = processStatFields(entry);
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
            return false;
    }
    return true;
}
