/*
 * Keeps the application's open documents, indexes them by standardized file URL, and creates,
 * opens and closes them for the user's commands. A request from openURLs is asked about once when
 * it would open more than ManyFilesToOpen new files, then openSlice opens its files in
 * time-limited slices through openDocumentWithContentsOfURL. That call reuses a document already
 * open for the URL, or builds one with the type's factory and reads it, and may close an untouched
 * untitled document whose single tab it joins. Failed opens show one alert at a time, and the next
 * file waits for its dismissal. closeAllDocuments asks about each edited document in turn and
 * closes nothing until every answer allows it.
 */
#include "DocumentController.h"

#include "Alerts.h"
#include "Document.h"
#include "TabFrame.h"
#include "WindowController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {
// A QPointer, so shared() returns null once the registered controller is destroyed, and the next
// controller constructed registers itself.
QPointer<DocumentController>& sharedController() {
    static QPointer<DocumentController> controller;
    return controller;
}

// Time budget of one open slice in milliseconds; setSliceMilliseconds clamps negatives to 0.
int sliceTime = 40;

// Wraps a name in curly double quotes for error messages.
QString quoted(const QString& name) {
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}
} // namespace

DocumentController::DocumentController(QObject* parent)
    : QObject(parent) {
    // Only the first live controller becomes the shared one; later ones never replace it while it
    // exists.
    if (!sharedController())
        sharedController() = this;
}

DocumentController::~DocumentController() {
    // The documents (children) go with the controller; their windows with them
    // (the tab bars laid out once, not once per tab).
    TabFrame::Batch batch;
    // The list is copied and emptied before deleting, so a removeDocument reached while a document
    // is destroyed finds nothing and returns at once.
    const QList<Document*> open = documents_;
    documents_.clear();
    qDeleteAll(open);
}

int DocumentController::sliceMilliseconds() {
    return sliceTime;
}

void DocumentController::setSliceMilliseconds(int milliseconds) {
    sliceTime = qMax(0, milliseconds);
}

DocumentController* DocumentController::shared() {
    return sharedController();
}

