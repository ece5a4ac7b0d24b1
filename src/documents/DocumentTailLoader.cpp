#include "documents/DocumentTailLoader.h"

#include "documents/PlainTextTail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {
// A slice takes about this long; the next slice's size follows from how long
// the last one took.
constexpr qint64 sliceNanoseconds = 16'000'000;
constexpr qsizetype smallestSlice = 4 * 1024;
constexpr qsizetype largestSlice = 4 * 1024 * 1024;
} // namespace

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

void DocumentTailLoader::finishNow() {
    if (done_)
        return;
    source_->appendMore(document(), std::numeric_limits<qsizetype>::max());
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
    QElapsedTimer clock;
    clock.start();
    source_->appendMore(document(), sliceUnits_);
    const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
    sliceUnits_ = std::clamp<qsizetype>(qsizetype(double(sliceUnits_) * sliceNanoseconds / took),
                                        smallestSlice, largestSlice);
    if (source_->isDone()) {
        retire();
        Q_EMIT finished();
    }
}

bool DocumentTailLoader::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::TouchBegin:
        finishNow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
