#pragma once

#include "RecoveryStore.h"

#include "documents/DocumentReading.h"
#include "platform/InPlaceSaveJournal.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QuorvelDocument;
class QuorvelDocumentController;
class SerialQueue;

// Keeps the unsaved text of edited documents on disk: a few seconds after the
// last edit the document's text is taken on the main thread, a slice of
// characters per turn of the event loop (rich text as RTF, a slice of
// paragraphs at a time), and
// written by a worker thread, so a long text never holds up typing; an edit
// during the copy abandons it until the next pause. Saving or closing the
// document removes its record. At launch, records left by a crash are offered one by one: restore
// into an edited document, or discard.
class DocumentRecovery : public QObject {
    Q_OBJECT
public:
    explicit DocumentRecovery(QuorvelDocumentController* documents,
                              QString folder = RecoveryStore::folder(), QObject* parent = nullptr);
    ~DocumentRecovery() override;

    // The pause after the last edit before the text is kept.
    static constexpr int WriteDelay = 3000;
    // Characters copied per turn of the event loop.
    static constexpr int SliceCharacters = 64 * 1024;
    void setWriteDelay(int milliseconds) { writeDelay_ = milliseconds; }

    // The record of `document` as it is now: the main thread's part of a
    // write. Plain characters are a raw copy until `finished`, which runs on
    // the worker, joins their lines and makes them the record's UTF-8 contents.
    struct Snapshot {
        RecoveryRecord record;
        std::optional<DocumentTextCopy> plainText;
        RecoveryRecord finished() &&;
    };
    // Without `withText` only the fields are taken.
    static Snapshot snapshot(const QuorvelDocument& document, const QString& id,
                             bool withText = true);

    // Writes every edited document's record now and waits for the writes
    // (before the program ends without asking).
    void flushAll();
    // Waits until the writes and removals queued so far are done.
    void waitForWrites();

    // Asks about what an earlier run left in the folder, one after another:
    // first each save into a file that was cut short (InPlaceSaveJournal:
    // put the file's old contents back, or keep it as it is), then each
    // record of unsaved text. `completion` runs when all were answered.
    void offerRecoveredDocuments(std::function<void()> completion = {});
    // Puts a record's text into a document: the file it came from when the
    // record's path (made plain: no "." or ".." in it) still names the file
    // the record was made for, else a new untitled document. The document is
    // edited afterwards and keeps the record until it is saved.
    QuorvelDocument* restore(const RecoveryRecord& record);
    // The file a record's text goes back into: its path made plain, when that
    // still names the file the record was made for (a record without the
    // file's identity names none).
    static std::optional<QUrl> restorableFile(const RecoveryRecord& record);
    // The path of a record's file as shown: where its path leads.
    static QString shownPath(const RecoveryRecord& record);

    QString folder() const { return folder_; }

private:
    struct Watch;
    void watch(QuorvelDocument* document);
    void scheduleWrite(QuorvelDocument* document);
    void writeNow(QuorvelDocument* document);
    void continueCopy(QPointer<QuorvelDocument> document);
    void enqueueWrite(Snapshot snapshot);
    void discard(QuorvelDocument* document);
    Watch* findWatch(const QString& id) const;
    void offerRecords(std::function<void()> completion);
    // Documents of `file` without edits read it again (its old contents came back).
    void reloadUneditedDocuments(const FileIdentity& file);
    void offerNext(std::shared_ptr<std::vector<RecoveryRecord>> records, std::size_t index,
                   std::function<void()> completion);
    void offerInterruptedSaves(std::shared_ptr<std::vector<InPlaceSaveJournal::Leftover>> saves,
                               std::size_t index, std::function<void()> completion);

    QPointer<QuorvelDocumentController> documents_;
    QString folder_;
    int writeDelay_ = WriteDelay;
    QHash<QuorvelDocument*, Watch*> watches_;
    std::unique_ptr<SerialQueue> queue_;
};
