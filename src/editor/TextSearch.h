#pragma once

#include <QStringView>

#include <optional>
#include <vector>

// Plain-text search of the find bar, free of widgets. Offsets are UTF-16 units.
namespace TextSearch {

// Start offsets of the non-overlapping occurrences of `needle`, in order.
// An empty needle has none.
std::vector<int> findAll(QStringView text, QStringView needle, bool matchCase);

// The match to go to from a selection [selStart, selEnd): forward, the first
// match starting at or after selEnd (or at selStart when `inclusive`, which
// incremental typing uses); backward, the last match starting before
// selStart. Wraps around when `wrap`; nothing when there is no match.
std::optional<int> nextMatch(const std::vector<int>& matches, int selStart, int selEnd,
                             bool inclusive, bool wrap);
std::optional<int> previousMatch(const std::vector<int>& matches, int selStart, bool wrap);

} // namespace TextSearch
