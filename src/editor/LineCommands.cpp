/*
 * Line-level editing commands on a QTextCursor. Each works on the whole lines the selection
 * touches, found by selectedLines. Each change is made through a separate cursor inside one edit
 * block, so a command is a single undo step. Afterwards the caller's cursor or selection is set
 * again from offsets computed before the edit. parseLineColumn and goToLine turn typed text such
 * as "12:5" into a cursor position.
 */
#include "LineCommands.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace LineCommands {

namespace {

struct LineRange {
    QTextBlock first;
    QTextBlock last;
    // From the start of the first line to the end of the last, without the
    // last line's break.
    int start() const { return first.position(); }
    // A block's length counts its trailing break, so subtracting one stops just before it.
    int end() const { return last.position() + last.length() - 1; }
};

LineRange selectedLines(const QTextCursor& cursor) {
    QTextDocument* document = cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    LineRange range{document->findBlock(start), document->findBlock(end)};
    if (end > start && range.last != range.first && end == range.last.position())
        range.last = range.last.previous();
    return range;
}

QTextDocumentFragment fragment(QTextDocument* document, int start, int end) {
    QTextCursor c(document);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c.selection();
}

// Selects from `anchor` to `position`, each clamped to the text.
void select(QTextCursor& cursor, int anchor, int position) {
    // characterCount includes the document's final paragraph separator, so characterCount - 1 is
    // the last valid cursor position.
    const int last = cursor.document()->characterCount() - 1;
    cursor.setPosition(std::clamp(anchor, 0, last));
    cursor.setPosition(std::clamp(position, 0, last), QTextCursor::KeepAnchor);
}

int indentationLength(const QString& text) {
    int i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    return i;
}

bool isBlank(const QString& text) {
    return indentationLength(text) == text.size();
}

} // namespace

void duplicateLines(QTextCursor& cursor) {
    const LineRange range = selectedLines(cursor);
    QTextDocument* document = cursor.document();
    const QTextDocumentFragment lines = fragment(document, range.start(), range.end());
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    // The copy is inserted after the original as a new break followed by the lines, so everything
    // after range.end() moves by the lines' length plus one.
    const int shift = range.end() - range.start() + 1;
    QTextCursor edit(document);
    edit.beginEditBlock();
    edit.setPosition(range.end());
    edit.insertBlock();
    edit.insertFragment(lines);
    edit.endEditBlock();
    // The cursor moves with the copy.
    select(cursor, anchor + shift, position + shift);
}

