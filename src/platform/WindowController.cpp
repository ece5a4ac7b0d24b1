/*
 * Ties a page widget to a controller through a dynamic property and the responder chain, and to a
 * document through two signal connections that rerun the title sync. setWindow and setDocument may
 * come in either order, since the sync returns early while there is no page. Closing goes through
 * closeWindow: it posts WillClose, then detaches the page, removes it from its frame and deletes
 * it.
 */
#include "WindowController.h"

#include "Document.h"
#include "Notifier.h"
#include "TabFrame.h"
#include "WindowNotifications.h"

#include <QVariant>
#include <QWidget>

namespace {
// A dynamic property on the page that holds the controller as a QObject*; forWindow reads it back.
const char* const ControllerProperty = "quorvelWindowController";
} // namespace

WindowController::WindowController(QObject* parent)
    : QObject(parent) {
}

WindowController::~WindowController() {
    if (window_) {
        ResponderChain::detach(window_);
        QWidget* page = window_;
        // window_ is cleared before the frame removes the page, so window() is already null during
        // that removal. The page is then deleted at once.
        window_.clear();
        if (TabFrame* frame = TabFrame::frameOf(page))
            frame->removeWindow(page);
        delete page;
    }
}

void WindowController::setWindow(QWidget* page) {
    // Setting the same page again does nothing. A page that is replaced is detached but not
    // deleted.
    if (window_ == page)
        return;
    if (window_) {
        ResponderChain::detach(window_);
        window_->setProperty(ControllerProperty, QVariant());
    }
    window_ = page;
    if (page) {
        page->setProperty(ControllerProperty, QVariant::fromValue<QObject*>(this));
        ResponderChain::attach(page, this);
        synchronizeWindowTitleWithDocumentName();
    }
}

WindowController* WindowController::forWindow(const QWidget* page) {
    if (!page)
        return nullptr;
    // Returns null when the property is unset or holds an object that is not a WindowController.
    return qobject_cast<WindowController*>(page->property(ControllerProperty).value<QObject*>());
}

void WindowController::setDocument(Document* document) {
    if (document_ == document)
        return;
    if (document_) {
        disconnect(nameConnection_);
        disconnect(editedConnection_);
    }
    document_ = document;
    if (document) {
        nameConnection_ = connect(document, &Document::displayNameChanged, this,
                                  [this] { synchronizeWindowTitleWithDocumentName(); });
        editedConnection_ = connect(document, &Document::editedChanged, this,
                                    [this] { synchronizeWindowTitleWithDocumentName(); });
    }
    // This runs even when the document is cleared, which leaves the page with a bare "[*]" title.
    // documentDidChange comes after, with the title already in place.
    synchronizeWindowTitleWithDocumentName();
    documentDidChange();
}

void WindowController::synchronizeWindowTitleWithDocumentName() {
    if (!window_)
        return;
    if (!document_) {
        window_->setWindowFilePath({});
        window_->setWindowTitle(QStringLiteral("[*]"));
        window_->setWindowModified(false);
        return;
    }
    const QUrl url = document_->fileURL();
    // Only a local file gives the page a file path; any other URL clears it.
    window_->setWindowFilePath(url.isLocalFile() ? url.toLocalFile() : QString());
    // The name itself may contain "[*]"; Qt treats a doubled placeholder as text.
    QString name = document_->displayName();
    // Example: "a[*]b" becomes "a[*][*]b[*]", so only the final placeholder shows the edited mark.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    window_->setWindowTitle(name + QStringLiteral("[*]"));
    window_->setWindowModified(document_->isDocumentEdited());
    // A file moved to another folder under the same name changes no title.
    TabFrame::windowFileChanged(window_);
}

void WindowController::showWindow() {
    TabFrame::showWindow(window_);
}

void WindowController::closeWindow() {
    if (!window_)
        return;
    QWidget* page = window_;
    Notifier::shared().post(WindowNotifications::WillClose, WindowNotifications::objectFor(page));
    // A WillClose handler may already have closed the page, either by clearing window_ or by
    // deleting the page; then nothing is left to do.
    if (!window_)
        return;
    ResponderChain::detach(page);
    page->setProperty(ControllerProperty, QVariant());
    window_.clear();
    if (TabFrame* frame = TabFrame::frameOf(page))
        frame->removeWindow(page);
    page->hide();
    // deleteLater waits for the event loop, so code still running for the page finishes first.
    page->deleteLater();
}

void WindowController::performClose(std::function<void(bool)> completion) {
    if (document_) {
        // The document decides whether to close and calls completion; nothing is closed here.
        document_->performClose(std::move(completion));
        return;
    }
    closeWindow();
    if (completion)
        completion(true);
}

bool WindowController::respondsToDocumentCommand(CommandId command) const {
    if (command == CommandId::Close)
        return true;
    // Any other command needs a document and must belong to the document according to
    // CommandTable.
    return document_ && CommandTable::row(command).owner == CommandOwner::Document;
}

bool WindowController::validateDocumentCommand(CommandId command) const {
    if (command == CommandId::Revert)
        return document_ && !document_->fileURL().isEmpty() && document_->isDocumentEdited();
    return respondsToDocumentCommand(command);
}

void WindowController::performDocumentCommand(CommandId command) {
    if (command == CommandId::Close) {
        // A Close command runs with no completion.
        performClose();
        return;
    }
    if (!document_)
        return;
    switch (command) {
    case CommandId::Save:
        document_->saveDocument();
        break;
    case CommandId::SaveAs:
        document_->saveDocumentAs();
        break;
    case CommandId::Revert:
        document_->revertDocumentToSaved();
        break;
    default: // not a document command (respondsToDocumentCommand)
        break;
    }
}

bool WindowController::respondsTo(CommandId command) const {
    return respondsToDocumentCommand(command);
}

bool WindowController::validate(CommandId command, QAction*) const {
    return validateDocumentCommand(command);
}

void WindowController::perform(CommandId command, QAction*) {
    performDocumentCommand(command);
}
