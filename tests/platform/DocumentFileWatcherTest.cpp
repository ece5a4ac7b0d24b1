#include "DocumentTestSupport.h"

#include "platform/DocumentFileWatcher.h"

#include <QDir>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

namespace {

class DocumentFileWatcherTest : public DocumentFixture {
protected:
    // Another program saving the way most do: a new file renamed over the old one.
    static void replaceFile(const QString& path, const QByteArray& bytes) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
    // ... or writing into the file itself.
    static void rewriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Waits generously for the next report; the count of reports so far.
    static bool waitFor(QSignalSpy& spy, qsizetype count) {
        return waitUntil([&] { return spy.size() >= count; }, 10000);
    }
    // Opens the file at `path` and watches it with a watcher of the test's own.
    NoteDocument* openWatched(const QString& path) {
        NoteDocument* document = open(path);
        if (document)
            watcher.watch(document);
        return document;
    }

    DocumentFileWatcher watcher;
    QSignalSpy changed{&watcher, &DocumentFileWatcher::fileChanged};
    QSignalSpy missing{&watcher, &DocumentFileWatcher::fileMissing};
};

TEST_F(DocumentFileWatcherTest, ChangesRemovalsAndReturnsOfTheFileAreReported) {
    const QString path = writeFile(QStringLiteral("watched/note.txt"), "one\n");
    NoteDocument* document = openWatched(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(watcher.watchedPaths(), QStringList{path});

    // Replaced by renaming, then written in place: the new file is watched too.
    replaceFile(path, "two lines\nof text\n");
    ASSERT_TRUE(waitFor(changed, 1));
    EXPECT_EQ(changed.last().at(0).value<Document*>(), document);
    EXPECT_TRUE(waitUntil([&] { return watcher.watchedPaths() == QStringList{path}; }));
    Error error;
    ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), document->fileType(), &error));
    rewriteFile(path, "three\n");
    ASSERT_TRUE(waitFor(changed, 2));

    // Removed: reported once; the folder is watched until the file is back.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitFor(missing, 1));
    EXPECT_EQ(missing.last().at(0).value<Document*>(), document);
    EXPECT_EQ(watcher.watchedPaths(), QStringList{testHome() + QStringLiteral("/watched")});
    writeFile(QStringLiteral("watched/note.txt"), "back again\n");
    ASSERT_TRUE(waitFor(changed, 3));
    EXPECT_EQ(watcher.watchedPaths(), QStringList{path});
    EXPECT_EQ(missing.size(), 1);

    // A folder in its place is no file.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    ASSERT_TRUE(waitFor(missing, 2));
    ASSERT_TRUE(QDir().rmdir(path));

    // Gone with the document.
    document->close();
    settle();
    EXPECT_TRUE(watcher.watchedPaths().isEmpty());
}

TEST_F(DocumentFileWatcherTest, TheDocumentsOwnSavesAndOtherFilesAreNotReported) {
    const QString path = writeFile(QStringLiteral("own/note.txt"), "one\n");
    const QString other = writeFile(QStringLiteral("own/other.txt"), "other\n");
    NoteDocument* document = openWatched(path);
    ASSERT_TRUE(document);

    document->edit(QStringLiteral("saved here, longer\n"));
    bool saved = false;
    document->saveDocument([&](bool ok) { saved = ok; });
    ASSERT_TRUE(saved);
    rewriteFile(other, "changed\n");
    // The save's own events come and go; the file stays watched.
    EXPECT_TRUE(waitUntil([&] { return watcher.watchedPaths() == QStringList{path}; }));
    QTest::qWait(300);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(missing.size(), 0);

    // Save As: the new file is watched instead of the old one.
    const QString moved = testHome() + QStringLiteral("/own/renamed.txt");
    panels->chooseSaveLocation(url(moved), NoteType);
    document->saveDocumentAs();
    ASSERT_EQ(document->fileURL(), url(moved));
    EXPECT_EQ(watcher.watchedPaths(), QStringList{moved});
    rewriteFile(path, "old name, changed\n");
    rewriteFile(moved, "new name, changed by someone else\n");
    ASSERT_TRUE(waitFor(changed, 1));
    QTest::qWait(200);
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
