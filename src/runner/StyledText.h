#pragma once

#include "AnsiParser.h"

#include <QString>

#include <vector>

// A run of text with the style of each part.
struct StyledRun {
    int length = 0;
    AnsiStyle style;
};

// Text whose parts carry ANSI styles; the runs' lengths add up to the text's.
struct StyledText {
    QString text;
    std::vector<StyledRun> runs;

    int size() const { return int(text.size()); }
    bool isEmpty() const { return text.isEmpty(); }
    void clear();
    void append(QStringView part, const AnsiStyle& style);
    // Appends other's units from `from` on.
    void append(const StyledText& other, int from = 0);
    // Writes `part` over the units from `at` on, extending the text past its
    // end when needed (`at` must not be past the end).
    void overwrite(int at, QStringView part, const AnsiStyle& style);
    // Keeps the first `length` units.
    void truncate(int length);
    // Drops the first `count` units.
    void removeFirst(int count);
    bool operator==(const StyledText&) const;
};
