/*
 * Checks Trash::moveToTrash against the layout a file manager reads. Each item goes into a files
 * folder, with a matching .trashinfo in info that readInfo parses back into its recorded path and
 * deletion date. The fixture deletes the home trash under XDG_DATA_HOME after every test, so no
 * trashed items carry over. The cases cover name collisions, a missing item, symbolic links, an
 * item on a second file system from OtherVolume, and a volume where no trash can be made, where
 * EXDEV is expected and the item stays put.
 */
#include "support/TestEnvironment.h"

#include "AsOrdinaryUser.h"
#include "OtherVolume.h"

#include "platform/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the two keys these tests read from an information file; valid is set only when both were
// found and parsed.
struct TrashInfo {
    QString path; // decoded
    QDateTime deletionDate;
    bool valid = false;
};

// Reads a .trashinfo file the way a file manager does.
TrashInfo readInfo(const QString& infoPath) {
    // Every early return hands back this default, whose valid stays false, so callers need only
    // one check.
    TrashInfo info;
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The group header must be the very first line; a file that starts otherwise counts as
    // unreadable even if its keys follow.
    if (lines.value(0) != "[Trash Info]")
        return info;
    for (const QByteArray& line : lines) {
        // mid(5) and mid(13) drop the key and its equals sign; the path is percent-decoded to
        // bytes and read as UTF-8.
        if (line.startsWith("Path="))
            info.path = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
        else if (line.startsWith("DeletionDate="))
            info.deletionDate =
                QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
    }
    info.valid = !info.path.isEmpty() && info.deletionDate.isValid();
    return info;
}

// A marker instead of empty bytes keeps a missing file from matching an expected empty content,
// and it shows up in failure messages.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class TrashTest : public QuorvelTest {
protected:
    QString homeTrash() const { return Trash::homeTrashFolder(); }
    void TearDown() override {
        // Removing the whole home trash after each test keeps collision names and info-folder
        // checks from seeing items from earlier tests.
        QDir(homeTrash()).removeRecursively();
        QuorvelTest::TearDown();
    }
};

TEST_F(TrashTest, ItemGoesToTheHomeTrashWithWhatARestoreNeeds) {
    EXPECT_EQ(homeTrash(), qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash");
    // The name has a space, a percent sign and a non-ASCII letter, so the escaping check at the
    // end has something to escape.
    const QString file = writeFile(u"work/100% done ü.txt"_qs, "keep me");
    const QString folder = testHome() + u"/work/sub";
    writeFile(u"work/sub/inner.txt"_qs, "inner");

    for (const QString& path : {file, folder}) {
        // One second of slack on each side allows for a deletion date stored without fractions of
        // a second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Trash::Outcome outcome = Trash::moveToTrash(path);
        ASSERT_EQ(outcome.error, 0) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(QFileInfo(outcome.trashedPath).absolutePath(), homeTrash() + u"/files");
        // The info file is named after the trashed name, not the original one, which matters once
        // a collision renames the item.
        EXPECT_EQ(outcome.infoPath, homeTrash() + u"/info/" +
                                        QFileInfo(outcome.trashedPath).fileName() + u".trashinfo");
        const TrashInfo info = readInfo(outcome.infoPath);
        ASSERT_TRUE(info.valid) << contentsOf(outcome.infoPath).toStdString();
        // The recorded path is the absolute original path, for a file and for a folder alike.
        EXPECT_EQ(info.path, path);
        EXPECT_GE(info.deletionDate, before);
        EXPECT_LE(info.deletionDate, QDateTime::currentDateTime().addSecs(1));

        // Restoring is moving it back to the recorded path.
        ASSERT_TRUE(QFile::rename(outcome.trashedPath, info.path));
    }
    // The renames in the loop must have put both items back intact, and the file must exist again
    // for the second trash below.
    EXPECT_EQ(contentsOf(file), "keep me");
    EXPECT_EQ(contentsOf(folder + u"/inner.txt"), "inner");
    // The raw bytes of the path are escaped: "%" and the non-ASCII letter.
    const Trash::Outcome again = Trash::moveToTrash(file);
    ASSERT_EQ(again.error, 0);
    // Only the tail of the path is checked, since the folder part depends on where the test home
    // lives.
    EXPECT_TRUE(contentsOf(again.infoPath).contains("100%25%20done%20%C3%BC.txt"));
}

TEST_F(TrashTest, SameNamesNeverReplaceWhatIsInTheTrash) {
    const QString path = testHome() + u"/notes.txt";
    // A leftover without an information file, as another program may leave one.
    QDir().mkpath(homeTrash() + u"/files");
    QDir().mkpath(homeTrash() + u"/info");
    // A name in files with no info file beside it; trashing must not overwrite it.
    QFile leftover(homeTrash() + u"/files/notes.txt.2");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("leftover");
    leftover.close();

    QStringList trashed;
    // Three trashes of the same name: the later ones need new names, and each must differ from
    // every name before it.
    for (const QByteArray contents : {"first", "second", "third"}) {
        writeFile(u"notes.txt"_qs, contents);
        const Trash::Outcome outcome = Trash::moveToTrash(path);
        ASSERT_EQ(outcome.error, 0);
        EXPECT_FALSE(trashed.contains(outcome.trashedPath));
        trashed.append(outcome.trashedPath);
        // Each trashed copy holds its own contents, so no move replaced an earlier one.
        EXPECT_EQ(contentsOf(outcome.trashedPath), contents);
        EXPECT_EQ(readInfo(outcome.infoPath).path, path);
    }
    EXPECT_EQ(contentsOf(homeTrash() + u"/files/notes.txt.2"), "leftover");
    // No info file exists for the leftover's name, so no trashed item was given that name.
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + u"/info/notes.txt.2.trashinfo"));
}

