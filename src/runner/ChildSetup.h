#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How a run's child is started: the shell, its arguments and environment.
namespace ChildSetup {

inline constexpr const char* ShellPath = "/bin/zsh";
inline constexpr const char* FallbackShellPath = "/bin/sh";

struct Command {
    QString executable;
    QStringList arguments; // without the program name
    bool fallback = false; // zsh is missing: /bin/sh runs the command
};

// "/bin/zsh -f -c <command> quorvel <file> <temporaryFolder>", so the command
// sees $0 = quorvel, $1 = the file and $2 = the temporary folder; the same
// with "/bin/sh -c" when `shell` is not an executable file.
Command command(const QString& command, const QString& file, const QString& temporaryFolder,
                const QString& shell = QString::fromLatin1(ShellPath));

// The child's PATH: the inherited value, or "/usr/bin:/bin" when there is
// none (an empty value counts as none: its empty element would name the
// working folder), followed by ":/opt/homebrew/bin:/usr/local/bin".
QByteArray path(const std::optional<QByteArray>& inherited);

// The child's environment ("NAME=value" entries): `environment` with PATH
// replaced as above.
QList<QByteArray> environment(const QList<QByteArray>& environment);
// This process's environment as such entries.
QList<QByteArray> processEnvironment();

} // namespace ChildSetup
