#include "TemporaryColors.h"

#include "PlainTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
// A block whose layout still holds older colours than the runs.
constexpr int StaleBlockState = 0x7C0105;
// Changes over fewer characters are always applied at once.
constexpr int DeferredChangeMinimum = 16384;
// Time for one background slice, at least and at most.
constexpr qint64 SliceMilliseconds = 4;
constexpr qint64 MaximumSliceMilliseconds = 40;
// Up to this many characters Qt's layout is finished at once when colours
// change (a few tens of milliseconds); a longer text's colours wait for it.
constexpr int SynchronousLayoutMaximum = 256 * 1024;
// How often the background looks whether Qt's layout is done, and how long it
// waits at most before finishing it.
constexpr int LayoutWaitMilliseconds = 16;
constexpr qint64 LayoutWaitLimitMilliseconds = 3000;
} // namespace

TemporaryColors::TemporaryColors(QTextDocument* document, QObject* parent)
    : QObject(parent)
    , document_(document) {
    for (const Role role : allRoles)
        rgb_[std::size_t(role)] = colorForRole(palette_, role).rgb();
    if (document) {
        // The document reports its changes only once it has a layout.
        document->documentLayout();
        connect(document, &QTextDocument::contentsChange, this, &TemporaryColors::contentsChange);
        // A layout of the blocks in view asks for their colours as it lays
        // them out or draws them.
        if ((lazyLayout_ = PlainTextLayout::of(document)))
            // The document may outlive the colours (and keep its layout).
            lazyLayout_->setBlockPreparer(
                [self = QPointer<TemporaryColors>(this)](const QTextBlock& block) {
                    return self && self->applyToBlock(block, block.position(),
                                                      block.position() + block.length());
                });
    }
}

void TemporaryColors::setPalette(const EditorPalette& palette) {
    if (palette == palette_)
        return;
    palette_ = palette;
    bool changed = false;
    for (const Role role : allRoles) {
        const QRgb rgb = colorForRole(palette_, role).rgb();
        changed = changed || rgb != rgbOf(role);
        rgb_[std::size_t(role)] = rgb;
    }
    if (!document_ || !changed || runs_.empty())
        return;
    // The same runs in other colours: the blocks they cover are written again
    // (over the lazy layout, those it draws).
    applyToRange(runs_.front().start, std::min(runs_.back().end, document_->characterCount()));
}

void TemporaryColors::setDefaultRole(std::optional<Role> role) {
    defaultRole_ = role;
}

std::optional<QColor> TemporaryColors::defaultForeground() const {
    if (!defaultRole_)
        return std::nullopt;
    return colorOf(*defaultRole_);
}

std::optional<QColor> TemporaryColors::foregroundAt(int position) const {
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), position,
                                     [](int p, const Run& r) { return p < r.end; });
    if (it == runs_.end() || it->start > position)
        return std::nullopt;
    return colorOf(it->role);
}

void TemporaryColors::setForegrounds(const std::vector<TemporaryColorSpan>& spans) {
    if (!document_)
        return;
    ahead_.clear();
    const int length = document_->characterCount();
    // Paint the spans in order onto a run list; a later span overwrites.
    std::vector<Run> runs;
    bool sorted = true;
    int lastEnd = 0;
    for (const TemporaryColorSpan& s : spans) {
        const int start = std::clamp(s.location, 0, length);
        const int end = std::clamp(s.location + std::max(s.length, 0), start, length);
        if (start == end)
            continue;
        if (start < lastEnd)
            sorted = false;
        lastEnd = std::max(lastEnd, end);
        runs.push_back({start, end, s.role});
    }
    if (!sorted) {
        // Overlaps: resolve by painting each span over the ones before it.
        std::vector<Run> painted;
        for (const Run& r : runs) {
            std::vector<Run> next;
            next.reserve(painted.size() + 2);
            for (const Run& p : painted) {
                if (p.end <= r.start || p.start >= r.end) {
                    next.push_back(p);
                    continue;
                }
                if (p.start < r.start)
                    next.push_back({p.start, r.start, p.role});
                if (p.end > r.end)
                    next.push_back({r.end, p.end, p.role});
            }
            next.push_back(r);
            std::sort(next.begin(), next.end(),
                      [](const Run& a, const Run& b) { return a.start < b.start; });
            painted.swap(next);
        }
        runs.swap(painted);
    }
    // Only the blocks where the old and new runs differ need their layouts
    // rewritten: every other block's layout already holds its runs (edits keep
    // the layouts of the blocks they touch in step in contentsChange).
    const auto [from, to] = differingSpan(runs_, runs);
    runs_.swap(runs);
    if (from < to)
        applyToRange(from, std::min(to, length));
}

