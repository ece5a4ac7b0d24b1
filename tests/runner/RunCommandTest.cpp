/*
 * Checks resolveRunCommand, which picks the shell command for running a file, a project or tests
 * from the file's extension and from marker files in the run folder. It also checks runFolder,
 * which picks the folder a file runs in from the open roots. Each RunCase lays out its markers in
 * a fresh folder, and the parameterised test compares the resolved command text, or its absence.
 * In the commands, $1 is the file and $2 the run's temporary folder.
 */
#include "runner/RunCommand.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

namespace {

// One row of the parameterised table; its name also names the generated test.
struct RunCase {
    const char* name;
    // Files to create in the run folder ("x/" makes a folder; a trailing '*'
    // makes the file executable).
    std::vector<const char*> markers;
    const char* file;
    RunKind kind;
    // nullptr: no command known.
    const char* command;
};

class RunCommandTest : public QuorvelTest, public ::testing::WithParamInterface<RunCase> {};

// Removes and recreates <home>/run on each call, so the markers of one case never reach the next.
// Nested names get their parent folders made. A trailing '*' is cut off before the file is made
// and then adds the owner's execute bit.
QString makeFolder(const std::vector<const char*>& markers) {
    const QString folder = testHome() + QStringLiteral("/run");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const char* marker : markers) {
        QString name = QString::fromUtf8(marker);
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(folder + QLatin1Char('/') + name);
            continue;
        }
        const bool executable = name.endsWith(QLatin1Char('*'));
        if (executable)
            name.chop(1);
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    return folder;
}

TEST_P(RunCommandTest, ResolvesTheCommand) {
    const RunCase& c = GetParam();
    const QString folder = makeFolder(c.markers);
    const auto command =
        resolveRunCommand(folder + QLatin1Char('/') + QString::fromUtf8(c.file), folder, c.kind);
    if (!c.command) {
        // The message is only built when the check fails, which is when a command was found, so
        // command holds a value then.
        EXPECT_FALSE(command.has_value()) << command->toStdString();
        return;
    }
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->toStdString(), c.command);
}

const RunCase cases[] = {
    // Files: the extension decides, lower-cased.
    {"PythonUpperCase", {}, "main.PY", RunKind::File, "exec python3 -u \"$1\""},
    {"PythonVenv",
     {".venv/bin/python*"},
     "a.py",
     RunKind::File,
     "exec ./.venv/bin/python -u \"$1\""},
    {"PythonVenvNotExecutable",
     {".venv/bin/python"},
     "a.py",
     RunKind::File,
     "exec python3 -u \"$1\""},
    {"Node", {}, "x.mjs", RunKind::File, "exec node \"$1\""},
    {"ByExtension", {}, "x.Bash", RunKind::File, "exec bash \"$1\""},
    {"Ruby", {}, "x.rb", RunKind::File, "exec ruby \"$1\""},
    {"Shell", {}, "x.sh", RunKind::File, "exec /bin/sh \"$1\""},
    {"Go", {}, "x.go", RunKind::File, "exec go run \"$1\""},
    {"C", {}, "x.c", RunKind::File, "clang \"$1\" -o \"$2/program\" && exec \"$2/program\""},
    {"Cxx",
     {},
     "tool.cxx",
     RunKind::File,
     "clang++ \"$1\" -o \"$2/program\" && exec \"$2/program\""},
    {"Rust",
     {"Cargo.toml"},
     "lib.rs",
     RunKind::File,
     "rustc \"$1\" -o \"$2/program\" && exec \"$2/program\""},
    {"Text", {}, "notes.txt", RunKind::File, nullptr},
    {"NoExtension", {}, "Makefile", RunKind::File, nullptr},
    // Projects and tests: the first marker found decides.
    {"SwiftBeatsMake", {"Makefile", "Package.swift"}, "x.c", RunKind::Project, "exec swift run"},
    {"CargoTests", {"Cargo.toml"}, "lib.rs", RunKind::Tests, "exec cargo test"},
    {"GoModule", {"go.mod"}, "x.go", RunKind::Project, "exec go run ."},
    {"GoTests", {"go.mod"}, "x.go", RunKind::Tests, "exec go test ./..."},
    {"Gradle", {"gradlew"}, "x.java", RunKind::Project, "exec ./gradlew run"},
    {"MavenWrapper", {"pom.xml", "mvnw"}, "x.java", RunKind::Project, "exec ./mvnw exec:java"},
    {"MavenAlone", {"pom.xml"}, "x.java", RunKind::Tests, "exec mvn test"},
    {"WrapperIsNoMarker", {"mvnw"}, "x.java", RunKind::Project, nullptr},
    {"MarkerFolder", {"package.json/"}, "x.js", RunKind::Tests, "exec npm test"},
    {"Make", {"Makefile"}, "x.c", RunKind::Project, "exec make run"},
    {"CustomTakesProject", {"Makefile"}, "x.c", RunKind::Custom, "exec make run"},
    {"NoMarker", {}, "x.c", RunKind::Project, nullptr},
    // Python tests without a marker: the extension is compared exactly.
    {"PythonTestsUpperCase", {}, "main.PY", RunKind::Tests, nullptr},
    {"PythonTests", {}, "main.py", RunKind::Tests, "python3 -m unittest discover"},
    {"PyprojectTests", {"pyproject.toml"}, "x.txt", RunKind::Tests, "python3 -m unittest discover"},
    {"PytestVenv",
     {"pytest.ini", ".venv/bin/python*"},
     "t.py",
     RunKind::Tests,
     "./.venv/bin/python -m pytest"},
    {"TestsOfText", {}, "x.txt", RunKind::Tests, nullptr},
};

// The generator names each instance after its case, so a failure shows which case it was.
INSTANTIATE_TEST_SUITE_P(Cases, RunCommandTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Roots may end in a slash, or be textual prefixes of other roots.
TEST(RunFolderTest, TheLongestRootHoldingTheFile) {
    const QList<QString> roots{QStringLiteral("/p"), QStringLiteral("/p/app/"),
                               QStringLiteral("/p/ap"), QStringLiteral("/p/app")};
    // Both /p/app/ and /p/app hold the file; the longest is chosen and returned without its
    // trailing slash.
    EXPECT_EQ(runFolder(QStringLiteral("/p/app/src/main.c"), roots), QStringLiteral("/p/app"));
    // /p/ap and /p/app do not hold /p/apple, since a root must end at a folder boundary.
    EXPECT_EQ(runFolder(QStringLiteral("/p/apple/x.c"), roots), QStringLiteral("/p"));
    // The path is cleaned to /p/x.c before matching.
    EXPECT_EQ(runFolder(QStringLiteral("/p/./app/../x.c"), roots), QStringLiteral("/p"));
    // Outside every root, the file's own folder is used.
    EXPECT_EQ(runFolder(QStringLiteral("/elsewhere/x.c"), roots), QStringLiteral("/elsewhere"));
    // A root equal to the path does not count as holding it, so its parent, /, is returned.
    EXPECT_EQ(runFolder(QStringLiteral("/p"), roots), QStringLiteral("/"));
}

} // namespace
