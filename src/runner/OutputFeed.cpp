/*
 * Turns parsed terminal output into batches for the view. A Writer maps the AnsiParser's callbacks
 * onto edits of the current line (line_ at column_), and line feeds, or overflow past LineLength,
 * move that line into finished_. shown_ counts the part of line_ the view already shows unchanged,
 * so take() can tell the view to keep that part and append only the rest. The reader thread calls
 * write() and the main thread calls take(), hasPending() and finishedTaking(), all under mutex_.
 * waiting_ makes write() report only the first change after the view finished taking.
 */
#include "OutputFeed.h"

#include <algorithm>

class OutputFeed::Writer : public AnsiSink {
public:
    explicit Writer(OutputFeed& feed)
        : feed_(feed) {}

    void text(QStringView text, const AnsiStyle& style) override {
        while (!text.isEmpty()) {
            // Each line feed ends the current line as a hard break. After it, appendWholeLines may
            // take every following complete line at once, leaving the loop only the unterminated
            // tail.
            const qsizetype lineFeed = text.indexOf(u'\n');
            if (lineFeed < 0) {
                feed_.writeChars(text, style);
                return;
            }
            feed_.writeChars(text.first(lineFeed), style);
            feed_.endLine(false);
            text = text.sliced(lineFeed + 1);
            appendWholeLines(text, style);
        }
    }
    // Only the column moves. Later text overwrites line_ from 0, and changedFrom() lowers shown_
    // to match.
    void carriageReturn() override { feed_.column_ = 0; }
    // A relative move is clamped by moveTo(): column 3 moved by -5 gives 0.
    void moveCursor(int columns) override { feed_.moveTo(feed_.column_ + columns); }
    void cursorToColumn(int column) override { feed_.moveTo(column); }
    void eraseInLine(int mode) override { feed_.eraseInLine(mode); }

private:
    // At the start of a fresh line, the lines of `text` that its last line
    // feed ends go to the finished lines at once when none needs wrapping.
    void appendWholeLines(QStringView& text, const AnsiStyle& style) {
        // Only at a fresh line, since otherwise the first of these lines would have to merge with
        // line_.
        if (!feed_.line_.isEmpty() || feed_.column_ != 0)
            return;
        const qsizetype last = text.lastIndexOf(u'\n');
        if (last < 0)
            return;
        const QStringView lines = text.first(last + 1);
        // run counts units since the last line feed. A line over LineLength aborts the shortcut,
        // so writeChars wraps it with soft breaks. A line of exactly 4096 units passes.
        qsizetype run = 0;
        for (const QChar c : lines) {
            if (c == u'\n')
                run = 0;
            else if (++run > LineLength)
                return;
        }
        feed_.finished_.append(lines, style);
        feed_.dirty_ = true;
        feed_.boundFinished();
        // What is left has no line feed, so the caller's loop writes it through writeChars and
        // returns.
        text = text.sliced(last + 1);
    }

    OutputFeed& feed_;
};

OutputFeed::OutputFeed(int outputLimit)
    : limit_(outputLimit) {
}

bool OutputFeed::write(QStringView text, AnsiParser& parser) {
    QMutexLocker lock(&mutex_);
    Writer writer(*this);
    parser.parse(text, writer);
    // Two writes before a take() give true and then false.
    if (dirty_ && !waiting_) {
        waiting_ = true;
        return true;
    }
    return false;
}

void OutputFeed::moveTo(int column) {
    // Clamps to 0..4095. Only writing can bring column_ to LineLength, and that triggers the soft
    // wrap.
    column_ = std::clamp(column, 0, LineLength - 1);
}

void OutputFeed::changedFrom(int column) {
    // After an ended line or a reset, the current line has never been shown, so shown_ needs no
    // lowering.
    if (!lineEnded_ && !reset_)
        shown_ = std::min(shown_, column);
}

