/*
 * Implements the editor's document on the platform Document. Reads pass the bytes, the opening
 * mode and the owned QTextDocument to readDocument; writes hand that text and the DocumentFields
 * to writeDocument. A Save panel encoding travels in steps: savePanelEnded stores it with the
 * chosen URL, writeToURL moves it into writingEncoding_ when the URL matches, and dataOfType uses
 * it for that one write. Read and write errors are reworded to name the file, or the character an
 * encoding cannot hold. A process-wide factory chooses each document's window controller.
 */
#include "documents/QuorvelDocument.h"

#include "documents/DocumentTypes.h"
#include "documents/DocumentWriting.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/SaveEncodingAccessory.h"
#include "documents/TextPageController.h"
#include "platform/Alerts.h"
#include "platform/DocumentController.h"
#include "platform/Panels.h"

#include <QFileInfo>
#include <QTextDocument>

namespace {
// A function-local static that is empty until setWindowControllerFactory installs a factory.
QuorvelDocument::WindowControllerFactory& installedFactory() {
    static QuorvelDocument::WindowControllerFactory factory;
    return factory;
}
// Shared by every document; once set, later reads use TextInsertion::InSlices.
bool readsInSlices = false;
QString quoted(const QString& name) {
    // Curly double quotes, the form the messages use and the form readFromURL looks for in a
    // description.
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

// Falls back to the numeric id when no StringEncoding matches it.
QString encodingName(StringEncoding::Id id) {
    const StringEncoding* encoding = StringEncoding::forId(id);
    return encoding ? encoding->displayName() : QString::number(id);
}

QString characterName(char32_t c) {
    // At least four uppercase hex digits: 0xE9 gives U+00E9, 0x1F600 gives U+1F600.
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    // Controls and spaces would show as nothing.
    if (QChar::isPrint(c) && !QChar::isSpace(c))
        return quoted(QString::fromUcs4(&c, 1)) + QStringLiteral(" (") + code + u')';
    return code;
}
} // namespace

QuorvelDocument::QuorvelDocument()
    : contents_(new QTextDocument(this)) {
    // An empty text whose typing attributes are the default ones: the first
    // characters typed into a new document use them.
    setDocumentPlainText(*contents_, u"");
    // Clearing undo and the modified flag keeps this initial setup from counting as an edit.
    contents_->clearUndoRedoStacks();
    contents_->setModified(false);
    // The text's modification flag drives the document's edited state, including undo back to the
    // unmodified text.
    connect(contents_, &QTextDocument::modificationChanged, this,
            &QuorvelDocument::setDocumentEdited);
}

QuorvelDocument::~QuorvelDocument() = default;

bool QuorvelDocument::readFromURL(const QUrl& url, const QString& type, Error* error) {
    // Each stored mode affects exactly one read; a read without one (a file
    // from the command line, a revert) keeps the current mode.
    if (auto* controller = qobject_cast<QuorvelDocumentController*>(DocumentController::shared()))
        if (std::optional<DocumentOpeningMode> mode = controller->takeOpeningMode(url))
            fields_.readingMode = *mode;
    if (Document::readFromURL(url, type, error))
        return true;
    // Without an error to reword, the failure is returned as it is.
    if (!error)
        return false;
    // The platform's own errors name the file already; the readers' do not.
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    // The readers' unreadable-text error is recognised by code and message together, then replaced
    // by one that names the file and keeps its recovery suggestion.
    if (error->domain() == Error::CocoaDomain && error->code() == unreadableTextError().code() &&
        error->localizedDescription() == unreadableTextError().localizedDescription()) {
        Error named(
            error->domain(), error->code(),
            QStringLiteral("Quorvel+ could not read the file %1 as text.").arg(quoted(name)),
            error->recoverySuggestion());
        *error = named;
    } else if (!name.isEmpty() && !error->localizedDescription().contains(quoted(name))) {
        QString explanation = error->localizedDescription();
        if (!error->recoverySuggestion().isEmpty())
            explanation += u' ' + error->recoverySuggestion();
        Error named(error->domain(), error->code(),
                    QStringLiteral("The file %1 couldn\u2019t be opened.").arg(quoted(name)),
                    explanation);
        if (const Error* underlying = error->underlyingError())
            named.setUnderlyingError(*underlying);
        *error = named;
    }
    return false;
}

bool QuorvelDocument::readFromData(const QByteArray& data, const QString& type, Error* error) {
    // readDocument leaves the text untouched when it fails.
    Result<DocumentFields> read =
        readDocument(data, type, fields_.readingMode, *contents_,
                     readsInSlices ? TextInsertion::InSlices : TextInsertion::AllAtOnce);
    if (!read) {
        if (error)
            *error = read.error();
        return false;
    }
    // Change flags are computed before the fields are overwritten, so signals fire only for real
    // changes. The reading mode is not taken from the result.
    const bool encodingChanged = fields_.textEncoding != read->textEncoding;
    fields_.textEncoding = read->textEncoding;
    fields_.binaryPropertyList = read->binaryPropertyList;
    const bool lossesChanged = fields_.richTextLosses != read->richTextLosses;
    fields_.richTextLosses = read->richTextLosses;
    // A read replaces the whole content, so the old history no longer applies and the new text
    // counts as unmodified.
    contents_->clearUndoRedoStacks();
    contents_->setModified(false);
    // contentsReloaded goes first, so windows already hold the new text when they react to losses
    // or encoding.
    Q_EMIT contentsReloaded();
    if (lossesChanged)
        Q_EMIT richTextLossesChanged();
    if (encodingChanged)
        Q_EMIT textEncodingChanged();
    return true;
}

bool QuorvelDocument::usesTextEncoding() const {
    // Hex mode and rich text are not written as encoded characters, and a property list uses an
    // encoding only when it was not read as binary.
    if (fields_.readingMode.isHex() || fileType() == DocumentTypes::RichText)
        return false;
    return !(fileType() == DocumentTypes::PropertyList && fields_.binaryPropertyList);
}

void QuorvelDocument::setTextEncoding(const DocumentTextEncoding& encoding) {
    // An equal encoding emits nothing.
    if (encoding == fields_.textEncoding)
        return;
    fields_.textEncoding = encoding;
    Q_EMIT textEncodingChanged();
}

void QuorvelDocument::reopenWithEncoding(StringEncoding::Id encoding,
                                         std::function<void(bool)> completion) {
    // Only a local file can be read again; anything else, an untitled document included, reports
    // failure at once.
    if (!fileURL().isLocalFile()) {
        if (completion)
            completion(false);
        return;
    }
    // The reopen may run after an alert closes, so the document is held weakly, and a document
    // gone by then reports failure.
    QPointer<QuorvelDocument> self(this);
    auto reopen = [self, encoding, completion] {
        if (!self) {
            if (completion)
                completion(false);
            return;
        }
        // The mode changes only for this revert. It is restored if the revert fails, and kept for
        // later reads if it succeeds.
        const DocumentOpeningMode previous = self->fields_.readingMode;
        self->fields_.readingMode = DocumentOpeningMode::text(encoding);
        Error error;
        if (self->revertToContentsOfURL(self->fileURL(), self->fileType(), &error)) {
            if (completion)
                completion(true);
            return;
        }
        self->fields_.readingMode = previous;
        // Only an unreadable-text error is reworded to name the document and the encoding; other
        // errors are presented as they come.
        if (error.code() == unreadableTextError().code())
            error = Error(error.domain(), error.code(),
                          QStringLiteral("The file %1 couldn\u2019t be reopened as %2.")
                              .arg(quoted(self->displayName()), encodingName(encoding)),
                          QStringLiteral("Its bytes are not valid in that encoding. The text is "
                                         "unchanged."));
        // completion(false) is called once the error's presentation ends.
        self->presentError(error, [completion] {
            if (completion)
                completion(false);
        });
    };
    // An unedited document reopens at once. An edited one loses its changes only if Reopen, button
    // 0, is chosen.
    if (!isDocumentEdited()) {
        reopen();
        return;
    }
    AlertRequest request;
    request.messageText = QStringLiteral("Do you want to reopen the document %1 as %2?")
                              .arg(quoted(displayName()), encodingName(encoding));
    request.informativeText = QStringLiteral("Your current changes will be lost.");
    request.buttons = {QStringLiteral("Reopen"), QStringLiteral("Cancel")};
    request.style = AlertStyle::Warning;
    request.window = windowForSheet();
    // The alert's handler holds its own copy of reopen until the alert ends.
    Alerts::current().runAlert(request, [reopen, completion](int button) {
        if (button == 0) {
            reopen();
            return;
        }
        if (completion)
            completion(false);
    });
}

void QuorvelDocument::prepareSavePanel(SavePanelRequest& request) {
    // A choice left from an earlier panel is dropped first, even when no accessory is shown.
    panelEncoding_.reset();
    if (!usesTextEncoding())
        return;
    auto* accessory = new SaveEncodingAccessory(fields_.textEncoding.encoding);
    // saveAccessory_ is a QPointer, so savePanelEnded finds null if the accessory is gone.
    saveAccessory_ = accessory;
    request.accessoryView = accessory;
}

void QuorvelDocument::savePanelEnded(const SavePanelResult& result) {
    panelEncoding_.reset();
    const std::optional<StringEncoding::Id> chosen =
        saveAccessory_ ? saveAccessory_->selectedEncoding() : std::nullopt;
    saveAccessory_.clear();
    if (!result.accepted || !chosen)
        return;
    // The file's mark stays with its own encoding; no mark is invented.
    const StringEncoding::Id id = chosen.value();
    // The URL is standardized so that writeToURL can compare it with its own standardized URL.
    // Choosing the current id keeps the whole current encoding value; any other id has an empty
    // second member.
    panelEncoding_.emplace(DocumentController::standardizedURL(result.url),
                           id == fields_.textEncoding.encoding ? fields_.textEncoding
                                                               : DocumentTextEncoding{id, {}});
}

void QuorvelDocument::savedOwnFile() {
    // Nothing is emitted when there were no losses.
    if (fields_.richTextLosses.isEmpty())
        return;
    fields_.richTextLosses.clear();
    Q_EMIT richTextLossesChanged();
}

bool QuorvelDocument::writeToURL(const QUrl& url, const QString& type, Error* error) {
    writingEncoding_.reset();
    // The panel's encoding applies only to a write to the URL chosen there, and only once:
    // panelEncoding_ is cleared whatever the URL.
    if (panelEncoding_ && panelEncoding_->first == DocumentController::standardizedURL(url))
        writingEncoding_ = panelEncoding_->second;
    panelEncoding_.reset();
    // A copy is kept because writingEncoding_ is reset right after the write, so dataOfType sees
    // it only during this call.
    const std::optional<DocumentTextEncoding> encoding = writingEncoding_;
    Error failure;
    const bool written = Document::writeToURL(url, type, &failure);
    writingEncoding_.reset();
    if (written) {
        // A successful write adopts the encoding, but not for rich text, which is not written in
        // one.
        if (encoding && type != DocumentTypes::RichText)
            setTextEncoding(*encoding);
        return true;
    }
    // The encoding that failed: this write's when one was chosen, otherwise the document's own.
    const DocumentTextEncoding used = encoding.value_or(fields_.textEncoding);
    const Error plain = unrepresentableTextError();
    // The generic unrepresentable-text error is matched by code and message. It is reworded to
    // name the first offending character and its line when one is found, and keeps the generic
    // message otherwise.
    if (failure.code() == plain.code() &&
        failure.localizedDescription() == plain.localizedDescription()) {
        // Say which character, and offer the way out that always works.
        const QString text = documentPlainText(*contents_);
        const auto found = firstUnrepresentableCharacter(text, used.encoding);
        Error detailed(failure.domain(), failure.code(),
                       found
                           ? QStringLiteral("The encoding %1 cannot represent the character %2 "
                                            "on line %3.")
                                 .arg(encodingName(used.encoding), characterName(found->character))
                                 .arg(found->line)
                           : failure.localizedDescription(),
                       QStringLiteral("Remove the characters it cannot hold, or save the document "
                                      "in UTF-8."));
        QPointer<QuorvelDocument> self(this);
        detailed.setRecoveryOptions(
            {QStringLiteral("Cancel"), QStringLiteral("Save as UTF-8")},
            [self, url, type](int option) {
                // Option 1 is "Save as UTF-8"; Cancel, or a document that is gone, does nothing.
                if (!self || option != 1)
                    return;
                // The document is UTF-8 only once it was written so.
                const DocumentTextEncoding previous = self->fields_.textEncoding;
                // If the retry fails, the old encoding is restored and the retry's error is
                // presented.
                self->setTextEncoding(defaultTextEncoding());
                Error again;
                // A retry to the document's own file is a Save; any other URL is a Save As.
                const bool ownFile = DocumentController::standardizedURL(url) ==
                                     DocumentController::standardizedURL(self->fileURL());
                if (!self->saveToURL(
                        url, type, ownFile ? SaveOperation::Save : SaveOperation::SaveAs, &again)) {
                    self->setTextEncoding(previous);
                    self->presentError(again);
                }
            });
        failure = detailed;
    }
    if (error)
        *error = failure;
    return false;
}

bool QuorvelDocument::dataOfType(const QString& type, QByteArray* data, Error* error) {
    // A copy, so a write-only encoding never changes the document's own fields.
    DocumentFields fields = fields_;
    if (writingEncoding_)
        fields.textEncoding = *writingEncoding_;
    Result<QByteArray> written = writeDocument(*contents_, type, fields);
    if (!written) {
        if (error)
            *error = written.error();
        return false;
    }
    // A null data pointer still counts as success.
    if (data)
        *data = std::move(written).value();
    return true;
}

QStringList QuorvelDocument::readableTypes() {
    return readableDocumentTypes();
}

QStringList QuorvelDocument::writableTypes() const {
    return writableDocumentTypes();
}

// Types other than these three get an empty extension.
QString QuorvelDocument::fileNameExtensionForType(const QString& type) const {
    if (type == DocumentTypes::RichText)
        return QStringLiteral("rtf");
    if (type == DocumentTypes::PropertyList)
        return QStringLiteral("plist");
    if (type == DocumentTypes::PlainText)
        return QStringLiteral("txt");
    return {};
}

QString QuorvelDocument::typeImpliedByName(const QUrl& url) const {
    // In hex mode no type follows from the name.
    if (fields_.readingMode.isHex())
        return {};
    return Document::typeImpliedByName(url);
}

bool QuorvelDocument::isUntouchedUntitled() const {
    // All five must hold: no file, not edited, empty text, and no undo or redo history.
    return fileURL().isEmpty() && !isDocumentEdited() && contents_->isEmpty() &&
           !contents_->isUndoAvailable() && !contents_->isRedoAvailable();
}

void QuorvelDocument::updateChangeCount(ChangeKind kind) {
    // Done sets the text's modified flag; every other kind clears it.
    contents_->setModified(kind == ChangeKind::Done);
    Document::updateChangeCount(kind);
}

void QuorvelDocument::setFileURL(const QUrl& url) {
    // Only a real change of file tells the windows (and the session).
    if (url == fileURL())
        return;
    Document::setFileURL(url);
}

void QuorvelDocument::makeWindowControllers() {
    const WindowControllerFactory& factory = installedFactory();
    // An installed factory may return null, and then no controller is added. Without a factory, a
    // TextPageController is made.
    WindowController* controller = factory ? factory(this) : new TextPageController(this);
    if (controller)
        addWindowController(controller);
}

void QuorvelDocument::setReadsLongTextsInSlices(bool inSlices) {
    // Affects reads that start after the call, in every document.
    readsInSlices = inSlices;
}

void QuorvelDocument::setWindowControllerFactory(WindowControllerFactory factory) {
    // Replaces any earlier factory; an empty function brings back the plain text page.
    installedFactory() = std::move(factory);
}

QuorvelDocument::WindowControllerFactory QuorvelDocument::windowControllerFactory() {
    return installedFactory();
}
