/*
 * Checks FileMove::moveItem, which moves a file or folder and returns an outcome holding an errno
 * value and whether the original remains. Helpers turn QString paths into encoded native bytes,
 * read files back, and read permission bits without following links. The tests cover refusing to
 * replace existing items, moving a whole tree across file systems with contents, modes, links and
 * times kept, and failed cross-volume moves that leave the source whole and no copy behind.
 */
#include "support/TestEnvironment.h"

#include "AsOrdinaryUser.h"
#include "OtherVolume.h"

#include "platform/FileMove.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileMoveTest = QuorvelTest;

// Encodes the path with Qt's local file-name encoding for the raw system calls.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Returns a marker instead of empty bytes on failure, so a missing file never equals an expected
// empty content.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString& path) {
    struct stat st;
    // lstat reports a symlink's own mode. Masking with 07777 keeps the permission, setuid, setgid
    // and sticky bits and drops the file type, so a regular file with mode 0100750 gives 0750. A
    // failed call gives 0.
    return ::lstat(native(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(FileMoveTest, NeverReplacesAnExistingItem) {
    const QString a = writeFile(u"a.txt"_qs, "a");
    const QString b = writeFile(u"b.txt"_qs, "b");
    QDir().mkpath(testHome() + u"/empty");
    EXPECT_EQ(FileMove::moveItem(native(a), native(b)).error, EEXIST);
    // A plain rename may replace an empty folder with a folder, but moveItem refuses both a folder
    // onto a file and an empty folder onto an empty folder.
    EXPECT_EQ(FileMove::moveItem(native(testHome() + u"/empty"), native(b)).error, EEXIST);
    QDir().mkpath(testHome() + u"/other-empty");
    EXPECT_EQ(
        FileMove::moveItem(native(testHome() + u"/other-empty"), native(testHome() + u"/empty"))
            .error,
        EEXIST);
    EXPECT_EQ(contentsOf(a), "a");
    EXPECT_EQ(contentsOf(b), "b");
    // A free destination succeeds and carries the contents across.
    EXPECT_EQ(FileMove::moveItem(native(a), native(testHome() + u"/c.txt")).error, 0);
    EXPECT_EQ(contentsOf(testHome() + u"/c.txt"), "a");
}

TEST_F(FileMoveTest, AcrossVolumesTheTreeIsCopiedWholeAndTheOriginalRemoved) {
    OtherVolume volume;
    // Without a second file system the cross-volume path cannot be reached, so the test is
    // skipped.
    if (!volume.usable())
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString from = testHome() + u"/project";
    writeFile(u"project/src/main.c"_qs, "int main(void) { return 0; }\n");
    writeFile(u"project/.hidden"_qs, "hidden");
    const QString script = writeFile(u"project/run.sh"_qs, "#!/bin/sh\n");
    ::chmod(native(script).constData(), 0750);
    QDir().mkpath(from + u"/empty");
    // The link target is relative; after the move it resolves under the new location, which shows
    // the link text was copied as written.
    ASSERT_TRUE(QFile::link(u"src/main.c"_qs, from + u"/link"));
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile file(from + u"/src/main.c");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // The destination is on another file system, so a rename cannot work there and moveItem has to
    // copy.
    const QString to = volume.path() + u"/moved";
    const FileMove::Outcome outcome = FileMove::moveItem(native(from), native(to));
    ASSERT_EQ(outcome.error, 0) << std::strerror(outcome.error);
    EXPECT_FALSE(outcome.originalRemains);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(contentsOf(to + u"/src/main.c"), "int main(void) { return 0; }\n");
    EXPECT_EQ(contentsOf(to + u"/.hidden"), "hidden");
    EXPECT_EQ(modeOf(to + u"/run.sh"), 0750u);
    EXPECT_TRUE(QFileInfo(to + u"/empty").isDir());
    EXPECT_EQ(QFileInfo(to + u"/link").symLinkTarget(), to + u"/src/main.c");
    EXPECT_TRUE(QFileInfo(to + u"/link").isSymLink());
    EXPECT_EQ(QFileInfo(to + u"/src/main.c").lastModified(), modified);
}

TEST_F(FileMoveTest, AcrossVolumesAFailedCopyLeavesTheOriginalAndNoPartialCopy) {
    OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString from = testHome() + u"/project";
    writeFile(u"project/a.txt"_qs, "a");
    writeFile(u"project/z/b.txt"_qs, "b");
    // A named pipe cannot be copied, so the copy fails partway with ENOTSUP. The destination must
    // not exist afterwards, and the source must be intact.
    ASSERT_EQ(::mkfifo(native(from + u"/z/pipe").constData(), 0600), 0);
    const QString to = volume.path() + u"/moved";
    EXPECT_EQ(FileMove::moveItem(native(from), native(to)).error, ENOTSUP);
    EXPECT_FALSE(QFileInfo::exists(to));
    EXPECT_EQ(contentsOf(from + u"/a.txt"), "a");
    EXPECT_EQ(contentsOf(from + u"/z/b.txt"), "b");

    // An original that could not be removed afterwards is not copied at all: here
    // the user owns every folder but may not write into "z".
    const QString owned = testHome() + u"/owned";
    ASSERT_TRUE(QDir().mkpath(owned));
    ASSERT_TRUE(QDir().rename(from, owned + u"/project"));
    ASSERT_TRUE(QFile::remove(owned + u"/project/z/pipe"));
    ::chmod(native(testHome()).constData(), 0755);
    ::chmod(native(volume.path()).constData(), 0777);
    // Every item in the tree is handed to the ids the ordinary user runs as, and the parent
    // folders are opened so that user can reach them.
    for (const QString& path : QStringList{owned, owned + u"/project", owned + u"/project/a.txt",
                                           owned + u"/project/z", owned + u"/project/z/b.txt"})
        ASSERT_EQ(::chown(native(path).constData(), 65534, 65534), 0);
    ::chmod(native(owned + u"/project/z").constData(), 0555);
    int error = 0;
    {
        AsOrdinaryUser ordinary;
        // With an effective uid of 0, permission checks would not block the removal, so the case
        // cannot be shown and the test is skipped.
        if (::geteuid() == 0)
            GTEST_SKIP() << "permissions do not apply to this user";
        error = FileMove::moveItem(native(owned + u"/project"), native(to)).error;
    }
    // Because z is read-only, b.txt could not be removed from it afterwards; the move fails up
    // front and copies nothing.
    EXPECT_EQ(error, EACCES);
    EXPECT_FALSE(QFileInfo::exists(to));
    EXPECT_EQ(contentsOf(owned + u"/project/z/b.txt"), "b");
    ::chmod(native(owned + u"/project/z").constData(), 0755);

    // Once it may, the move goes through.
    {
        AsOrdinaryUser ordinary;
        // With z writable again, the same move copies the tree and removes the original.
        error = FileMove::moveItem(native(owned + u"/project"), native(to)).error;
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(contentsOf(to + u"/z/b.txt"), "b");
    EXPECT_FALSE(QFileInfo::exists(owned + u"/project"));
}

} // namespace
