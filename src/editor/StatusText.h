#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The position text of the status bar, free of widgets.
namespace StatusText {

inline const QString LineCountSeparator = QStringLiteral("   \u00B7   ");
inline const QString SelectionSeparator = QStringLiteral("   \u2022   ");

// User-perceived characters (extended grapheme clusters) in `text`.
int graphemeCount(QStringView text);

// "Ln L, Col C   ·   N line(s)" and, for a non-empty selection,
// "   •   S selected". `starts` is the line table of `text` (nullptr when the
// window has no gutter: line 1, one line). Offsets are UTF-16 units; the caret
// is the selection's location clamped to the text.
QString statusLine(QStringView text, int selectionLocation, int selectionLength,
                   const std::vector<int>* starts);

// The label from its numbers; no selection part when `selected` is empty.
QString statusLabel(int line, int column, qsizetype lines, std::optional<int> selected);

// A point size as C's "%g" writes it: 12 → "12", 12.5 → "12.5".
QString formatPointSize(double size);

} // namespace StatusText
