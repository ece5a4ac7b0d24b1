#pragma once

#include "documents/TextInsertion.h"
#include "platform/Error.h"

#include <QByteArrayView>
#include <QStringList>
#include <QTextFormat>

#include <optional>

class QTextDocument;

// The deepest nesting of RTF groups that a file may have; deeper files are
// refused rather than read in part.
inline constexpr int rtfMaximumGroupDepth = 1000;

// Pictures read from RTF keep the PNG or JPEG data they were read from, so
// that writing them back gives the same bytes.
inline constexpr int rtfPictureDataProperty = QTextFormat::UserProperty + 0x5200;
inline constexpr int rtfPictureJpegProperty = QTextFormat::UserProperty + 0x5201;

// Replaces the contents of `into` with the text and formatting of `rtf`:
// fonts, sizes, bold, italic, underline, strikethrough, text and background
// colours, super- and subscript, paragraph alignment, indents, spacing, line
// height and tab stops, hyperlinks (HYPERLINK fields, as anchors) and PNG and
// JPEG pictures (as images whose resource the document holds). List markers,
// other fields' results and table cells are read as the plain text they show,
// the text of text boxes as paragraphs where the shape is anchored, and an
// embedded object as what it shows (its \result: text or a picture).
// Headers, footers, footnotes, comments, hidden text, pictures in other
// formats, shapes and embedded objects are left out; `losses`, when given,
// receives the names of what was left out, and of tables, which lose their
// layout.
//
// Damaged files are read as far as they make sense, as word processors do: a
// truncated file or missing closing braces keep the text read so far, unknown
// control words and oversized values are ignored or clamped. Binary data
// (\binN) whose length runs past the end takes the rest of the file, and is
// named in `losses` with what it takes. Data that is not
// RTF at all (it does not begin with "{\rtf") or that nests groups deeper than
// rtfMaximumGroupDepth is refused with an error of the Cocoa domain (code 259);
// `into` is then left unchanged. The undo history of `into` is cleared.
//
// With TextInsertion::InSlices a long text (see RtfParagraphs::headParagraphs)
// goes in as a long plain text does: its first paragraphs at once, the rest
// between events by a DocumentTailLoader.
std::optional<Error> readRtf(QByteArrayView rtf, QTextDocument& into, QStringList* losses = nullptr,
                             TextInsertion insertion = TextInsertion::AllAtOnce);
