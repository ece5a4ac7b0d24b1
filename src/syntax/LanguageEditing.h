#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What editing commands need to know about a language: how it comments a
// line out, how it indents, and which characters open a block.

// A language's comment markers. `line` is empty for a language without line
// comments; then `blockStart` / `blockEnd` wrap the text instead. All three
// empty: the language has no comments (JSON, plain text).
struct CommentMarkers {
    QString line;
    QString blockStart;
    QString blockEnd;

    bool isEmpty() const { return line.isEmpty() && blockStart.isEmpty(); }
};

CommentMarkers commentMarkers(const QString& language);

// One level of indentation: a tab, or `width` spaces. A tab shows `width`
// columns wide.
struct Indentation {
    bool tabs = false;
    int width = 4;

    QString unit() const { return tabs ? QStringLiteral("\t") : QString(width, QLatin1Char(' ')); }
    bool operator==(const Indentation&) const = default;
};

// The indentation a language gets when its file does not show one: tabs for
// Go and Makefiles, four spaces otherwise.
Indentation defaultIndentation(const QString& language);

// The indentation a text already uses, read from its leading white space
// (the first 2,000 indented lines at most); nothing when no line is indented.
std::optional<Indentation> detectIndentation(QStringView text);

// Whether a line whose last non-blank character is `last` opens a block in
// `language`, so the next line gets one more level.
bool opensBlock(const QString& language, QChar last);
