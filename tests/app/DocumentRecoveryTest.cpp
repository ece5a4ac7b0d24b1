/*
 * Tests crash recovery: RecoveryStore's record format and folder scan, and DocumentRecovery as
 * driven through a full AppDelegate. Records are made with RecoveryStore::encode, sometimes edited
 * byte by byte to simulate damage or to add identity fields, and written into
 * RecoveryStore::folder(). The next launch must offer them through ScriptedAlerts and then restore
 * or discard them. The fixture empties the recovery folder before and after each test and tears
 * down the delegate, then its tab frames. launch() sets the write delay to 30 so that records
 * appear quickly. Helpers end the program as a crash would (terminateWithoutQuestions) or kill a
 * save part-way (killedWhileSavingInPlace).
 */
#include "support/InterruptedSave.h"
#include "support/TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/DocumentRecovery.h"
#include "app/RecoveryStore.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/RtfWriter.h"
#include "documents/StringEncoding.h"
#include "platform/Document.h"
#include "support/ScriptedAlerts.h"
#include "platform/TabFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A record with every field filled with less common values: a path containing a space, CP1252
// reading mode, a timestamp with milliseconds, and contents with CRLF, a two-byte UTF-8 character
// and an embedded NUL.
RecoveryRecord sampleRecord() {
    RecoveryRecord record;
    record.id = QStringLiteral("0b7e-11");
    record.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/ann/notes 1.txt"));
    record.fileType = DocumentTypes::PlainText;
    record.displayName = QStringLiteral("notes 1.txt");
    record.readingMode = DocumentOpeningMode::text(StringEncoding::WindowsCP1252);
    record.textEncoding = {StringEncoding::WindowsCP1252, QByteArray()};
    record.saved = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8), Qt::UTC);
    // A NUL inside the text (the literal is split so that "e" is no hex digit).
    static const char contents[] = "caf\xc3\xa9\r\nline\n\x00"
                                   "end";
    // sizeof counts the array's terminating NUL, so subtracting 1 drops only that terminator and
    // keeps the embedded NUL. QByteArray built from a bare const char* would stop at the first
    // NUL.
    record.contents = QByteArray(contents, sizeof contents - 1);
    return record;
}

TEST(RecoveryStoreTest, RecordsSurviveTheRoundTripAndDamagedOnesAreRefused) {
    const RecoveryRecord record = sampleRecord();
    const QByteArray bytes = RecoveryStore::encode(record);
    std::optional<RecoveryRecord> decoded = RecoveryStore::decode(bytes);
    ASSERT_TRUE(decoded);
    decoded->id = record.id; // the id is the file's name, not part of its bytes
    EXPECT_EQ(*decoded, record);

    // A hex record with a BOM and no file URL checks that these less common fields survive,
    // including an empty URL.
    RecoveryRecord hex = record;
    hex.readingMode = DocumentOpeningMode::hex();
    hex.textEncoding.bom = QByteArray("\xef\xbb\xbf");
    hex.fileURL = QUrl();
    decoded = RecoveryStore::decode(RecoveryStore::encode(hex));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->readingMode.isHex());
    EXPECT_EQ(decoded->textEncoding.bom, hex.textEncoding.bom);
    EXPECT_TRUE(decoded->fileURL.isEmpty());

    // The file's identity, all 64 bits of it; a damaged one reads as none.
    RecoveryRecord identified = record;
    // The inode value has its top bit set, so storing it as a signed or 32-bit number would change
    // it and break the equality.
    identified.fileIdentity = FileIdentity{0xfd01, 0xfedcba9876543210};
    decoded = RecoveryStore::decode(RecoveryStore::encode(identified));
    ASSERT_TRUE(decoded);
    decoded->id = record.id;
    EXPECT_EQ(*decoded, identified);
    // Prefixing the inode string with "x" makes it non-numeric. decode still returns the record,
    // only without an identity, instead of refusing it.
    decoded = RecoveryStore::decode(
        RecoveryStore::encode(identified).replace("\"inode\":\"", "\"inode\":\"x"));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->fileIdentity);

    // The magic line "QVRC 1\n" is seven bytes long, so searching from index 7 skips its newline
    // and finds the one that ends the header.
    const qsizetype headerEnd = bytes.indexOf('\n', 7);
    const QByteArray header = bytes.left(headerEnd);
    // Each variant must be refused outright: empty input, one byte short, one byte extra, broken
    // magic, a header with no fields, a misspelled "text" token, and a URL with a non-file scheme.
    const QByteArray damaged[] = {
        QByteArray(),
        bytes.left(bytes.size() - 1), // cut short
        QByteArray(bytes + "x"),      // more than it says
        bytes.mid(1),                 // not our magic
        QByteArray("QVRC 1\n{}\n"),   // no fields
        QByteArray(QByteArray(header).replace("\"text\"", "\"tex\"") + bytes.mid(headerEnd)),
        QByteArray(QByteArray(header).replace("file:", "http:") + bytes.mid(headerEnd)),
    };
    for (const QByteArray& bad : damaged)
        EXPECT_FALSE(RecoveryStore::decode(bad)) << bad.left(40).constData();
}

