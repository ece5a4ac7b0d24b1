#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

// The button arithmetic of the run toolbar: buttons side by side from the
// left, vertically centred, with their titles when all of them fit and as
// narrow symbol-only buttons otherwise.
namespace RunToolbarLayout {

inline constexpr double Inset = 8;
inline constexpr double Gap = 5;
inline constexpr double ButtonHeight = 24;
inline constexpr double CompactWidth = 32;

// The width the buttons need with their titles: both insets, the gaps and
// every labelled width.
double neededWidth(const std::vector<double>& labeledWidths);
bool isCompact(const std::vector<double>& labeledWidths, double width);
// One frame per button, in the toolbar's coordinates (y downwards).
std::vector<QRectF> buttonFrames(const std::vector<double>& labeledWidths, QSizeF size);

} // namespace RunToolbarLayout
