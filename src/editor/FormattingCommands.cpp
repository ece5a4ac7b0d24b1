/*
 * Rich-text formatting commands for a QTextEdit; most pass a small transform of a character or
 * block format to applyToSelection or applyToParagraphs. applyToSelection splits the selection
 * into runs of equal character format. It transforms each run, plus the block character format of
 * the lines that begin inside the selection, and writes them in one edit block; with no selection
 * it changes the view's typing format instead. applyToParagraphs does the same for the block
 * formats of the touched paragraphs. Toggles read the state at the selection start, or the typing
 * format, through currentAttributes to choose on or off for the whole range. toggleList edits the
 * text itself, adding or removing list markers.
 */
#include "FormattingCommands.h"

#include "documents/DocumentReading.h"

#include <QFontDatabase>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace FormattingCommands {

namespace {

// A half-open range [start, end) of document positions that share one character format.
struct Run {
    int start;
    int end;
    QTextCharFormat format;
};

// The maximal ranges of equal character formats inside [start, end).
std::vector<Run> runsIn(QTextDocument* doc, int start, int end) {
    std::vector<Run> runs;
    // Walks blocks from the one holding `start` until one begins at or after `end`.
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(start, fragment.position());
            const int b = std::min(end, fragment.position() + fragment.length());
            // Fragments outside [start, end) clip to an empty span and are skipped.
            if (a >= b)
                continue;
            // A fragment extends the last run only when it starts where that run ends and has the
            // same format. The separator between blocks belongs to no fragment, so runs never join
            // across blocks.
            if (!runs.empty() && runs.back().end == a &&
                runs.back().format == fragment.charFormat())
                runs.back().end = b;
            else
                runs.push_back({a, b, fragment.charFormat()});
        }
    }
    return runs;
}

// The paragraph range of [start, end): from the first touched block's start
// to the last touched block's end, its separator included.
std::pair<int, int> paragraphRange(QTextDocument* doc, int start, int end) {
    const QTextBlock first = doc->findBlock(start);
    // `end` is exclusive, so for a non-empty range the last block is the one holding end - 1; a
    // selection that ends at a line's start leaves that line out.
    const QTextBlock last = doc->findBlock(end > start ? end - 1 : start);
    const int from = first.position();
    // This is where the last block's separator sits. It is included only when a next block exists.
    // Example: with "ab" at 0 (length 3) and "cd" at 3, the range (0, 1) gives from 0 and `to` 2,
    // then 3.
    int to = last.position() + last.length() - 1;
    if (last.next().isValid())
        ++to;
    return {from, std::max(from, to)};
}

// The character format of the character at `position`.
QTextCharFormat formatAt(QTextDocument* doc, int position) {
    const QTextBlock block = doc->findBlock(position);
    // Used for an empty block, or for a position past the last fragment such as the separator,
    // where the last fragment's format is returned.
    QTextCharFormat last = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
        last = fragment.charFormat();
    }
    return last;
}

// Copies only the family, size, weight and italic; underline, strike-out and other properties in
// `format` stay as they are.
void setFontOf(QTextCharFormat& format, const QFont& font) {
    format.setFontFamilies(QStringList{font.family()});
    format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(font.weight());
    format.setFontItalic(font.italic());
}

void finish(QTextEdit* view) {
    // Gives the focus back to the text after a command, for example one run from a toolbar
    // control.
    view->setFocus();
}

} // namespace

QFont fallbackFont() {
    return defaultTextAttributes().font();
}

QFont fontOf(const QTextCharFormat& format) {
    // Starts from the default text font and overrides only the properties the format sets, so an
    // unset family or size keeps the default's.
    QFont font = fallbackFont();
    const QFont own = format.font();
    if (format.hasProperty(QTextFormat::FontFamilies) ||
        format.hasProperty(QTextFormat::FontFamily))
        font.setFamilies(own.families().isEmpty() ? QStringList{own.family()} : own.families());
    // A size of 0 or less counts as unset.
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        font.setPointSizeF(format.fontPointSize());
    if (format.hasProperty(QTextFormat::FontWeight))
        font.setWeight(QFont::Weight(format.fontWeight()));
    if (format.hasProperty(QTextFormat::FontItalic))
        font.setItalic(format.fontItalic());
    return font;
}

