/*
 * Watches each edited document of the controller and keeps its unsaved text in a recovery folder.
 * An edit restarts a single-shot timer. Its timeout takes the record's fields, then copies the
 * text in slices between events, and the finished snapshot goes to a serial worker queue that
 * writes it. Each watch holds a record id, its timer, a written flag and any copy in progress, and
 * an edit during the copy drops that copy until the next timeout. At launch,
 * offerRecoveredDocuments first walks the in-place save journal's leftovers and then the stored
 * records, one alert at a time, each answer's callback moving on to the next index and finally
 * running the completion.
 */
#include "DocumentRecovery.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/DocumentWriting.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/RtfWriter.h"
#include "platform/Alerts.h"
#include "platform/InPlaceSaveJournal.h"
#include "platform/SerialQueue.h"
#include "platform/TabFrame.h"
#include "platform/WindowController.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextDocument>
#include <QTimer>
#include <QUuid>

// Per-document state; `id` names the record on disk, and `written` says a record may exist there,
// which is what lets discard decide whether a removal must be queued.
struct DocumentRecovery::Watch {
    QString id;
    // Created with the document as its Qt parent, so the timer is deleted with the document, not
    // with the Watch.
    QTimer* timer = nullptr;
    bool written = false;
    // A copy in progress: the record's fields, and the characters so far
    // (the RTF so far for rich text).
    std::unique_ptr<DocumentTextCopier> copier;
    std::unique_ptr<RtfSliceWriter> rtfWriter;
    Snapshot pending;
};

// Documents added later are watched through documentAdded; documents removed drop their record
// through discard.
DocumentRecovery::DocumentRecovery(QuorvelDocumentController* documents, QString folder,
                                   QObject* parent)
    : QObject(parent)
    , documents_(documents)
    , folder_(std::move(folder))
    , queue_(std::make_unique<SerialQueue>(QStringLiteral("Quorvel.Recovery"))) {
    connect(documents, &DocumentController::documentAdded, this, [this](Document* document) {
        if (auto* quorvel = qobject_cast<QuorvelDocument*>(document))
            watch(quorvel);
    });
    // Closing a document (its changes saved or discarded) drops its record.
    connect(documents, &DocumentController::documentRemoved, this, [this](Document* document) {
        if (auto* quorvel = qobject_cast<QuorvelDocument*>(document))
            discard(quorvel);
    });
    // Documents already open before this object existed are watched here, since documentAdded
    // reports only later additions.
    for (Document* document : documents->documents())
        if (auto* quorvel = qobject_cast<QuorvelDocument*>(document))
            watch(quorvel);
    // Saves into a file in place note what they do beside the records.
    InPlaceSaveJournal::setFolder(folder_);
}

// The journal folder is cleared only while it is still this object's, so a folder set since by
// someone else stays.
DocumentRecovery::~DocumentRecovery() {
    if (InPlaceSaveJournal::folder() == folder_)
        InPlaceSaveJournal::setFolder({});
    // Records stay on disk: a document still open when the program ends was
    // neither saved nor closed.
    waitForWrites();
    qDeleteAll(watches_);
}

// A document is watched at most once; each watch gets a fresh UUID as its record id.
void DocumentRecovery::watch(QuorvelDocument* document) {
    if (watches_.contains(document))
        return;
    auto* watch = new Watch;
    watch->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    watch->timer = new QTimer(document);
    watch->timer->setSingleShot(true);
    watches_.insert(document, watch);
    // Every content change restarts the single-shot timer, so with the 3000 ms default, edits one
    // second apart never write; the record is written 3 s after the last one.
    connect(watch->timer, &QTimer::timeout, this, [this, document] { writeNow(document); });
    connect(document->contents(), &QTextDocument::contentsChanged, this,
            [this, document] { scheduleWrite(document); });
    connect(document, &Document::editedChanged, this, [this, document](bool edited) {
        if (!edited)
            discard(document); // saved or reverted
    });
    // No removal is queued here, so the record on disk outlives the document.
    connect(document, &QObject::destroyed, this, [this, document] {
        // The document is gone without closing (the program ends): keep the record.
        delete watches_.take(document);
    });
}