void OutputFeed::writeChars(QStringView chars, const AnsiStyle& style) {
    while (!chars.isEmpty()) {
        if (column_ >= LineLength)
            endLine(true);
        // A cursor past the end pads with unstyled spaces: a 3-unit line written at column 6 gets
        // 3 spaces first.
        if (column_ > line_.size())
            line_.append(QString(column_ - line_.size(), u' '), AnsiStyle{});
        else if (column_ < line_.size())
            changedFrom(column_);
        // Writes only what fits in this row. The loop wraps for the rest.
        const qsizetype part = std::min<qsizetype>(LineLength - column_, chars.size());
        line_.overwrite(column_, chars.first(part), style);
        column_ += int(part);
        chars = chars.sliced(part);
        dirty_ = true;
    }
}

void OutputFeed::endLine(bool soft) {
    // For the first line ended since the last batch, keep_ records what the view shows of it, and
    // only the rest is appended. Later lines go whole.
    if (!lineEnded_ && !reset_) {
        keep_ = shown_;
        finished_.append(line_, shown_);
        lineEnded_ = true;
    } else {
        finished_.append(line_);
    }
    // The recorded offset is where the line feed below lands in finished_.
    if (soft)
        softBreaks_.push_back(finished_.size());
    const AnsiStyle style = line_.runs.empty() ? AnsiStyle{} : line_.runs.back().style;
    finished_.append(u"\n", style);
    line_.clear();
    column_ = 0;
    shown_ = 0;
    dirty_ = true;
    boundFinished();
}

void OutputFeed::boundFinished() {
    // Trimming starts only past twice the limit and goes back down to the limit. With limit 1000,
    // a size of 2001 drops 1001 units. Soft breaks in the dropped part go, and the others shift.
    // reset_ makes the next batch replace the view.
    if (finished_.size() <= 2 * limit_)
        return;
    const int drop = finished_.size() - limit_;
    finished_.removeFirst(drop);
    std::erase_if(softBreaks_, [drop](int at) { return at < drop; });
    for (int& at : softBreaks_)
        at -= drop;
    reset_ = true;
}

void OutputFeed::eraseInLine(int mode) {
    // Mode 0 erases from the cursor to the end. Mode 1 blanks the start through the cursor,
    // keeping the length. Any other mode clears the line.
    if (mode == 0) {
        if (column_ < line_.size()) {
            changedFrom(column_);
            line_.truncate(column_);
            dirty_ = true;
        }
    } else if (mode == 1) {
        // Column 2 on a 10-unit line blanks 3 units. A cursor past the end blanks just the line.
        const int count = std::min(column_ + 1, line_.size());
        if (count > 0) {
            changedFrom(0);
            line_.overwrite(0, QString(count, u' '), AnsiStyle{});
            dirty_ = true;
        }
    } else if (!line_.isEmpty()) {
        changedFrom(0);
        line_.clear();
        dirty_ = true;
    }
}

OutputBatch OutputFeed::take() {
    QMutexLocker lock(&mutex_);
    OutputBatch batch;
    batch.reset = reset_;
    // After a reset or an ended line, the batch carries the finished text and the whole current
    // line. Otherwise it carries only the part of line_ after shown_.
    if (reset_ || lineEnded_) {
        batch.keep = keep_;
        batch.append = std::move(finished_);
        batch.softBreaks = std::move(softBreaks_);
        batch.append.append(line_);
    } else {
        batch.keep = shown_;
        batch.append.append(line_, shown_);
    }
    finished_.clear();
    softBreaks_.clear();
    // From here the view counts as showing all of line_.
    shown_ = line_.size();
    reset_ = false;
    lineEnded_ = false;
    keep_ = 0;
    dirty_ = false;
    return batch;
}

bool OutputFeed::hasPending() const {
    QMutexLocker lock(&mutex_);
    return dirty_;
}

bool OutputFeed::finishedTaking() {
    QMutexLocker lock(&mutex_);
    if (dirty_)
        return true;
    waiting_ = false;
    return false;
}

void OutputFeed::clear() {
    QMutexLocker lock(&mutex_);
    line_.clear();
    column_ = 0;
    shown_ = 0;
    reset_ = false;
    lineEnded_ = false;
    keep_ = 0;
    finished_.clear();
    softBreaks_.clear();
    dirty_ = false;
    // With waiting_ false, the next write() reports a change again.
    waiting_ = false;
}
