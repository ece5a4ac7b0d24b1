/*
 * Checks pure layout arithmetic for the editor window: pane frames stacked from the footer upward,
 * flipped to put the status bar at the bottom, and sidebar and editor frames for the split view.
 * It also covers the limits on dragging the divider, initial window sizes for a given screen
 * width, and how ribbon items are broken into rows. Each test feeds sizes in and compares the
 * rectangles or numbers that come back, so every expected value can be traced by hand.
 */
#include "editor/EditorGeometry.h"
#include "editor/RibbonLayout.h"

#include <gtest/gtest.h>

namespace {

// One pane layout case: the window height, whether the console is shown, and the expected body and
// console frames.
struct PaneCase {
    double height;
    bool console;
    QRectF body;
    QRectF console_;
};

TEST(EditorGeometryTest, LayoutPanesFromTheBottomUp) {
    // The footer takes 29 points and the divider 1, so the body starts at 30. The console heights
    // fit 35% of the height, floored and capped at 240, and the body gets the rest. For example,
    // 720 − 30 − 240 = 450.
    const PaneCase cases[] = {
        {720, false, QRectF(0, 30, 800, 690), QRectF()},
        {720, true, QRectF(0, 270, 800, 450), QRectF(0, 30, 800, 240)}, // 252 capped at 240
        {400, true, QRectF(0, 170, 800, 230), QRectF(0, 30, 800, 140)}, // floor(140)
        {401, true, QRectF(0, 170, 800, 231), QRectF(0, 30, 800, 140)}, // floor(140.35)
        {20, false, QRectF(0, 30, 800, 0), QRectF()},                   // never negative
        {20, true, QRectF(0, 37, 800, 0), QRectF(0, 30, 800, 7)},
    };
    for (const PaneCase& c : cases) {
        const auto f = PaneLayout::layoutPanes(QSizeF(800, c.height), c.console);
        EXPECT_EQ(f.footer, QRectF(0, 0, 800, 29));
        EXPECT_EQ(f.divider, QRectF(0, 29, 800, 1));
        EXPECT_EQ(f.body, c.body) << c.height << " console " << c.console;
        EXPECT_EQ(f.console, c.console_) << c.height << " console " << c.console;
    }
}

TEST(EditorGeometryTest, FlippedRectanglesPutTheStatusBarAtTheBottom) {
    const auto f = PaneLayout::layoutPanes(QSizeF(800, 720), false);
    // Flipping maps y to height − y − h; the footer goes from y 0 to 720 − 0 − 29 = 691.
    EXPECT_EQ(PaneLayout::flipped(f.footer, 720), QRectF(0, 691, 800, 29));
    EXPECT_EQ(PaneLayout::flipped(f.divider, 720), QRectF(0, 690, 800, 1));
    EXPECT_EQ(PaneLayout::flipped(f.body, 720), QRectF(0, 0, 800, 690));
}

TEST(EditorGeometryTest, SplitViewStartsWithA218PointSidebar) {
    const auto f = SplitGeometry::initialFrames(QSizeF(1060, 690), 1);
    EXPECT_EQ(f.sidebar, QRectF(0, 0, 218, 690));
    // The editor starts after the sidebar and the 1-point divider: 1060 − 218 − 1 = 841.
    EXPECT_EQ(f.editor, QRectF(219, 0, 841, 690));
    const auto narrow = SplitGeometry::initialFrames(QSizeF(100, 50), 1);
    EXPECT_EQ(narrow.editor.width(), 0);
}

TEST(EditorGeometryTest, SplitViewResizingKeepsTheSidebarUntilTheEditorWouldGoBelow300) {
    struct Case {
        double sidebar;
        double width;
        double expectSidebar;
        double expectEditor;
    };
    // The editor keeps 300 points and the sidebar at least 180. For a width of 500, the sidebar is
    // 500 − 1 − 300 = 199; below 481, the editor absorbs the shortfall instead.
    const Case cases[] = {
        {218, 1000, 218, 781}, {218, 519, 218, 300}, // exactly enough
        {218, 500, 199, 300},                        // the editor keeps 300, the sidebar gives way
        {218, 481, 180, 300},  {218, 400, 180, 219}, // never narrower than 180
        {150, 1000, 180, 819},                       // a too-narrow sidebar widens to 180
        {600, 1000, 600, 399}, {600, 800, 499, 300},
        {218, 100, 180, 0}, // the editor never negative
    };
    for (const Case& c : cases) {
        const auto f = SplitGeometry::resizedFrames(c.sidebar, QSizeF(c.width, 500), 1);
        EXPECT_EQ(f.sidebar, QRectF(0, 0, c.expectSidebar, 500)) << c.sidebar << " " << c.width;
        EXPECT_EQ(f.editor, QRectF(c.expectSidebar + 1, 0, c.expectEditor, 500))
            << c.sidebar << " " << c.width;
    }
}

TEST(EditorGeometryTest, DividerDragLimitsAndHitArea) {
    // 600 wide, 1-point divider: the sidebar can be dragged between 180 and 299.
    EXPECT_EQ(SplitGeometry::minimumPosition(100), 180);
    EXPECT_EQ(SplitGeometry::minimumPosition(250), 250);
    // The sidebar can be at most 600 − 1 − 300 = 299 wide; a smaller value passes unchanged.
    EXPECT_EQ(SplitGeometry::maximumPosition(350, 600, 1), 299);
    EXPECT_EQ(SplitGeometry::maximumPosition(250, 600, 1), 250);
    EXPECT_EQ(SplitGeometry::constrainedPosition(10, 600, 1), 180);
    EXPECT_EQ(SplitGeometry::constrainedPosition(1000, 600, 1), 299);
    // At a width of 300 the upper limit would be −1, and the 180 minimum wins.
    EXPECT_EQ(SplitGeometry::constrainedPosition(1000, 300, 1), 180);
    // The hit area spreads 3 points to either side of the 1-point divider.
    EXPECT_EQ(SplitGeometry::dividerHitRect(QRectF(218, 0, 1, 500)), QRectF(215, 0, 7, 500));
}

TEST(EditorGeometryTest, WindowSizesForScreenWidths) {
    struct Case {
        std::optional<double> screen;
        double oneRow;
        double minimum;
        QSizeF expected;
    };
    // In all these cases the height is 720. A narrow screen gives its width less 48, and the
    // result never drops below the ribbon's minimum or below 720.
    const Case cases[] = {
        {1920, 980, 600, QSizeF(1040, 720)},
        {1920, 1200, 700, QSizeF(1200, 720)}, // a wider ribbon asks for more
        {900, 980, 600, QSizeF(852, 720)},    // 900 − 48
        {900, 1200, 880, QSizeF(880, 720)},   // the ribbon's minimum width wins
        {700, 980, 600, QSizeF(720, 720)},    // never below 720
        {std::nullopt, 1500, 900, QSizeF(1060, 720)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowGeometry::initialContentSize(c.screen, c.oneRow, c.minimum), c.expected)
            << c.screen.value_or(-1) << " " << c.oneRow;
    EXPECT_EQ(WindowGeometry::minimumContentSize(600), QSizeF(720, 400));
    // Widths above 720 are kept as given, fractions included.
    EXPECT_EQ(WindowGeometry::minimumContentSize(812.5), QSizeF(812.5, 400));
}

TEST(EditorGeometryTest, RibbonRowsSplitWhereTheWiderRowIsNarrowest) {
    const std::vector<QSizeF> three{{100, 24}, {100, 22}, {100, 24}};
    // The expected widths fit the item widths summed, plus 17 per gap and 28 of padding: 300 + 34
    // + 28 = 362.
    EXPECT_EQ(RibbonLayout::rowWidth(three, {0, 3}), 362);
    EXPECT_EQ(RibbonLayout::rows(three, 362).size(), 1u);
    EXPECT_EQ(RibbonLayout::rows(three, 0).size(), 1u); // no width yet: one row
    const auto split = RibbonLayout::rows(three, 361);
    ASSERT_EQ(split.size(), 2u);
    // Either split's wider row holds two items, 200 + 17 + 28 = 245, so the tie goes to the first
    // split.
    EXPECT_EQ(split[0], RibbonLayout::Row(0, 1)); // both splits cost 245; the earlier wins
    EXPECT_EQ(RibbonLayout::minimumWidth(three), 245);

    const std::vector<QSizeF> four{{300, 24}, {50, 22}, {50, 22}, {50, 22}};
    EXPECT_EQ(RibbonLayout::rowWidth(four, {0, 4}), 529);
    // One wide item alone costs 328, less than any row holding it together with others.
    EXPECT_EQ(RibbonLayout::rows(four, 528)[0], RibbonLayout::Row(0, 1));
    EXPECT_EQ(RibbonLayout::minimumWidth(four), 328);

    const std::vector<QSizeF> two{{200, 24}, {200, 22}};
    // At 300 the two items need 445 and do not fit one row, so the heights stack: 18 + 24 + 22 +
    // 6. At 1000 they share one row.
    EXPECT_EQ(RibbonLayout::preferredHeight(two, 300), 70); // ceil(18 + 46 + 6)
    EXPECT_EQ(RibbonLayout::preferredHeight(two, 1000), 42);
}

} // namespace