// Unwatched documents are ignored; QTimer::start restarts a running timer.
void DocumentRecovery::scheduleWrite(QuorvelDocument* document) {
    Watch* watch = watches_.value(document);
    if (!watch)
        return;
    // The text changed under a copy in progress.
    watch->copier.reset();
    watch->rtfWriter.reset();
    watch->timer->start(writeDelay_);
}

// Builds the record on the main thread. The file identity is kept only for local files, and
// restorableFile needs it. Rich text is written whole as RTF here, and if that fails the contents
// stay empty. Plain text is a raw copy that finished later turns into UTF-8.
DocumentRecovery::Snapshot DocumentRecovery::snapshot(const QuorvelDocument& document,
                                                      const QString& id, bool withText) {
    Snapshot taken;
    RecoveryRecord& record = taken.record;
    record.id = id;
    record.fileURL = document.fileURL();
    if (record.fileURL.isLocalFile())
        record.fileIdentity = document.fileIdentity();
    record.fileType = document.fileType();
    record.displayName = document.displayName();
    record.readingMode = document.readingMode();
    record.textEncoding = document.textEncoding();
    record.saved = QDateTime::currentDateTimeUtc();
    if (!withText)
        return taken;
    if (document.fileType() == DocumentTypes::RichText) {
        if (Result<QByteArray> rtf =
                writeDocument(*document.contents(), DocumentTypes::RichText, document.fields()))
            record.contents = std::move(rtf).value();
    } else {
        taken.plainText = copyDocumentText(*document.contents());
    }
    return taken;
}

// Callable only on an rvalue: it moves the record out, filling its contents from the plain copy
// when there is one.
RecoveryRecord DocumentRecovery::Snapshot::finished() && {
    if (plainText)
        record.contents = plainText->plainText().toUtf8();
    return std::move(record);
}

// A document without edits needs no record, so nothing starts; the fields are taken at once and
// the characters by the copier or RTF writer.
void DocumentRecovery::writeNow(QuorvelDocument* document) {
    Watch* watch = watches_.value(document);
    if (!watch || !document->isDocumentEdited())
        return;
    watch->timer->stop();
    // The record's fields now, the characters a slice at a time.
    Snapshot fields = snapshot(*document, watch->id, false);
    watch->pending = std::move(fields);
    if (document->fileType() == DocumentTypes::RichText)
        watch->rtfWriter = std::make_unique<RtfSliceWriter>(*document->contents());
    else
        watch->copier = std::make_unique<DocumentTextCopier>(*document->contents());
    // The first slice runs immediately; further slices follow from continueCopy.
    continueCopy(document);
}

// The QPointer ends the chain if the document is deleted between slices. Each call handles up to
// SliceCharacters (65,536) characters, so a 200,000-character text takes four calls, three of them
// on zero-delay timers.
void DocumentRecovery::continueCopy(QPointer<QuorvelDocument> document) {
    if (!document)
        return;
    Watch* watch = watches_.value(document);
    // An edit in the meantime reset the copier (scheduleWrite), which stops this chain here.
    if (!watch || (!watch->copier && !watch->rtfWriter))
        return;
    const bool done = watch->copier ? watch->copier->copyMore(SliceCharacters)
                                    : watch->rtfWriter->writeMore(SliceCharacters);
    if (!done) {
        QTimer::singleShot(0, this, [this, document] { continueCopy(document); });
        return;
    }
    // The copy is done: its result joins the pending fields, the copiers go, and the snapshot is
    // queued.
    if (watch->copier)
        watch->pending.plainText = watch->copier->take();
    else
        watch->pending.record.contents = watch->rtfWriter->take();
    watch->copier.reset();
    watch->rtfWriter.reset();
    enqueueWrite(std::move(watch->pending));
    watch->pending = {};
}

