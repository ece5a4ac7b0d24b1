/*
 * Checks the crash journal behind in-place saves. FileReplacement::writeInPlace leaves a note in
 * the folder set by InPlaceSaveJournal::setFolder and a hidden copy of the old bytes beside the
 * file while it writes, and removes both when the save ends, whether it succeeded or failed. A
 * save killed midway leaves them behind. InPlaceSaveJournal::leftovers then returns each note as a
 * Leftover, and examine classifies its save record against what the file now holds.
 * restoreOldContents writes the copy back into the same file and tidies up, while notes that do
 * not describe a save's own file and copy, or that a running save holds, are passed over.
 */
#include "support/InterruptedSave.h"
#include "support/TestEnvironment.h"

#include "platform/FileReplacement.h"
#include "platform/InPlaceSaveJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// contents.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name in `folder`, hidden ones included.
QStringList namesIn(const QString& folder) {
    // QDir::Hidden is needed because the copies beside a file start with a dot, and QDir::System
    // also lists FIFOs and broken links, so nothing left behind is missed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Points the journal at a notes folder inside the test home for each test, and passes an empty
// folder in TearDown before the base fixture cleans up.
class InPlaceSaveJournalTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        notes = testHome() + QStringLiteral("/notes");
        InPlaceSaveJournal::setFolder(notes);
    }
    void TearDown() override {
        InPlaceSaveJournal::setFolder({});
        QuorvelTest::TearDown();
    }
    QString notes;
};

// 17 bytes times 500 is 8,500 bytes and 22 times 3,000 is 66,000, so the new text is far longer
// than the old.
const QByteArray OldText = QByteArray("old line of text\n").repeated(500);       // 8.5 KB
const QByteArray NewText = QByteArray("NEW LINE, LONGER TEXT\n").repeated(3000); // 66 KB

TEST_F(InPlaceSaveJournalTest, ASaveThatEndsLeavesNoNoteAndNoCopy) {
    const QString path = writeFile(QStringLiteral("doc/a.txt"), OldText);
    // writeInPlace gives a false value on success and a true one on failure, as this check and the
    // one on `failed` show.
    EXPECT_FALSE(FileReplacement::writeInPlace(path, NewText));
    EXPECT_EQ(contentsOf(path), NewText);
    EXPECT_TRUE(namesIn(notes).isEmpty());
    EXPECT_EQ(namesIn(testHome() + QStringLiteral("/doc")), QStringList{QStringLiteral("a.txt")});

    // A write that fails puts the old bytes back and leaves nothing either.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // process, so writeInPlace sees the failure.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 80 KB is 81,920 bytes, which is enough for the 66,000 bytes now in the file but not for the
    // 132,000 of NewText twice, so the save fails partway.
    limited.rlim_cur = 80 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto failed = FileReplacement::writeInPlace(path, NewText.repeated(2));
    // The limit and the handler are put back before any EXPECT, so the checks and later tests run
    // without them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    // The expected bytes are the previous save's NewText, not OldText, since that is what the file
    // held before this failed save.
    EXPECT_EQ(contentsOf(path), NewText);
    EXPECT_TRUE(namesIn(notes).isEmpty());
    EXPECT_TRUE(InPlaceSaveJournal::leftovers().empty());
}