void TemporaryColors::setRuns(std::vector<Run> runs) {
    if (!document_)
        return;
    const int length = document_->characterCount();
    // Keep only what setForegrounds would have kept of the same runs.
    int lastEnd = 0;
    std::erase_if(runs, [&](Run& r) {
        r.start = std::clamp(r.start, lastEnd, length);
        r.end = std::clamp(r.end, r.start, length);
        if (r.start == r.end)
            return true;
        lastEnd = r.end;
        return false;
    });
    // The lazy layout brings each block it draws up to date itself: the
    // runs are not compared (a long source text has millions).
    if (lazyLayout_) {
        runs_.swap(runs);
        lazyLayout_->requestRepaint();
        return;
    }
    const auto [from, to] = differingSpan(runs_, runs);
    runs_.swap(runs);
    if (from < to)
        applyToRange(from, std::min(to, length));
}

void TemporaryColors::setRunsAhead(const std::vector<Run>& runs) {
    if (!document_)
        return;
    // Text is appended before the document's last character (its final
    // paragraph separator): the runs from there on wait.
    const int end = document_->characterCount() - 1;
    const auto split = std::upper_bound(runs.begin(), runs.end(), end,
                                        [](int p, const Run& r) { return p < r.end; });
    // The run that goes on past the end goes on now and waits too.
    setRuns(std::vector<Run>(runs.begin(), split == runs.end() ? split : split + 1));
    ahead_.assign(split, runs.end());
}

void TemporaryColors::colourAppended(int from) {
    const int length = document_->characterCount();
    // The appended text replaces whatever ran to the old end.
    while (!runs_.empty() && runs_.back().start >= from)
        runs_.pop_back();
    if (!runs_.empty() && runs_.back().end > from)
        runs_.back().end = from;
    auto next = ahead_.begin();
    for (; next != ahead_.end() && next->start < length; ++next) {
        const Run run{std::max(next->start, from), std::min(next->end, length), next->role};
        if (run.start >= run.end)
            continue;
        if (!runs_.empty() && runs_.back().end == run.start && runs_.back().role == run.role)
            runs_.back().end = run.end;
        else
            runs_.push_back(run);
        if (next->end > length - 1)
            break; // the next text appended may continue it
    }
    ahead_.erase(ahead_.begin(), next);
    if (!lazyLayout_)
        applyToRange(from, length);
}

