/*
 * Maps a file, folder and run kind to a shell command. File runs depend on the extension alone.
 * Project and test runs take the first marker file found in the folder, in a fixed order, with a
 * Python fallback for tests. runFolder() picks the deepest project root holding the file. Commands
 * name the file as "$1", and compiled languages build into the temporary folder "$2". Most
 * commands start with exec, so the program replaces the shell.
 */
#include "RunCommand.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

// A marker counts when anything of that name exists in the folder, a folder
// included.
bool hasMarker(const QString& folder, const QString& name) {
    // The name is joined with a slash and not cleaned, so it may hold a relative path.
    return QFileInfo::exists(folder + QLatin1Char('/') + name);
}

std::optional<QString> fileCommand(const QString& file, const QString& folder) {
    // Lowercased, so "MAIN.PY" runs as Python. A file without a suffix, like a Makefile, gets
    // nothing.
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext.isEmpty())
        return std::nullopt;
    if (ext == QLatin1String("py"))
        return QStringLiteral("exec ") + pythonCommand(folder) + QStringLiteral(" -u \"$1\"");
    if (ext == QLatin1String("js") || ext == QLatin1String("mjs") || ext == QLatin1String("cjs"))
        return QStringLiteral("exec node \"$1\"");
    // Extensions that are also the interpreter's name: "x.php" gives exec php "$1".
    static const std::array<QLatin1String, 6> byName = {
        QLatin1String("java"), QLatin1String("swift"), QLatin1String("ruby"),
        QLatin1String("php"),  QLatin1String("bash"),  QLatin1String("zsh")};
    for (const auto& name : byName) {
        if (ext == name)
            return QStringLiteral("exec ") + ext + QStringLiteral(" \"$1\"");
    }
    if (ext == QLatin1String("rb"))
        return QStringLiteral("exec ruby \"$1\"");
    if (ext == QLatin1String("sh"))
        return QStringLiteral("exec /bin/sh \"$1\"");
    if (ext == QLatin1String("go"))
        return QStringLiteral("exec go run \"$1\"");
    // Compiled languages build "$2/program" first. The && means a failed compile never runs the
    // program.
    QString compiler;
    if (ext == QLatin1String("rs"))
        compiler = QStringLiteral("rustc");
    else if (ext == QLatin1String("c"))
        compiler = QStringLiteral("clang");
    else if (ext == QLatin1String("cc") || ext == QLatin1String("cpp") ||
             ext == QLatin1String("cxx"))
        compiler = QStringLiteral("clang++");
    if (compiler.isEmpty())
        return std::nullopt;
    return compiler + QStringLiteral(" \"$1\" -o \"$2/program\" && exec \"$2/program\"");
}

struct ProjectMarker {
    const char* name;
    const char* tests;
    const char* project;
};

} // namespace

// Custom falls out of the switch, and so does any value outside the enum; both get "Custom
// Command".
QString runKindTitle(RunKind kind) {
    switch (kind) {
    case RunKind::File:
        return QStringLiteral("Run File");
    case RunKind::Project:
        return QStringLiteral("Run Project");
    case RunKind::Tests:
        return QStringLiteral("Run Tests");
    case RunKind::Custom:
        break;
    }
    return QStringLiteral("Custom Command");
}

QString runnerCommandKey(RunKind kind, const QString& folder) {
    // Tests in /work/app gives "RunnerCommand.Run Tests./work/app".
    return RunnerCommandPrefix + runKindTitle(kind) + QLatin1Char('.') + folder;
}

QString runFolder(const QString& file, const QList<QString>& roots) {
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QString best;
    for (const QString& root : roots) {
        const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        // The trailing slash stops root /a/b matching /a/bc/x. The root "/" already has one.
        const QString prefix =
            rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
        // Strictly greater, so the earlier root wins a tie.
        if (path.startsWith(prefix) && rootPath.size() > best.size())
            best = rootPath;
    }
    // With no root holding the file, the file's own folder.
    return best.isEmpty() ? QFileInfo(path).path() : best;
}

QString pythonCommand(const QString& folder) {
    const QFileInfo venv(folder + QStringLiteral("/.venv/bin/python"));
    // The relative path assumes the command runs with `folder` as its working folder.
    if (venv.isFile() && venv.isExecutable())
        return QStringLiteral("./.venv/bin/python");
    return QStringLiteral("python3");
}

std::optional<QString> resolveRunCommand(const QString& file, const QString& folder, RunKind kind) {
    if (kind == RunKind::File)
        return fileCommand(file, folder);

    // The first marker found decides; a pom.xml is run through the folder's
    // own Maven wrapper when it has one.
    const QString maven = hasMarker(folder, QStringLiteral("mvnw")) ? QStringLiteral("./mvnw")
                                                                    : QStringLiteral("mvn");
    // The order decides when several markers exist: a folder with Cargo.toml and a Makefile uses
    // cargo.
    static constexpr std::array<ProjectMarker, 7> markers = {{
        {"Package.swift", "exec swift test", "exec swift run"},
        {"Cargo.toml", "exec cargo test", "exec cargo run"},
        {"go.mod", "exec go test ./...", "exec go run ."},
        {"gradlew", "exec ./gradlew test", "exec ./gradlew run"},
        {"pom.xml", "exec %1 test", "exec %1 exec:java"},
        {"package.json", "exec npm test", "exec npm start"},
        {"Makefile", "exec make test", "exec make run"},
    }};
    for (const auto& marker : markers) {
        if (!hasMarker(folder, QLatin1String(marker.name)))
            continue;
        QString command = QLatin1String(kind == RunKind::Tests ? marker.tests : marker.project);
        // Only the pom.xml entry has %1, and it gets ./mvnw or mvn.
        if (command.contains(QLatin1String("%1")))
            command = command.arg(maven);
        return command;
    }
    // A project or custom run without a marker gets nothing.
    if (kind != RunKind::Tests)
        return std::nullopt;
    // Python tests: the extension is compared as it is written here.
    if (QFileInfo(file).suffix() != QLatin1String("py") &&
        !hasMarker(folder, QStringLiteral("pyproject.toml")))
        return std::nullopt;
    // pytest.ini picks pytest, else unittest discovery.
    if (hasMarker(folder, QStringLiteral("pytest.ini")))
        return pythonCommand(folder) + QStringLiteral(" -m pytest");
    return pythonCommand(folder) + QStringLiteral(" -m unittest discover");
}