// Local files get an absolute, cleaned path, so "/a/b/../c.txt" and "/a/c.txt" give one key;
// relative paths resolve against the current directory. Symbolic links are not followed. Other
// URLs only have "." and ".." segments normalized.
QUrl DocumentController::standardizedURL(const QUrl& url) {
    if (url.isEmpty())
        return url;
    if (url.isLocalFile())
        return QUrl::fromLocalFile(
            QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    return url.adjusted(QUrl::NormalizePathSegments);
}

Document* DocumentController::documentForURL(const QUrl& url) const {
    if (url.isEmpty())
        return nullptr;
    const auto found = byURL_.constFind(standardizedURL(url));
    // Several documents can share a key; the one indexed first is returned.
    return found == byURL_.cend() || found->isEmpty() ? nullptr : found->first();
}

void DocumentController::indexDocument(Document* document) {
    // Dropping the old entry first keeps a renamed document from still being found under its
    // previous URL; untitled documents stay unindexed.
    unindexDocument(document);
    if (document->fileURL().isEmpty())
        return;
    const QUrl key = standardizedURL(document->fileURL());
    byURL_[key].append(document);
    keyOf_.insert(document, key);
}

void DocumentController::unindexDocument(Document* document) {
    // keyOf_ holds the key used when indexing, because the document's URL may already have changed
    // by the time it is unindexed.
    const auto found = keyOf_.find(document);
    if (found == keyOf_.end())
        return;
    const auto listed = byURL_.find(*found);
    if (listed != byURL_.end()) {
        listed->removeAll(document);
        if (listed->isEmpty())
            byURL_.erase(listed);
    }
    keyOf_.erase(found);
}

Document* DocumentController::documentForWindow(const QWidget* page) const {
    WindowController* controller = WindowController::forWindow(page);
    Document* document = controller ? controller->document() : nullptr;
    // A window whose controller still points at a removed document yields null.
    return documents_.contains(document) ? document : nullptr;
}

Document* DocumentController::currentDocument() const {
    return documentForWindow(TabFrame::keyWindow());
}

bool DocumentController::hasEditedDocuments() const {
    for (Document* document : documents_)
        if (document->isDocumentEdited())
            return true;
    return false;
}

void DocumentController::addDocument(Document* document) {
    // Adding a document already owned and listed does nothing, so it is never listed or connected
    // twice.
    if (!document || (document->parent() == this && documents_.contains(document)))
        return;
    document->setParent(this);
    documents_.append(document);
    indexDocument(document);
    // Keeps byURL_ current when the document is saved under a new name or its file moves.
    connect(document, &Document::fileURLChanged, this,
            [this, document] { indexDocument(document); });
    Q_EMIT documentAdded(document);
}

void DocumentController::removeDocument(Document* document) {
    if (!documents_.removeAll(document))
        return;
    unindexDocument(document);
    // Afterwards a URL change no longer re-indexes a document the controller has let go.
    disconnect(document, &Document::fileURLChanged, this, nullptr);
    // The document is no longer deleted with the controller; whoever removed it now owns it.
    if (document->parent() == this)
        document->setParent(nullptr);
    Q_EMIT documentRemoved(document);
}

QString DocumentController::defaultType() const {
    // The base controller knows no type and no factory, so opening or creating anything fails
    // until these are overridden.
    return {};
}

DocumentController::DocumentFactory DocumentController::documentClassForType(const QString&) const {
    return {};
}

QString DocumentController::displayNameForType(const QString& type) const {
    return type;
}

QString DocumentController::typeForContentsOfURL(const QUrl&, Error*) const {
    // Judges no contents: every URL gets the default type.
    return defaultType();
}

std::unique_ptr<Document> DocumentController::makeUntitledDocumentOfType(const QString& type,
                                                                         Error* error) {
    const DocumentFactory factory = documentClassForType(type);
    std::unique_ptr<Document> document = factory ? factory() : nullptr;
    // Both a missing factory and a factory returning null end here with a ReadUnknown error.
    if (!document) {
        if (error)
            *error = Error(Error::CocoaDomain, CocoaError::ReadUnknown,
                           QStringLiteral("Documents of the type %1 can\u2019t be created.")
                               .arg(quoted(displayNameForType(type))));
        return nullptr;
    }
    document->setFileType(type);
    return document;
}

std::unique_ptr<Document> DocumentController::makeDocumentWithContentsOfURL(const QUrl& url,
                                                                            const QString& type,
                                                                            Error* error) {
    const DocumentFactory factory = documentClassForType(type);
    std::unique_ptr<Document> document = factory ? factory() : nullptr;
    if (!document) {
        if (error)
            *error = Error(Error::CocoaDomain, CocoaError::ReadUnknown,
                           QStringLiteral("The document %1 couldn\u2019t be opened.")
                               .arg(quoted(QFileInfo(url.toLocalFile()).fileName())),
                           QStringLiteral("Quorvel+ can\u2019t open files of the type %1.")
                               .arg(quoted(displayNameForType(type))));
        return nullptr;
    }
    // The state before the read: a change during the read counts as a change.
    document->noteFileState(url.toLocalFile());
    if (!document->readFromURL(url, type, error))
        return nullptr;
    // URL and type are set only after a successful read; on failure the unique_ptr deletes the
    // half-made document.
    document->fileURL_ = url;
    document->fileType_ = type;
    return document;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                       OpenCompletion completion) {
    if (Document* open = documentForURL(url)) {
        if (display) {
            // A document opened without windows (a restore) gets them now.
            if (open->windowControllers().isEmpty())
                open->makeWindowControllers();
            open->showWindows();
        }
        // The second argument tells the caller the document was already open rather than newly
        // read.
        if (completion)
            completion(open, true, Error());
        return;
    }
    Error error;
    const QString type = typeForContentsOfURL(url, &error);
    // An empty type skips reading; the error left by typeForContentsOfURL is passed on.
    std::unique_ptr<Document> made =
        type.isEmpty() ? nullptr : makeDocumentWithContentsOfURL(url, type, &error);
    if (!made) {
        if (completion)
            completion(nullptr, false, error);
        return;
    }
    Document* document = made.release();
    // Captured before the new windows appear, while the untitled document's window is still key;
    // the QPointer goes null if it is deleted meanwhile, and it is checked again before closing.
    QPointer<Document> replaced = display ? replaceableDocument() : nullptr;
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
        // The file's window is in the frame now: the untitled one can go
        // without leaving the frame empty.
        if (replaced && replaced->isUntouchedUntitled())
            replaced->close();
    }
    if (completion)
        completion(document, false, Error());
}