class RecoveryFolderTest : public QuorvelTest {
protected:
    void TearDown() override {
        // Passing 0 undoes the read-size limit that the folder test sets.
        Document::setMaximumReadSize(0);
        QuorvelTest::TearDown();
    }
};

// The records in `folder`, or nothing when reading them did not end within
// five seconds; `fifo`, when given, is then opened for writing so that a
// reader waiting on it goes on.
std::optional<std::vector<RecoveryRecord>> recordsWithin(const QString& folder,
                                                         const QString& fifo) {
    // The promise is shared with the thread, so it stays valid even if the test stops waiting; the
    // future alone tells whether records() returned.
    auto promise = std::make_shared<std::promise<std::vector<RecoveryRecord>>>();
    std::future<std::vector<RecoveryRecord>> result = promise->get_future();
    std::thread reader([promise, folder] { promise->set_value(RecoveryStore::records(folder)); });
    // A reader stuck opening the FIFO for reading is released once the FIFO gets a writer.
    // O_NONBLOCK keeps this open from blocking; it fails when no reader is waiting, and that
    // failure is ignored.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        // Joining is needed on both paths, since destroying a std::thread that is still joinable
        // calls std::terminate.
        reader.join();
        return std::nullopt;
    }
    reader.join();
    return result.get();
}

