/*
 * Checks the pieces that prepare a run's child process by calling their static functions directly.
 * ChildSetup::path and ChildSetup::environment build the child's PATH from the inherited value or
 * a default, followed by two extra folders. ChildSetup::command chooses between a given zsh and
 * /bin/sh and builds the arguments for either. TemporaryFolder::create and TemporaryFolder::remove
 * make and delete the folder a run gets. Every folder the tests touch lives under a QTemporaryDir,
 * so nothing outlives a test.
 */
#include "runner/ChildSetup.h"
#include "runner/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

TEST(ChildSetupTest, PathIsTheInheritedOneOrTheDefaultFollowedByTheExtraFolders) {
    // Each case pairs an inherited PATH with the expected one. An empty value is treated like a
    // missing one, and both give the default /usr/bin:/bin before the extras.
    const std::pair<std::optional<QByteArray>, QByteArray> cases[] = {
        {std::nullopt, "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin"},
        {QByteArray(""), "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin"},
        {QByteArray("/a:/b"), "/a:/b:/opt/homebrew/bin:/usr/local/bin"},
    };
    for (const auto& [inherited, expected] : cases)
        EXPECT_EQ(ChildSetup::path(inherited), expected) << inherited.value_or("(none)").data();

    // Other entries keep their order and PATH moves last, extended: HOME, PATH, LANG in gives
    // HOME, LANG, PATH out. Without a PATH entry, one is added from the default.
    EXPECT_EQ(ChildSetup::environment({"HOME=/h", "PATH=/x", "LANG=C"}),
              (QList<QByteArray>{"HOME=/h", "LANG=C", "PATH=/x:/opt/homebrew/bin:/usr/local/bin"}));
    EXPECT_EQ(
        ChildSetup::environment({"HOME=/h"}),
        (QList<QByteArray>{"HOME=/h", "PATH=/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin"}));
}

TEST(ChildSetupTest, TheCommandRunsThroughZshOrElseSh) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An empty file named zsh. Only whether it can be executed matters, because the command is
    // built but never run.
    const QString zsh = folder.filePath(QStringLiteral("zsh"));
    QFile file(zsh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // These arguments are shared by both shells: the command after -c, then quorvel as $0, the
    // file as $1 and /t as $2.
    const QStringList tail{QStringLiteral("-c"), QStringLiteral("exec x \"$1\""),
                           QStringLiteral("quorvel"), QStringLiteral("/f"), QStringLiteral("/t")};

    // Not executable yet: the fallback.
    auto command = ChildSetup::command(QStringLiteral("exec x \"$1\""), QStringLiteral("/f"),
                                       QStringLiteral("/t"), zsh);
    EXPECT_TRUE(command.fallback);
    EXPECT_EQ(command.executable, QStringLiteral("/bin/sh"));
    EXPECT_EQ(command.arguments, tail);

    // Making the file executable by its owner is all it takes to switch from the fallback to zsh.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    command = ChildSetup::command(QStringLiteral("exec x \"$1\""), QStringLiteral("/f"),
                                  QStringLiteral("/t"), zsh);
    EXPECT_FALSE(command.fallback);
    EXPECT_EQ(command.executable, zsh);
    // zsh gets -f in front of the shared arguments, which makes it skip its startup files.
    EXPECT_EQ(command.arguments, QStringList{QStringLiteral("-f")} + tail);
}

TEST(TemporaryFolderTest, IsANewOwnerOnlyFolderNamedByAnUpperCaseUuid) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const Result<QString> first = TemporaryFolder::create(parent.path());
    const Result<QString> second = TemporaryFolder::create(parent.path());
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    // Two calls in the same parent give two different folders.
    EXPECT_NE(first.value(), second.value());
    const QFileInfo info(first.value());
    EXPECT_EQ(info.absolutePath(), QDir(parent.path()).absolutePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(info.fileName())
                    .hasMatch());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(first.value()).constData(), &status), 0);
    // The 0777 mask keeps only the permission bits; 0700 means read, write and search for the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A parent that does not exist makes creation fail, and the error names that path.
    const Result<QString> failed =
        TemporaryFolder::create(parent.filePath(QStringLiteral("no/such")));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(
        failed.error().localizedDescription().contains(parent.filePath(QStringLiteral("no/such"))));
}

TEST(TemporaryFolderTest, RemovalTakesEverythingInsideButNothingALinkPointsTo) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString kept = outside.filePath(QStringLiteral("kept.txt"));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::WriteOnly));
    keptFile.close();

    const Result<QString> created = TemporaryFolder::create(outside.path());
    ASSERT_TRUE(created.ok());
    const QString folder = created.value();
    QDir(folder).mkpath(QStringLiteral("a/b/c"));
    QFile inner(folder + QStringLiteral("/a/b/c/file"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    // Links to a folder and to a file outside. Removal has to delete the links themselves, so the
    // outer folder and kept.txt survive.
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/link-to-folder")));
    ASSERT_TRUE(QFile::link(kept, folder + QStringLiteral("/link-to-file")));
    // Folders left without any permission, and a read-only one.
    ::chmod(QFile::encodeName(folder + QStringLiteral("/a/b")).constData(), 0);
    ::chmod(QFile::encodeName(folder + QStringLiteral("/a")).constData(), 0500);

    // Removal must still get into and empty the folders whose rights were taken away before it
    // deletes them.
    EXPECT_TRUE(TemporaryFolder::remove(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(kept));
    // Removing a folder that no longer exists still reports success.
    EXPECT_TRUE(TemporaryFolder::remove(folder)); // already gone
}

} // namespace