int traitsOf(const QFont& font) {
    // DemiBold and any heavier weight count as bold.
    return (font.italic() ? Italic : 0) | (font.weight() >= QFont::DemiBold ? Bold : 0);
}

void applyToSelection(QTextEdit* view, const CharTransform& transform) {
    QTextCursor cursor = view->textCursor();
    if (cursor.hasSelection()) {
        // When read-only or without a document, nothing changes and finish is not called.
        if (view->isReadOnly() || !view->document())
            return;
        QTextDocument* doc = view->document();
        // All runs are collected before any edit, so each transform sees the original formats.
        std::vector<Run> runs = runsIn(doc, cursor.selectionStart(), cursor.selectionEnd());
        for (Run& run : runs)
            run.format = transform(run.format);
        // The paragraph breaks count as selected text too: a line that
        // starts inside the selection (an empty one, or the empty line at
        // the selection's end) takes the format in its block character
        // format, which its height and the text typed there follow.
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        std::vector<std::pair<QTextBlock, QTextCharFormat>> lines;
        for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            // Example: with a selection [3, 10) and blocks at 0, 5 and 10, the block at 5 starts
            // inside; the block at 10 counts only if it is empty.
            const bool startsInside = block.position() >= start && block.position() < end;
            const bool emptyAtEnd = block.position() == end && block.length() == 1;
            if (startsInside || emptyAtEnd)
                lines.emplace_back(block, transform(block.charFormat()));
        }
        QTextCursor edit(doc);
        // Run formats and line formats go into one edit block and undo together.
        edit.beginEditBlock();
        for (const Run& run : runs) {
            edit.setPosition(run.start);
            edit.setPosition(run.end, QTextCursor::KeepAnchor);
            edit.setCharFormat(run.format);
        }
        for (const auto& [block, format] : lines) {
            edit.setPosition(block.position());
            edit.setBlockCharFormat(format);
        }
        edit.endEditBlock();
    } else {
        // With no selection, only the format for the next typed text changes and the document is
        // untouched, so no read-only check is needed.
        view->setCurrentCharFormat(transform(view->currentCharFormat()));
    }
    finish(view);
}

void applyToParagraphs(QTextEdit* view, const BlockTransform& transform) {
    if (view->isReadOnly() || !view->document())
        return;
    QTextDocument* doc = view->document();
    const QTextCursor cursor = view->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Handles the end as paragraphRange does: a selection that ends at a line's start leaves that
    // line out.
    const QTextBlock last = doc->findBlock(end > start ? end - 1 : start);
    QTextCursor edit(doc);
    edit.beginEditBlock();
    // Walks from the first touched block up to and including `last`.
    for (QTextBlock block = doc->findBlock(start); block.isValid(); block = block.next()) {
        // The kind of line break before the block is part of the text, not
        // of its look: whatever the transform gives, the block keeps it.
        QTextBlockFormat format = transform(block.blockFormat());
        setPrecedingLineBreakKind(format, precedingLineBreakKind(block));
        edit.setPosition(block.position());
        edit.setBlockFormat(format);
        if (block == last)
            break;
    }
    edit.endEditBlock();
    finish(view);
}

QTextCharFormat currentAttributes(const QTextEdit* view) {
    const QTextCursor cursor = view->textCursor();
    if (cursor.hasSelection())
        return formatAt(view->document(), cursor.selectionStart());
    return view->currentCharFormat();
}

void changeFamily(QTextEdit* view, const QString& title) {
    if (title.isEmpty())
        return;
    applyToSelection(view, [&title](const QTextCharFormat& run) {
        const QFont font = fontOf(run);
        QFont changed;
        // The system monospace choice takes the platform fixed font, then brings back the run's
        // size and only its bold or italic traits, so any exact weight becomes Bold or Normal.
        if (title == SystemMonospace) {
            changed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            changed.setPointSizeF(font.pointSizeF());
            changed.setWeight((traitsOf(font) & Bold) ? QFont::Bold : QFont::Normal);
            changed.setItalic(traitsOf(font) & Italic);
        } else {
            changed = font;
            // Any other title changes only the family and keeps the size, weight and italic.
            changed.setFamilies(QStringList{title});
        }
        QTextCharFormat format = run;
        setFontOf(format, changed);
        return format;
    });
}