// The watch is marked written before the worker writes, so a discard right after queues its
// removal behind the write on the same serial queue.
void DocumentRecovery::enqueueWrite(Snapshot taken) {
    if (Watch* watch = findWatch(taken.record.id))
        watch->written = true;
    // The snapshot travels in a shared pointer and the folder by value, so the worker's lambda
    // touches nothing of this object.
    auto shared = std::make_shared<Snapshot>(std::move(taken));
    const QString folder = folder_;
    queue_->async(
        [shared, folder] { RecoveryStore::write(std::move(*shared).finished(), folder); });
}

// Stops any pending or running copy. A removal is queued only when a record was written, and the
// flag is cleared so a second discard queues nothing; the id stays, so later edits rewrite the
// same record.
void DocumentRecovery::discard(QuorvelDocument* document) {
    Watch* watch = watches_.value(document);
    if (!watch)
        return;
    watch->timer->stop();
    watch->copier.reset();
    watch->rtfWriter.reset();
    if (!watch->written)
        return;
    watch->written = false;
    const QString id = watch->id;
    const QString folder = folder_;
    queue_->async([id, folder] { RecoveryStore::remove(id, folder); });
}

// Takes every edited document's full snapshot synchronously, skipping the timer and the slices,
// then blocks until the queue has written them.
void DocumentRecovery::flushAll() {
    for (auto it = watches_.cbegin(); it != watches_.cend(); ++it) {
        Watch* watch = it.value();
        watch->timer->stop();
        watch->copier.reset();
        watch->rtfWriter.reset();
        if (it.key()->isDocumentEdited())
            enqueueWrite(snapshot(*it.key(), watch->id));
    }
    waitForWrites();
}

void DocumentRecovery::waitForWrites() {
    // An empty task on the serial queue returns only after every task queued before it has run.
    queue_->sync([] {});
}

// A linear search over the watches by record id.
DocumentRecovery::Watch* DocumentRecovery::findWatch(const QString& id) const {
    for (Watch* watch : watches_)
        if (watch->id == id)
            return watch;
    return nullptr;
}

// Without a controller nothing can be restored. A restorable file is reopened with the record's
// reading mode; otherwise an untitled document of the record's type is made.
QuorvelDocument* DocumentRecovery::restore(const RecoveryRecord& record) {
    if (!documents_)
        return nullptr;
    QuorvelDocument* document = nullptr;
    if (const std::optional<QUrl> file = restorableFile(record))
        document = documents_->openDocumentWithMode(*file, record.readingMode);
    if (!document) {
        Error error;
        std::unique_ptr<Document> made =
            documents_->makeUntitledDocumentOfType(record.fileType, &error);
        document = qobject_cast<QuorvelDocument*>(made.get());
        // A document of another class is freed by the unique_ptr and nothing is restored.
        if (!document)
            return nullptr;
        documents_->addDocument(made.release());
    }
    QTextDocument& contents = *document->contents();
    // RTF is parsed only when both the record and the document are rich text; a failed parse, or
    // any other combination, puts the record's bytes in as plain UTF-8 text.
    if (record.fileType == DocumentTypes::RichText &&
        document->fileType() == DocumentTypes::RichText) {
        if (!readDocument(record.contents, DocumentTypes::RichText,
                          DocumentOpeningMode::automatic(), contents))
            setDocumentPlainText(contents, QString::fromUtf8(record.contents));
    } else {
        setDocumentPlainText(contents, QString::fromUtf8(record.contents));
    }
    // Marks the document edited, so its text counts as unsaved.
    document->updateChangeCount(Document::ChangeKind::Done);
    // The restored text keeps the old record until the document's own is written.
    if (Watch* watch = watches_.value(document)) {
        RecoveryStore::remove(watch->id, folder_);
        watch->id = record.id;
        watch->written = true;
    }
    if (document->windowControllers().isEmpty())
        document->makeWindowControllers();
    document->showWindows();
    return document;
}

