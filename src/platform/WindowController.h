#pragma once

#include "Document.h"
#include "Responder.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Owns one document window (a page shown as a tab of a TabFrame) for a
// document. It is the page's responder for the document commands (Save, Save
// As…, Revert to Saved, Close) and keeps the page's title in step with the
// document's name and edited state. Subclasses build the page and extend the
// commands (call the base for the ones they do not handle).
class WindowController : public QObject, public Responder {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    // Deletes the window if it still exists.
    ~WindowController() override;

    QWidget* window() const { return window_; }
    // Makes `page` this controller's window and attaches the controller to it
    // as its responder. The controller owns the page from now on.
    void setWindow(QWidget* page);
    Document* document() const { return document_; }

    // The controller whose window is `page`, or null.
    static WindowController* forWindow(const QWidget* page);

    // Page title = the document's display name with the edited mark
    // placeholder ("name[*]"), modified flag = the document's edited state,
    // file path = the document's file.
    virtual void synchronizeWindowTitleWithDocumentName();

    // Shows the window (joining the key frame as a tab) and makes it key.
    void showWindow();
    // Removes the window from its frame and deletes it; the controller stays.
    void closeWindow();
    // The user's Close: through the document's save-changes question when
    // there is a document. Completion gets whether the window closed.
    void performClose(std::function<void(bool closed)> completion = {});

    // The document commands: saveDocument:, saveDocumentAs:,
    // revertDocumentToSaved: and performClose:. The responder methods below
    // answer them; subclasses that answer more commands call these (or the
    // base methods) for the rest. The tab frame also answers them for its
    // selected page, so they work wherever the focus is.
    bool respondsToDocumentCommand(CommandId command) const;
    bool validateDocumentCommand(CommandId command) const;
    void performDocumentCommand(CommandId command);

    // Responder.
    bool respondsTo(CommandId command) const override;
    bool validate(CommandId command, QAction* item) const override;
    void perform(CommandId command, QAction* sender) override;

protected:
    // Called when the controller is attached to (or detached from) a document.
    virtual void documentDidChange() {}

private:
    friend class Document;
    void setDocument(Document* document);

    QPointer<QWidget> window_;
    QPointer<Document> document_;
    QMetaObject::Connection nameConnection_;
    QMetaObject::Connection editedConnection_;
};
