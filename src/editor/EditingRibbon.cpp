/*
 * Lays out groups of formatting controls in a strip that sits in one row when the width allows and
 * wraps into rows otherwise. The strip reports the height that needs for a given width through
 * Qt's height-for-width protocol. The measuring and row choice come from RibbonLayout over each
 * group's size hint. layoutGroups places the group widgets by hand whenever the width changes.
 * applyPalette recolours the controls and any symbol icons from the stored palette.
 */
#include "EditingRibbon.h"

#include "platform/SymbolIcons.h"

#include "themes/ThemeStore.h"
#include "themes/ThemeStyling.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {
const char* const SymbolProperty = "quorvelSymbol";
} // namespace

EditingRibbon::EditingRibbon(const std::vector<std::vector<QWidget*>>& groups, QWidget* parent)
    : QWidget(parent)
    , palette_(ThemeStore::currentTheme().palette) {
    for (const auto& controls : groups) {
        // Each group becomes one child widget with a horizontal layout. The ribbon has no layout
        // of its own; layoutGroups sets these widgets' geometry.
        auto* group = new QWidget(this);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (QWidget* control : controls)
            row->addWidget(control, 0, Qt::AlignVCenter);
        groups_.push_back(group);
    }
    // The fixed vertical policy leaves the height to heightForWidth and to whoever sets the
    // height, such as the window's resizeRibbon.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::vector<QSizeF> EditingRibbon::groupSizes() const {
    std::vector<QSizeF> sizes;
    sizes.reserve(groups_.size());
    for (QWidget* g : groups_)
        sizes.emplace_back(g->sizeHint());
    return sizes;
}

std::vector<RibbonLayout::Row> EditingRibbon::rows(double width) const {
    return RibbonLayout::rows(groupSizes(), width);
}

double EditingRibbon::oneRowWidth() const {
    const auto sizes = groupSizes();
    // The row range {0, count} covers every group, giving the width they need side by side in one
    // row.
    return RibbonLayout::rowWidth(sizes, {0, sizes.size()});
}

double EditingRibbon::preferredHeight(double width) const {
    return RibbonLayout::preferredHeight(groupSizes(), width);
}

double EditingRibbon::minimumWidth() const {
    return RibbonLayout::minimumWidth(groupSizes());
}

// The preferred size is one row wide, at the height that width needs.
QSize EditingRibbon::sizeHint() const {
    const double w = oneRowWidth();
    return QSize(int(w), int(preferredHeight(w)));
}

QSize EditingRibbon::minimumSizeHint() const {
    // Width 0 lets the ribbon be squeezed; the height is what the current width needs.
    return QSize(0, int(preferredHeight(width())));
}

int EditingRibbon::heightForWidth(int width) const {
    return int(preferredHeight(width));
}

void EditingRibbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window fits the height (resizeRibbon); only a new width moves groups.
    if (width() != laidOutWidth_)
        layoutGroups();
}

void EditingRibbon::layoutGroups() {
    // The width is recorded first, so a resize to the same width skips a second layout.
    laidOutWidth_ = width();
    const auto sizes = groupSizes();
    double y = RibbonLayout::VerticalInset;
    for (const RibbonLayout::Row& row : RibbonLayout::rows(sizes, width())) {
        const double h = RibbonLayout::rowHeight(sizes, row);
        double x = RibbonLayout::HorizontalInset;
        for (std::size_t i = row.first; i < row.second; ++i) {
            const QSizeF s = sizes[i];
            // Within a row, each group is centred vertically on that row's height. Example: a row
            // 28 tall holding a group 20 tall puts the group 4 below the row's top.
            groups_[i]->setGeometry(
                QRectF(x, y + (h - s.height()) * 0.5, s.width(), s.height()).toRect());
            x += s.width() + RibbonLayout::GroupSpacing;
        }
        y += h + RibbonLayout::RowSpacing;
    }
    update();
}

void EditingRibbon::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(rect().intersected(event->rect()), colorForRole(palette_, Role::gutter));
    const QColor divider = colorForRole(palette_, Role::divider);
    for (const RibbonLayout::Row& row : rows(width())) {
        // Separators go only between groups in the same row, before each group but the row's
        // first, so no line starts a row.
        for (std::size_t i = row.first + 1; i < row.second; ++i) {
            const QRect g = groups_[i]->geometry();
            const double centre = g.top() + g.height() / 2.0;
            // Each separator is 1 pixel wide and 16 tall, centred on the group's middle and about
            // 8 pixels left of its left edge. floor keeps it on whole pixels.
            p.fillRect(QRectF(std::floor(g.left() - 8.5), centre - 8, 1, 16), divider);
        }
    }
}

void EditingRibbon::applyPalette() {
    for (QWidget* group : groups_) {
        // Only each group's direct children are controls; children of a control, such as a combo
        // box's own parts, are left to the control.
        for (QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                QPalette pal = combo->palette();
                pal.setColor(QPalette::ButtonText, colorForRole(palette_, Role::foreground));
                pal.setColor(QPalette::Text, colorForRole(palette_, Role::foreground));
                // Only an editable box shows a text field, so only that one takes the text
                // background.
                if (combo->isEditable())
                    pal.setColor(QPalette::Base, colorForRole(palette_, Role::background));
                combo->setPalette(pal);
            } else {
                styleControl(control, palette_);
                if (qobject_cast<QCheckBox*>(control)) {
                    // A check box draws its title in the window text colour.
                    QPalette pal = control->palette();
                    pal.setColor(QPalette::WindowText, colorForRole(palette_, Role::foreground));
                    control->setPalette(pal);
                }
                // Only buttons made by makeSymbolButton with an existing icon carry the symbol
                // property. Those are redrawn in the new foreground colour; text-only buttons stay
                // text.
                const QString symbol = control->property(SymbolProperty).toString();
                if (auto* button = qobject_cast<QAbstractButton*>(control);
                    button && !symbol.isEmpty())
                    button->setIcon(symbolIcon(symbol, colorForRole(palette_, Role::foreground)));
            }
        }
    }
    update();
}

QIcon symbolIcon(const QString& symbol, const QColor& color) {
    return SymbolIcons::symbolIcon(symbol, color);
}

QAbstractButton* makeSymbolButton(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    // The first icon uses the button's own text colour; applyPalette later replaces it with the
    // palette's foreground.
    const QIcon icon = symbolIcon(symbol, button->palette().color(QPalette::ButtonText));
    // A symbol that has no icon makes a text button, and leaves no symbol property for
    // applyPalette to redraw.
    if (!icon.isNull()) {
        button->setProperty(SymbolProperty, symbol);
        button->setIcon(icon);
        button->setIconSize(QSize(14, 14));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedWidth(27);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return button;
}
