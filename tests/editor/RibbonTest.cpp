/*
 * Tests the editing ribbon, which lays its groups of controls out in one row when the width allows
 * and otherwise in two rows, split where the ribbon stays narrowest. It also covers the separators
 * between neighbours in a row, palette colours pushed to the controls, symbol buttons that show an
 * icon or their text, and an editor window that fits the ribbon's height to its width. Fixed-size
 * blocks make each group's size exact, so the expected frames follow from the margins and gaps: 14
 * left and right, 17 between groups, 9 above and below, and 6 between rows.
 */
#include "support/TestEnvironment.h"

#include "editor/EditingRibbon.h"
#include "editor/EditorController.h"
#include "platform/SymbolIcons.h"
#include "themes/BuiltInThemes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// A control of a fixed size: its group's fitting size is exactly that.
QWidget* block(int width, int height) {
    // A fixed size sets the minimum and maximum to the same value, so the layout can neither
    // stretch nor shrink the block.
    auto* w = new QWidget;
    w->setFixedSize(width, height);
    return w;
}

class RibbonTest : public QuorvelTest {};

TEST_F(RibbonTest, GroupsAreLaidOutInOneRowOrTheBestTwoRows) {
    EditingRibbon ribbon({{block(100, 24)}, {block(100, 22)}, {block(100, 24)}});
    ribbon.show();
    // 14 + 100 + 17 + 100 + 17 + 100 + 14 = 362.
    EXPECT_EQ(ribbon.oneRowWidth(), 362);
    // The wider row of the narrowest split is 14 + 100 + 17 + 100 + 14 = 245, whichever pair of
    // groups shares a row.
    EXPECT_EQ(ribbon.minimumWidth(), 245);
    // rows holds each row's range of groups; {0, 1} then {1, 3} puts group 0 alone and groups 1
    // and 2 together, so the second index is one past the row's last group.
    struct Case {
        int width;
        std::vector<RibbonLayout::Row> rows;
        double height;
        std::vector<QRect> frames;
    };
    const Case cases[] = {
        // Exactly the one-row width: one row, 22 high group centred in the 24 high row.
        {362, {{0, 3}}, 42, {{14, 9, 100, 24}, {131, 10, 100, 22}, {248, 9, 100, 24}}},
        // One point less: the split after the first group (both splits cost 245).
        {361, {{0, 1}, {1, 3}}, 72, {{14, 9, 100, 24}, {14, 40, 100, 22}, {131, 39, 100, 24}}},
        // Far too narrow: still two rows, clipped on the right.
        {50, {{0, 1}, {1, 3}}, 72, {{14, 9, 100, 24}, {14, 40, 100, 22}, {131, 39, 100, 24}}},
    };
    for (const Case& c : cases) {
        // Resizing to the preferred height first means the group geometries checked below are the
        // ones laid out at this width.
        ribbon.resize(c.width, int(ribbon.preferredHeight(c.width)));
        EXPECT_EQ(ribbon.rows(c.width), c.rows) << c.width;
        EXPECT_EQ(ribbon.preferredHeight(c.width), c.height) << c.width;
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(ribbon.groups()[i]->geometry(), c.frames[i]) << c.width << " group " << i;
    }
    // No width yet: one row.
    EXPECT_EQ(ribbon.rows(0).size(), 1u);
    EXPECT_EQ(ribbon.preferredHeight(0), 42);
}

TEST_F(RibbonTest, SeparatorsSitBetweenGroupsButNeverBeforeARowsFirstGroup) {
    EditingRibbon ribbon({{block(100, 24)}, {block(100, 22)}, {block(100, 24)}});
    EditorPalette palette = defaultTheme().palette;
    palette.colors[Role::gutter] = 0x102030;
    palette.colors[Role::divider] = 0xF0E0D0;
    // Distinct gutter and divider colours let a single pixel tell a separator from the background.
    ribbon.setEditorPalette(palette);
    ribbon.show();
    const QColor gutter(0x10, 0x20, 0x30);
    const QColor divider(0xF0, 0xE0, 0xD0);
    // Renders the whole ribbon at its current size on every call, so each check sees the latest
    // layout.
    auto pixel = [&](int x, int y) {
        QImage image(ribbon.size(), QImage::Format_RGB32);
        ribbon.render(&image);
        return QColor(image.pixel(x, y));
    };
    // One row: separators at floor(131 − 8.5) = 122 and floor(248 − 8.5) = 239, 16 high
    // around each group's centre.
    ribbon.resize(400, 42);
    // y 21 is the row's centre, 9 + 24 / 2; a separator 16 high around it covers about y 13 to 28.
    EXPECT_EQ(pixel(122, 21), divider);
    EXPECT_EQ(pixel(122, 13), divider);
    EXPECT_EQ(pixel(122, 28), divider);
    EXPECT_EQ(pixel(122, 31), gutter); // 16 high only
    EXPECT_EQ(pixel(239, 21), divider);
    EXPECT_EQ(pixel(5, 21), gutter); // none before the first group
    EXPECT_EQ(pixel(123, 21), gutter);
    // Two rows: the second row's first group has none before it either.
    ribbon.resize(300, 72);
    EXPECT_EQ(pixel(5, 51), gutter);
    EXPECT_EQ(pixel(122, 21), gutter);
    EXPECT_EQ(pixel(122, 51), divider);
}

