/*
 * Reports and rewrites a document's line breaks from the break kind the reader records in each
 * block's format, never from the characters. summarizeLineEndings counts those kinds.
 * convertLineEndings rewrites them in runs of equal block formats, all in one edit block.
 */
#include "documents/LineEndings.h"

#include "documents/DocumentReading.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Recorded kinds outside these three values are skipped by both the summary and the conversion.
bool isLineEnding(int kind) {
    return kind == int(LineEnding::LF) || kind == int(LineEnding::CRLF) ||
           kind == int(LineEnding::CR);
}
} // namespace

QString lineEndingName(LineEnding ending) {
    switch (ending) {
    case LineEnding::CRLF:
        return QStringLiteral("CRLF");
    case LineEnding::CR:
        return QStringLiteral("CR");
    case LineEnding::LF:
        break;
    }
    return QStringLiteral("LF");
}

QString lineEndingTitle(LineEnding ending) {
    switch (ending) {
    case LineEnding::CRLF:
        return QStringLiteral("CRLF (Windows)");
    case LineEnding::CR:
        return QStringLiteral("CR (classic Mac)");
    case LineEnding::LF:
        break;
    }
    return QStringLiteral("LF (Unix and Linux)");
}

LineEndingSummary summarizeLineEndings(const QTextDocument& document) {
    qsizetype counts[3] = {0, 0, 0};
    int first = -1;
    const QTextBlock begin = document.begin();
    // The first block starts the text and follows no break, so counting starts at the second
    // block. The first block's kind is used only when no break is found.
    for (QTextBlock block = begin.next(); block.isValid(); block = block.next()) {
        const int kind = precedingLineBreakKind(block);
        if (!isLineEnding(kind))
            continue;
        ++counts[kind];
        if (first < 0)
            first = kind;
    }
    LineEndingSummary summary;
    if (first < 0) {
        const int recorded = begin.isValid() ? precedingLineBreakKind(begin) : 0;
        summary.dominant = isLineEnding(recorded) ? LineEnding(recorded) : LineEnding::LF;
        return summary;
    }
    // Starting from the first break's kind and replacing it only on a strictly larger count keeps
    // it on a tie. With two CRLF breaks before two LF ones, CRLF wins.
    int dominant = first;
    int kinds = 0;
    for (int kind = 0; kind < 3; ++kind) {
        if (counts[kind] > counts[dominant])
            dominant = kind;
        kinds += counts[kind] > 0;
    }
    summary.dominant = LineEnding(dominant);
    summary.mixed = kinds > 1;
    return summary;
}

bool convertLineEndings(QTextDocument& document, LineEnding ending) {
    const int wanted = int(ending);
    QTextCursor cursor(&document);
    bool changed = false;
    // Runs of neighbouring blocks with one format are changed together: a
    // plain text has few distinct block formats, so few changes are recorded.
    QTextBlock block = document.begin();
    while (block.isValid()) {
        const int kind = precedingLineBreakKind(block);
        if (!isLineEnding(kind) || kind == wanted) {
            block = block.next();
            continue;
        }
        const QTextBlockFormat format = block.blockFormat();
        QTextBlock last = block;
        // The run grows over following blocks with an identical format, so one setBlockFormat call
        // covers them all; the loop then resumes after the run.
        for (QTextBlock next = block.next(); next.isValid() && next.blockFormat() == format;
             next = next.next())
            last = next;
        // The edit block opens only at the first change, so a document already in that kind
        // records nothing and returns false.
        if (!changed) {
            cursor.beginEditBlock();
            changed = true;
        }
        QTextBlockFormat converted = format;
        setPrecedingLineBreakKind(converted, wanted);
        cursor.setPosition(block.position());
        // The selection runs from the first block's start to the last block's start, so it touches
        // every block of the run, and setBlockFormat applies to each of them.
        cursor.setPosition(last.position(), QTextCursor::KeepAnchor);
        cursor.setBlockFormat(converted);
        block = last.next();
    }
    if (changed)
        cursor.endEditBlock();
    return changed;
}