std::optional<double> parsePointSize(const QString& text) {
    // Digits, one point, an exponent: no spaces, signs of the locale, "inf" or "nan".
    static const QRegularExpression decimal(
        QStringLiteral("\\A[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));
    // Accepts "12", "12.", ".5", "+3" and "1e1"; rejects "12 pt" and "1,5".
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale reads the decimal point the same way whatever the user's locale is.
    const double value = QLocale::c().toDouble(text, &ok);
    // Sizes outside the allowed range give nullopt, and the caller changes nothing.
    if (!ok || !std::isfinite(value) || value < MinimumPointSize || value > MaximumPointSize)
        return std::nullopt;
    return value;
}

bool changeSize(QTextEdit* view, const QString& text) {
    const std::optional<double> size = parsePointSize(text);
    // Returns false so the caller knows the text was not a size; the selection is left as it was.
    if (!size)
        return false;
    applyToSelection(view, [points = *size](const QTextCharFormat& run) {
        QFont font = fontOf(run);
        font.setPointSizeF(points);
        QTextCharFormat format = run;
        setFontOf(format, font);
        return format;
    });
    return true;
}

void toggleFontTrait(QTextEdit* view, FontTrait trait) {
    // The trait is removed only if the first selected character, or the typing format, already has
    // it. The whole selection then gets the same result, so a mixed selection that starts plain
    // becomes all bold.
    const bool remove = (traitsOf(fontOf(currentAttributes(view))) & trait) == trait;
    applyToSelection(view, [trait, remove](const QTextCharFormat& run) {
        QFont font = fontOf(run);
        // Sets Normal or Bold outright, so any other weight in the run is lost.
        if (trait == Bold)
            font.setWeight(remove ? QFont::Normal : QFont::Bold);
        else
            font.setItalic(!remove);
        QTextCharFormat format = run;
        setFontOf(format, font);
        return format;
    });
}

void toggleLineStyle(QTextEdit* view, LineStyle style) {
    const QTextCharFormat current = currentAttributes(view);
    const bool on =
        style == LineStyle::Underline
            ? current.underlineStyle() != QTextCharFormat::NoUnderline || current.fontUnderline()
            : current.fontStrikeOut();
    applyToSelection(view, [style, on](const QTextCharFormat& run) {
        QTextCharFormat format = run;
        if (style == LineStyle::Underline) {
            // Both underline properties are cleared, so neither one can keep a line showing after
            // removal.
            format.clearProperty(QTextFormat::TextUnderlineStyle);
            format.clearProperty(QTextFormat::FontUnderline);
            if (!on)
                format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        } else {
            format.clearProperty(QTextFormat::FontStrikeOut);
            if (!on)
                format.setFontStrikeOut(true);
        }
        return format;
    });
}

void setBackground(QTextEdit* view, const QColor& color) {
    applyToSelection(view, [color](const QTextCharFormat& run) {
        QTextCharFormat format = run;
        format.setBackground(color);
        return format;
    });
}

void clearFormatting(QTextEdit* view) {
    // With no selection, only the typing format is reset and paragraph formats stay as they are.
    const QTextCharFormat defaults = defaultTextAttributes();
    if (!view->textCursor().hasSelection()) {
        view->setCurrentCharFormat(defaults);
        finish(view);
        return;
    }
    if (view->isReadOnly())
        return;
    QTextCursor group(view->document());
    // The outer edit block joins the character reset and the paragraph reset, each its own edit
    // block, into one undo step.
    group.beginEditBlock();
    applyToSelection(view, [&defaults](const QTextCharFormat&) { return defaults; });
    // Block formats go back to defaults, except for the preceding line-break kind, which
    // applyToParagraphs keeps.
    applyToParagraphs(view, [](const QTextBlockFormat&) { return QTextBlockFormat(); });
    group.endEditBlock();
}

void align(QTextEdit* view, Qt::Alignment alignment) {
    applyToParagraphs(view, [alignment](const QTextBlockFormat& paragraph) {
        QTextBlockFormat format = paragraph;
        format.setAlignment(alignment);
        return format;
    });
}

void adjustIndent(QTextEdit* view, double delta) {
    applyToParagraphs(view, [delta](const QTextBlockFormat& paragraph) {
        // The first line starts at leftMargin + textIndent, the others at leftMargin.
        const double head = paragraph.leftMargin();
        const double firstLine = head + paragraph.textIndent();
        const double newHead = std::max(head + delta, 0.0);
        const double newFirstLine = std::max(firstLine + delta, 0.0);
        QTextBlockFormat format = paragraph;
        format.setLeftMargin(newHead);
        // textIndent is stored relative to the new head, which keeps the first line at
        // newFirstLine.
        format.setTextIndent(newFirstLine - newHead);
        return format;
    });
}

void toggleList(QTextEdit* view, bool numbered) {
    QTextDocument* doc = view->document();
    if (!doc || view->isReadOnly())
        return;
    // A number marker is digits, a point and a space at the line start; a bullet marker is U+2022
    // followed by a space.
    static const QRegularExpression numberPattern(QStringLiteral("[0-9]+\\. "));
    static const QRegularExpression bulletPattern(QStringLiteral("\u2022 "));
    const QRegularExpression& pattern = numbered ? numberPattern : bulletPattern;

    const QTextCursor cursor = view->textCursor();
    const bool hadSelection = cursor.hasSelection();
    const int caret = cursor.position();
    const auto [paraStart, paraEnd] =
        paragraphRange(doc, cursor.selectionStart(), cursor.selectionEnd());
    QTextCursor range(doc);
    range.setPosition(paraStart);
    range.setPosition(paraEnd, QTextCursor::KeepAnchor);
    const QString block = range.selectedText(); // paragraph breaks as U+2029
    const int paraLength = paraEnd - paraStart;

    struct Line {
        int index;
        int start;
        int matchLength; // 0: no marker
    };
    std::vector<Line> lines;
    auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
    };
    // An empty range, such as an empty paragraph, is one unmarked line at offset 0.
    if (block.isEmpty()) {
        lines.push_back({0, 0, 0});
    } else {
        // Splits at every break character; the last line runs to the end of the range.
        for (int offset = 0, index = 0; offset < block.size(); ++index) {
            int end = offset;
            while (end < block.size() && !isBreak(block[end]))
                ++end;
            const QRegularExpressionMatch m =
                pattern.match(block.mid(offset, end - offset), 0, QRegularExpression::NormalMatch,
                              QRegularExpression::AnchorAtOffsetMatchOption);
            lines.push_back({index, offset, m.hasMatch() ? int(m.capturedLength()) : 0});
            offset = end < block.size() ? end + 1 : end;
        }
    }
    // If every line is marked, the command removes the markers; otherwise it adds markers to the
    // unmarked lines only, so a mixed range ends fully marked.
    const bool allMarked = std::all_of(lines.begin(), lines.end(),
                                       [](const Line& line) { return line.matchLength > 0; });

    int resultLength = paraLength;
    QTextCursor edit(doc);
    edit.beginEditBlock();
    // Goes from the last line back so earlier offsets stay valid as markers are inserted or
    // removed.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const int at = paraStart + it->start;
        if (allMarked) {
            edit.setPosition(at);
            edit.setPosition(at + it->matchLength, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
            resultLength -= it->matchLength;
        } else if (it->matchLength == 0) {
            const QString marker =
                numbered ? QString::number(it->index + 1) + QStringLiteral(". ") : BulletMarker;
            const QTextCharFormat format =
                it->start >= paraLength ? view->currentCharFormat() : formatAt(doc, at);
            edit.setPosition(at);
            edit.insertText(marker, format);
            // resultLength tracks the range's length after editing, for placing the cursor
            // afterwards.
            resultLength += int(marker.size());
        }
    }
    edit.endEditBlock();

    QTextCursor after(doc);
    if (hadSelection) {
        after.setPosition(paraStart);
        // A selection becomes the whole edited paragraph range.
        after.setPosition(paraStart + resultLength, QTextCursor::KeepAnchor);
    } else {
        // The caret keeps its offset plus the net change, never going before the range start.
        // Example: start 0, length 10, caret 4 and one "• " added gives 0 + max(0, 4 + 12 - 10) =
        // 6.
        after.setPosition(paraStart + std::max(0, (caret - paraStart) + resultLength - paraLength));
    }
    view->setTextCursor(after);
    finish(view);
}

} // namespace FormattingCommands