TEST_F(RecoveryFolderTest, OnlyRegularRecordsOfTheUserNoLargerThanADocumentAreRead) {
    const QString folder = testHome() + QStringLiteral("/records");
    const QString outside = testHome() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    RecoveryRecord good = sampleRecord();
    good.id = QStringLiteral("aaaa-good");
    // The one record that must be found in every case.
    ASSERT_TRUE(RecoveryStore::write(good, folder));
    // Whole, well-formed records that are not what they should be.
    RecoveryRecord stray = sampleRecord();
    stray.id = QStringLiteral("bbbb-stray");
    const QString fifo = outside + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString elsewhere = outside + QStringLiteral("/elsewhere.recovery");
    // The stray record is written outside the folder and renamed, giving a valid record file under
    // another name that the link cases can point to.
    ASSERT_TRUE(RecoveryStore::write(stray, outside));
    ASSERT_TRUE(QFile::rename(outside + u'/' + stray.id + QStringLiteral(".recovery"), elsewhere));
    // A 1 MiB limit on documents; the sparse case claims 64 MiB, far above it.
    Document::setMaximumReadSize(1024 * 1024);
    const qint64 huge = 64 * 1024 * 1024; // more than the largest document that opens

    struct Case {
        const char* what;
        std::function<bool(const QString& path)> make;
    };
    // Each case puts something at bbbb-stray.recovery inside the folder. None of them may be read,
    // so the result must be the good record alone.
    const Case cases[] = {
        {"a symbolic link to a FIFO", [&](const QString& path) { return QFile::link(fifo, path); }},
        {"a FIFO",
         [&](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         }},
        {"a symbolic link to a record",
         [&](const QString& path) { return QFile::link(elsewhere, path); }},
        {"a sparse record larger than any document",
         [&](const QString& path) {
             RecoveryRecord big = stray;
             QByteArray bytes = RecoveryStore::encode(big);
             // The length field is rewritten to 64 MiB and the real contents are chopped off.
             // resize then extends the file with a hole, so the file is as large as it claims
             // without 64 MiB being written.
             const QByteArray length = "\"length\":" + QByteArray::number(big.contents.size());
             bytes.replace(length, QByteArray("\"length\":" + QByteArray::number(huge)));
             bytes.chop(big.contents.size());
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                    file.resize(bytes.size() + huge);
         }},
        {"a record of another user",
         [&](const QString& path) {
             // Without root this case returns false, and the loop reports that as a failure.
             if (::geteuid() != 0)
                 return false; // only root can give a file away
             QFile::copy(elsewhere, path);
             // The copy is handed to an owner and group other than the test's.
             return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         }},
        {"a folder", [&](const QString& path) { return QDir().mkpath(path); }},
        {"a symbolic link to a folder",
         [&](const QString& path) { return QFile::link(outside, path); }},
    };
    const QString path = folder + QStringLiteral("/bbbb-stray.recovery");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make(path)) {
            ADD_FAILURE() << "could not make the record";
            continue;
        }
        // The read runs on a thread with a timeout, because a scan that opened the FIFO would hang
        // the test.
        const std::optional<std::vector<RecoveryRecord>> found = recordsWithin(folder, fifo);
        EXPECT_TRUE(found) << "reading the records never ended";
        if (found) {
            QStringList ids;
            for (const RecoveryRecord& record : *found)
                ids.append(record.id);
            EXPECT_EQ(ids, QStringList{good.id});
        }
        // A link to a folder is removed as a file, so the outside folder it points to is not
        // deleted recursively.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

class DocumentRecoveryTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        // Clears records left by earlier runs, so each test sees only its own.
        QDir(RecoveryStore::folder()).removeRecursively();
    }
    void TearDown() override {
        // The delegate goes first, then its frames. settle flushes deferred deletions, so the
        // folder is emptied only after everything has closed.
        delegate.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
        QDir(RecoveryStore::folder()).removeRecursively();
        QuorvelTest::TearDown();
    }
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppDelegate& launch(const QStringList& files = {}) {
        delegate = std::make_unique<AppDelegate>();
        // A short delay makes edits produce records soon enough for waitUntil.
        delegate->recovery()->setWriteDelay(30);
        delegate->applicationDidFinishLaunching(files);
        settle();
        return *delegate;
    }
    QuorvelDocument* document(int i) const {
        return qobject_cast<QuorvelDocument*>(delegate->documents()->documents().value(i));
    }
    static std::vector<RecoveryRecord> stored() { return RecoveryStore::records(); }
    // Ends the running program as a crash would, its windows with it.
    void endWithoutQuestions() {
        // The long delay keeps the ordinary timer from writing, so only what
        // terminateWithoutQuestions writes gets stored.
        delegate->recovery()->setWriteDelay(60000);
        delegate->terminateWithoutQuestions();
        delegate.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
    }
    void quit() {
        delegate.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
    }
    // Writes `record` into the folder, naming in it the identity of the file
    // at `identityOf` (the file a running program would have read).
    static void writeRecord(const RecoveryRecord& record, const QString& identityOf = {}) {
        // The identity fields are spliced in right after the first "{", as quoted decimal strings
        // of the stat device and inode numbers, the form decode reads.
        QByteArray bytes = RecoveryStore::encode(record);
        if (!identityOf.isEmpty()) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(identityOf).constData(), &status), 0);
            const QByteArray fields = "\"device\":\"" + QByteArray::number(quint64(status.st_dev)) +
                                      "\",\"inode\":\"" +
                                      QByteArray::number(quint64(status.st_ino)) + "\",";
            bytes.insert(bytes.indexOf('{') + 1, fields);
        }
        QDir().mkpath(RecoveryStore::folder());
        QFile file(RecoveryStore::folder() + u'/' + record.id + QStringLiteral(".recovery"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    ScriptedAlerts alerts;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(DocumentRecoveryTest, EditedTextIsKeptAfterAPauseAndSavingOrClosingDropsIt) {
    const QString latin = writeFile(QStringLiteral("r/latin.txt"), "caf\xe9\n");
    const QString other = writeFile(QStringLiteral("r/other.txt"), "other\n");
    AppDelegate& app = launch();
    // The mode is set before opening, so latin.txt is read as CP1252 and its single byte after
    // "caf" becomes "é".
    app.documents()->setOpeningMode(QUrl::fromLocalFile(latin),
                                    DocumentOpeningMode::text(StringEncoding::WindowsCP1252));
    app.documents()->openURLs({QUrl::fromLocalFile(latin), QUrl::fromLocalFile(other)});
    settle();
    // (latin.txt took the place of the launch's untouched untitled document.)
    auto opened = [&](const QString& path) {
        return qobject_cast<QuorvelDocument*>(
            app.documents()->documentForURL(QUrl::fromLocalFile(path)));
    };
    QuorvelDocument* latinDoc = opened(latin);
    QuorvelDocument* otherDoc = opened(other);
    ASSERT_TRUE(latinDoc && otherDoc);

    QTextCursor(latinDoc->contents()).insertText(QStringLiteral("Un "));
    QTextCursor(otherDoc->contents()).insertText(QStringLiteral("x"));
    // Both edits produce records after the write delay; waitForWrites then lets any write in
    // progress finish before the records are read.
    ASSERT_TRUE(waitUntil([] { return stored().size() == 2; }));
    app.recovery()->waitForWrites();
    std::vector<RecoveryRecord> records = stored();
    const auto latinRecord = std::find_if(records.begin(), records.end(), [&](auto& r) {
        return r.fileURL == QUrl::fromLocalFile(latin);
    });
    ASSERT_NE(latinRecord, records.end());
    // The record's contents are UTF-8, with "é" as two bytes, even though the file is CP1252. The
    // encoding is kept in separate fields.
    EXPECT_EQ(latinRecord->contents, QByteArray("Un caf\xc3\xa9\n"));
    EXPECT_EQ(latinRecord->readingMode, DocumentOpeningMode::text(StringEncoding::WindowsCP1252));
    EXPECT_EQ(latinRecord->textEncoding.encoding, StringEncoding::WindowsCP1252);
    // Neither the group nor others may read the record.
    EXPECT_EQ(QFile::permissions(RecoveryStore::folder() + u'/' + latinRecord->id + ".recovery") &
                  (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    // Keeping a record never touches the file itself.
    EXPECT_EQ(contentsOf(latin), QByteArray("caf\xe9\n"));

    bool saved = false;
    // Saving latin.txt drops its record, leaving only other.txt's.
    latinDoc->saveDocument([&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    app.recovery()->waitForWrites();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].fileURL, QUrl::fromLocalFile(other));

    // Closing with Don't Save drops the last record and leaves other.txt unchanged.
    alerts.answer(QStringLiteral("Don't Save"));
    otherDoc->performClose();
    ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 1; }));
    settle();
    app.recovery()->waitForWrites();
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(contentsOf(other), QByteArray("other\n"));
}

TEST_F(DocumentRecoveryTest, AfterAForcedQuitTheNextLaunchOffersTheTextAndRestoresIt) {
    const QString path = writeFile(QStringLiteral("r/plan.txt"), "plan\n");
    AppDelegate& first = launch({path});
    QTextCursor cursor(document(0)->contents());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("more\n"));
    // An untitled rich-text document with bold text.
    first.documents()->newDocument();
    QTextCursor rich(document(1)->contents());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    rich.insertText(QStringLiteral("draft"), bold);
    // The termination signal keeps the text at once, without waiting.
    first.recovery()->setWriteDelay(60000);
    first.terminateWithoutQuestions();
    EXPECT_EQ(stored().size(), 2u);
    // The file itself keeps its original text; only the record holds the edit.
    EXPECT_EQ(contentsOf(path), QByteArray("plan\n"));
    delegate.reset();
    for (TabFrame* frame : TabFrame::tabFrames())
        delete frame;
    settle();

    // Restore the file's text, discard nothing yet; then the untitled one.
    alerts.answer(QStringLiteral("Restore"));
    alerts.answer(QStringLiteral("Restore"));
    AppDelegate& second = launch();
    ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 2; }));
    settle();
    const QString asked = alerts.shown()[0].messageText + alerts.shown()[1].messageText;
    EXPECT_TRUE(asked.contains(QStringLiteral("\u201Cplan.txt\u201D"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("\u201CUntitled\u201D"))) << asked.toStdString();
    EXPECT_EQ(alerts.shown()[0].buttons, (QStringList{"Restore", "Discard"}));
    const QList<Document*> docs = second.documents()->documents();
    // The record's edit goes into the session's plan.txt, so no extra document appears for it; the
    // untitled record becomes a new document.
    ASSERT_EQ(docs.size(), 2); // the session's plan.txt, and the restored draft
    auto* plan = qobject_cast<QuorvelDocument*>(docs[0]);
    EXPECT_EQ(plan->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(plan->contents()->toPlainText(), QStringLiteral("plan\nmore\n"));
    EXPECT_TRUE(plan->isDocumentEdited());
    auto* draft = qobject_cast<QuorvelDocument*>(docs[1]);
    EXPECT_TRUE(draft->fileURL().isEmpty());
    EXPECT_TRUE(draft->isDocumentEdited());
    EXPECT_EQ(draft->contents()->toPlainText(), QStringLiteral("draft"));
    QTextCursor inside(draft->contents());
    // Position 2 is inside "draft", so this checks that the bold format survived the record.
    inside.setPosition(2);
    EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
    // Both records stay until the documents are saved or closed.
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(DocumentRecoveryTest, ALongRichTextIsKeptAsTheRtfOfItsLatestText) {
    // Several slices of paragraphs, with formats that first appear late.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;\\f1 Courier;}"
                     "{\\colortbl;\\red200\\green30\\blue30;}\\f0\\fs24 ";
    // Only paragraph 7000 uses font f1 and colour 1, so those table entries are first needed deep
    // into the text.
    for (int i = 0; i < 8000; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + (i == 7000 ? " {\\f1\\cf1 late}" : "") +
               " with {\\b a few} words\\par\n";
    const QString path = writeFile(QStringLiteral("r/long.rtf"), rtf + "}");
    launch({path});
    QuorvelDocument* long_ = document(0);
    ASSERT_TRUE(long_);
    // More than three slices, so the record must be built from several of them.
    ASSERT_GT(long_->contents()->characterCount(), 3 * DocumentRecovery::SliceCharacters);
    // An edit at the end, then one at the start. Each time the stored record must equal writeRtf
    // of the whole current text, so a slice kept from before the edit would fail the check.
    for (const bool atEnd : {true, false}) {
        QTextCursor cursor(long_->contents());
        if (atEnd)
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(atEnd ? QStringLiteral("The end.") : QStringLiteral("The start. "));
        const QByteArray expected = writeRtf(*long_->contents());
        ASSERT_TRUE(waitUntil([&] {
            // waitForWrites runs inside the condition, so a write in progress finishes before each
            // check.
            delegate->recovery()->waitForWrites();
            return stored().size() == 1 && stored()[0].contents == expected;
        }));
    }
    // The file on disk is never rewritten.
    EXPECT_EQ(contentsOf(path), rtf + "}");
}

TEST_F(DocumentRecoveryTest, DiscardRemovesTheRecordAndOpensNothing) {
    RecoveryRecord record = sampleRecord();
    // The record's file does not exist; Discard must still delete the record.
    record.fileURL = QUrl::fromLocalFile(testHome() + QStringLiteral("/gone.txt"));
    ASSERT_TRUE(RecoveryStore::write(record));
    alerts.answer(QStringLiteral("Discard"));
    AppDelegate& app = launch();
    ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 1; }));
    settle();
    EXPECT_TRUE(stored().empty());
    // Only the untitled document of a launch without a session.
    EXPECT_EQ(app.documents()->documents().size(), 1);
    EXPECT_FALSE(app.documents()->documents()[0]->isDocumentEdited());
}

