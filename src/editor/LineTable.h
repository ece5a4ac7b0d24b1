#pragma once

#include <QStringView>

#include <utility>
#include <vector>

// The start offset (UTF-16 units) of every line of a text. A line ends after
// LF, CR, CR LF (one break), U+0085, U+2028 or U+2029, and also after U+2029
// as QTextDocument stores its paragraph breaks. The table always begins with 0;
// a text that ends with a line break has an empty, numbered last line.
namespace LineTable {

std::vector<int> lineStarts(QStringView text);

// Brings `starts` up to date after the text [position, position + removed)
// was replaced by `added`, in a text whose line breaks are single characters
// (as a QTextDocument stores them: U+2029, U+2028, U+0085). Entries inside
// the replaced range go, later ones shift, the breaks of `added` come in.
void applyEdit(std::vector<int>& starts, int position, int removed, QStringView added);

// The 1-based line number of `offset` and the start of that line: the last
// entry of `starts` that is <= offset, found by binary search.
std::pair<int, int> lineNumber(const std::vector<int>& starts, int offset);

// The gutter width for a line count: max(8 × decimal digits + 19, 44).
int rulerThickness(std::size_t lineCount);

} // namespace LineTable
