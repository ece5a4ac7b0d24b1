/*
 * Keeps text and its style runs in step. Each edit changes the QString and then trims, drops or
 * merges runs, so their lengths still add up to the text's size. overwrite is built from truncate
 * and append, and append merges a part into the last run when the styles are equal.
 */
#include "StyledText.h"

#include <algorithm>

namespace {

// Passing both ranges to std::equal also gives false when the run counts differ.
bool sameRuns(const std::vector<StyledRun>& a, const std::vector<StyledRun>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const StyledRun& x, const StyledRun& y) {
                          return x.length == y.length && x.style == y.style;
                      });
}

} // namespace

void StyledText::clear() {
    text.clear();
    runs.clear();
}

void StyledText::append(QStringView part, const AnsiStyle& style) {
    // Skipping empty parts means no zero-length run is ever pushed.
    if (part.isEmpty())
        return;
    text.append(part);
    if (!runs.empty() && runs.back().style == style)
        runs.back().length += int(part.size());
    else
        runs.push_back({int(part.size()), style});
}

void StyledText::append(const StyledText& other, int from) {
    int start = 0;
    for (const StyledRun& run : other.runs) {
        const int end = start + run.length;
        // Runs ending at or before `from` are skipped, and the run that straddles it is cut. With
        // runs 3 and 4 and from 5, units 5 and 6 are appended.
        if (end > from) {
            const int begin = std::max(start, from);
            append(QStringView(other.text).sliced(begin, end - begin), run.style);
        }
        start = end;
    }
}

void StyledText::truncate(int length) {
    if (length >= size())
        return;
    length = std::max(length, 0);
    text.truncate(length);
    int start = 0;
    size_t kept = 0;
    // The run crossing the new length is shortened. With runs 3 and 4 truncated to 5, the runs 3
    // and 2 are kept.
    for (; kept < runs.size() && start < length; ++kept) {
        if (start + runs[kept].length > length)
            runs[kept].length = length - start;
        start += runs[kept].length;
    }
    runs.resize(kept);
}

void StyledText::removeFirst(int count) {
    if (count <= 0)
        return;
    if (count >= size()) {
        clear();
        return;
    }
    text.remove(0, count);
    size_t dropped = 0;
    // Whole runs within `count` are dropped, and the rest comes off the first kept run. With runs
    // 3 and 4 and count 5, one run of 2 remains.
    while (dropped < runs.size() && runs[dropped].length <= count) {
        count -= runs[dropped].length;
        ++dropped;
    }
    runs.erase(runs.begin(), runs.begin() + qsizetype(dropped));
    if (!runs.empty())
        runs.front().length -= count;
}

void StyledText::overwrite(int at, QStringView part, const AnsiStyle& style) {
    if (at >= size()) {
        append(part, style);
        return;
    }
    const int end = at + int(part.size());
    // The part reaches the end, so no tail survives to be saved.
    if (end >= size()) {
        truncate(at);
        append(part, style);
        return;
    }
    // The units past the overwritten range are copied with their styles before truncate cuts them
    // off.
    StyledText tail;
    tail.append(*this, end);
    truncate(at);
    append(part, style);
    append(tail);
}

bool StyledText::operator==(const StyledText& other) const {
    return text == other.text && sameRuns(runs, other.runs);
}
