#pragma once

#include "HighlightSpan.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// The in-process highlighter of the twelve built-in languages: one ICU expression
// per language, an alternation of the named groups comment, string, number and
// keyword; the group that took part in a match decides its role.
//
// The compiled expressions are built together on first use and shared read-only;
// every call matches with a matcher of its own, so any thread may call.

// The coloured ranges of `text` in `language`, in text order, each with its
// role. Empty for a language without an expression (an extended language,
// "Plain Text", or a built-in one whose expression did not compile).
std::vector<HighlightSpan> regexHighlightSpans(const QString& text, const QString& language);

// The same spans found by the plain scan of the language's whole expression. The
// scan above finds them faster for the languages with a keyword list; this one is
// kept as the reference that it is compared with.
std::vector<HighlightSpan> regexHighlightSpansOfWholeExpression(const QString& text,
                                                                const QString& language);

// The same scan as regexHighlightSpans started at `start` instead of the text's
// start: each span found from there on, in text order, goes to `sink` until it
// returns false. The spans are those of the whole scan only where that scan was at
// rest at `start`: between two of its spans, where nothing it read before `start`
// reached past it. False (and nothing scanned) for a language without an
// expression or a start outside the text.
bool regexHighlightSpansFrom(const QString& text, const QString& language, qsizetype start,
                             const std::function<bool(const HighlightSpan&)>& sink);

// Whether `language` has a compiled expression.
bool hasRegexHighlighter(const QString& language);

// The bytes of backtracking stack a match may take in a text `textLength`
// units long. What a match finds depends on its text and on this allowance.
qint64 regexStackLimit(qsizetype textLength);

// The keyword list of a built-in language: keywords separated by single spaces.
// Swift, Python, JavaScript, TypeScript, JSON, C / C++, Rust and Shell have one.
const QHash<QString, QString>& keywordLists();

// The assembled expression of a built-in language (whether or not it compiled), or
// an empty text for any other name.
QString regexHighlightExpression(const QString& language);