Document* DocumentController::replaceableDocument() const {
    QWidget* key = TabFrame::keyWindow();
    TabFrame* frame = TabFrame::frameOf(key);
    Document* document = documentForWindow(key);
    // Only when the key window's frame holds exactly one page, and that page belongs to a document
    // with exactly one window.
    if (!frame || frame->count() != 1 || !document || document->windowControllers().size() != 1)
        return nullptr;
    return document->isUntouchedUntitled() ? document : nullptr;
}

Document* DocumentController::openUntitledDocumentAndDisplay(bool display, Error* error) {
    std::unique_ptr<Document> made = makeUntitledDocumentOfType(defaultType(), error);
    if (!made)
        return nullptr;
    Document* document = made.release();
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

void DocumentController::newDocument() {
    Error error;
    if (!openUntitledDocumentAndDisplay(true, &error))
        presentError(error, TabFrame::keyWindow());
}

void DocumentController::openDocument() {
    OpenPanelRequest request;
    request.window = TabFrame::keyWindow();
    // The Open panel starts in the folder of the current document's file, when it has one.
    if (Document* current = currentDocument(); current && current->fileURL().isLocalFile())
        request.directory = QFileInfo(current->fileURL().toLocalFile()).absolutePath();
    // The panel may outlive the controller; the guard drops the result then.
    QPointer<DocumentController> self(this);
    beginOpenPanel(request, [self](const OpenPanelResult& result) {
        if (self && result.accepted && !result.urls.isEmpty())
            self->openURLs(result.urls);
    });
}

void DocumentController::beginOpenPanel(OpenPanelRequest request,
                                        std::function<void(const OpenPanelResult&)> completion) {
    Panels::current().runOpenPanel(request, std::move(completion));
}

namespace {
// One request to open files: opened in slices, with the events that came
// meanwhile handled between them.
struct OpenRequest {
    QPointer<DocumentController> controller;
    QList<QUrl> urls;
    // Index of the next URL to open; advanced before opening so a re-entrant slice moves on.
    qsizetype next = 0;
    // Guarded pointers: a document closed before the request finishes is left out of the result.
    QList<QPointer<Document>> opened;
    std::function<void(QList<Document*>)> completion;
    // Inside openSlice: a completion that comes at once only says to go on.
    bool inSlice = false;
    bool goOn = false;
    // The first slice opens at least FirstSliceFiles files whatever the time, so the first windows
    // appear together.
    bool firstSlice = true;
    bool finished = false;
};

void openSlice(const std::shared_ptr<OpenRequest>& request);

void finishRequest(const std::shared_ptr<OpenRequest>& request) {
    // Runs the completion at most once, even when a late completion or alert answer arrives after
    // finishing.
    if (request->finished)
        return;
    request->finished = true;
    if (!request->completion)
        return;
    QList<Document*> documents;
    for (const QPointer<Document>& document : std::as_const(request->opened))
        if (document)
            documents.append(document);
    request->completion(documents);
}

// Opens the next file; its completion (at once, or when an error has been
// dismissed) goes on with the request.
void openOne(const std::shared_ptr<OpenRequest>& request) {
    const QUrl url = request->urls[request->next++];
    request->controller->openDocumentWithContentsOfURL(
        url, true, [request](Document* document, bool, const Error& error) {
            if (document) {
                request->opened.append(document);
                openSlice(request);
                return;
            }
            // Without the controller no alert can be shown, so the request ends here.
            if (!request->controller)
                return finishRequest(request);
            // One error at a time; the next file opens once it is dismissed.
            request->controller->presentError(error, TabFrame::keyWindow(),
                                              [request] { openSlice(request); });
        });
}

void openSlice(const std::shared_ptr<OpenRequest>& request) {
    // Reached from openOne's completion while the slice loop is still running: the loop is told to
    // continue instead of nesting a new slice.
    if (request->inSlice) {
        request->goOn = true;
        return;
    }
    request->inSlice = true;
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    {
        // The tab bars are laid out once per slice, not once per file.
        TabFrame::Batch batch;
        for (;;) {
            if (!request->controller || request->next >= request->urls.size()) {
                request->inSlice = false;
                finishRequest(request);
                return;
            }
            const int least = request->firstSlice ? DocumentController::FirstSliceFiles : 1;
            // With a 40 ms budget, a slice that has opened its minimum and has run 40 ms or more
            // stops and schedules the rest, so pending events are handled between slices.
            if (count >= least && clock.elapsed() >= DocumentController::sliceMilliseconds()) {
                request->firstSlice = false;
                QTimer::singleShot(0, request->controller, [request] { openSlice(request); });
                break;
            }
            request->goOn = false;
            ++count;
            openOne(request);
            // Waiting for an answer about an error: it goes on from there.
            if (!request->goOn)
                break;
        }
    }
    request->inSlice = false;
}

// Closing every document: the edited ones are asked about first, one after
// another, and nothing closes before the last answer.
struct CloseAllReview {
    QPointer<DocumentController> controller;
    // Answered "Don't Save": still edited, closed at the end.
    QList<QPointer<Document>> discarded;
    // The window that was key, brought back when the user cancels.
    QPointer<QWidget> keyWindow;
    std::function<void(bool)> completion;
};

void reviewNext(std::shared_ptr<CloseAllReview> review) {
    // With the controller gone, nothing is closed and the answer is no.
    if (!review->controller) {
        review->completion(false);
        return;
    }
    // The list is rescanned from the start after each answer, because saving or closing may have
    // changed it; documents already answered Don't Save are skipped.
    for (Document* document : review->controller->documents()) {
        if (!document->isDocumentEdited() || review->discarded.contains(document))
            continue;
        QPointer<Document> asked(document);
        document->canClose([review, asked](bool mayClose) {
            if (!mayClose) {
                // Cancelled (or a save that did not happen): everything stays.
                if (review->keyWindow)
                    TabFrame::bringToFrontAndKey(review->keyWindow);
                review->completion(false);
                return;
            }
            // A document still edited after being allowed to close was answered Don't Save; a
            // saved one is no longer edited and is skipped anyway.
            if (asked && asked->isDocumentEdited())
                review->discarded.append(asked);
            reviewNext(review);
        });
        return;
    }
    // Every answer allows it: close them all, without asking again (the tab
    // bars laid out once, not once per tab).
    const QList<Document*> open = review->controller->documents();
    {
        TabFrame::Batch batch;
        for (Document* document : open)
            document->close();
    }
    review->completion(true);
}
} // namespace

void DocumentController::openURLs(const QList<QUrl>& urls,
                                  std::function<void(QList<Document*>)> completion) {
    auto request = std::make_shared<OpenRequest>();
    request->controller = this;
    request->urls = urls;
    // Counts requests in flight; openingFinished is emitted when the last one finishes, including
    // cancelled ones.
    ++openingRequests_;
    QPointer<DocumentController> self(this);
    request->completion = [self, completion = std::move(completion)](QList<Document*> opened) {
        if (completion)
            completion(opened);
        if (self && --self->openingRequests_ == 0)
            Q_EMIT self->openingFinished();
    };
    qsizetype toOpen = 0;
    // Only files not already open count: of 300 URLs with 10 already open, 290 decide whether to
    // ask.
    for (const QUrl& url : urls)
        if (!documentForURL(url))
            ++toOpen;
    if (toOpen <= ManyFilesToOpen) {
        openSlice(request);
        return;
    }
    // Each file is a tab with its own editor: thousands take minutes and
    // gigabytes. Asked once for the whole request.
    AlertRequest question;
    question.messageText = QStringLiteral("Open %1 files?").arg(QLocale().toString(toOpen));
    question.informativeText =
        QStringLiteral("Each file opens in a tab of its own. Opening this many takes a while "
                       "and uses much memory.");
    question.buttons = {QStringLiteral("Open All"), QStringLiteral("Cancel")};
    question.window = TabFrame::keyWindow();
    Alerts::current().runAlert(question, [request](int button) {
        // Button 0 is Open All; Cancel finishes the request with nothing opened.
        if (button == 0 && request->controller)
            openSlice(request);
        else
            finishRequest(request);
    });
}

void DocumentController::closeAllDocuments(std::function<void(bool)> completion) {
    auto review = std::make_shared<CloseAllReview>();
    review->controller = this;
    review->keyWindow = TabFrame::keyWindow();
    // The wrapper tolerates an empty completion, since reviewNext calls it unconditionally.
    review->completion = [completion = std::move(completion)](bool all) {
        if (completion)
            completion(all);
    };
    reviewNext(review);
}

void DocumentController::presentError(const Error& error, QWidget* window,
                                      std::function<void()> completion) {
    Alerts::current().presentError(error, window, std::move(completion));
}