TEST_F(InPlaceSaveJournalTest, AKilledSaveLeavesANoteThatTellsWhatTheFileHolds) {
    const QString path = writeFile(QStringLiteral("doc/a.txt"), OldText);
    const QString link = testHome() + QStringLiteral("/doc/b.txt");
    // A second hard link to the same file. After the restore it must show the old bytes too, which
    // proves the restore wrote into the same inode rather than replacing the file.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(killedWhileSavingInPlace(path, NewText, 16 * 1024));
    const QByteArray mixed = contentsOf(path);
    // Both checks make sure the kill landed mid-write, so the file holds neither the old nor the
    // new text.
    ASSERT_NE(mixed, OldText);
    ASSERT_NE(mixed, NewText);

    std::vector<InPlaceSaveJournal::Leftover> found = InPlaceSaveJournal::leftovers();
    ASSERT_EQ(found.size(), 1u);
    const InPlaceSave save = found[0].save;
    EXPECT_EQ(save.path, path);
    // The copy sits hidden beside the file, named after it with a .saving- part followed by more
    // characters.
    EXPECT_TRUE(QFileInfo(save.copyPath).fileName().startsWith(QStringLiteral(".a.txt.saving-")))
        << save.copyPath.toStdString();
    EXPECT_EQ(QFileInfo(save.copyPath).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_EQ(contentsOf(save.copyPath), OldText);
    EXPECT_EQ(save.oldSize, OldText.size());
    EXPECT_EQ(save.newSize, NewText.size());
    EXPECT_EQ(InPlaceSaveJournal::examine(save), InPlaceSaveJournal::State::Interrupted);

    // What the file holds now decides what the note means.
    struct Case {
        const char* what;
        std::function<void()> change;
        InPlaceSaveJournal::State expected;
    };
    // Rewrites the file through its own inode, so the file's identity still matches the note and
    // only the bytes change.
    const auto put = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate)); // in place
        file.write(bytes);
    };
    // Kept so each case can put the copy back after damaging or removing it.
    const QByteArray copy = contentsOf(save.copyPath);
    const Case cases[] = {
        {"the write had not begun", [&] { put(OldText); }, InPlaceSaveJournal::State::Untouched},
        {"only the tidying up was left", [&] { put(NewText); },
         InPlaceSaveJournal::State::Finished},
        {"half of it written", [&] { put(mixed); }, InPlaceSaveJournal::State::Interrupted},
        {"the copy cut short",
         [&] {
             // Cutting the copy to 100 bytes counts the same as losing it, even though the file
             // still holds the mixed bytes.
             put(mixed);
             ::truncate(QFile::encodeName(save.copyPath).constData(), 100);
         },
         InPlaceSaveJournal::State::NoCopy},
        {"the copy gone", [&] { QFile::remove(save.copyPath); }, InPlaceSaveJournal::State::NoCopy},
        {"the file replaced by another of its name",
         [&] {
             // Removing and recreating puts a new file under the same path, so its identity no
             // longer matches the note even though its bytes are the mixed ones.
             QFile::remove(path);
             writeFile(QStringLiteral("doc/a.txt"), mixed);
         },
         InPlaceSaveJournal::State::FileReplaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(InPlaceSaveJournal::examine(save), c.expected);
        // Back to the state the kill left.
        QFile::remove(path);
        ASSERT_EQ(::link(QFile::encodeName(link).constData(), QFile::encodeName(path).constData()),
                  0);
        put(mixed);
        QFile::remove(save.copyPath);
        writeFile(QDir(testHome()).relativeFilePath(save.copyPath), copy);
    }
    // Proves the loop left the killed state intact before the real restore.
    ASSERT_EQ(InPlaceSaveJournal::examine(save), InPlaceSaveJournal::State::Interrupted);

    // Restoring writes the old bytes into the same file, links kept, and tidies up.
    EXPECT_FALSE(InPlaceSaveJournal::restoreOldContents(found[0]));
    // restoreOldContents, like writeInPlace, gives a false value on success.
    EXPECT_EQ(contentsOf(path), OldText);
    EXPECT_EQ(contentsOf(link), OldText);
    EXPECT_FALSE(QFile::exists(save.copyPath));
    // The restore removes the note as well as the copy, and the doc folder again holds only the
    // two links.
    EXPECT_TRUE(InPlaceSaveJournal::leftovers().empty());
    EXPECT_TRUE(namesIn(notes).isEmpty());
    EXPECT_EQ(namesIn(testHome() + QStringLiteral("/doc")),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

// Builds a valid record `good` whose encoding round-trips, then writes notes that each differ from
// it in one way, and checks that leftovers ignores all of them and leaves the named copy file
// unchanged.
TEST_F(InPlaceSaveJournalTest, NotesThatAreNotASavesOwnArePassedOver) {
    const QString path = writeFile(QStringLiteral("doc/a.txt"), OldText);
    const QString precious = writeFile(QStringLiteral("precious.txt"), "keep me");
    const QString copyBeside = testHome() + QStringLiteral("/doc/.a.txt.saving-Ab12Cd");
    writeFile(QStringLiteral("doc/.a.txt.saving-Ab12Cd"), OldText);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    InPlaceSave good;
    good.path = path;
    good.copyPath = copyBeside;
    // The FileIdentity is taken from stat of the real file, so the record matches the file on
    // disk.
    good.file = FileIdentity::of(status);
    good.oldSize = OldText.size();
    good.oldDigest = QCryptographicHash::hash(OldText, QCryptographicHash::Sha256);
    good.newSize = NewText.size();
    good.newDigest = QCryptographicHash::hash(NewText, QCryptographicHash::Sha256);
    good.started = QDateTime::currentDateTimeUtc();
    // The round trip shows that the damaged-bytes case below fails because of the cut, not because
    // of the encoding.
    ASSERT_EQ(InPlaceSaveJournal::decode(InPlaceSaveJournal::encode(good)), good);

    QDir().mkpath(notes);
    const QString elsewhere = testHome() + QStringLiteral("/elsewhere.saving");
    const auto writeNote = [&](const QString& where, const InPlaceSave& save) {
        QFile file(where);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(InPlaceSaveJournal::encode(save));
    };
    // Copies good and applies one change, so each case differs from a valid note in exactly one
    // field.
    const auto changed = [&](std::function<void(InPlaceSave&)> change) {
        InPlaceSave save = good;
        change(save);
        return save;
    };
    struct Case {
        const char* what;
        std::function<void(const QString& note)> make;
    };
    const Case cases[] = {
        {"a copy that is any file of the user",
         [&](const QString& note) {
             // Points the copy at an unrelated file of the user. precious.txt is checked unchanged
             // after the loop.
             writeNote(note, changed([&](InPlaceSave& s) { s.copyPath = precious; }));
         }},
        {"a copy named like one but in another folder",
         [&](const QString& note) {
             writeNote(note, changed([&](InPlaceSave& s) {
                           // The name has the right form but lies in the test home, not beside
                           // a.txt in doc.
                           s.copyPath = testHome() + QStringLiteral("/.a.txt.saving-Ab12Cd");
                       }));
         }},
        {"a path that goes up and down",
         [&](const QString& note) {
             writeNote(note, changed([&](InPlaceSave& s) {
                           // This path names the same file through "..", yet it must not count as
                           // the file's own path.
                           s.path = testHome() + QStringLiteral("/doc/../doc/a.txt");
                       }));
         }},
        {"a relative path",
         [&](const QString& note) {
             writeNote(note, changed([&](InPlaceSave& s) { s.path = QStringLiteral("a.txt"); }));
         }},
        {"a symbolic link to a note",
         [&](const QString& note) {
             // The note itself is a symbolic link to a valid note elsewhere, and it is still
             // passed over.
             writeNote(elsewhere, good);
             QFile::link(elsewhere, note);
         }},
        {"a FIFO",
         [&](const QString& note) { ::mkfifo(QFile::encodeName(note).constData(), 0600); }},
        {"damaged bytes",
         [&](const QString& note) {
             QFile file(note);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Dropping the last five bytes must make the note undecodable.
             file.write(InPlaceSaveJournal::encode(good).chopped(5));
         }},
    };
    const QString note = notes + QStringLiteral("/0b7e-11.saving");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(note);
        EXPECT_TRUE(InPlaceSaveJournal::leftovers().empty());
        // Each case removes its note and any link target, so the next case starts with an empty
        // notes folder.
        QFile::remove(note);
        QFile::remove(elsewhere);
    }
    EXPECT_EQ(contentsOf(precious), QByteArray("keep me"));

    // A note held by a save still running (here or in another program) is no leftover.
    writeNote(note, good);
    // A valid note counts as a leftover while nobody holds it.
    ASSERT_EQ(InPlaceSaveJournal::leftovers().size(), 1u);
    const int held = ::open(QFile::encodeName(note).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An exclusive flock on the note, like one a running save holds, hides it from leftovers until
    // the descriptor closes.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(InPlaceSaveJournal::leftovers().empty());
    ::close(held);
    EXPECT_EQ(InPlaceSaveJournal::leftovers().size(), 1u);
}

} // namespace