// Only a local file with a recorded identity qualifies. cleanPath resolves "." and "..", e.g.
// "/a/b/../c.txt" becomes "/a/c.txt", and that path must still have the same identity and be
// readable.
std::optional<QUrl> DocumentRecovery::restorableFile(const RecoveryRecord& record) {
    if (!record.fileURL.isLocalFile() || !record.fileIdentity)
        return std::nullopt;
    const QString path = QDir::cleanPath(record.fileURL.toLocalFile());
    if (!QDir::isAbsolutePath(path) || FileIdentity::ofFile(path) != record.fileIdentity ||
        !QFileInfo(path).isReadable())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

QString DocumentRecovery::shownPath(const RecoveryRecord& record) {
    const QString path = QDir::cleanPath(record.fileURL.toLocalFile());
    // canonicalFilePath follows symbolic links and is empty for a missing file, which falls back
    // to the cleaned path.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// The journal's leftovers are read once into a shared vector that the alert callbacks pass on;
// `self` guards against this object being gone when they run.
void DocumentRecovery::offerRecoveredDocuments(std::function<void()> completion) {
    auto saves = std::make_shared<std::vector<InPlaceSaveJournal::Leftover>>(
        InPlaceSaveJournal::leftovers(folder_));
    QPointer<DocumentRecovery> self(this);
    offerInterruptedSaves(saves, 0, [self, completion = std::move(completion)]() mutable {
        if (self)
            self->offerRecords(std::move(completion));
    });
}

void DocumentRecovery::offerInterruptedSaves(
    std::shared_ptr<std::vector<InPlaceSaveJournal::Leftover>> saves, std::size_t index,
    std::function<void()> completion) {
    using InPlaceSaveJournal::State;
    // Saves that left the file whole (old or new bytes) only need tidying up.
    State state = State::NoCopy;
    // Leftovers in any state but Interrupted or FileReplaced are dismissed without asking; the
    // loop stops at the first one that needs a question.
    for (; index < saves->size(); ++index) {
        state = InPlaceSaveJournal::examine((*saves)[index].save);
        if (state == State::Interrupted || state == State::FileReplaced)
            break;
        InPlaceSaveJournal::dismiss((*saves)[index]);
    }
    if (index >= saves->size()) {
        if (completion)
            completion();
        return;
    }
    const InPlaceSaveJournal::Leftover& leftover = (*saves)[index];
    const QString path = leftover.save.path;
    AlertRequest request;
    request.messageText = QStringLiteral("Quorvel+ was interrupted while saving \u201C%1\u201D.")
                              .arg(QFileInfo(path).fileName());
    // A replaced file only gets an informational alert. For an interrupted save, button 0 is
    // "Restore Old Contents" and 1 is "Keep As Is".
    if (state == State::FileReplaced) {
        request.style = AlertStyle::Informational;
        request.informativeText =
            QStringLiteral("%1 is no longer the file that was being saved. Its contents from "
                           "before that save are kept in %2.")
                .arg(path, leftover.save.copyPath);
    } else {
        request.informativeText =
            QStringLiteral("%1 may hold part of the new text and part of the old. Restore its "
                           "contents from before that save, or keep it as it is?")
                .arg(path);
        request.buttons = {QStringLiteral("Restore Old Contents"), QStringLiteral("Keep As Is")};
    }
    if (QWidget* key = TabFrame::keyWindow())
        request.window = key;
    QPointer<DocumentRecovery> self(this);
    // Continues with the leftover after this one, if this object still exists.
    auto next = [self, saves, index, completion]() {
        if (self)
            self->offerInterruptedSaves(saves, index + 1, completion);
    };
    Alerts::current().runAlert(request, [self, saves, index, state, next](int button) {
        if (!self)
            return;
        const InPlaceSaveJournal::Leftover& answered = (*saves)[index];
        // Whatever the button, a replaced file's leftover is dismissed with its copy kept.
        if (state == State::FileReplaced) {
            // The copy stays where the alert said.
            InPlaceSaveJournal::dismiss(answered, true);
            next();
            return;
        }
        // Any answer but the first button keeps the file and dismisses the leftover.
        if (button != 0) {
            InPlaceSaveJournal::dismiss(answered);
            next();
            return;
        }
        // An empty optional means the old contents are back; the error text otherwise fills the
        // critical alert that follows.
        const std::optional<QString> failed = InPlaceSaveJournal::restoreOldContents(answered);
        if (!failed) {
            self->reloadUneditedDocuments(answered.save.file);
            next();
            return;
        }
        // The copy and its note stay: the next launch asks again.
        AlertRequest error;
        error.style = AlertStyle::Critical;
        error.messageText =
            QStringLiteral("The old contents of \u201C%1\u201D couldn\u2019t be restored.")
                .arg(QFileInfo(answered.save.path).fileName());
        error.informativeText =
            *failed + u' ' + QStringLiteral("They are kept in %1.").arg(answered.save.copyPath);
        if (QWidget* key = TabFrame::keyWindow())
            error.window = key;
        Alerts::current().runAlert(error, [next](int) { next(); });
    });
}

// Documents with edits are skipped so their changes are not lost. Matching goes by file identity,
// not path, and a failed revert is ignored.
void DocumentRecovery::reloadUneditedDocuments(const FileIdentity& file) {
    if (!documents_)
        return;
    for (Document* document : documents_->documents()) {
        if (document->isDocumentEdited() || !document->fileURL().isLocalFile() ||
            FileIdentity::ofFile(document->fileURL().toLocalFile()) != file)
            continue;
        Error error;
        document->revertToContentsOfURL(document->fileURL(), document->fileType(), &error);
    }
}

void DocumentRecovery::offerRecords(std::function<void()> completion) {
    // Records are read only once the journal questions are done; records whose id a watch holds
    // belong to this run and are not offered.
    auto records = std::make_shared<std::vector<RecoveryRecord>>(RecoveryStore::records(folder_));
    // Records of documents this run already keeps are its own.
    std::erase_if(*records,
                  [this](const RecoveryRecord& record) { return findWatch(record.id) != nullptr; });
    offerNext(records, 0, std::move(completion));
}

// Each answer's callback calls this with the next index, so the alerts come one at a time until
// the list is exhausted.
void DocumentRecovery::offerNext(std::shared_ptr<std::vector<RecoveryRecord>> records,
                                 std::size_t index, std::function<void()> completion) {
    if (index >= records->size()) {
        if (completion)
            completion();
        return;
    }
    const RecoveryRecord& record = (*records)[index];
    // An empty file URL means an untitled document, named by its display name.
    const bool hasFile = !record.fileURL.isEmpty();
    const QString path = hasFile ? shownPath(record) : QString();
    // A file's record is named after where its path leads, not what it says.
    const QString name = hasFile ? QFileInfo(path).fileName() : record.displayName;
    AlertRequest request;
    request.messageText =
        QStringLiteral("Quorvel+ kept unsaved changes to \u201C%1\u201D.").arg(name);
    // The save time is shown in local time, in the locale's short format.
    const QString when = QLocale().toString(record.saved.toLocalTime(), QLocale::ShortFormat);
    if (!hasFile)
        request.informativeText =
            QStringLiteral("They are from %1, when Quorvel+ ended without saving them. "
                           "Restore them into a new document, or discard them?")
                .arg(when);
    else if (restorableFile(record))
        request.informativeText =
            QStringLiteral("They are from %1, when Quorvel+ ended without saving them to "
                           "%2. Restore them into the document, or discard them?")
                .arg(when, path);
    else
        request.informativeText =
            QStringLiteral("They are from %1, when Quorvel+ ended without saving them to "
                           "%2, which may no longer be the file they were made for. Restore "
                           "them into a new document, or discard them?")
                .arg(when, path);
    request.buttons = {QStringLiteral("Restore"), QStringLiteral("Discard")};
    if (QWidget* key = TabFrame::keyWindow())
        request.window = key;
    QPointer<DocumentRecovery> self(this);
    Alerts::current().runAlert(
        request, [self, records, index, completion = std::move(completion)](int button) {
            if (!self)
                return;
            const RecoveryRecord& answered = (*records)[index];
            // Button 0 restores; any other removes the record at once rather than through the
            // queue.
            if (button == 0) {
                // A record that cannot be restored stays for the next launch.
                self->restore(answered);
            } else {
                RecoveryStore::remove(answered.id, self->folder_);
            }
            self->offerNext(records, index + 1, completion);
        });
}
