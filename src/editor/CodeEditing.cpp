/*
 * Handles code-editing keys and line commands for an editor view by filtering the view's events.
 * eventFilter passes key presses to keyPressed only while the document is not rich text and the
 * view is editable. keyPressed handles Return and Tab itself and routes Backtab and multi-line Tab
 * through perform. perform applies a LineCommands function to the view's cursor and puts the
 * cursor back. The indentation comes from SourceSettings for the session's language, adjusted by
 * what detectIndentation found.
 */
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

// How much of a long text is read to find its indentation.
constexpr int DetectionBlocks = 20000;

} // namespace

CodeEditing::CodeEditing(EditorSession& session, EditorTextView* view, QObject* parent)
    : QObject(parent)
    , session_(session)
    , view_(view) {
    // Without a view, validate refuses every command and no key is ever filtered.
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
    // When no text was read yet, or it showed no indentation habit, the language's setting holds.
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
    // Each line is followed by '\n' so the joined text keeps its line breaks; reading stops after
    // DetectionBlocks lines.
    for (QTextBlock b = text->firstBlock(); b.isValid() && count < DetectionBlocks;
         b = b.next(), ++count) {
        head += b.text();
        head += QLatin1Char('\n');
    }
    detected_ = ::detectIndentation(head);
}

bool CodeEditing::validate(CommandId command) const {
    if (!view_)
        return false;
    if (command == CommandId::ToggleComment)
        return isActive() && !commentMarkers(language()).isEmpty();
    return true;
}

void CodeEditing::perform(CommandId command) {
    EditorTextView* view = view_;
    if (!view || !validate(command))
        return;
    QTextCursor cursor = view->textCursor();
    switch (command) {
    case CommandId::ToggleComment:
        LineCommands::toggleComment(cursor, commentMarkers(language()));
        break;
    case CommandId::DuplicateLine:
        LineCommands::duplicateLines(cursor);
        break;
    case CommandId::DeleteLine:
        LineCommands::deleteLines(cursor);
        break;
    case CommandId::MoveLineUp:
        LineCommands::moveLines(cursor, true);
        break;
    case CommandId::MoveLineDown:
        LineCommands::moveLines(cursor, false);
        break;
    case CommandId::ShiftRight:
        LineCommands::indentLines(cursor, indentation());
        break;
    case CommandId::ShiftLeft:
        LineCommands::outdentLines(cursor, indentation());
        break;
    // Other commands leave both cursor and view untouched.
    default: // not a line command
        return;
    }
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

bool CodeEditing::eventFilter(QObject* watched, QEvent* event) {
    // view_ is a QPointer and becomes null once the view is destroyed, so it is checked before
    // use.
    if (event->type() == QEvent::KeyPress && view_ && watched == view_ && isActive() &&
        !view_->isReadOnly())
        return keyPressed(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool CodeEditing::keyPressed(QKeyEvent* event) {
    EditorTextView* view = view_;
    // The keypad modifier is dropped so the keypad's Enter counts as unmodified.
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
        // One edit block makes replacing the selection, breaking the line and indenting a single
        // undo step.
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
        // A selection within one line is replaced by the indent instead.
        if (cursor.hasSelection() && spansLines()) {
            perform(CommandId::ShiftRight);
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
        // Outdents even without a selection and whatever the modifiers.
        perform(CommandId::ShiftLeft);
        return true;
    default:
        // Returning false lets the view handle the key itself.
        return false;
    }
}
