/*
 * Tests Bookmark, which turns an absolute path into bytes with dataForPath and turns those bytes
 * back into a path and a stale flag with resolve. Resolution keeps the path while it names the
 * same item, searches near the old place when the item has moved, flags stale whenever the item
 * found differs from what was recorded, and refuses damaged or foreign bytes. Each test builds its
 * files under the test home with makeTree before recording anything.
 */
#include "support/TestEnvironment.h"

#include "platform/Bookmark.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

class BookmarkTest : public QuorvelTest {
protected:
    // A fresh folder under the test home, with the given relative files (a trailing
    // slash makes a folder).
    static QString makeTree(const QStringList& items) {
        // writeFile is given paths under tree/, matching this root inside the test home; every
        // file gets the single byte x.
        const QString root = testHome() + u"/tree";
        QDir().mkpath(root);
        for (const QString& item : items) {
            if (item.endsWith(u'/'))
                QDir().mkpath(root + u'/' + item);
            else
                writeFile(u"tree/"_qs + item, "x");
        }
        return root;
    }
};

TEST_F(BookmarkTest, UnchangedPathResolvesToItselfAndIsNotStale) {
    const QString root = makeTree({"project/", "project/notes.txt"});
    for (const QString& path : QStringList{root + u"/project", root + u"/project/notes.txt"}) {
        const QByteArray data = Bookmark::dataForPath(path);
        ASSERT_FALSE(data.isEmpty()) << path.toStdString();
        const auto resolved = Bookmark::resolve(data);
        ASSERT_TRUE(resolved) << path.toStdString();
        EXPECT_EQ(resolved->path, path);
        EXPECT_FALSE(resolved->stale);
    }
}

TEST_F(BookmarkTest, RenamedOrMovedNearbyIsFoundByIdentityAndStale) {
    const QString root = makeTree({"a/project/", "a/project/main.c", "b/", "a/file.txt"});
    struct Move {
        QString from;
        QString to;
    };
    // The moves run in order and each starts where an earlier one left an item: the folder renamed
    // first is moved in the third, and the file renamed second is moved in the fourth. Data is
    // recorded just before each rename.
    const Move moves[] = {
        {root + u"/a/project", root + u"/a/renamed"},           // renamed in its folder
        {root + u"/a/file.txt", root + u"/a/file-2.txt"},       // a file renamed
        {root + u"/a/renamed", root + u"/b/moved"},             // moved into a sibling folder
        {root + u"/a/file-2.txt", root + u"/b/moved/file.txt"}, // into a sibling's subfolder
    };
    for (const Move& move : moves) {
        const QByteArray data = Bookmark::dataForPath(move.from);
        ASSERT_FALSE(data.isEmpty()) << move.from.toStdString();
        ASSERT_TRUE(QDir().rename(move.from, move.to)) << move.to.toStdString();
        const auto resolved = Bookmark::resolve(data);
        ASSERT_TRUE(resolved) << move.from.toStdString() << " -> " << move.to.toStdString();
        // cleanPath normalizes the expected path so it compares equal to the resolved one.
        EXPECT_EQ(resolved->path, QDir::cleanPath(move.to));
        EXPECT_TRUE(resolved->stale);
    }
}

TEST_F(BookmarkTest, ItemMovedFarAwayOrDeletedIsNotFound) {
    const QString root = makeTree({"one/two/three/project/", "elsewhere/x/y/z/"});
    const QString path = root + u"/one/two/three/project";
    const QByteArray data = Bookmark::dataForPath(path);
    // Out of reach of the search: not below the old parent or grandparent folder.
    ASSERT_TRUE(QDir().rename(path, root + u"/elsewhere/x/y/z/project"));
    EXPECT_FALSE(Bookmark::resolve(data));
    ASSERT_TRUE(QDir(root + u"/elsewhere/x/y/z/project").removeRecursively());
    EXPECT_FALSE(Bookmark::resolve(data));
}

