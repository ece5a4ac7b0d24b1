#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class QTextEdit;

// The character and paragraph formatting commands of the editor window. Each
// acts on the text view's selection, run by run, as one undoable step, or on
// the typing attributes when nothing is selected. The commands leave the
// focus in the text view; the window refreshes its font controls afterwards.
namespace FormattingCommands {

inline const QString SystemMonospace = QStringLiteral("System Monospace");
inline constexpr double MinimumPointSize = 6;
inline constexpr double MaximumPointSize = 288;
inline constexpr double IndentStep = 24;
inline const QString BulletMarker = QStringLiteral("\u2022 ");

enum FontTrait { Italic = 1, Bold = 2 };
enum class LineStyle { Underline, Strikethrough };

// The font used where a run or the typing attributes carry none: the 14-point
// monospaced system font, regular weight.
QFont fallbackFont();
// The font a format shows: its own properties over the fallback font.
QFont fontOf(const QTextCharFormat& format);
// Bold (2) and italic (1) bits of a font.
int traitsOf(const QFont& font);

using CharTransform = std::function<QTextCharFormat(const QTextCharFormat&)>;
using BlockTransform = std::function<QTextBlockFormat(const QTextBlockFormat&)>;

// Replaces the character format of every attribute run of the selection with
// the transform of it (one undo step), or the typing attributes when the
// selection is empty. A read-only view changes nothing.
void applyToSelection(QTextEdit* view, const CharTransform& transform);
// The same over the paragraph formats of the blocks the selection touches;
// with a caret the caret's paragraph (the format the next typed text gets).
// Each block keeps the kind of line break recorded for it.
void applyToParagraphs(QTextEdit* view, const BlockTransform& transform);

// The attributes at the selection's first character, or the typing
// attributes for an empty selection.
QTextCharFormat currentAttributes(const QTextEdit* view);

void changeFamily(QTextEdit* view, const QString& title);
// The point size of a size box text: the whole text a decimal number from 6
// to 288; none for anything else (spaces around it included).
std::optional<double> parsePointSize(const QString& text);
// Applies the size of `text`; false (nothing changed) when it is not valid.
bool changeSize(QTextEdit* view, const QString& text);
// The first character decides: bold there → the selection loses bold,
// otherwise all of it becomes bold. Likewise for italic.
void toggleFontTrait(QTextEdit* view, FontTrait trait);
void toggleLineStyle(QTextEdit* view, LineStyle style);
void setBackground(QTextEdit* view, const QColor& color);
// Every run gets the default text attributes; touched paragraphs lose their
// paragraph style.
void clearFormatting(QTextEdit* view);
void align(QTextEdit* view, Qt::Alignment alignment);
// Head and first-line indents of whole paragraphs move by `delta`, never
// below 0. The selection is kept.
void adjustIndent(QTextEdit* view, double delta);
// Adds "• " (or "N. " for line N of the block) to every unmarked line of the
// paragraphs the selection touches, or removes the markers when every line
// already has one.
void toggleList(QTextEdit* view, bool numbered);

} // namespace FormattingCommands
