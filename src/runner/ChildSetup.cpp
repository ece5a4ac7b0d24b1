/*
 * Builds the argument list, PATH and environment for a run's child process from plain strings and
 * byte arrays. It starts no process itself.
 */
#include "ChildSetup.h"

#include <QFile>

#include <unistd.h>

extern char** environ;

namespace ChildSetup {

Command command(const QString& command, const QString& file, const QString& temporaryFolder,
                const QString& shell) {
    Command result;
    // access with X_OK checks that the shell exists and may be run. -f is passed only to it, not
    // to /bin/sh.
    const bool hasShell = ::access(QFile::encodeName(shell).constData(), X_OK) == 0;
    result.fallback = !hasShell;
    result.executable = hasShell ? shell : QString::fromLatin1(FallbackShellPath);
    if (hasShell)
        result.arguments << QStringLiteral("-f");
    result.arguments << QStringLiteral("-c") << command << QStringLiteral("quorvel") << file
                     << temporaryFolder;
    return result;
}

QByteArray path(const std::optional<QByteArray>& inherited) {
    const QByteArray base = inherited && !inherited->isEmpty() ? *inherited : "/usr/bin:/bin";
    return base + ":/opt/homebrew/bin:/usr/local/bin";
}

QList<QByteArray> environment(const QList<QByteArray>& environment) {
    QList<QByteArray> result;
    std::optional<QByteArray> inherited;
    for (const QByteArray& entry : environment) {
        if (entry.startsWith("PATH=")) {
            // Only the first PATH entry becomes the inherited value. Every PATH entry is removed,
            // and a single new one is appended last.
            if (!inherited)
                inherited = entry.mid(5);
            continue;
        }
        result.append(entry);
    }
    result.append("PATH=" + path(inherited));
    return result;
}

QList<QByteArray> processEnvironment() {
    QList<QByteArray> entries;
    // environ is a null-terminated array and is read up to its null entry.
    for (char** entry = environ; entry && *entry; ++entry)
        entries.append(QByteArray(*entry));
    return entries;
}

} // namespace ChildSetup
