#pragma once

#include "HighlightSpan.h"

#include <QString>

#include <vector>

// Re-colouring after an edit without scanning the whole text again.
//
// The built-in highlighter scans leftmost-first, so between two matches its only
// state is its position. At a line feed that no span covers, nothing the scan
// read before it reaches past it: line comments, quoted strings, numbers,
// keywords, headings and their failed attempts all stop at a line feed, and a
// construct that crosses one (block comment, triple-quoted or backtick string,
// code fence) is a span that covers it. Nothing it reads after it reaches back
// before it either: a word boundary or line start just after a line feed is
// decided by the line feed alone. So the scan from such a rest point depends only
// on the text from there on.
//
// After an edit the scan restarts at the last rest point of the old spans before
// the edit (the old spans before it stand), and stops at the first line feed past
// the edit that is a rest point of both the new scan and the old one: from there
// the text is the old text shifted, so the rest are the old spans shifted.
//
// HTML and XML are scanned whole: an unclosed quote there is tried against the
// whole rest of the text, so a quote typed far away can change a span before the
// edit.

// One replacement in a text: `removed` units at `position` gave way to `added`.
struct TextChange {
    qsizetype position = 0;
    qsizetype removed = 0;
    qsizetype added = 0;
};

// What incrementalHighlightSpans did (for tests and measurement).
struct IncrementalScanReport {
    bool wholeScan = false;   // it fell back to scanning the whole text
    qsizetype rescanFrom = 0; // where the new scan started
    qsizetype rescanTo = 0;   // where it found the old spans again (the text's end if never)
};

// Whether incrementalHighlightSpans follows an edit of a text `oldLength`
// units long into one `newLength` long in `language` by scanning around it
// (otherwise it scans the whole text).
bool rescansAroundEdits(const QString& language, qsizetype oldLength, qsizetype newLength);

// The spans of `newText` in `language`: exactly those of
// regexHighlightSpans(newText, language), found from `oldSpans` (that
// function's spans of the text before `edit`, in the same language,
// `oldLength` units long) by scanning only around the edit. Falls back to the
// whole scan for a language it cannot follow, an edit that does not fit the
// lengths, or texts of which the matcher allows different stack sizes
// (regexStackLimit: between 87,382 and 2,796,202 units the allowance grows
// with the length, and a match's outcome may with it; below and above it is
// fixed).
std::vector<HighlightSpan> incrementalHighlightSpans(qsizetype oldLength,
                                                     const std::vector<HighlightSpan>& oldSpans,
                                                     const TextChange& edit, const QString& newText,
                                                     const QString& language,
                                                     IncrementalScanReport* report = nullptr);

// The one edit that turns `oldText` into `newText`: their common start and common
// end (not overlapping) stay, what is between them was replaced.
TextChange differingRange(QStringView oldText, QStringView newText);
