/*
 * Feeds the rest of a long text into a QTextDocument a slice at a time from the event loop, so its
 * head can show at once. A loader is a child QObject of its document and is found again through
 * of(), as the first such child not yet done. start() cancels any earlier loader before making
 * one. Each timer tick appends a slice from the source and sizes the next slice by how long this
 * one took. finish() appends all that is left at once, while cancel() drops it. Retiring stops the
 * timer, removes the loader from the active list and deletes it later, and finished() is emitted
 * only when the text was completed.
 */
#include "documents/DocumentTailLoader.h"

#include "documents/PlainTextTail.h"

#include <QElapsedTimer>
#include <QList>
#include <QTextDocument>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace {
// A slice takes about this long; the next slice's size follows from how long
// the last one took.
constexpr qint64 sliceNanoseconds = 16'000'000;
constexpr qsizetype smallestSlice = 4 * 1024;
constexpr qsizetype largestSlice = 4 * 1024 * 1024;
// Shared by every loader: while it is true, ticks append nothing and the timer slows to
// heldSliceCheckMilliseconds, so loaders notice the release without spinning.
bool slicesHeld = false;
// Loaders not yet retired, in the order they started.
QList<DocumentTailLoader*>& activeLoaders() {
    static QList<DocumentTailLoader*> loaders;
    return loaders;
}
constexpr int heldSliceCheckMilliseconds = 20;
} // namespace

void DocumentTailLoader::holdSlices(bool held) {
    slicesHeld = held;
}

DocumentTailLoader::DocumentTailLoader(QTextDocument& document,
                                       std::unique_ptr<DocumentTailSource> source)
    : QObject(&document)
    , source_(std::move(source)) {
    // Registered before its first tick, so anyLoading() and loadingDocuments() count it at once.
    activeLoaders().append(this);
    timer_.start(0, this);
}

DocumentTailLoader::~DocumentTailLoader() {
    // A document deleted while loading takes its loader along unretired.
    activeLoaders().removeOne(this);
}

void DocumentTailLoader::start(QTextDocument& document, QString text, qsizetype from,
                               const QTextCharFormat& format) {
    start(document, std::make_unique<PlainTextTail>(std::move(text), from, format));
}

void DocumentTailLoader::start(QTextDocument& document,
                               std::unique_ptr<DocumentTailSource> source) {
    cancel(document);
    // An empty tail makes no loader, so finish() on the document then has nothing to do.
    if (source->isDone())
        return;
    new DocumentTailLoader(document, std::move(source));
}

DocumentTailLoader* DocumentTailLoader::of(const QTextDocument& document) {
    // Retired loaders stay children until deleteLater runs, and done_ skips them.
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

bool DocumentTailLoader::anyLoading() {
    return !activeLoaders().isEmpty();
}

QList<QTextDocument*> DocumentTailLoader::loadingDocuments() {
    QList<QTextDocument*> documents;
    for (DocumentTailLoader* loader : activeLoaders())
        documents.append(&loader->document());
    return documents;
}

bool DocumentTailLoader::isAppending(const QTextDocument& document) {
    const DocumentTailLoader* loader = of(document);
    return loader && loader->appending_;
}

void DocumentTailLoader::appendMore(qsizetype units) {
    // Lets isAppending tell this loader's own inserts from other changes while the source writes
    // into the document.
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
    activeLoaders().removeOne(this);
    deleteLater();
}

void DocumentTailLoader::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId())
        return QObject::timerEvent(event);
    // The interval is changed only when the hold flag flips, not on every tick.
    if (slicesHeld != held_) {
        held_ = slicesHeld;
        timer_.start(held_ ? heldSliceCheckMilliseconds : 0, this);
    }
    if (held_)
        return;
    QElapsedTimer clock;
    clock.start();
    appendMore(sliceUnits_);
    // At least one nanosecond keeps the division defined. For example, 64K units taking 32 ms
    // gives a next slice of 32K, clamped to 4K through 4M.
    const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
    sliceUnits_ = std::clamp<qsizetype>(qsizetype(double(sliceUnits_) * sliceNanoseconds / took),
                                        smallestSlice, largestSlice);
    // Checked after the append, so the tick that adds the last slice also retires the loader and
    // emits finished().
    if (source_->isDone()) {
        retire();
        Q_EMIT finished();
    }
}