TEST_F(DocumentRecoveryTest, TextGoesBackIntoAFileOnlyWhileItsPathNamesTheFileItWasKeptFor) {
    const QByteArray secret = "root:$6$secret:19000::::::\n";
    const QString target = writeFile(QStringLiteral("etc/shadow"), secret);
    // This path names target through ".." components.
    const QString up = testHome() + QStringLiteral("/docs/notes/../../etc/shadow");
    const QString other = writeFile(QStringLiteral("other/plan.txt"), "plan\n");
    const QString link = testHome() + QStringLiteral("/plan-link.txt");
    ASSERT_TRUE(QFile::link(other, link));
    const QString replaced = writeFile(QStringLiteral("replaced.txt"), "first\n");
    const QString stand = writeFile(QStringLiteral("stand-in.txt"), "stand-in\n");

    struct Case {
        const char* what;
        QString recordPath; // the path the record names
        QString identityOf; // whose identity it stores (none: a record without one)
        std::function<void()> afterwards;
        QString shownPath;   // the path the prompt shows
        QString restoredURL; // the document's file, empty for a new untitled document
    };
    // The prompt shows the resolved path in each case. The record's file is reopened only when the
    // stored identity matches the file now at that path; otherwise the text goes into a new
    // untitled document.
    const Case cases[] = {
        {"an old record without the identity, its path going up", up, {}, {}, target, {}},
        {"a record whose path goes up to another file", up, other, {}, target, {}},
        {"a record whose file was replaced since", replaced, stand, {}, replaced, {}},
        {"a record of the file itself, its path going up", up, target, {}, target, target},
        {"a record of a symbolic link", link, other, {}, other, link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecoveryRecord record = sampleRecord();
        record.fileURL = QUrl::fromLocalFile(c.recordPath);
        record.displayName = QStringLiteral("notes.txt");
        record.contents = "restored text\n";
        record.readingMode = DocumentOpeningMode::automatic();
        // writeRecord stores the identity of the file at identityOf, which can differ from the
        // file at recordPath.
        writeRecord(record, c.identityOf);
        alerts.answer(QStringLiteral("Restore"));
        const qsizetype before = alerts.shown().size();
        AppDelegate& app = launch();
        ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == before + 1; }));
        settle();
        const AlertRequest& asked = alerts.shown().last();
        EXPECT_TRUE(asked.informativeText.contains(c.shownPath))
            << asked.informativeText.toStdString();
        EXPECT_FALSE(asked.informativeText.contains(QStringLiteral("/..")))
            << asked.informativeText.toStdString();
        EXPECT_TRUE(
            asked.messageText.contains(u'\u201C' + QFileInfo(c.shownPath).fileName() + u'\u201D'))
            << asked.messageText.toStdString();
        QuorvelDocument* restored = nullptr;
        // The restored document is the edited one; the launch's other documents are unedited.
        for (Document* document : app.documents()->documents())
            if (document->isDocumentEdited())
                restored = qobject_cast<QuorvelDocument*>(document);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->contents()->toPlainText(), QStringLiteral("restored text\n"));
        EXPECT_EQ(restored->fileURL(),
                  c.restoredURL.isEmpty() ? QUrl() : QUrl::fromLocalFile(c.restoredURL));
        // The restore never writes into target, whichever document received the text.
        EXPECT_EQ(contentsOf(target), secret);
        // Nothing of the program has the file open unless it was the record's.
        if (c.restoredURL.isEmpty()) {
            for (Document* document : app.documents()->documents())
                EXPECT_NE(QFileInfo(document->fileURL().toLocalFile()).canonicalFilePath(),
                          QFileInfo(c.shownPath).canonicalFilePath());
        }
        // Each case quits and empties the folder, so the next launch sees only its own record.
        quit();
        QDir(RecoveryStore::folder()).removeRecursively();
        if (c.afterwards)
            c.afterwards();
    }
}

