#include "support/TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/DocumentRecovery.h"
#include "app/RecoveryStore.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/RtfWriter.h"
#include "documents/StringEncoding.h"
#include "platform/ScriptedAlerts.h"
#include "platform/TabFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

    RecoveryRecord hex = record;
    hex.readingMode = DocumentOpeningMode::hex();
    hex.textEncoding.bom = QByteArray("\xef\xbb\xbf");
    hex.fileURL = QUrl();
    decoded = RecoveryStore::decode(RecoveryStore::encode(hex));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->readingMode.isHex());
    EXPECT_EQ(decoded->textEncoding.bom, hex.textEncoding.bom);
    EXPECT_TRUE(decoded->fileURL.isEmpty());

    const qsizetype headerEnd = bytes.indexOf('\n', 7);
    const QByteArray header = bytes.left(headerEnd);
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

class DocumentRecoveryTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        QDir(RecoveryStore::folder()).removeRecursively();
    }
    void TearDown() override {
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
        delegate->recovery()->setWriteDelay(30);
        delegate->applicationDidFinishLaunching(files);
        settle();
        return *delegate;
    }
    QuorvelDocument* document(int i) const {
        return qobject_cast<QuorvelDocument*>(delegate->documents()->documents().value(i));
    }
    static std::vector<RecoveryRecord> stored() { return RecoveryStore::records(); }

    ScriptedAlerts alerts;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(DocumentRecoveryTest, EditedTextIsKeptAfterAPauseAndSavingOrClosingDropsIt) {
    const QString latin = writeFile(QStringLiteral("r/latin.txt"), "caf\xe9\n");
    const QString other = writeFile(QStringLiteral("r/other.txt"), "other\n");
    AppDelegate& app = launch();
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
    ASSERT_TRUE(waitUntil([] { return stored().size() == 2; }));
    app.recovery()->waitForWrites();
    std::vector<RecoveryRecord> records = stored();
    const auto latinRecord = std::find_if(records.begin(), records.end(), [&](auto& r) {
        return r.fileURL == QUrl::fromLocalFile(latin);
    });
    ASSERT_NE(latinRecord, records.end());
    EXPECT_EQ(latinRecord->contents, QByteArray("Un caf\xc3\xa9\n"));
    EXPECT_EQ(latinRecord->readingMode, DocumentOpeningMode::text(StringEncoding::WindowsCP1252));
    EXPECT_EQ(latinRecord->textEncoding.encoding, StringEncoding::WindowsCP1252);
    EXPECT_EQ(QFile::permissions(RecoveryStore::folder() + u'/' + latinRecord->id + ".recovery") &
                  (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    EXPECT_EQ(contentsOf(latin), QByteArray("caf\xe9\n"));

    bool saved = false;
    latinDoc->saveDocument([&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    app.recovery()->waitForWrites();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].fileURL, QUrl::fromLocalFile(other));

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
    inside.setPosition(2);
    EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
    // Both records stay until the documents are saved or closed.
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(DocumentRecoveryTest, ALongRichTextIsKeptAsTheRtfOfItsLatestText) {
    // Several slices of paragraphs, with formats that first appear late.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;\\f1 Courier;}"
                     "{\\colortbl;\\red200\\green30\\blue30;}\\f0\\fs24 ";
    for (int i = 0; i < 8000; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + (i == 7000 ? " {\\f1\\cf1 late}" : "") +
               " with {\\b a few} words\\par\n";
    const QString path = writeFile(QStringLiteral("r/long.rtf"), rtf + "}");
    launch({path});
    QuorvelDocument* long_ = document(0);
    ASSERT_TRUE(long_);
    ASSERT_GT(long_->contents()->characterCount(), 3 * DocumentRecovery::SliceCharacters);
    for (const bool atEnd : {true, false}) {
        QTextCursor cursor(long_->contents());
        if (atEnd)
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(atEnd ? QStringLiteral("The end.") : QStringLiteral("The start. "));
        const QByteArray expected = writeRtf(*long_->contents());
        ASSERT_TRUE(waitUntil([&] {
            delegate->recovery()->waitForWrites();
            return stored().size() == 1 && stored()[0].contents == expected;
        }));
    }
    EXPECT_EQ(contentsOf(path), rtf + "}");
}

TEST_F(DocumentRecoveryTest, DiscardRemovesTheRecordAndOpensNothing) {
    RecoveryRecord record = sampleRecord();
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

} // namespace
