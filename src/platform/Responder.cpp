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

bool Responder::validate(const QString&, QAction*) const {
    return true;
}

namespace {

QHash<QWidget*, Responder*>& attachments() {
    static QHash<QWidget*, Responder*> map;
    return map;
}

Responder* appResponder = nullptr;

const QStringList& textActions() {
    static const QStringList list{
        QStringLiteral("undo:"),      QStringLiteral("redo:"),  QStringLiteral("cut:"),
        QStringLiteral("copy:"),      QStringLiteral("paste:"), QStringLiteral("pasteAsPlainText:"),
        QStringLiteral("selectAll:"),
    };
    return list;
}

bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && (data->hasText() || data->hasHtml());
}

// Adapts the standard text widgets of Qt to the editing commands.
class TextResponder final : public Responder {
public:
    void setWidget(QWidget* w) { widget_ = w; }

    bool respondsTo(const QString& action) const override {
        return widget_ && textActions().contains(action);
    }

    bool validate(const QString& action, QAction*) const override {
        if (auto* e = qobject_cast<QTextEdit*>(widget_))
            return validateDocumentEdit(action, e->isReadOnly(), e->textCursor().hasSelection(),
                                        e->document()->isUndoAvailable(),
                                        e->document()->isRedoAvailable());
        if (auto* e = qobject_cast<QPlainTextEdit*>(widget_))
            return validateDocumentEdit(action, e->isReadOnly(), e->textCursor().hasSelection(),
                                        e->document()->isUndoAvailable(),
                                        e->document()->isRedoAvailable());
        if (auto* e = qobject_cast<QLineEdit*>(widget_))
            return validateDocumentEdit(action, e->isReadOnly(), e->hasSelectedText(),
                                        e->isUndoAvailable(), e->isRedoAvailable());
        return false;
    }

    void perform(const QString& action, QAction*) override {
        if (auto* e = qobject_cast<QTextEdit*>(widget_)) {
            if (action == u"pasteAsPlainText:")
                e->insertPlainText(QApplication::clipboard()->text());
            else
                invoke(e, action);
        } else if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) {
            invoke(e, action == u"pasteAsPlainText:" ? QStringLiteral("paste:") : action);
        } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
            invoke(e, action == u"pasteAsPlainText:" ? QStringLiteral("paste:") : action);
        }
    }

private:
    static bool validateDocumentEdit(const QString& action, bool readOnly, bool hasSelection,
                                     bool canUndo, bool canRedo) {
        if (action == u"undo:")
            return !readOnly && canUndo;
        if (action == u"redo:")
            return !readOnly && canRedo;
        if (action == u"cut:")
            return !readOnly && hasSelection;
        if (action == u"copy:")
            return hasSelection;
        if (action == u"paste:" || action == u"pasteAsPlainText:")
            return !readOnly && clipboardHasText();
        return action == u"selectAll:";
    }

    template <typename W> static void invoke(W* w, const QString& action) {
        if (action == u"undo:")
            w->undo();
        else if (action == u"redo:")
            w->redo();
        else if (action == u"cut:")
            w->cut();
        else if (action == u"copy:")
            w->copy();
        else if (action == u"paste:")
            w->paste();
        else if (action == u"selectAll:")
            w->selectAll();
    }

    QPointer<QWidget> widget_;
};

TextResponder& sharedTextResponder() {
    static TextResponder r;
    return r;
}

QWidget* chainStart() {
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

} // namespace

namespace ResponderChain {

void attach(QWidget* widget, Responder* responder) {
    if (!widget)
        return;
    attachments().insert(widget, responder);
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

Responder* textResponderFor(QWidget* widget) {
    if (qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QLineEdit*>(widget)) {
        sharedTextResponder().setWidget(widget);
        return &sharedTextResponder();
    }
    return nullptr;
}

Responder* target(const QString& action) {
    QWidget* w = chainStart();
    if (Responder* text = textResponderFor(QApplication::focusWidget()))
        if (text->respondsTo(action))
            return text;
    for (; w; w = w->parentWidget()) {
        if (Responder* r = attached(w); r && r->respondsTo(action))
            return r;
    }
    if (appResponder && appResponder->respondsTo(action))
        return appResponder;
    return nullptr;
}

bool canPerform(const QString& action, QAction* item) {
    Responder* r = target(action);
    return r && r->validate(action, item);
}

bool send(const QString& action, QAction* sender) {
    Responder* r = target(action);
    if (!r || !r->validate(action, sender))
        return false;
    r->perform(action, sender);
    return true;
}

} // namespace ResponderChain