bool moveLines(QTextCursor& cursor, bool up) {
    const LineRange range = selectedLines(cursor);
    const QTextBlock neighbour = up ? range.first.previous() : range.last.next();
    // At the first line moving up, or the last moving down, there is no neighbour and nothing
    // changes.
    if (!neighbour.isValid())
        return false;
    QTextDocument* document = cursor.document();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    const QTextDocumentFragment lines = fragment(document, range.start(), range.end());
    const int neighbourStart = neighbour.position();
    const int neighbourEnd = neighbour.position() + neighbour.length() - 1;
    const QTextDocumentFragment other = fragment(document, neighbourStart, neighbourEnd);
    const int start = up ? neighbourStart : range.start();
    // The lines and their neighbour are removed together and put back in swapped order with a new
    // break between them. This keeps the break already after the pair where it was.
    const int end = up ? range.end() : neighbourEnd;
    QTextCursor edit(document);
    edit.beginEditBlock();
    edit.setPosition(start);
    edit.setPosition(end, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.insertFragment(up ? lines : other);
    edit.insertBlock();
    edit.insertFragment(up ? other : lines);
    edit.endEditBlock();
    // Moving up, the selection moves back by the neighbour's text and its break. Moving down, it
    // moves forward by the same amount for the neighbour below.
    const int shift = up ? -(neighbour.length()) : neighbourEnd - neighbourStart + 1;
    select(cursor, anchor + shift, position + shift);
    return true;
}

void deleteLines(QTextCursor& cursor) {
    const LineRange range = selectedLines(cursor);
    int start = range.start();
    int end = range.end();
    // On a single-line document neither branch applies: the text is emptied and the one block
    // stays.
    if (range.last.next().isValid())
        ++end; // the last line's break goes too
    else if (range.first.previous().isValid())
        --start; // the last line of the text: the break before it goes
    QTextCursor edit(cursor.document());
    edit.beginEditBlock();
    edit.setPosition(start);
    edit.setPosition(end, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    const QTextBlock block = cursor.document()->findBlock(edit.position());
    // The cursor lands after the indentation of whatever line now sits where the deleted lines
    // began.
    cursor.setPosition(block.position() + indentationLength(block.text()));
}

bool toggleComment(QTextCursor& cursor, const CommentMarkers& markers) {
    // With no markers at all the command reports false; an empty line marker means block markers
    // are used instead.
    if (markers.isEmpty())
        return false;
    const LineRange range = selectedLines(cursor);
    QTextDocument* document = cursor.document();
    QTextCursor edit(document);
    if (markers.line.isEmpty()) {
        // Block markers around the lines' text, inside their indentation.
        const QString firstText = range.first.text();
        const int open = range.first.position() + indentationLength(firstText);
        const QString text = fragment(document, open, range.end()).toPlainText();
        const QString trimmed = text.trimmed();
        edit.beginEditBlock();
        if (trimmed.startsWith(markers.blockStart) && trimmed.endsWith(markers.blockEnd) &&
            trimmed.size() >= markers.blockStart.size() + markers.blockEnd.size()) {
            const int closeAt = open + int(text.lastIndexOf(markers.blockEnd));
            int closeStart = closeAt;
            if (closeStart > open && document->characterAt(closeStart - 1) == u' ')
                --closeStart;
            // The closing marker goes first, so the offset of the opening marker is still valid
            // when it is removed. One space next to each marker goes with it, undoing the spaces
            // that wrapping adds.
            edit.setPosition(closeStart);
            edit.setPosition(closeAt + int(markers.blockEnd.size()), QTextCursor::KeepAnchor);
            edit.removeSelectedText();
            int openEnd = open + int(markers.blockStart.size());
            if (document->characterAt(openEnd) == u' ')
                ++openEnd;
            edit.setPosition(open);
            edit.setPosition(openEnd, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        } else {
            // The closing marker is inserted first for the same reason: inserting at `open` would
            // shift range.end().
            edit.setPosition(range.end());
            edit.insertText(QLatin1Char(' ') + markers.blockEnd);
            edit.setPosition(open);
            edit.insertText(markers.blockStart + QLatin1Char(' '));
        }
        edit.endEditBlock();
        return true;
    }

    // Line markers: take them away when every non-blank line has one.
    bool allCommented = true;
    int column = -1;
    for (QTextBlock b = range.first;; b = b.next()) {
        const QString text = b.text();
        if (!isBlank(text)) {
            const int indent = indentationLength(text);
            // Markers go in at the smallest indentation among the non-blank lines, so they line
            // up. With "  a" and "    b", both get "// " at column 2.
            column = column < 0 ? indent : std::min(column, indent);
            if (!QStringView(text).sliced(indent).startsWith(markers.line))
                allCommented = false;
        }
        if (b == range.last)
            break;
    }
    // Only blank lines were selected: nothing is edited, yet the command still reports it handled
    // the request.
    if (column < 0)
        return true; // only blank lines: nothing to do
    const bool hadSelection = cursor.hasSelection();
    edit.beginEditBlock();
    for (QTextBlock b = range.first;; b = b.next()) {
        const QString text = b.text();
        if (!isBlank(text)) {
            if (allCommented) {
                const int at = indentationLength(text);
                int length = int(markers.line.size());
                // The single space after the marker goes too, mirroring the "marker + space" that
                // commenting inserts.
                if (at + length < text.size() && text[at + length] == u' ')
                    ++length;
                edit.setPosition(b.position() + at);
                edit.setPosition(b.position() + at + length, QTextCursor::KeepAnchor);
                edit.removeSelectedText();
            } else {
                edit.setPosition(b.position() + column);
                edit.insertText(markers.line + QLatin1Char(' '));
            }
        }
        if (b == range.last)
            break;
    }
    edit.endEditBlock();
    // A selection covers the changed lines whole.
    if (hadSelection) {
        const int end = range.last.position() + range.last.length() - 1;
        select(cursor, range.first.position(), end);
    }
    return true;
}

void indentLines(QTextCursor& cursor, const Indentation& indentation) {
    const LineRange range = selectedLines(cursor);
    const QString unit = indentation.unit();
    QTextCursor edit(cursor.document());
    edit.beginEditBlock();
    for (QTextBlock b = range.first;; b = b.next()) {
        // Empty lines stay empty.
        if (b.length() > 1) {
            edit.setPosition(b.position());
            edit.insertText(unit);
        }
        if (b == range.last)
            break;
    }
    edit.endEditBlock();
}

void outdentLines(QTextCursor& cursor, const Indentation& indentation) {
    const LineRange range = selectedLines(cursor);
    QTextCursor edit(cursor.document());
    edit.beginEditBlock();
    for (QTextBlock b = range.first;; b = b.next()) {
        const QString text = b.text();
        int remove = 0;
        // A leading tab is one whole level and is the only thing removed from that line.
        if (!text.isEmpty() && text[0] == u'\t') {
            remove = 1;
        } else {
            while (remove < indentation.width && remove < text.size() && text[remove] == u' ')
                ++remove;
            // A tab after fewer spaces than a level ends the level.
            if (remove < indentation.width && remove < text.size() && text[remove] == u'\t')
                ++remove;
        }
        if (remove > 0) {
            edit.setPosition(b.position());
            edit.setPosition(b.position() + remove, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        if (b == range.last)
            break;
    }
    edit.endEditBlock();
}

QString newLineIndentation(const QTextBlock& block, int positionInBlock, const QString& language,
                           const Indentation& indentation) {
    const QString before = block.text().left(positionInBlock);
    QString indent = before.left(indentationLength(before));
    const QString trimmed = before.trimmed();
    // One more unit is added when opensBlock accepts the last non-blank character before the
    // cursor. Text after the cursor is ignored, as it moves to the new line.
    if (!trimmed.isEmpty() && opensBlock(language, trimmed.back()))
        indent += indentation.unit();
    return indent;
}

std::optional<std::pair<int, int>> parseLineColumn(const QString& text) {
    // At most nine digits, so toInt cannot overflow an int; "12", " 12 : 5 " and "12:" are not all
    // alike, as the colon needs digits after it.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,9})\\s*(?::\\s*(\\d{1,9}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int line = match.captured(1).toInt();
    const int column = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
    // Zero is rejected for either number; an omitted column means column 1.
    if (line < 1 || column < 1)
        return std::nullopt;
    return std::pair{line, column};
}

void goToLine(QTextCursor& cursor, int line, int column) {
    QTextDocument* document = cursor.document();
    QTextBlock block = document->findBlockByNumber(std::clamp(line, 1, document->blockCount()) - 1);
    // The largest offset, block.length() - 1, is the position just before the line's break, its
    // end.
    const int offset = std::clamp(column, 1, block.length()) - 1;
    cursor.setPosition(block.position() + offset);
}

} // namespace LineCommands
