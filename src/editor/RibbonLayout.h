#pragma once

#include <QSizeF>

#include <utility>
#include <vector>

// The row arithmetic of the editing ribbon over the fitting sizes of its
// groups: one row when it fits, otherwise the two-row split whose wider row
// is narrowest (the earliest split on a tie).
namespace RibbonLayout {

inline constexpr double HorizontalInset = 14;
inline constexpr double VerticalInset = 9;
inline constexpr double GroupSpacing = 17;
inline constexpr double RowSpacing = 6;

// A row: the groups [first, last).
using Row = std::pair<std::size_t, std::size_t>;

double rowWidth(const std::vector<QSizeF>& groups, Row row);
double rowHeight(const std::vector<QSizeF>& groups, Row row);
std::vector<Row> bestTwoRowSplit(const std::vector<QSizeF>& groups);
std::vector<Row> rows(const std::vector<QSizeF>& groups, double width);
double preferredHeight(const std::vector<QSizeF>& groups, double width);
// The wider row of the best two-row split.
double minimumWidth(const std::vector<QSizeF>& groups);

} // namespace RibbonLayout
