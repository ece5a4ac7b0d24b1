#pragma once

#include <QList>
#include <QString>

#include <optional>

// What the user asked to run. The values are stable: they travel as small
// integers between the menu, the toolbar and the window.
enum class RunKind { File = 0, Project = 1, Tests = 2, Custom = 3 };

// "Run File", "Run Project", "Run Tests" or "Custom Command": the kind's title
// in prompts and in the keys under which entered commands are remembered.
QString runKindTitle(RunKind kind);

// The defaults key under which the last command entered for `kind` in
// `folder` is remembered: "RunnerCommand." + title + "." + the folder's path.
inline const QString RunnerCommandPrefix = QStringLiteral("RunnerCommand.");
QString runnerCommandKey(RunKind kind, const QString& folder);

// The folder a run of `file` executes in: of the project roots holding the
// file (its path starts with the root's path and a slash), the one with the
// longest path, the earlier one on a tie; without any, the file's own folder.
// Paths are compared in their cleaned, absolute form.
QString runFolder(const QString& file, const QList<QString>& roots);

// How Python is started for runs in `folder`: the folder's own virtual
// environment when it has an executable one, else python3 from the PATH.
QString pythonCommand(const QString& folder);

// The shell command that runs `file` (its extension is all that is read) in
// `folder` for `kind`, or nothing when no command is known. The command gets
// the file's path as "$1" and a fresh temporary folder as "$2"; it always
// quotes them, so the shell never splits or expands a path.
std::optional<QString> resolveRunCommand(const QString& file, const QString& folder, RunKind kind);
