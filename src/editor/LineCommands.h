#pragma once

#include "syntax/LanguageEditing.h"

#include <QString>
#include <QTextCursor>

#include <optional>
#include <utility>

class QTextBlock;

// Commands over whole lines of a text: the lines a cursor's selection touches
// (a selection that ends at the start of a line leaves that line out). Each
// command is one undo step and leaves the cursor on the lines it changed.
namespace LineCommands {

void duplicateLines(QTextCursor& cursor);
// Swaps the selected lines with the line above (`up`) or below; false when
// there is none.
bool moveLines(QTextCursor& cursor, bool up);
void deleteLines(QTextCursor& cursor);
// Comments the lines out with the language's line marker, at the smallest
// indentation among them, or takes the markers away when every non-blank
// line has one. A language with block comments only wraps the lines in them
// (or unwraps them). False when the language has no comments.
bool toggleComment(QTextCursor& cursor, const CommentMarkers& markers);
// One level more or less on every selected line.
void indentLines(QTextCursor& cursor, const Indentation& indentation);
void outdentLines(QTextCursor& cursor, const Indentation& indentation);
// The white space a new line started at `position` of `block` gets: the
// line's own indentation, one level more when the text before the position
// ends with a character that opens a block in `language`.
QString newLineIndentation(const QTextBlock& block, int positionInBlock, const QString& language,
                           const Indentation& indentation);

// "line" or "line:column", both counted from 1; nothing for anything else.
std::optional<std::pair<int, int>> parseLineColumn(const QString& text);
// Puts the cursor at `line` and `column` (from 1), each clamped to the text.
void goToLine(QTextCursor& cursor, int line, int column = 1);

} // namespace LineCommands
