#pragma once

#include "platform/Error.h"

#include <QByteArray>

#include <optional>

class QTextDocument;

// The deepest nesting of RTF groups that a file may have; deeper files are
// refused rather than read in part.
inline constexpr int rtfMaximumGroupDepth = 1000;

// Replaces the contents of `into` with the text and formatting of `rtf`:
// fonts, sizes, bold, italic, underline, strikethrough, text and background
// colours, super- and subscript, paragraph alignment, indents, spacing and
// line height. List markers, field results and table cells are read as the
// plain text they show; pictures, headers, footers, notes and hidden text are
// left out.
//
// Damaged files are read as far as they make sense, as word processors do: a
// truncated file or missing closing braces keep the text read so far, unknown
// control words and oversized values are ignored or clamped. Data that is not
// RTF at all (it does not begin with "{\rtf") or that nests groups deeper than
// rtfMaximumGroupDepth is refused with an error of the Cocoa domain (code 259);
// `into` is then left unchanged. The undo history of `into` is cleared.
std::optional<Error> readRtf(const QByteArray& rtf, QTextDocument& into);
