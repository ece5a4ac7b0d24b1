#include "LineTable.h"

#include <algorithm>

namespace LineTable {

std::vector<int> lineStarts(QStringView text) {
    std::vector<int> starts;
    starts.reserve(std::size_t(text.size() / 40) + 1);
    starts.push_back(0);
    const char16_t* const data = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        // Every break character is either <= CR or one of three code points
        // above U+0084; most characters fail the first comparison pair.
        if (c > u'\r' && c != 0x0085 && c != 0x2028 && c != 0x2029)
            continue;
        if (c == u'\n' || c == 0x0085 || c == 0x2028 || c == 0x2029) {
            starts.push_back(int(i + 1));
        } else if (c == u'\r') {
            if (i + 1 < n && data[i + 1] == u'\n')
                ++i;
            starts.push_back(int(i + 1));
        }
    }
    return starts;
}

void applyEdit(std::vector<int>& starts, int position, int removed, QStringView added) {
    const int removedEnd = position + removed;
    const int delta = int(added.size()) - removed;
    // Starts in (position, removedEnd] followed a break inside the replaced text.
    auto first = std::upper_bound(starts.begin(), starts.end(), position);
    auto last = std::upper_bound(first, starts.end(), removedEnd);
    for (auto it = last; it != starts.end(); ++it)
        *it += delta;
    std::vector<int> fresh;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const char16_t c = added[i].unicode();
        if (c == 0x2029 || c == 0x2028 || c == 0x0085 || c == u'\n' ||
            (c == u'\r' && !(i + 1 < added.size() && added[i + 1] == u'\n')))
            fresh.push_back(position + int(i) + 1);
    }
    const auto at = starts.erase(first, last);
    starts.insert(at, fresh.begin(), fresh.end());
}

std::pair<int, int> lineNumber(const std::vector<int>& starts, int offset) {
    if (starts.empty())
        return {1, 0};
    // The first element greater than offset; the line is the one before it.
    const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    const std::size_t index = it == starts.begin() ? 0 : std::size_t(it - starts.begin()) - 1;
    return {int(index) + 1, starts[index]};
}

int rulerThickness(std::size_t lineCount) {
    int digits = 1;
    for (std::size_t n = lineCount; n >= 10; n /= 10)
        ++digits;
    return std::max(8 * digits + 19, 44);
}

} // namespace LineTable