TEST_F(BookmarkTest, PathThatNowNamesAnotherItemOfTheSameKindIsStale) {
    const QString root = makeTree({"work/project/", "work/notes.txt", "far/a/b/c/"});
    const QString folder = root + u"/work/project";
    const QString file = root + u"/work/notes.txt";
    const QByteArray folderData = Bookmark::dataForPath(folder);
    const QByteArray fileData = Bookmark::dataForPath(file);
    // The old items stay alive (so their inodes are not reused) but out of the search's reach,
    // and new ones take their paths.
    ASSERT_TRUE(QDir().rename(folder, root + u"/far/a/b/c/project"));
    ASSERT_TRUE(QDir().rename(file, root + u"/far/a/b/c/notes.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    writeFile(u"tree/work/notes.txt"_qs, "new");

    // Each pair holds data recorded before the swap and the path now taken by a new item of the
    // same kind; resolve keeps that path but flags it stale.
    for (const auto& [data, path] : {std::pair{folderData, folder}, std::pair{fileData, file}}) {
        const auto resolved = Bookmark::resolve(data);
        ASSERT_TRUE(resolved) << path.toStdString();
        EXPECT_EQ(resolved->path, path);
        EXPECT_TRUE(resolved->stale) << "the caller must record the new identity";
        // Fresh data for the new item resolves without staleness.
        const auto renewed = Bookmark::resolve(Bookmark::dataForPath(path));
        ASSERT_TRUE(renewed);
        EXPECT_FALSE(renewed->stale);
    }

    // A file where a folder was (or the reverse) is not the bookmarked item.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(u"tree/work/project"_qs, "a file now");
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_FALSE(Bookmark::resolve(folderData));
    EXPECT_FALSE(Bookmark::resolve(fileData));
}

TEST_F(BookmarkTest, BytesThatAreNotOursOrDamagedResolveToNothing) {
    const QString root = makeTree({"project/"});
    const QByteArray valid = Bookmark::dataForPath(root + u"/project");
    ASSERT_TRUE(Bookmark::resolve(valid));

    QList<QByteArray> bad = {
        {},
        QByteArray("book\0\0\0\0mark\0\0\0\0", 16) + QByteArray(600, '\x01'), // another platform's
        QByteArray("alis") + QByteArray(300, '\0'),
        QByteArray("garbage that is long enough to pass any header size check"),
        valid + 'x', // trailing bytes
    };
    // Every prefix, from empty up to one byte short of the valid data, must fail.
    for (qsizetype n = 0; n < valid.size(); ++n)
        bad.append(valid.left(n)); // every truncation
    // Each of the following copies alters valid data at one fixed offset, and each must be
    // refused.
    QByteArray otherVersion = valid;
    otherVersion[4] = 2;
    bad.append(otherVersion);
    QByteArray otherKind = valid;
    otherKind[5] = 9;
    bad.append(otherKind);
    QByteArray hugeLength = valid;
    qToBigEndian<quint32>(0xFFFFFFF0u, reinterpret_cast<uchar*>(hugeLength.data()) + 22);
    bad.append(hugeLength);
    QByteArray relative = valid;
    relative[26] = 'x'; // the path no longer starts with a slash
    bad.append(relative);
    QByteArray withNul = valid;
    // A NUL byte second from the end must also make resolve fail.
    withNul[valid.size() - 2] = '\0';
    bad.append(withNul);

    for (const QByteArray& data : bad)
        EXPECT_FALSE(Bookmark::resolve(data)) << data.toHex().toStdString();
}

TEST_F(BookmarkTest, NoBookmarkForWhatCannotBeStatted) {
    // A missing file, a relative path and an empty string all yield empty data, which the first
    // test asserts never happens for items that exist.
    EXPECT_TRUE(Bookmark::dataForPath(testHome() + u"/missing").isEmpty());
    EXPECT_TRUE(Bookmark::dataForPath(u"relative/path"_qs).isEmpty());
    EXPECT_TRUE(Bookmark::dataForPath(QString()).isEmpty());
}

} // namespace
