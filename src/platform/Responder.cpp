/*
 * Resolves commands to a responder by walking a fixed chain. First comes a shared adapter for the
 * focused Qt text widget, then responders attached to widgets from the focus widget (or the active
 * window) up through its parents, then the application responder. Named entry points turn a name
 * into a CommandId through CommandTable before doing the same, and send validates before it
 * performs. Attachments and the application responder are held as plain pointers, not owned.
 */
#include "Responder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace {

// The command a name stands for; a text-finder name takes the sender's tag.
std::optional<CommandId> commandOf(const QString& name, QAction* sender) {
    // A missing sender gives tag 0.
    return CommandTable::commandNamed(name, sender ? sender->data().toInt() : 0);
}

} // namespace

// By default, a command that is implemented can always run.
bool Responder::validate(CommandId, QAction*) const {
    return true;
}

bool Responder::respondsToNamed(const QString& name) const {
    const std::optional<CommandId> command = commandOf(name, nullptr);
    return command && respondsTo(*command);
}

bool Responder::validateNamed(const QString& name, QAction* item) const {
    const std::optional<CommandId> command = commandOf(name, item);
    return command && validate(*command, item);
}

void Responder::performNamed(const QString& name, QAction* sender) {
    if (const std::optional<CommandId> command = commandOf(name, sender))
        perform(*command, sender);
}

namespace {

// Maps each widget to one responder; an entry is dropped when its widget is destroyed.
QHash<QWidget*, Responder*>& attachments() {
    static QHash<QWidget*, Responder*> map;
    return map;
}

Responder* appResponder = nullptr;

// HTML counts too, so Paste is enabled for rich clipboard content.
bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && (data->hasText() || data->hasHtml());
}

// Adapts the standard text widgets of Qt to the editing commands.
class TextResponder final : public Responder {
public:
    // One instance serves every text widget and is retargeted by textResponderFor. The QPointer
    // turns null when the widget is deleted, and then respondsTo is false.
    void setWidget(QWidget* w) { widget_ = w; }

    bool respondsTo(CommandId command) const override {
        return widget_ && CommandTable::row(command).owner == CommandOwner::Text;
    }

    // Each supported widget class feeds its own read-only, selection and undo state into the same
    // rules; any other widget, or none, returns false.
    bool validate(CommandId command, QAction*) const override {
        if (auto* e = qobject_cast<QTextEdit*>(widget_))
            return validateDocumentEdit(command, e->isReadOnly(), e->textCursor().hasSelection(),
                                        e->document()->isUndoAvailable(),
                                        e->document()->isRedoAvailable());
        if (auto* e = qobject_cast<QPlainTextEdit*>(widget_))
            return validateDocumentEdit(command, e->isReadOnly(), e->textCursor().hasSelection(),
                                        e->document()->isUndoAvailable(),
                                        e->document()->isRedoAvailable());
        if (auto* e = qobject_cast<QLineEdit*>(widget_))
            return validateDocumentEdit(command, e->isReadOnly(), e->hasSelectedText(),
                                        e->isUndoAvailable(), e->isRedoAvailable());
        return false;
    }

    void perform(CommandId command, QAction*) override {
        // Widgets without rich text paste plain text anyway.
        const CommandId plain = command == CommandId::PasteAsPlainText ? CommandId::Paste : command;
        if (auto* e = qobject_cast<QTextEdit*>(widget_)) {
            if (command == CommandId::PasteAsPlainText)
                e->insertPlainText(QApplication::clipboard()->text());
            else
                invoke(e, command);
        } else if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) {
            invoke(e, plain);
        } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
            invoke(e, plain);
        }
    }

private:
    // Copy needs only a selection, so it works in read-only widgets; SelectAll is always allowed.
    static bool validateDocumentEdit(CommandId command, bool readOnly, bool hasSelection,
                                     bool canUndo, bool canRedo) {
        switch (command) {
        case CommandId::Undo:
            return !readOnly && canUndo;
        case CommandId::Redo:
            return !readOnly && canRedo;
        case CommandId::Cut:
            return !readOnly && hasSelection;
        case CommandId::Copy:
            return hasSelection;
        case CommandId::Paste:
        case CommandId::PasteAsPlainText:
            return !readOnly && clipboardHasText();
        case CommandId::SelectAll:
            return true;
        default: // not a text command (respondsTo)
            return false;
        }
    }

    // One switch serves all three widget classes, which share these slot names.
    template <typename W> static void invoke(W* w, CommandId command) {
        switch (command) {
        case CommandId::Undo:
            w->undo();
            break;
        case CommandId::Redo:
            w->redo();
            break;
        case CommandId::Cut:
            w->cut();
            break;
        case CommandId::Copy:
            w->copy();
            break;
        case CommandId::Paste:
            w->paste();
            break;
        case CommandId::SelectAll:
            w->selectAll();
            break;
        default: // pasteAsPlainText: arrives as paste:; others are no text command
            break;
        }
    }

    QPointer<QWidget> widget_;
};

TextResponder& sharedTextResponder() {
    static TextResponder r;
    return r;
}

// With no focus widget, the walk starts at the active window.
QWidget* chainStart() {
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

} // namespace

namespace ResponderChain {

// A second attach of the same widget replaces its responder; a null widget is ignored.
void attach(QWidget* widget, Responder* responder) {
    if (!widget)
        return;
    attachments().insert(widget, responder);
    // Each attach adds its own destroyed connection, and any of them removes whatever entry the
    // widget has at that time.
    QObject::connect(widget, &QObject::destroyed, [widget] { attachments().remove(widget); });
}

void detach(QWidget* widget) {
    attachments().remove(widget);
}

Responder* attached(QWidget* widget) {
    return attachments().value(widget, nullptr);
}

void setApplicationResponder(Responder* responder) {
    appResponder = responder;
}

Responder* applicationResponder() {
    return appResponder;
}

// Returns the shared instance, so a result handed out earlier starts serving the new widget.
Responder* textResponderFor(QWidget* widget) {
    if (qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QLineEdit*>(widget)) {
        sharedTextResponder().setWidget(widget);
        return &sharedTextResponder();
    }
    return nullptr;
}

Responder* target(CommandId command) {
    QWidget* w = chainStart();
    // The text adapter is consulted only for the focus widget, never for the active window.
    if (Responder* text = textResponderFor(QApplication::focusWidget()))
        if (text->respondsTo(command))
            return text;
    // The focus widget itself is checked first, so a responder attached to it wins over those of
    // its ancestors.
    for (; w; w = w->parentWidget()) {
        if (Responder* r = attached(w); r && r->respondsTo(command))
            return r;
    }
    if (appResponder && appResponder->respondsTo(command))
        return appResponder;
    return nullptr;
}

bool canPerform(CommandId command, QAction* item) {
    Responder* r = target(command);
    return r && r->validate(command, item);
}

bool send(CommandId command, QAction* sender) {
    Responder* r = target(command);
    // A command that exists but is not valid now is not performed, and the call reports false.
    if (!r || !r->validate(command, sender))
        return false;
    r->perform(command, sender);
    return true;
}

Responder* target(const QString& name) {
    // Without a sender the tag is 0, so a text-finder name resolves as it would for tag 0.
    const std::optional<CommandId> command = commandOf(name, nullptr);
    return command ? target(*command) : nullptr;
}

bool canPerform(const QString& name, QAction* item) {
    const std::optional<CommandId> command = commandOf(name, item);
    return command && canPerform(*command, item);
}

bool send(const QString& name, QAction* sender) {
    const std::optional<CommandId> command = commandOf(name, sender);
    return command && send(*command, sender);
}

} // namespace ResponderChain
