#pragma once

#include "RecoveryStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QuorvelDocument;
class QuorvelDocumentController;
class SerialQueue;

// Keeps the unsaved text of edited documents on disk: a few seconds after the
// last edit the document's text is taken (on the main thread, a copy of the
// characters or the RTF of rich text) and written by a worker thread, so a
// long text never holds up typing. Saving or closing the document removes its
// record. At launch, records left by a crash are offered one by one: restore
// into an edited document, or discard.
class DocumentRecovery : public QObject {
    Q_OBJECT
public:
    explicit DocumentRecovery(QuorvelDocumentController* documents,
                              QString folder = RecoveryStore::folder(), QObject* parent = nullptr);
    ~DocumentRecovery() override;

    // The pause after the last edit before the text is kept.
    static constexpr int WriteDelay = 3000;
    void setWriteDelay(int milliseconds) { writeDelay_ = milliseconds; }

    // The record of `document` as it is now: the main thread's part of a
    // write. Plain characters stay UTF-16 until `finished`, which runs on the
    // worker, makes them the record's UTF-8 contents.
    struct Snapshot {
        RecoveryRecord record;
        std::optional<QString> plainText;
        RecoveryRecord finished() &&;
    };
    static Snapshot snapshot(const QuorvelDocument& document, const QString& id);

    // Writes every edited document's record now and waits for the writes
    // (before the program ends without asking).
    void flushAll();
    // Waits until the writes and removals queued so far are done.
    void waitForWrites();

    // Asks about every record left in the folder by an earlier run, one after
    // another; `completion` runs when all were answered.
    void offerRecoveredDocuments(std::function<void()> completion = {});
    // Puts a record's text into a document: the file it came from when that
    // still opens (or is open already), else a new untitled document. The
    // document is edited afterwards and keeps the record until it is saved.
    QuorvelDocument* restore(const RecoveryRecord& record);

    QString folder() const { return folder_; }

private:
    struct Watch;
    void watch(QuorvelDocument* document);
    void scheduleWrite(QuorvelDocument* document);
    void writeNow(QuorvelDocument* document);
    void discard(QuorvelDocument* document);
    void offerNext(std::shared_ptr<std::vector<RecoveryRecord>> records, std::size_t index,
                   std::function<void()> completion);

    QPointer<QuorvelDocumentController> documents_;
    QString folder_;
    int writeDelay_ = WriteDelay;
    QHash<QuorvelDocument*, Watch*> watches_;
    std::unique_ptr<SerialQueue> queue_;
};
