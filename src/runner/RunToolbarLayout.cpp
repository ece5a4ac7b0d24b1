/*
 * Lays out the run toolbar's buttons. neededWidth adds the titled widths, gaps and insets,
 * isCompact compares that to the toolbar's width, and buttonFrames places each button left to
 * right.
 */
#include "RunToolbarLayout.h"

#include <numeric>

namespace RunToolbarLayout {

double neededWidth(const std::vector<double>& labeledWidths) {
    // Returned early because size() - 1 would wrap around for an empty, unsigned count.
    if (labeledWidths.empty())
        return 2 * Inset;
    // For titled widths 60 and 70: 5 × 1 + 2 × 8 + 130 = 151.
    return Gap * double(labeledWidths.size() - 1) + 2 * Inset +
           std::accumulate(labeledWidths.begin(), labeledWidths.end(), 0.0);
}

bool isCompact(const std::vector<double>& labeledWidths, double width) {
    return neededWidth(labeledWidths) > width;
}

std::vector<QRectF> buttonFrames(const std::vector<double>& labeledWidths, QSizeF size) {
    const bool compact = isCompact(labeledWidths, size.width());
    const double y = (size.height() - ButtonHeight) / 2;
    std::vector<QRectF> frames;
    frames.reserve(labeledWidths.size());
    double x = Inset;
    for (const double labeled : labeledWidths) {
        // When compact, every button gets CompactWidth, whatever its title's width.
        const double w = compact ? CompactWidth : labeled;
        frames.emplace_back(x, y, w, ButtonHeight);
        x += w + Gap;
    }
    return frames;
}

} // namespace RunToolbarLayout