TEST_F(TrashTest, MissingItemFailsAndLeavesNoInformationFile) {
    const Trash::Outcome outcome = Trash::moveToTrash(testHome() + u"/missing");
    // The error is the errno value, and no info file is written for an item that could not be
    // moved.
    EXPECT_EQ(outcome.error, ENOENT);
    EXPECT_TRUE(QDir(homeTrash() + u"/info").isEmpty());
}

TEST_F(TrashTest, SymbolicLinkIsTrashedItselfNotItsTarget) {
    const QString target = writeFile(u"target.txt"_qs, "target");
    const QString link = testHome() + u"/link";
    ASSERT_TRUE(QFile::link(target, link));
    const Trash::Outcome outcome = Trash::moveToTrash(link);
    ASSERT_EQ(outcome.error, 0);
    // isSymLink looks at the trashed entry itself, so the link was moved rather than followed.
    EXPECT_TRUE(QFileInfo(outcome.trashedPath).isSymLink());
    EXPECT_EQ(contentsOf(target), "target");
}

TEST_F(TrashTest, ItemOnAnotherVolumeGoesToThatVolumesTrash) {
    OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second file system at /dev/shm";
    // The per-user trash at the volume top is named with the effective user id.
    const QString volumeTrash = u"/dev/shm/.Trash-"_qs + QString::number(::geteuid());
    // Remembered so that cleanup removes the volume trash only if this test made it.
    const bool trashExisted = QFileInfo::exists(volumeTrash);
    const QString item = volume.path() + u"/report.txt";
    QFile file(item);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report");
    file.close();

    const Trash::Outcome outcome = Trash::moveToTrash(item);
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(QFileInfo(outcome.trashedPath).absolutePath(), volumeTrash + u"/files");
    // Same device as the volume: the item stayed on its own file system instead of going to the
    // home trash.
    EXPECT_EQ(OtherVolume::deviceOf(outcome.trashedPath), OtherVolume::deviceOf(volume.path()));
    // Relative to the volume's top folder, as file managers expect there.
    const TrashInfo info = readInfo(outcome.infoPath);
    // With the volume folder directly under /dev/shm, the recorded path is that folder's name plus
    // report.txt.
    EXPECT_EQ(info.path, QFileInfo(volume.path()).fileName() + u"/report.txt");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(volumeTrash).constData(), &st), 0);
    // The trash folder lets only its owner in, mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(contentsOf(outcome.trashedPath), "report");

    // Removes just this test's entries; a volume trash that already existed may hold other items.
    QFile::remove(outcome.trashedPath);
    QFile::remove(outcome.infoPath);
    if (!trashExisted)
        QDir(volumeTrash).removeRecursively();
}

TEST_F(TrashTest, VolumeWithoutAUsableTrashRefusesAndKeepsTheItem) {
    // The home trash on another volume than the item, and no way to make a trash at
    // the item's volume top (an ordinary user cannot write to "/").
    OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "needs a second file system and a top folder nobody may write to";
    ::chmod(QFile::encodeName(testHome()).constData(), 0755);
    ::chmod(QFile::encodeName(volume.path()).constData(), 0777);
    // The old value is kept so that every way out of the test, including the skip below, can put
    // it back.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(volume.path() + u"/data"));
    // The item sits in the test home, whose volume differs from the new home trash; its folder is
    // opened to everyone so the ordinary user may move it out.
    const QString item = writeFile(u"kept/precious.txt"_qs, "precious");
    ::chmod(QFile::encodeName(testHome() + u"/kept").constData(), 0777);

    Trash::Outcome outcome;
    {
        // Privileges stay dropped only within this block; the result leaves it in outcome.
        AsOrdinaryUser ordinary;
        // If privileges could not be dropped or the root folder is writable, a trash could be made
        // there. The environment is restored first because the skip leaves the test before the
        // restore below.
        if (::geteuid() == 0 || ::access("/", W_OK) == 0) {
            qputenv("XDG_DATA_HOME", oldDataHome);
            GTEST_SKIP() << "this user may write to the top folder";
        }
        outcome = Trash::moveToTrash(item);
    }
    qputenv("XDG_DATA_HOME", oldDataHome);
    // EXDEV reports that the item's volume has no usable trash and the home trash lies on another
    // device.
    EXPECT_EQ(outcome.error, EXDEV);
    EXPECT_EQ(contentsOf(item), "precious");
    // Qt's own QFile::moveToTrash (6.4) moves the item into "files" of the current
    // folder here and reports success.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + u"/files/precious.txt"));
    // Nor did it fall back to the home trash on the other volume.
    EXPECT_FALSE(QFileInfo::exists(volume.path() + u"/data/Trash/info/precious.txt.trashinfo"));
}

} // namespace
