#include "editor/TailLoadingInput.h"

#include "documents/DocumentTailLoader.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <initializer_list>

namespace {

bool matchesAny(const QKeyEvent& key, std::initializer_list<QKeySequence::StandardKey> keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [&key](QKeySequence::StandardKey k) { return key.matches(k); });
}

// A key that only moves the caret or the selection, within what is in, or a
// modifier key by itself (what it modifies comes with the next key).
bool movesOnly(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return true;
    default:
        break;
    }
    if (matchesAny(key, {QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
                         QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord}))
        return true;
    if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// A key that edits the text where the caret is, and nowhere else: typing,
// deleting, a new line, a tab, undoing and redoing (only ever what was typed
// in what is in), the clipboard.
bool editsAtCaret(const QKeyEvent& key) {
    if (matchesAny(key, {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
                         QKeySequence::Copy, QKeySequence::Paste, QKeySequence::DeleteStartOfWord,
                         QKeySequence::DeleteEndOfWord}))
        return true;
    if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return !key.text().isEmpty() && key.text().front().isPrint();
    }
}

// A click of the main button (perhaps with Shift) in a text or list, placing
// the caret or selecting, or on a scroll bar.
bool placesOnly(QObject* watched, const QMouseEvent& click) {
    if (click.button() != Qt::LeftButton || (click.modifiers() & ~Qt::ShiftModifier))
        return false;
    if (qobject_cast<QScrollBar*>(watched))
        return true;
    const auto* area = qobject_cast<QAbstractScrollArea*>(watched->parent());
    return area && area->viewport() == watched;
}

} // namespace

namespace {

// Brings in the rest of every text still coming in, but the one `spared`.
void finishLoading(const QTextDocument* spared = nullptr) {
    for (QTextDocument* document : DocumentTailLoader::loadingDocuments())
        if (document != spared)
            DocumentTailLoader::finish(*document);
}

const QTextDocument* shownText(QObject* watched) {
    const auto* view = qobject_cast<QTextEdit*>(watched);
    return view ? view->document() : nullptr;
}

} // namespace

void TailLoadingInput::install() {
    static TailLoadingInput* installed = nullptr;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new TailLoadingInput(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool TailLoadingInput::eventFilter(QObject* watched, QEvent* event) {
    // Input reaches a window first and then the widget it is for: judged there.
    if (!DocumentTailLoader::anyLoading() || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (const auto& key = *static_cast<QKeyEvent*>(event); !movesOnly(key))
            finishLoading(editsAtCaret(key) ? shownText(watched) : nullptr);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!placesOnly(watched, *static_cast<QMouseEvent*>(event)))
            finishLoading();
        break;
    case QEvent::InputMethod:
        finishLoading(shownText(watched));
        break;
    case QEvent::Drop:
    case QEvent::TouchBegin:
        finishLoading();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