TEST_F(RibbonTest, ApplyPaletteRecoloursTheControls) {
    auto* label = new QLabel(QStringLiteral("Font"));
    auto* combo = new QComboBox;
    combo->setEditable(true);
    QAbstractButton* bold = makeSymbolButton(QStringLiteral("bold"), QStringLiteral("Bold"));
    EditingRibbon ribbon({{label, combo}, {bold}});
    // The last built-in theme supplies the colours.
    const EditorTheme dark = builtInThemes().back();
    ribbon.setEditorPalette(dark.palette);
    // After applyPalette, the button and the combo's text take the foreground, the combo's base
    // takes the background, and the label takes the secondary text colour.
    ribbon.applyPalette();
    const QColor foreground = colorForRole(dark.palette, Role::foreground);
    EXPECT_EQ(bold->palette().color(QPalette::ButtonText), foreground);
    EXPECT_EQ(combo->palette().color(QPalette::Text), foreground);
    EXPECT_EQ(combo->palette().color(QPalette::Base), colorForRole(dark.palette, Role::background));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), secondaryTextColor(dark.palette));
}

TEST_F(RibbonTest, SymbolButtonsShowTheThemeIconOrTheirText) {
    // Symbol names map to desktop icon-theme names; an unknown symbol maps to an empty name.
    EXPECT_EQ(SymbolIcons::themeIconName(QStringLiteral("bold")),
              QStringLiteral("format-text-bold"));
    EXPECT_EQ(SymbolIcons::themeIconName(QStringLiteral("list.number")),
              QStringLiteral("view-list-ordered"));
    EXPECT_TRUE(SymbolIcons::themeIconName(QStringLiteral("no.such.symbol")).isEmpty());

    for (const char* symbol : {"bold", "italic", "text.alignleft", "magnifyingglass"}) {
        std::unique_ptr<QAbstractButton> button(
            makeSymbolButton(QString::fromLatin1(symbol), QStringLiteral("Text")));
        EXPECT_EQ(button->toolTip(), QStringLiteral("Text"));
        EXPECT_EQ(button->accessibleName(), QStringLiteral("Text"));
        // Whether an icon exists depends on the installed icon theme, so each symbol is checked
        // against whichever case applies; with an icon the button is fixed at 27 wide.
        if (SymbolIcons::symbolIcon(QString::fromLatin1(symbol), Qt::black).isNull()) {
            EXPECT_TRUE(button->icon().isNull()) << symbol;
        } else {
            EXPECT_FALSE(button->icon().isNull()) << symbol;
            EXPECT_EQ(button->width(), 27) << symbol;
            EXPECT_EQ(button->maximumWidth(), 27) << symbol;
        }
    }
    // An unknown symbol: the text, no fixed width.
    std::unique_ptr<QAbstractButton> unknown(
        makeSymbolButton(QStringLiteral("no.such.symbol"), QStringLiteral("Mystery")));
    EXPECT_TRUE(unknown->icon().isNull());
    EXPECT_EQ(unknown->text(), QStringLiteral("Mystery"));
    EXPECT_EQ(unknown->maximumWidth(), QWIDGETSIZE_MAX);
    // An unknown symbol shows its text, so the button may grow and its size hint is wider than an
    // icon button's.
    EXPECT_GT(unknown->sizeHint().width(), 27);
}

TEST_F(RibbonTest, TheWindowFitsTheRibbonHeightToItsWidth) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("text"));
    EditorController controller(&document, QStringLiteral("t.txt"));
    QWidget* window = controller.window();
    EditingRibbon* ribbon = controller.ribbon();
    // The width at which the ribbon just fits one row; the window is sized around it.
    const int oneRow = int(ribbon->oneRowWidth());
    // Clearing the minimum lets the window be made narrower than its own minimum, down to the
    // two-row and minimum widths below.
    window->setMinimumSize(0, 0);
    window->resize(oneRow + 100, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    const double oneRowHeight = ribbon->preferredHeight(oneRow + 100);
    EXPECT_EQ(ribbon->height(), int(oneRowHeight));
    EXPECT_EQ(ribbon->rows(ribbon->width()).size(), 1u);

    // One point under the one-row width forces two rows and a taller ribbon.
    window->resize(oneRow - 1, 700);
    QApplication::processEvents();
    EXPECT_EQ(ribbon->rows(ribbon->width()).size(), 2u);
    EXPECT_EQ(ribbon->height(), int(ribbon->preferredHeight(oneRow - 1)));
    EXPECT_GT(ribbon->height(), oneRowHeight);

    // Widening again brings the ribbon back to its one-row height.
    window->resize(oneRow + 50, 700);
    QApplication::processEvents();
    EXPECT_EQ(ribbon->height(), int(oneRowHeight));
    // Every group of the second row sits below the first row.
    window->resize(int(ribbon->minimumWidth()), 700);
    QApplication::processEvents();
    const auto rows = ribbon->rows(ribbon->width());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GE(ribbon->groups()[rows[1].first]->y(), ribbon->groups()[0]->geometry().bottom());
    EXPECT_EQ(ribbon->groups()[rows[1].first]->x(), 14);
}

} // namespace
