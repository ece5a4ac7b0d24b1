#pragma once

#include "AnsiParser.h"
#include "StyledText.h"

#include <QMutex>

// What the output view must do to show the output as the feed has it: drop
// everything (`reset`) or cut its last line after `keep` units, then append
// `append` (line feeds end lines; a soft break continues a line that grew
// past LineLength on a new row).
struct OutputBatch {
    bool reset = false;
    int keep = 0;
    StyledText append;
    // Positions in `append.text` of the line feeds that are soft breaks.
    std::vector<int> softBreaks;
};

// The output of a run as a terminal would show it, between the thread that
// reads the child and the main thread that shows it. Text goes in through an
// AnsiParser; the feed keeps the current line (which carriage returns and
// the in-line cursor sequences rewrite) and the lines finished since the view
// last took a batch. It never holds much more than the view can show: when
// the finished lines pass twice the output limit only the last limit's worth
// is kept, since the view would cut the rest anyway. Thread-safe.
class OutputFeed {
public:
    // A line that reaches this length continues on a new row, as a terminal
    // wraps it: carriage returns then go back to the start of that row.
    static constexpr int LineLength = 4096;

    explicit OutputFeed(int outputLimit);

    // Runs `text` through `parser` into the feed. Returns true when the feed
    // had nothing waiting before, that is when the view needs to be told.
    bool write(QStringView text, AnsiParser& parser);
    // Everything since the last batch; the feed then counts the view as
    // showing its current line.
    OutputBatch take();
    bool hasPending() const;
    // The view has taken everything: returns false (and the next write will
    // ask for a view update) when nothing came in meanwhile; true otherwise.
    bool finishedTaking();
    // Forgets all output (a new run starts with an empty view).
    void clear();

private:
    class Writer;
    friend class Writer;
    void writeChars(QStringView chars, const AnsiStyle& style);
    void endLine(bool soft);
    void changedFrom(int column);
    void boundFinished();
    void eraseInLine(int mode);
    void moveTo(int column);

    mutable QMutex mutex_;
    const int limit_;
    StyledText line_;
    int column_ = 0;
    // Units of line_ that the view shows unchanged.
    int shown_ = 0;
    // Since the last batch.
    bool reset_ = false;
    bool lineEnded_ = false;
    int keep_ = 0;
    StyledText finished_;
    std::vector<int> softBreaks_;
    // Something changed since the last batch.
    bool dirty_ = false;
    // The view was told and has not finished taking yet.
    bool waiting_ = false;
};
