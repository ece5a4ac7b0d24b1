#include "documents/QuorvelDocument.h"

#include "documents/DocumentTypes.h"
#include "documents/DocumentWriting.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/TextPageController.h"

#include <QTextDocument>

namespace {
QuorvelDocument::WindowControllerFactory& installedFactory() {
    static QuorvelDocument::WindowControllerFactory factory;
    return factory;
}
} // namespace

QuorvelDocument::QuorvelDocument()
    : contents_(new QTextDocument(this)) {
    // An empty text whose typing attributes are the default ones: the first
    // characters typed into a new document use them.
    setDocumentPlainText(*contents_, u"");
    contents_->clearUndoRedoStacks();
    contents_->setModified(false);
    connect(contents_, &QTextDocument::modificationChanged, this,
            [this](bool modified) { setDocumentEdited(modified); });
}

QuorvelDocument::~QuorvelDocument() = default;

bool QuorvelDocument::readFromURL(const QUrl& url, const QString& type, Error* error) {
    // Each stored mode affects exactly one read; a read without one (a file
    // from the command line, a revert) keeps the current mode.
    if (auto* controller = qobject_cast<QuorvelDocumentController*>(DocumentController::shared()))
        if (std::optional<DocumentOpeningMode> mode = controller->takeOpeningMode(url))
            fields_.readingMode = *mode;
    return Document::readFromURL(url, type, error);
}

bool QuorvelDocument::readFromData(const QByteArray& data, const QString& type, Error* error) {
    // readDocument leaves the text untouched when it fails.
    Result<DocumentFields> read = readDocument(data, type, fields_.readingMode, *contents_);
    if (!read) {
        if (error)
            *error = read.error();
        return false;
    }
    fields_.textEncoding = read->textEncoding;
    fields_.binaryPropertyList = read->binaryPropertyList;
    contents_->clearUndoRedoStacks();
    contents_->setModified(false);
    Q_EMIT contentsReloaded();
    return true;
}

bool QuorvelDocument::dataOfType(const QString& type, QByteArray* data, Error* error) {
    Result<QByteArray> written = writeDocument(*contents_, type, fields_);
    if (!written) {
        if (error)
            *error = written.error();
        return false;
    }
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
    if (fields_.readingMode.isHex())
        return {};
    return Document::typeImpliedByName(url);
}

void QuorvelDocument::updateChangeCount(ChangeKind kind) {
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
    WindowController* controller = factory ? factory(this) : new TextPageController(this);
    if (controller)
        addWindowController(controller);
}

void QuorvelDocument::setWindowControllerFactory(WindowControllerFactory factory) {
    installedFactory() = std::move(factory);
}

QuorvelDocument::WindowControllerFactory QuorvelDocument::windowControllerFactory() {
    return installedFactory();
}