TEST_F(DocumentRecoveryTest, ASaveIntoALinkedFileCutShortIsOfferedBackAtTheNextLaunch) {
    // Worked sizes: 600 lines of 12 bytes make 7200 bytes; the typed text is 3000 lines of 28
    // bytes, 84000 bytes, inserted ahead of the old text.
    const QByteArray old = QByteArray("an old line\n").repeated(600); // 7 KB
    QString typed = QStringLiteral("a new line, somewhat longer\n").repeated(3000);
    const QByteArray saved = typed.toUtf8() + old;
    for (const QString& answer :
         {QStringLiteral("Restore Old Contents"), QStringLiteral("Keep As Is")}) {
        SCOPED_TRACE(answer.toStdString());
        const QString path = writeFile(QStringLiteral("linked/a.txt"), old);
        const QString other = testHome() + QStringLiteral("/linked/b.txt");
        QFile::remove(other);
        // A hard link gives the file a second name on the same inode, which the checks at the end
        // use to show the file was rewritten in place.
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()),
                  0);
        launch({path});
        QuorvelDocument* edited = document(0);
        ASSERT_TRUE(edited);
        QTextCursor(edited->contents()).insertText(typed);
        // Saving it is killed half-way through writing the file: the file
        // holds the start of the new text and the rest of the old.
        ASSERT_TRUE(killedWhileSavingInPlace(path, saved, 16 * 1024));
        const QByteArray mixed = contentsOf(path);
        // Worked size: the first 16384 bytes of the new text cover all 7200 old bytes, so the file
        // is 16384 bytes long. The other branch covers an old file longer than the cut.
        ASSERT_EQ(mixed.size(), old.size() > 16 * 1024 ? old.size() : 16 * 1024);
        endWithoutQuestions();

        // Two answers: the first for the interrupted save, the second for the unsaved text.
        alerts.answer(answer);
        alerts.answer(QStringLiteral("Restore"));
        const qsizetype before = alerts.shown().size();
        AppDelegate& app = launch();
        ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == before + 2; }));
        settle();
        const AlertRequest& interrupted = alerts.shown()[before];
        EXPECT_TRUE(interrupted.messageText.contains(QStringLiteral("\u201Ca.txt\u201D")))
            << interrupted.messageText.toStdString();
        EXPECT_TRUE(interrupted.informativeText.contains(path))
            << interrupted.informativeText.toStdString();
        EXPECT_EQ(interrupted.buttons, (QStringList{QStringLiteral("Restore Old Contents"),
                                                    QStringLiteral("Keep As Is")}));
        // Then the unsaved text, as after any crash.
        EXPECT_TRUE(alerts.shown()[before + 1].messageText.contains(QStringLiteral("a.txt")));

        // Keep As Is leaves the mixed bytes, while Restore Old Contents puts back the 7200 old
        // bytes, as seen through both names.
        const QByteArray expected = answer == u"Keep As Is" ? mixed : old;
        EXPECT_EQ(contentsOf(path), expected);
        EXPECT_EQ(contentsOf(other), expected);
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
        // The same inode means restoring wrote into the existing file instead of replacing it, so
        // the hard link still shares it.
        EXPECT_EQ(a.st_ino, b.st_ino);
        // Nothing of the save is left: no copy beside the file, no note.
        EXPECT_EQ(
            QDir(testHome() + QStringLiteral("/linked")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        EXPECT_TRUE(QDir(RecoveryStore::folder())
                        .entryList({QStringLiteral("*.saving")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
        // The document shows the unsaved text, still to be saved.
        QuorvelDocument* reopened = document(0);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->fileURL(), QUrl::fromLocalFile(path));
        EXPECT_EQ(reopened->contents()->toPlainText(), QString::fromUtf8(saved));
        EXPECT_TRUE(reopened->isDocumentEdited());
        EXPECT_EQ(app.documents()->documents().size(), 1);

        // Nothing is asked at the launch after.
        app.documents()->documents()[0]->updateChangeCount(Document::ChangeKind::Cleared);
        app.recovery()->waitForWrites();
        quit();
        const qsizetype later = alerts.shown().size();
        launch();
        settle();
        EXPECT_EQ(alerts.shown().size(), later);
        quit();
        QDir(RecoveryStore::folder()).removeRecursively();
    }
}

TEST_F(DocumentRecoveryTest, ASaveCutShortIsAskedAboutOnlyWhileTheFileHoldsNeitherOldNorNewBytes) {
    const QByteArray old = QByteArray("an old line\n").repeated(600);
    const QByteArray saved = QByteArray("a new line, somewhat longer\n").repeated(3000);
    const QString path = testHome() + QStringLiteral("/linked/a.txt");
    struct Case {
        const char* what;
        std::function<void()> afterwards; // what became of the file since
        bool asked;                       // an alert tells about it
        bool copyKept;                    // the copy of the old bytes stays
        QByteArray expected;              // the file afterwards (empty: as it was)
    };
    const Case cases[] = {
        {"the file was replaced by another of its name",
         [&] {
             // As programs that save by renaming do: the new file exists before
             // the old one goes, so it cannot reuse the old one's inode.
             writeFile(QStringLiteral("linked/a.txt.new"), "another file\n");
             ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         true, true, "another file\n"},
        {"the write had not begun", [&] { writeFile(QStringLiteral("linked/a.txt"), old); }, false,
         false, old},
        {"only the tidying up was left", [&] { writeFile(QStringLiteral("linked/a.txt"), saved); },
         false, false, saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the old bytes and a save killed after 16 KiB, which leaves one
        // hidden ".a.txt.saving-*" copy beside the file.
        writeFile(QStringLiteral("linked/a.txt"), old);
        launch();
        ASSERT_TRUE(killedWhileSavingInPlace(path, saved, 16 * 1024));
        quit();
        QStringList copies =
            QDir(testHome() + QStringLiteral("/linked"))
                .entryList({QStringLiteral(".a.txt.saving-*")}, QDir::Hidden | QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        // afterwards changes the file before the next launch decides whether to ask.
        c.afterwards();

        const qsizetype before = alerts.shown().size();
        launch();
        settle();
        // Only a file holding neither the old nor the saved bytes is asked about, and the message
        // names the copy that still holds the old bytes.
        if (c.asked) {
            ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == before + 1; }));
            EXPECT_TRUE(alerts.shown().last().informativeText.contains(copies[0]))
                << alerts.shown().last().informativeText.toStdString();
        } else {
            EXPECT_EQ(alerts.shown().size(), before);
        }
        EXPECT_EQ(contentsOf(path), c.expected);
        EXPECT_EQ(QFile::exists(testHome() + QStringLiteral("/linked/") + copies[0]), c.copyKept);
        EXPECT_TRUE(QDir(RecoveryStore::folder())
                        .entryList({QStringLiteral("*.saving")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
        quit();
        // Removing the folder also clears the copy kept in the first case before the next case
        // runs.
        QDir(testHome() + QStringLiteral("/linked")).removeRecursively();
    }
}

} // namespace
