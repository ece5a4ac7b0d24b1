#pragma once

#include <QString>

#include <optional>

class QTextDocument;

// The three kinds of line break a text file uses. The values are the kinds
// the reader records for each block (DocumentReading).
enum class LineEnding { LF = 0, CRLF = 1, CR = 2 };

// "LF", "CRLF", "CR".
QString lineEndingName(LineEnding ending);
// The menu title: "LF (Unix and Linux)", "CRLF (Windows)", "CR (classic Mac)".
QString lineEndingTitle(LineEnding ending);

// What kinds of line break a document holds.
struct LineEndingSummary {
    // The kind most line breaks have (the first break's kind on a tie). A
    // text without line breaks has the kind its first line records (the
    // file's, kept for new lines), else LF.
    LineEnding dominant = LineEnding::LF;
    // More than one of the three kinds occurs.
    bool mixed = false;

    bool operator==(const LineEndingSummary&) const = default;
};

// Looks at every line of the text (the recorded kinds, not the characters).
LineEndingSummary summarizeLineEndings(const QTextDocument& document);

// Gives every LF, CR LF and CR break of `document` the kind `ending` (paragraph
// separators and frame markers stay), the first line too so that new lines
// take it. One undo step; false (and nothing recorded) when every break has
// that kind already.
bool convertLineEndings(QTextDocument& document, LineEnding ending);
