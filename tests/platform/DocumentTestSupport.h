/*
 * Supplies a small text document type, a controller that maps two type identifiers to it, and a
 * fixture helper that opens files through that controller. NoteDocument keeps its text as UTF-8
 * and copies it into a QTextEdit page once window controllers exist. It reports edits through the
 * change count, which is how the platform learns a document is edited. NoteController picks the
 * type from the file suffix and builds a NoteDocument for either type. DocumentFixture::open
 * drives the normal open path and returns the document that the completion callback received.
 */
#pragma once

// A minimal document class and controller for the platform's document
// machinery, and the fixture the document tests share.

#include "support/TestEnvironment.h"

#include "AsOrdinaryUser.h"
#include "DocumentControllerFixture.h"

#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "support/ScriptedAlerts.h"
#include "support/ScriptedPanels.h"
#include "platform/TabFrame.h"
#include "platform/WindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextEdit>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <memory>

inline const QString NoteType = QStringLiteral("public.plain-text");
inline const QString LetterType = QStringLiteral("public.rtf");

// Text in UTF-8; "Letter" files get a marker line so the type shows in the bytes.
class NoteDocument : public Document {
public:
    // The document's content: readFromData and edit replace it, and dataOfType serialises it.
    QString text;
    // While set, dataOfType fails with an error instead of producing bytes, so tests can exercise
    // a failed save.
    bool refuseToWrite = false;

    // Always succeeds. The page is updated only if makeWindowControllers has already built it,
    // because reading can happen before any window exists.
    bool readFromData(const QByteArray& data, const QString&, Error*) override {
        text = QString::fromUtf8(data);
        if (page)
            page->setPlainText(text);
        return true;
    }
    // For LetterType the output is "LETTER\n" followed by the text, so saving "hi" as a Letter
    // writes 9 bytes (7 + 2). Any other type writes the text bytes alone.
    bool dataOfType(const QString& type, QByteArray* data, Error* error) override {
        if (refuseToWrite) {
            *error = Error(Error::CocoaDomain, 517, QStringLiteral("The text cannot be written."));
            return false;
        }
        *data = (type == LetterType ? QByteArray("LETTER\n") : QByteArray()) + text.toUtf8();
        return true;
    }
    QStringList writableTypes() const override { return {LetterType, NoteType}; }
    QString fileNameExtensionForType(const QString& type) const override {
        return type == LetterType ? QStringLiteral("rtf") : QStringLiteral("txt");
    }
    // A window controller with commands of its own that answers only those.
    class OwnCommandsController : public WindowController {
    public:
        // Only Bold is claimed here, so every other command has to travel past this controller to
        // reach the document or frame.
        bool respondsTo(CommandId command) const override { return command == CommandId::Bold; }
        bool validate(CommandId, QAction*) const override { return true; }
        // Counts each Bold that reaches this controller.
        void perform(CommandId, QAction*) override { ++bolded; }
        int bolded = 0;
    };
    // Read only at the moment makeWindowControllers runs, so a test sets it just before opening
    // and clears it right after. Because it is static, it affects every document opened while it
    // is true.
    static inline bool pagesHaveOwnCommands = false;

    // Builds one controller whose window is a plain container holding the text page. The container
    // forwards focus to the page, so bringing the window forward focuses the editor.
    void makeWindowControllers() override {
        auto* controller = pagesHaveOwnCommands ? new OwnCommandsController : new WindowController;
        auto* container = new QWidget;
        page = new QTextEdit(container);
        page->setPlainText(text);
        (new QVBoxLayout(container))->addWidget(page);
        container->setFocusProxy(page);
        controller->setWindow(container);
        addWindowController(controller);
    }
    // Marks the change after replacing the text; that change count is what puts the edited marker
    // on the tab and makes revert available.
    void edit(const QString& newText) {
        text = newText;
        if (page)
            page->setPlainText(text);
        updateChangeCount(ChangeKind::Done);
    }
    QWidget* window() const { return windowForSheet(); }

    // Guarded pointer that becomes null if the page widget is destroyed; readFromData and edit
    // check it before touching the page.
    QPointer<QTextEdit> page;
};

class NoteController : public DocumentController {
public:
    QString defaultType() const override { return NoteType; }
    // Returns an empty factory for any other type to say the type is not handled. Both handled
    // types build the same document class.
    DocumentFactory documentClassForType(const QString& type) const override {
        if (type != NoteType && type != LetterType)
            return {};
        return [] { return std::unique_ptr<Document>(new NoteDocument); };
    }
    QString displayNameForType(const QString& type) const override {
        return type == LetterType ? QStringLiteral("Letter") : QStringLiteral("Note");
    }
    // Decided by the path suffix alone: "x.rtf" gives LetterType, while everything else, including
    // "x.RTF" or a folder, gives NoteType. The error argument is never written.
    QString typeForContentsOfURL(const QUrl& url, Error*) const override {
        return url.path().endsWith(u".rtf") ? LetterType : NoteType;
    }
};

class DocumentFixture : public DocumentControllerFixture<NoteController> {
protected:
    // Opens `path` with windows, the way the Open command does.
    NoteDocument* open(const QString& path) {
        // The callback writes through a reference to this local, so the function returns whatever
        // was stored before openDocumentWithContentsOfURL came back, or null if nothing was.
        NoteDocument* opened = nullptr;
        controller->openDocumentWithContentsOfURL(url(path), true,
                                                  [&](Document* document, bool, const Error&) {
                                                      opened = static_cast<NoteDocument*>(document);
                                                  });
        return opened;
    }
};
