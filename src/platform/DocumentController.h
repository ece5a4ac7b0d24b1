#pragma once

#include "Error.h"
#include "Panels.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Document;
class QWidget;

// Keeps the open documents, in the order they were opened, and creates them:
// new untitled documents, documents read from files, the Open panel. The first
// controller created becomes the shared one. Subclasses decide types and
// document classes.
class DocumentController : public QObject {
    Q_OBJECT
public:
    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    static DocumentController* shared();

    // The standardized form of a file URL: absolute, "." and ".." removed.
    // Documents are looked up by it.
    static QUrl standardizedURL(const QUrl& url);

    QList<Document*> documents() const { return documents_; }
    Document* documentForURL(const QUrl& url) const;
    // The document of `page`, or null.
    Document* documentForWindow(const QWidget* page) const;
    // The document of the key window, or null.
    Document* currentDocument() const;
    bool hasEditedDocuments() const;

    // Takes ownership of `document`.
    void addDocument(Document* document);
    // Gives up ownership (the document closes itself).
    void removeDocument(Document* document);

    // Types.
    virtual QString defaultType() const;
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    // How to make a document of `type`; empty for types this controller does not know.
    virtual DocumentFactory documentClassForType(const QString& type) const;
    virtual QString displayNameForType(const QString& type) const;
    virtual QString typeForContentsOfURL(const QUrl& url, Error* error) const;

    // Creation. Neither adds the document nor makes windows.
    virtual std::unique_ptr<Document> makeUntitledDocumentOfType(const QString& type, Error* error);
    virtual std::unique_ptr<Document>
    makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, Error* error);

    // Opens the file: the open document when there is one (brought to the
    // front when `display`), else a new document that is added and, when
    // `display`, given windows and shown; when the key window is an untouched
    // untitled document alone in its frame (Document::isUntouchedUntitled),
    // the file's window takes its place and it closes. The completion gets
    // the document (or null), whether it was open already, and the error.
    // Errors are not shown.
    using OpenCompletion = std::function<void(Document*, bool alreadyOpen, const Error&)>;
    virtual void openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                               OpenCompletion completion);
    Document* openUntitledDocumentAndDisplay(bool display, Error* error);

    // The File menu's New: an untitled document of the default type, shown.
    void newDocument();
    // The File menu's Open…: the Open panel, then every chosen file is opened
    // and shown; errors are shown one after another.
    void openDocument();
    // Opens the files as documents shown in windows, presenting each error
    // (the next file opens once it is dismissed). Completion gets the
    // documents that opened. The files open in slices of about
    // sliceMilliseconds() (the first of at least FirstSliceFiles files, the
    // rest at least one), with the events that came meanwhile handled
    // between them, so the windows answer while many files open. More than
    // ManyFilesToOpen files not open yet are asked about first (Open All /
    // Cancel); a Cancel opens none.
    void openURLs(const QList<QUrl>& urls, std::function<void(QList<Document*>)> completion = {});
    // Whether some openURLs request is still opening its files.
    bool isOpening() const { return openingRequests_ > 0; }
    // How long one slice of opening many files (or windows of a session) may
    // run before the events that came meanwhile are handled: 40 ms, unless
    // set (0: one file per slice after the first).
    static int sliceMilliseconds();
    static void setSliceMilliseconds(int milliseconds);
    static constexpr int FirstSliceFiles = 8;
    // Each file opened is a tab with an editor of its own: measured
    // (bench_opening), about 10 ms and 0.7 MB each, so two hundred take two
    // seconds and 140 MB. Past that, one request is more often a pattern that
    // matched a whole tree than files someone means to edit side by side.
    static constexpr int ManyFilesToOpen = 200;
    // Runs the Open panel; subclasses extend the request (an accessory view).
    virtual void beginOpenPanel(OpenPanelRequest request,
                                std::function<void(const OpenPanelResult&)> completion);

    // Asks about every edited document in turn (Save / Don't Save / Cancel)
    // before closing any: a Save saves at once, a Don't Save is acted on only
    // at the end, so that a later Cancel (or a save that does not happen)
    // leaves every document and window as it was, the key window included.
    // When every answer allows it, closes all documents. Completion gets
    // whether every document closed.
    void closeAllDocuments(std::function<void(bool didCloseAll)> completion);

    // Shows `error` window-modal on `window` (application-modal without one).
    void presentError(const Error& error, QWidget* window, std::function<void()> completion = {});

Q_SIGNALS:
    void documentAdded(Document* document);
    void documentRemoved(Document* document);
    // The last openURLs request still opening has ended.
    void openingFinished();

private:
    // The untouched untitled document a file opened now would replace, or null.
    Document* replaceableDocument() const;
    // documentForURL looks documents up by their standardized file URL.
    void indexDocument(Document* document);
    void unindexDocument(Document* document);

    QList<Document*> documents_;
    // Documents by standardized file URL (in the order they were added, when
    // two show one file), and the URL each is filed under.
    QHash<QUrl, QList<Document*>> byURL_;
    QHash<const Document*, QUrl> keyOf_;
    int openingRequests_ = 0;
};
