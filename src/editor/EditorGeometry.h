#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// The window's pane arithmetic, free of widgets. Rectangles of PaneLayout are
// measured with y growing upwards from the bottom edge of the content view;
// `flipped` turns them into widget coordinates (y down).
namespace PaneLayout {

inline constexpr double StatusBarHeight = 29;
inline constexpr double DividerHeight = 1;
inline constexpr double ConsoleMaximumHeight = 240;

struct Frames {
    QRectF body;
    QRectF divider;
    QRectF footer;
    QRectF console; // empty when the console is hidden
};

// Bottom up: the status bar, a 1-point separator, the console when shown
// (min(floor(0.35 H), 240) high) and the body filling the rest, never negative.
Frames layoutPanes(QSizeF size, bool consoleShown);

QRectF flipped(const QRectF& rect, double height);

} // namespace PaneLayout

// Sizing rules of the split view that holds the project sidebar and the
// editor pane (x grows to the right; both frames span the full height).
namespace SplitGeometry {

inline constexpr double InitialSidebarWidth = 218;
inline constexpr double MinimumSidebarWidth = 180;
inline constexpr double MinimumEditorWidth = 300;
inline constexpr double DividerHitSlop = 3;

struct Frames {
    QRectF sidebar;
    QRectF editor;
};

// At construction: a 218-point sidebar and the editor taking what is left.
Frames initialFrames(QSizeF size, double dividerThickness);
// After the view was resized: the sidebar keeps its width while the editor
// keeps at least 300 points, and never gets narrower than 180.
Frames resizedFrames(double sidebarWidth, QSizeF size, double dividerThickness);
// Limits of the divider position while it is dragged.
double minimumPosition(double proposed);
double maximumPosition(double proposed, double width, double dividerThickness);
// A proposed position with both limits applied; the minimum wins when the
// view is too narrow for both.
double constrainedPosition(double proposed, double width, double dividerThickness);
// The area that grabs the mouse: the drawn divider widened by 3 on each side.
QRectF dividerHitRect(const QRectF& drawnDivider);

} // namespace SplitGeometry

// Content sizes of the editor window, from the ribbon's measures.
namespace WindowGeometry {

inline constexpr double DefaultWidth = 1060;
inline constexpr double DefaultHeight = 720;

// (max(720, ribbon minimum width), 400).
QSizeF minimumContentSize(double ribbonMinimumWidth);
// Without a screen, 1060 × 720. Otherwise the width is min(max(1040, one-row
// ribbon width), visible screen width − 48), but at least the minimum width;
// the height is 720.
QSizeF initialContentSize(std::optional<double> screenVisibleWidth, double ribbonOneRowWidth,
                          double ribbonMinimumWidth);

} // namespace WindowGeometry