std::pair<int, int> TemporaryColors::differingSpan(const std::vector<Run>& before,
                                                   const std::vector<Run>& after) {
    const size_t common = std::min(before.size(), after.size());
    size_t head = 0;
    while (head < common && before[head] == after[head])
        ++head;
    if (head == before.size() && head == after.size())
        return {0, 0};
    size_t tail = 0;
    while (tail < common - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    int from = std::numeric_limits<int>::max();
    int to = 0;
    // The first and last runs that differ bound the characters whose colour
    // may have changed, on either side.
    for (const std::vector<Run>* list : {&before, &after}) {
        if (head < list->size() - tail) {
            from = std::min(from, (*list)[head].start);
            to = std::max(to, (*list)[list->size() - 1 - tail].end);
        }
    }
    return {from, to};
}

void TemporaryColors::contentsChange(int position, int removed, int added) {
    if (!document_)
        return;
    // Called before the document's layout hears of the change, which must
    // not reach a layout still in progress.
    if (!lazyLayout_)
        finishDocumentLayout();
    if (!ahead_.empty()) {
        // Text appended at the end (Qt may report the change from a little
        // earlier) takes the runs waiting for it.
        const int oldEnd = document_->characterCount() - added + removed - 1;
        if (position + removed >= oldEnd && added > removed)
            return colourAppended(oldEnd);
        ahead_.clear();
    }
    const int delta = added - removed;
    const int removedEnd = position + removed;
    // Only the runs over the edit are rebuilt; the ones after it move by the
    // difference in place (a long source text has millions of runs).
    const auto first = std::upper_bound(runs_.begin(), runs_.end(), position,
                                        [](int p, const Run& r) { return p < r.end; });
    auto last = first;
    while (last != runs_.end() && last->start < removedEnd)
        ++last;
    // The runs before and after the edit join the rebuilt ones, so that
    // neighbours of one colour become one run before the splice: typing then
    // neither piles up a run per character nor moves the runs after it in
    // memory.
    const auto low = first != runs_.begin() ? first - 1 : first;
    const auto high = last != runs_.end() ? last + 1 : last;
    std::vector<Run> middle;
    auto append = [&middle](const Run& run) {
        if (!middle.empty() && middle.back().end == run.start && middle.back().role == run.role)
            middle.back().end = run.end;
        else
            middle.push_back(run);
    };
    if (low != first)
        append(*low);
    bool inserted = false;
    const bool paintFresh = defaultRole_ && added > 0;
    auto insertFresh = [&] {
        if (paintFresh && !inserted)
            append({position, position + added, *defaultRole_});
        inserted = true;
    };
    for (auto it = first; it != last; ++it) {
        if (it->start < position)
            append({it->start, position, it->role});
        insertFresh();
        if (it->end > removedEnd)
            append({std::max(it->start, removedEnd) + delta, it->end + delta, it->role});
    }
    insertFresh();
    if (high != last)
        append({last->start + delta, last->end + delta, last->role});
    const std::size_t index = std::size_t(low - runs_.begin());
    const std::size_t oldCount = std::size_t(high - low);
    if (middle.size() <= oldCount) {
        std::copy(middle.begin(), middle.end(), runs_.begin() + std::ptrdiff_t(index));
        runs_.erase(runs_.begin() + std::ptrdiff_t(index + middle.size()),
                    runs_.begin() + std::ptrdiff_t(index + oldCount));
    } else {
        std::copy(middle.begin(), middle.begin() + std::ptrdiff_t(oldCount),
                  runs_.begin() + std::ptrdiff_t(index));
        runs_.insert(runs_.begin() + std::ptrdiff_t(index + oldCount),
                     middle.begin() + std::ptrdiff_t(oldCount), middle.end());
    }
    if (delta != 0)
        for (auto it = runs_.begin() + std::ptrdiff_t(index + middle.size()); it != runs_.end();
             ++it) {
            it->start += delta;
            it->end += delta;
        }
    // The lazy layout lays the edited blocks out again, with their colours.
    if (lazyLayout_)
        return;
    // Called while the document reports its change: the blocks marked dirty
    // here are laid out together with the edit itself.
    applyToRange(position, position + std::max(added, 1));
}

void TemporaryColors::applyToRange(int from, int to) {
    if (lazyLayout_) {
        // Only the blocks drawn need their colours; they are asked for them.
        lazyLayout_->requestRepaint();
        return;
    }
    QTextBlock block = document_->findBlock(from);
    if (!block.isValid())
        return;
    // A long stretch: blocks outside the view's range wait for the background.
    std::optional<std::pair<int, int>> now;
    if (priorityRange_ && to - from > DeferredChangeMinimum)
        now = priorityRange_();
    // While Qt still lays a long text out every block waits for the background.
    const bool wait = !documentLayoutReady();
    int start = block.position();
    int dirtyFrom = -1;
    int dirtyTo = -1;
    bool deferred = false;
    while (block.isValid() && start <= to) {
        const int end = start + block.length();
        if (wait || (now && (end <= now->first || start > now->second))) {
            QTextBlock(block).setUserState(StaleBlockState);
            deferred = true;
        } else if (applyToBlock(block, start, end)) {
            if (dirtyFrom < 0)
                dirtyFrom = start;
            dirtyTo = end;
        }
        start = end;
        block = block.next();
    }
    if (dirtyFrom >= 0)
        markDirty(dirtyFrom, dirtyTo);
    if (deferred)
        schedulePending();
}

void TemporaryColors::setPriorityRange(std::function<std::pair<int, int>()> range) {
    priorityRange_ = std::move(range);
}

bool TemporaryColors::hasPending() const {
    return pendingTimer_ && pendingTimer_->isActive();
}

void TemporaryColors::schedulePending() {
    if (!pendingTimer_) {
        pendingTimer_ = new QTimer(this);
        pendingTimer_->setSingleShot(true);
        connect(pendingTimer_, &QTimer::timeout, this, &TemporaryColors::processPending);
    }
    if (!pendingTimer_->isActive())
        pendingTimer_->start(0);
}

void TemporaryColors::applyPendingIn(int from, int to) {
    if (document_ && hasPending() && documentLayoutReady())
        applyStaleIn(from, to);
}

void TemporaryColors::applyStaleIn(int from, int to) {
    QTextBlock block = document_->findBlock(std::max(from, 0));
    int dirtyFrom = -1;
    int dirtyTo = -1;
    for (; block.isValid() && block.position() <= to; block = block.next()) {
        if (block.userState() != StaleBlockState)
            continue;
        QTextBlock(block).setUserState(-1);
        const int start = block.position();
        const int end = start + block.length();
        if (applyToBlock(block, start, end)) {
            if (dirtyFrom < 0)
                dirtyFrom = start;
            dirtyTo = end;
        }
    }
    if (dirtyFrom >= 0)
        markDirty(dirtyFrom, dirtyTo);
}

void TemporaryColors::flushPending() {
    if (!document_ || !hasPending())
        return;
    finishDocumentLayout();
    applyStaleIn(0, std::numeric_limits<int>::max() / 2);
    pendingTimer_->stop();
}

void TemporaryColors::processPending() {
    if (!document_)
        return;
    if (!documentLayoutReady()) {
        pendingTimer_->start(LayoutWaitMilliseconds);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // What the view shows first.
    if (priorityRange_) {
        const auto [from, to] = priorityRange_();
        applyStaleIn(from, to);
    }
    // Walk on from where the last slice stopped, once round the document.
    const int blocks = document_->blockCount();
    int number = pendingResumeBlock_ < blocks ? pendingResumeBlock_ : 0;
    int dirtyFrom = -1;
    int dirtyTo = -1;
    auto flushDirty = [&] {
        if (dirtyFrom >= 0) {
            QElapsedTimer layoutClock;
            layoutClock.start();
            markDirty(dirtyFrom, dirtyTo);
            layoutCost_ = layoutClock.elapsed();
        }
        dirtyFrom = dirtyTo = -1;
    };
    // Qt's layout moves every block after a changed one, so a slice of a long
    // text lasts about as long as that takes: the move is paid once per slice.
    const qint64 slice = std::clamp(layoutCost_, SliceMilliseconds, MaximumSliceMilliseconds);
    QTextBlock block = document_->findBlockByNumber(number);
    for (int visited = 0; visited < blocks; ++visited, ++number, block = block.next()) {
        if (!block.isValid()) {
            flushDirty();
            number = 0;
            block = document_->begin();
        }
        if (block.userState() != StaleBlockState) {
            flushDirty();
            continue;
        }
        QTextBlock(block).setUserState(-1);
        const int start = block.position();
        const int end = start + block.length();
        if (applyToBlock(block, start, end)) {
            if (dirtyFrom >= 0 && dirtyTo != start)
                flushDirty();
            if (dirtyFrom < 0)
                dirtyFrom = start;
            dirtyTo = end;
        }
        if (clock.elapsed() >= slice) {
            flushDirty();
            pendingResumeBlock_ = number + 1;
            schedulePending();
            return;
        }
    }
    flushDirty();
    pendingResumeBlock_ = 0;
}

bool TemporaryColors::documentLayoutInProgress() const {
    // Qt clears every block's lines when it lays the whole text out again and
    // then lays the blocks out in order, the first ones at once and the rest
    // in steps: lines in the first block and none in the last mean it is not
    // done yet.
    const QTextBlock first = document_->firstBlock();
    const QTextBlock last = document_->lastBlock();
    return first != last && first.layout() && first.layout()->lineCount() > 0 && last.layout() &&
           last.layout()->lineCount() == 0;
}

void TemporaryColors::finishDocumentLayout() {
    // A change reported to Qt's layout before its last step makes it take the
    // blocks not yet laid out as empty and call the layout done, which cuts
    // the scrollable height short for good. Asking for the size finishes the
    // layout (nothing is left to do once it is done).
    if (documentLayoutInProgress())
        document_->documentLayout()->documentSize();
}

bool TemporaryColors::documentLayoutReady() {
    if (!documentLayoutInProgress()) {
        layoutWait_.invalidate();
        return true;
    }
    if (document_->characterCount() > SynchronousLayoutMaximum) {
        if (!layoutWait_.isValid())
            layoutWait_.start();
        if (layoutWait_.elapsed() < LayoutWaitLimitMilliseconds)
            return false;
    }
    layoutWait_.invalidate();
    finishDocumentLayout();
    return true;
}

void TemporaryColors::markDirty(int from, int to) {
    document_->markContentsDirty(from, std::min(to, document_->characterCount()) - from);
}

bool TemporaryColors::applyToBlock(const QTextBlock& block, int start, int end) {
    QTextLayout* layout = block.layout();
    if (!layout)
        return false;
    auto first = std::upper_bound(runs_.begin(), runs_.end(), start,
                                  [](int p, const Run& r) { return p < r.end; });
    // Compare with what the layout holds before building anything: after an
    // edit almost every block keeps its colours.
    const QList<QTextLayout::FormatRange> old = layout->formats();
    qsizetype index = 0;
    bool same = true;
    for (auto it = first; it != runs_.end() && it->start < end; ++it) {
        const int s = std::max(it->start, start);
        const int e = std::min(it->end, end);
        if (s >= e)
            continue;
        if (index >= old.size() || old[index].start != s - start || old[index].length != e - s ||
            old[index].format.foreground().color().rgb() != rgbOf(it->role)) {
            same = false;
            break;
        }
        ++index;
    }
    if (same && index == old.size())
        return false;

    QList<QTextLayout::FormatRange> formats;
    for (auto it = first; it != runs_.end() && it->start < end; ++it) {
        const int s = std::max(it->start, start);
        const int e = std::min(it->end, end);
        if (s >= e)
            continue;
        QTextLayout::FormatRange range;
        range.start = s - start;
        range.length = e - s;
        range.format.setForeground(colorOf(it->role));
        formats.append(range);
    }
    layout->setFormats(formats);
    return true;
}
