/*
 * Computes the editor window's layout as plain arithmetic over sizes, with no widgets involved.
 * PaneLayout stacks the status bar, the divider, an optional console and the body upwards from y =
 * 0, and `flipped` mirrors any such rectangle into y-down coordinates for a given height.
 * SplitGeometry places the sidebar and editor side by side and clamps drag positions.
 * WindowGeometry derives the minimum and initial content sizes from ribbon widths.
 */
#include "EditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace PaneLayout {

Frames layoutPanes(QSizeF size, bool consoleShown) {
    const double w = size.width();
    const double h = size.height();
    // Example: H = 500 gives floor(175) = 175; H = 1000 gives 350, capped to 240.
    const double c = consoleShown ? std::min(std::floor(0.35 * h), ConsoleMaximumHeight) : 0.0;
    const double bottom = StatusBarHeight + DividerHeight;
    Frames f;
    if (consoleShown)
        f.console = QRectF(0, bottom, w, c);
    f.footer = QRectF(0, 0, w, StatusBarHeight);
    f.divider = QRectF(0, StatusBarHeight, w, DividerHeight);
    // The body starts above the console and is clamped at zero, so H = 20 gives height 0, not a
    // negative one.
    f.body = QRectF(0, bottom + c, w, std::max(h - bottom - c, 0.0));
    return f;
}

QRectF flipped(const QRectF& rect, double height) {
    // Example: a 29-high rectangle at y = 0 in a 500-high view lands at y = 471.
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace PaneLayout

namespace SplitGeometry {

Frames initialFrames(QSizeF size, double t) {
    const double w = size.width();
    const double h = size.height();
    return {QRectF(0, 0, InitialSidebarWidth, h),
            QRectF(InitialSidebarWidth + t, 0, std::max(w - InitialSidebarWidth - t, 0.0), h)};
}

Frames resizedFrames(double sidebarWidth, QSizeF size, double t) {
    const double h = size.height();
    const double available = size.width() - t;
    // The upper bound never drops below 180. Example: width 401 and t = 1 give available 400 and
    // bound max(100, 180) = 180, so the editor gets only 220.
    const double side = std::min(std::max(sidebarWidth, MinimumSidebarWidth),
                                 std::max(available - MinimumEditorWidth, MinimumSidebarWidth));
    return {QRectF(0, 0, side, h), QRectF(side + t, 0, std::max(available - side, 0.0), h)};
}

double minimumPosition(double proposed) {
    return std::max(proposed, MinimumSidebarWidth);
}

double maximumPosition(double proposed, double width, double t) {
    return std::min(proposed, width - MinimumEditorWidth - t);
}

double constrainedPosition(double proposed, double width, double t) {
    // The minimum is applied last, so it wins. Example: width 400 and t = 1 cap at 99, and the
    // result is still 180.
    return minimumPosition(maximumPosition(minimumPosition(proposed), width, t));
}

QRectF dividerHitRect(const QRectF& d) {
    // Only the x edges grow; the height stays that of the drawn divider.
    return d.adjusted(-DividerHitSlop, 0, DividerHitSlop, 0);
}

} // namespace SplitGeometry

namespace WindowGeometry {

QSizeF minimumContentSize(double ribbonMinimumWidth) {
    return QSizeF(std::max(720.0, ribbonMinimumWidth), 400);
}

QSizeF initialContentSize(std::optional<double> screenVisibleWidth, double ribbonOneRowWidth,
                          double ribbonMinimumWidth) {
    if (!screenVisibleWidth)
        return QSizeF(DefaultWidth, DefaultHeight);
    const double natural = std::max(1040.0, ribbonOneRowWidth);
    // Example: screen 1000 and ribbon 900 give natural 1040 and width min(1040, 952) = 952.
    const double width = std::min(natural, *screenVisibleWidth - 48);
    // The minimum beats the screen cap: a 700-wide screen gives 652, raised to at least 720.
    return QSizeF(std::max(width, minimumContentSize(ribbonMinimumWidth).width()), DefaultHeight);
}

} // namespace WindowGeometry
