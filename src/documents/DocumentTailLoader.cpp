#include "documents/DocumentTailLoader.h"

#include "documents/PlainTextTail.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {
// A slice takes about this long; the next slice's size follows from how long
// the last one took.
constexpr qint64 sliceNanoseconds = 16'000'000;
constexpr qsizetype smallestSlice = 4 * 1024;
constexpr qsizetype largestSlice = 4 * 1024 * 1024;
bool slicesHeld = false;
constexpr int heldSliceCheckMilliseconds = 20;
} // namespace

void DocumentTailLoader::holdSlices(bool held) {
    slicesHeld = held;
}

DocumentTailLoader::DocumentTailLoader(QTextDocument& document,
                                       std::unique_ptr<DocumentTailSource> source)
    : QObject(&document)
    , source_(std::move(source)) {
    QCoreApplication::instance()->installEventFilter(this);
    timer_.start(0, this);
}

void DocumentTailLoader::start(QTextDocument& document, QString text, qsizetype from,
                               const QTextCharFormat& format) {
    start(document, std::make_unique<PlainTextTail>(std::move(text), from, format));
}

void DocumentTailLoader::start(QTextDocument& document,
                               std::unique_ptr<DocumentTailSource> source) {
    cancel(document);
    if (source->isDone())
        return;
    new DocumentTailLoader(document, std::move(source));
}

DocumentTailLoader* DocumentTailLoader::of(const QTextDocument& document) {
    for (QObject* child : document.children())
        if (auto* loader = qobject_cast<DocumentTailLoader*>(child); loader && !loader->done_)
            return loader;
    return nullptr;
}

void DocumentTailLoader::finish(const QTextDocument& document) {
    if (DocumentTailLoader* loader = of(document))
        loader->finishNow();
}

void DocumentTailLoader::cancel(QTextDocument& document) {
    if (DocumentTailLoader* loader = of(document))
        loader->retire();
}

QTextDocument& DocumentTailLoader::document() const {
    return *static_cast<QTextDocument*>(parent());
}

bool DocumentTailLoader::isAppending(const QTextDocument& document) {
    const DocumentTailLoader* loader = of(document);
    return loader && loader->appending_;
}

void DocumentTailLoader::appendMore(qsizetype units) {
    appending_ = true;
    source_->appendMore(document(), units);
    appending_ = false;
}

void DocumentTailLoader::finishNow() {
    if (done_)
        return;
    appendMore(std::numeric_limits<qsizetype>::max());
    retire();
    Q_EMIT finished();
}

void DocumentTailLoader::retire() {
    done_ = true;
    timer_.stop();
    // What was to come is let go of now rather than when the loader is
    // deleted; an empty source answers until then.
    source_ = std::make_unique<PlainTextTail>(QString(), 0, QTextCharFormat());
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
}

void DocumentTailLoader::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId())
        return QObject::timerEvent(event);
    if (slicesHeld != held_) {
        held_ = slicesHeld;
        timer_.start(held_ ? heldSliceCheckMilliseconds : 0, this);
    }
    if (held_)
        return;
    QElapsedTimer clock;
    clock.start();
    appendMore(sliceUnits_);
    const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
    sliceUnits_ = std::clamp<qsizetype>(qsizetype(double(sliceUnits_) * sliceNanoseconds / took),
                                        smallestSlice, largestSlice);
    if (source_->isDone()) {
        retire();
        Q_EMIT finished();
    }
}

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

bool DocumentTailLoader::showsThisText(QObject* watched) const {
    const auto* view = qobject_cast<QTextEdit*>(watched);
    return view && view->document() == &document();
}

bool DocumentTailLoader::eventFilter(QObject* watched, QEvent* event) {
    // Input reaches a window first and then the widget it is for: judged there.
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (const auto& key = *static_cast<QKeyEvent*>(event);
            !movesOnly(key) && !(editsAtCaret(key) && showsThisText(watched)))
            finishNow();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!placesOnly(watched, *static_cast<QMouseEvent*>(event)))
            finishNow();
        break;
    case QEvent::InputMethod:
        if (!showsThisText(watched))
            finishNow();
        break;
    case QEvent::Drop:
    case QEvent::TouchBegin:
        finishNow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
