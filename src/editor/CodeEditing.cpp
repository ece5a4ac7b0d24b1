#include "CodeEditing.h"

#include "EditorSession.h"
#include "EditorTextView.h"
#include "LineCommands.h"
#include "SourceSettings.h"

#include "documents/DocumentTypes.h"

#include "platform/Document.h"

#include <QKeyEvent>
#include <QTextBlock>

namespace {

// Action → what it does to the text cursor. One table for menu and keys.
const QStringList& actions() {
    static const QStringList list{
        QStringLiteral("toggleComment"), QStringLiteral("duplicateLine"),
        QStringLiteral("deleteLine"),    QStringLiteral("moveLineUp"),
        QStringLiteral("moveLineDown"),  QStringLiteral("shiftRight"),
        QStringLiteral("shiftLeft"),
    };
    return list;
}

// How much of a long text is read to find its indentation.
constexpr int DetectionBlocks = 20000;

} // namespace

CodeEditing::CodeEditing(EditorSession& session, EditorTextView* view, QObject* parent)
    : QObject(parent)
    , session_(session)
    , view_(view) {
    if (view)
        view->installEventFilter(this);
}

bool CodeEditing::isActive() const {
    const Document* document = session_.document();
    return document && document->fileType() != DocumentTypes::RichText;
}

QString CodeEditing::language() const {
    return session_.language();
}

Indentation CodeEditing::indentation() const {
    const Indentation chosen = SourceSettings::indentation(language());
    if (!detected_)
        return chosen;
    // A file shows whether it indents with tabs or by how many spaces, not
    // how wide its tabs are.
    return detected_->tabs ? Indentation{true, chosen.width} : *detected_;
}

void CodeEditing::detectIndentation() {
    const QTextDocument* text = session_.text();
    if (!text)
        return;
    // The first lines are enough; a long text is not copied whole.
    QString head;
    int count = 0;
    for (QTextBlock b = text->firstBlock(); b.isValid() && count < DetectionBlocks;
         b = b.next(), ++count) {
        head += b.text();
        head += QLatin1Char('\n');
    }
    detected_ = ::detectIndentation(head);
}

bool CodeEditing::handles(const QString& action) {
    return actions().contains(action);
}

bool CodeEditing::validate(const QString& action) const {
    if (!view_)
        return false;
    if (action == u"toggleComment")
        return isActive() && !commentMarkers(language()).isEmpty();
    return true;
}

void CodeEditing::perform(const QString& action) {
    EditorTextView* view = view_;
    if (!view || !validate(action))
        return;
    QTextCursor cursor = view->textCursor();
    if (action == u"toggleComment")
        LineCommands::toggleComment(cursor, commentMarkers(language()));
    else if (action == u"duplicateLine")
        LineCommands::duplicateLines(cursor);
    else if (action == u"deleteLine")
        LineCommands::deleteLines(cursor);
    else if (action == u"moveLineUp")
        LineCommands::moveLines(cursor, true);
    else if (action == u"moveLineDown")
        LineCommands::moveLines(cursor, false);
    else if (action == u"shiftRight")
        LineCommands::indentLines(cursor, indentation());
    else if (action == u"shiftLeft")
        LineCommands::outdentLines(cursor, indentation());
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

bool CodeEditing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && view_ && watched == view_ && isActive() &&
        !view_->isReadOnly())
        return keyPressed(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool CodeEditing::keyPressed(QKeyEvent* event) {
    EditorTextView* view = view_;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QTextCursor cursor = view->textCursor();
    const auto spansLines = [&cursor] {
        const QTextDocument* text = cursor.document();
        return text->findBlock(cursor.selectionStart()) != text->findBlock(cursor.selectionEnd());
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (modifiers != Qt::NoModifier)
            return false;
        const QTextBlock block = cursor.block();
        const QString indent = LineCommands::newLineIndentation(block, cursor.positionInBlock(),
                                                                language(), indentation());
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertBlock();
        cursor.insertText(indent);
        cursor.endEditBlock();
        view->setTextCursor(cursor);
        view->ensureCursorVisible();
        return true;
    }
    case Qt::Key_Tab: {
        if (modifiers != Qt::NoModifier)
            return false;
        if (cursor.hasSelection() && spansLines()) {
            perform(QStringLiteral("shiftRight"));
            return true;
        }
        const Indentation unit = indentation();
        // Spaces fill up to the next stop.
        const QString text =
            unit.tabs ? QStringLiteral("\t")
                      : QString(unit.width - cursor.positionInBlock() % unit.width, u' ');
        cursor.insertText(text);
        view->setTextCursor(cursor);
        return true;
    }
    case Qt::Key_Backtab:
        perform(QStringLiteral("shiftLeft"));
        return true;
    default:
        return false;
    }
}
