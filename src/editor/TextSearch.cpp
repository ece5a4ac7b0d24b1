/*
 * Finds where every non-overlapping copy of a needle starts in a text, then picks from that sorted
 * list the next or previous match relative to a selection, wrapping around on request.
 */
#include "TextSearch.h"

#include <algorithm>

namespace TextSearch {

std::vector<int> findAll(QStringView text, QStringView needle, bool matchCase) {
    std::vector<int> out;
    if (needle.isEmpty())
        return out;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(needle, from, cs);
        if (at < 0)
            break;
        out.push_back(int(at));
        // Searching again from the end of the whole match keeps hits from overlapping: "aa" in
        // "aaaa" gives 0 and 2, not 0, 1 and 2.
        from = at + needle.size();
    }
    return out;
}

std::optional<int> nextMatch(const std::vector<int>& matches, int selStart, int selEnd,
                             bool inclusive, bool wrap) {
    if (matches.empty())
        return std::nullopt;
    const int from = inclusive ? selStart : selEnd;
    // lower_bound needs the matches in ascending order, as findAll yields them. With matches {3,
    // 10} and selection [3, 5), inclusive gives 3 and otherwise 10.
    const auto it = std::lower_bound(matches.begin(), matches.end(), from);
    if (it != matches.end())
        return *it;
    if (wrap)
        return matches.front();
    return std::nullopt;
}

std::optional<int> previousMatch(const std::vector<int>& matches, int selStart, bool wrap) {
    if (matches.empty())
        return std::nullopt;
    // The match just before the first one at or after selStart is the last match that starts
    // strictly before it.
    const auto it = std::lower_bound(matches.begin(), matches.end(), selStart);
    if (it != matches.begin())
        return *(it - 1);
    if (wrap)
        return matches.back();
    return std::nullopt;
}

} // namespace TextSearch
