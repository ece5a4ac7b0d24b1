/*
 * Works out the ribbon's rows from the fitting sizes of its groups. Row width adds the group
 * widths, the gaps between groups and both insets. Row height is the tallest group. rows keeps all
 * groups on one row unless a positive width is too narrow, and then uses bestTwoRowSplit.
 * preferredHeight and minimumWidth are both built from those rows.
 */
#include "RibbonLayout.h"

#include <algorithm>
#include <cmath>

namespace RibbonLayout {

double rowWidth(const std::vector<QSizeF>& groups, Row row) {
    double sum = 0;
    for (std::size_t i = row.first; i < row.second; ++i)
        sum += groups[i].width();
    const double count = double(row.second - row.first);
    // There are count − 1 gaps between groups. For example, widths 100 and 50.5 give 150.5 + 17 +
    // 28 = 195.5, which ceil makes 196.
    return std::ceil(sum + GroupSpacing * (count - 1) + 2 * HorizontalInset);
}

double rowHeight(const std::vector<QSizeF>& groups, Row row) {
    double h = 0;
    for (std::size_t i = row.first; i < row.second; ++i)
        h = std::max(h, groups[i].height());
    return h;
}

std::vector<Row> bestTwoRowSplit(const std::vector<QSizeF>& groups) {
    const std::size_t n = groups.size();
    if (n <= 1)
        return {Row{0, n}};
    if (n == 2)
        return {Row{0, 1}, Row{1, 2}};
    std::size_t best = 1;
    double bestCost = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const double cost = std::max(rowWidth(groups, {0, k}), rowWidth(groups, {k, n}));
        // The k == 1 test seeds bestCost from the first split. The strict < then keeps the
        // earliest split when two splits cost the same.
        if (k == 1 || cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return {Row{0, best}, Row{best, n}};
}

std::vector<Row> rows(const std::vector<QSizeF>& groups, double width) {
    const Row all{0, groups.size()};
    // A width of zero or less counts as no limit, so the groups stay on one row.
    if (width > 0 && width < rowWidth(groups, all))
        return bestTwoRowSplit(groups);
    return {all};
}

double preferredHeight(const std::vector<QSizeF>& groups, double width) {
    const std::vector<Row> list = rows(groups, width);
    double sum = 0;
    for (const Row& r : list)
        sum += rowHeight(groups, r);
    // For example, rows 30 and 40 high give 2·9 + 70 + 6·(2 − 1) = 94.
    return std::ceil(2 * VerticalInset + sum + RowSpacing * double(list.size() - 1));
}

double minimumWidth(const std::vector<QSizeF>& groups) {
    double w = 0;
    for (const Row& r : bestTwoRowSplit(groups))
        w = std::max(w, rowWidth(groups, r));
    return w;
}

} // namespace RibbonLayout
