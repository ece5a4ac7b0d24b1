#include "StatusText.h"

#include "LineTable.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace StatusText {

int graphemeCount(QStringView text) {
    if (text.isEmpty())
        return 0;
    // Plain ASCII without CR has one cluster per unit; skip the finder for it.
    bool simple = true;
    for (const QChar c : text) {
        // Code units of 0x7F and above, together with CR (since CR LF is a single cluster), need
        // the boundary finder.
        if (c.unicode() >= 0x7F || c == u'\r') {
            simple = false;
            break;
        }
    }
    if (simple)
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    int count = 0;
    // Each boundary after the start closes one cluster. For example, "e" + U+0301 + "x" counts 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString statusLine(QStringView text, int selectionLocation, int selectionLength,
                   const std::vector<int>* starts) {
    const int length = int(text.size());
    const int caret = std::clamp(selectionLocation, 0, length);
    int line = 1;
    int lineStart = 0;
    if (starts) {
        const auto found = LineTable::lineNumber(*starts, caret);
        line = found.first;
        // The line start is capped at the caret so the column span is never negative.
        lineStart = std::min(found.second, caret);
    }
    // For example, a caret after "a" + "e" + U+0301 (three units) gives Col 3.
    const int column = graphemeCount(text.mid(lineStart, caret - lineStart)) + 1;
    const qsizetype lines = starts ? qsizetype(starts->size()) : 1;

    std::optional<int> selected;
    if (selectionLength > 0) {
        // The selection end is clipped to the text, so a length running past the end counts only
        // what exists.
        const int end = std::min(caret + selectionLength, length);
        selected = graphemeCount(text.mid(caret, end - caret));
    }
    return statusLabel(line, column, lines, selected);
}

QString statusLabel(int line, int column, qsizetype lines, std::optional<int> selected) {
    QString label = u"Ln " % QString::number(line) % u", Col " % QString::number(column) %
                    LineCountSeparator % QString::number(lines) %
                    (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
    if (selected)
        label += SelectionSeparator % QString::number(*selected) % u" selected";
    return label;
}

QString formatPointSize(double size) {
    return QString::asprintf("%g", size);
}

} // namespace StatusText
