/*
 * Extends the platform document controller so that rich text, plain text and property lists are
 * all made as QuorvelDocument, files are typed by their extension, and the user can choose how a
 * file is read. The chosen mode travels through openingModes_, keyed by standardized URL. The Open
 * panel's accessory or the hexadecimal recovery offer stores a mode before the base class opens
 * the file, typeForContentsOfURL consults it, and openDocumentWithMode takes it back out after its
 * own read. Asynchronous completions hold the controller through QPointer and do nothing once it
 * has been destroyed.
 */
#include "documents/QuorvelDocumentController.h"

#include "documents/DocumentTypes.h"
#include "documents/HexText.h"
#include "documents/OpenAsAccessory.h"
#include "documents/QuorvelDocument.h"
#include "documents/StringEncoding.h"
#include "platform/NaturalCompare.h"
#include "platform/TabFrame.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

QuorvelDocumentController::QuorvelDocumentController(QObject* parent)
    : DocumentController(parent) {
}

QuorvelDocumentController::~QuorvelDocumentController() = default;

QString QuorvelDocumentController::defaultType() const {
    return DocumentTypes::RichText;
}

DocumentController::DocumentFactory
QuorvelDocumentController::documentClassForType(const QString& type) const {
    // The three types share one document class; any other type goes to the base class, which
    // decides whether it has a factory at all.
    if (type == DocumentTypes::RichText || type == DocumentTypes::PlainText ||
        type == DocumentTypes::PropertyList)
        return [] { return std::unique_ptr<Document>(new QuorvelDocument); };
    return DocumentController::documentClassForType(type);
}

QString QuorvelDocumentController::displayNameForType(const QString& type) const {
    if (type == DocumentTypes::RichText)
        return QStringLiteral("Rich Text");
    if (type == DocumentTypes::PlainText)
        return QStringLiteral("Plain Text");
    if (type == DocumentTypes::PropertyList)
        return QStringLiteral("Property List");
    return DocumentController::displayNameForType(type);
}

QString QuorvelDocumentController::typeForContentsOfURL(const QUrl& url, Error*) const {
    // A stored hex mode wins over the extension, so a file named "notes.rtf" that the user chose
    // to open as hexadecimal is typed plain text, not rich text.
    if (std::optional<DocumentOpeningMode> mode = openingMode(url); mode && mode->isHex())
        return DocumentTypes::PlainText;
    // The suffix is lower-cased, so "Notes.RTF" and "notes.rtf" both give rich text; a name
    // without a dot has an empty suffix and falls through to plain text.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (extension == u"rtf")
        return DocumentTypes::RichText;
    if (extension == u"plist")
        return DocumentTypes::PropertyList;
    return DocumentTypes::PlainText;
}

void QuorvelDocumentController::beginOpenPanel(
    OpenPanelRequest request, std::function<void(const OpenPanelResult&)> completion) {
    // The accessory's pop-up is built from this list, and its current index is read back against
    // the same list in the completion below.
    const QList<DocumentModeChoice>& modes = documentModes();
    auto* accessory = new OpenAsAccessory(modes);
    // The combo box belongs to the accessory, which the panel may destroy before the completion
    // runs; the guard turns that into a skipped mode rather than a dangling pointer.
    QPointer<QComboBox> popUp = accessory->popUp();
    request.accessoryView = accessory;
    // With the filters cleared every file can be chosen, since a mode such as hexadecimal reads
    // files of any type.
    request.nameFilters.clear();
    QPointer<QuorvelDocumentController> self(this);
    DocumentController::beginOpenPanel(
        request, [self, popUp, completion = std::move(completion)](const OpenPanelResult& result) {
            // Modes are stored only for a confirmed panel while the controller and the pop-up
            // still exist; a cancelled panel stores nothing, and the caller's completion runs in
            // every case.
            if (result.accepted && self && popUp) {
                const int index = popUp->currentIndex();
                const QList<DocumentModeChoice>& choices = documentModes();
                // currentIndex is -1 for a combo box with no current row, and the bounds check
                // turns that into no stored mode.
                if (index >= 0 && index < choices.size()) {
                    // Files that are open already keep the mode they were read in.
                    for (const QUrl& url : result.urls)
                        if (!self->documentForURL(url))
                            self->setOpeningMode(url, choices[index].mode);
                }
            }
            if (completion)
                completion(result);
        });
}

void QuorvelDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                              OpenCompletion completion) {
    QPointer<QuorvelDocumentController> self(this);
    DocumentController::openDocumentWithContentsOfURL(
        url, display,
        [self, url, display, completion](Document* document, bool alreadyOpen, const Error& error) {
            // A copy, so that recovery options can be added without touching the error the base
            // class reported.
            Error shown = error;
            const QFileInfo info(url.toLocalFile());
            // The offer is made only when nothing opened, the failure has the unreadable-text code
            // (compared by code alone), and the local path names a regular file of at most
            // hexByteLimit bytes; a non-local URL gives an empty path, for which isFile is false.
            if (!document && self && error.code() == unreadableTextError().code() &&
                info.isFile() && info.size() <= hexByteLimit) {
                shown.setRecoveryOptions(
                    {QStringLiteral("OK"), QStringLiteral("Open as Hexadecimal")},
                    [self, url, display](int option) {
                        // Option 0 is the "OK" button; only the second button, index 1, reopens
                        // the file.
                        if (!self || option != 1)
                            return;
                        // Stored before reopening so that typeForContentsOfURL, asked during the
                        // new open, sees the hex mode and types the file plain text.
                        self->setOpeningMode(url, DocumentOpeningMode::hex());
                        // The reopen goes through this override again; no caller waits for its
                        // completion, so a second failure is shown here, on the key window.
                        self->openDocumentWithContentsOfURL(
                            url, display, [self](Document* opened, bool, const Error& failure) {
                                if (!opened && self)
                                    self->presentError(failure, TabFrame::keyWindow());
                            });
                    });
            }
            // The caller receives the error with the recovery options added when the offer
            // applied, otherwise unchanged.
            if (completion)
                completion(document, alreadyOpen, shown);
        });
}

QuorvelDocument* QuorvelDocumentController::openDocumentWithMode(const QUrl& url,
                                                                 const DocumentOpeningMode& mode) {
    // An open document is returned as it is, whatever mode it was read in; it gives null when that
    // document is not a QuorvelDocument.
    if (Document* open = documentForURL(url))
        return qobject_cast<QuorvelDocument*>(open);
    // Stored before typing and reading, so that both the type decision and the read see the
    // requested mode.
    setOpeningMode(url, mode);
    Error error;
    const QString type = typeForContentsOfURL(url, &error);
    // Errors are gathered into the local only; nothing is presented here, matching the "shows
    // nothing" rule of this method.
    std::unique_ptr<Document> made = makeDocumentWithContentsOfURL(url, type, &error);
    auto* document = qobject_cast<QuorvelDocument*>(made.get());
    // The entry is taken out whether the read succeeded or not, so a failed attempt leaves no mode
    // behind for a later open of the same file.
    takeOpeningMode(url);
    if (!document)
        return nullptr;
    // Ownership passes to the controller; `document` still points at the same object, so it can be
    // returned after the release.
    addDocument(made.release());
    return document;
}

void QuorvelDocumentController::setOpeningMode(const QUrl& url, const DocumentOpeningMode& mode) {
    // insert replaces an earlier mode for the same file; standardizing the URL makes differently
    // spelled URLs of one file share an entry.
    openingModes_.insert(standardizedURL(url), mode);
}

std::optional<DocumentOpeningMode> QuorvelDocumentController::openingMode(const QUrl& url) const {
    const auto found = openingModes_.constFind(standardizedURL(url));
    if (found == openingModes_.cend())
        return std::nullopt;
    return *found;
}

// Unlike openingMode, this erases the entry, so a mode applies to one read only.
std::optional<DocumentOpeningMode> QuorvelDocumentController::takeOpeningMode(const QUrl& url) {
    const auto found = openingModes_.find(standardizedURL(url));
    if (found == openingModes_.end())
        return std::nullopt;
    DocumentOpeningMode mode = *found;
    openingModes_.erase(found);
    return mode;
}

const QList<DocumentModeChoice>& QuorvelDocumentController::documentModes() {
    // A function-local static: the list is built on the first call, and every later call returns
    // the same object, so references held by callers stay valid.
    static const QList<DocumentModeChoice> modes = [] {
        QList<DocumentModeChoice> encodings;
        for (const StringEncoding& encoding : StringEncoding::all())
            encodings.append({DocumentOpeningMode::text(encoding.id()), encoding.displayName()});
        // stable_sort keeps the order of StringEncoding::all() among encodings whose titles
        // naturalLess treats as equal.
        std::stable_sort(encodings.begin(), encodings.end(),
                         [](const DocumentModeChoice& a, const DocumentModeChoice& b) {
                             return naturalLess(a.title, b.title);
                         });
        // Automatic and Hexadecimal are fixed at the front, so index 0 is always automatic, index
        // 1 hexadecimal and the encodings begin at index 2.
        QList<DocumentModeChoice> list{
            {DocumentOpeningMode::automatic(), QStringLiteral("Automatic")},
            {DocumentOpeningMode::hex(), QStringLiteral("Hexadecimal (read and edit bytes)")},
        };
        list.append(encodings);
        return list;
    }();
    return modes;
}
