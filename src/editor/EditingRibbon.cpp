#include "EditingRibbon.h"

#include "themes/ThemeStore.h"
#include "themes/ThemeStyling.h"

#include <QAbstractButton>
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
        auto* group = new QWidget(this);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (QWidget* control : controls)
            row->addWidget(control, 0, Qt::AlignVCenter);
        groups_.push_back(group);
    }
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
    return RibbonLayout::rowWidth(sizes, {0, sizes.size()});
}

double EditingRibbon::preferredHeight(double width) const {
    return RibbonLayout::preferredHeight(groupSizes(), width);
}

double EditingRibbon::minimumWidth() const {
    return RibbonLayout::minimumWidth(groupSizes());
}

QSize EditingRibbon::sizeHint() const {
    const double w = oneRowWidth();
    return QSize(int(w), int(preferredHeight(w)));
}

QSize EditingRibbon::minimumSizeHint() const {
    return QSize(0, int(preferredHeight(width())));
}

int EditingRibbon::heightForWidth(int width) const {
    return int(preferredHeight(width));
}

void EditingRibbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutGroups();
    const int wanted = int(preferredHeight(width()));
    if (minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
}

void EditingRibbon::layoutGroups() {
    const auto sizes = groupSizes();
    double y = RibbonLayout::VerticalInset;
    for (const RibbonLayout::Row& row : RibbonLayout::rows(sizes, width())) {
        const double h = RibbonLayout::rowHeight(sizes, row);
        double x = RibbonLayout::HorizontalInset;
        for (std::size_t i = row.first; i < row.second; ++i) {
            const QSizeF s = sizes[i];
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
        for (std::size_t i = row.first + 1; i < row.second; ++i) {
            const QRect g = groups_[i]->geometry();
            const double centre = g.top() + g.height() / 2.0;
            p.fillRect(QRectF(std::floor(g.left() - 8.5), centre - 8, 1, 16), divider);
        }
    }
}

void EditingRibbon::applyPalette() {
    for (QWidget* group : groups_) {
        for (QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                QPalette pal = combo->palette();
                pal.setColor(QPalette::ButtonText, colorForRole(palette_, Role::foreground));
                pal.setColor(QPalette::Text, colorForRole(palette_, Role::foreground));
                if (combo->isEditable())
                    pal.setColor(QPalette::Base, colorForRole(palette_, Role::background));
                combo->setPalette(pal);
            } else {
                styleControl(control, palette_);
                const QString symbol = control->property(SymbolProperty).toString();
                if (auto* button = qobject_cast<QAbstractButton*>(control);
                    button && !symbol.isEmpty())
                    button->setIcon(symbolIcon(symbol, colorForRole(palette_, Role::foreground)));
            }
        }
    }
    update();
}

namespace {

// Line art on a 16 × 16 grid, drawn at twice the resolution.
void drawSymbol(QPainter& p, const QString& symbol, const QColor& color) {
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    auto lines = [&](std::initializer_list<std::pair<double, double>> spans) {
        double y = 3.5;
        for (const auto& [x1, x2] : spans) {
            p.drawLine(QPointF(x1, y), QPointF(x2, y));
            y += 3;
        }
    };
    auto letter = [&](const QString& text, bool bold, bool italic, bool underline, bool strike) {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setStyleHint(QFont::Serif);
        f.setPixelSize(13);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        f.setStrikeOut(strike);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    };
    if (symbol == u"bold") {
        letter(QStringLiteral("B"), true, false, false, false);
    } else if (symbol == u"italic") {
        letter(QStringLiteral("I"), false, true, false, false);
    } else if (symbol == u"underline") {
        letter(QStringLiteral("U"), false, false, true, false);
    } else if (symbol == u"strikethrough") {
        letter(QStringLiteral("S"), false, false, false, true);
    } else if (symbol == u"textformat") {
        letter(QStringLiteral("T"), false, false, false, false);
        p.drawLine(QPointF(3, 14), QPointF(13, 2));
    } else if (symbol == u"text.alignleft") {
        lines({{2, 14}, {2, 10}, {2, 14}, {2, 9}});
    } else if (symbol == u"text.aligncenter") {
        lines({{2, 14}, {4, 12}, {2, 14}, {5, 11}});
    } else if (symbol == u"text.alignright") {
        lines({{2, 14}, {6, 14}, {2, 14}, {7, 14}});
    } else if (symbol == u"text.justify") {
        lines({{2, 14}, {2, 14}, {2, 14}, {2, 14}});
    } else if (symbol == u"decrease.indent" || symbol == u"increase.indent") {
        lines({{2, 14}, {8, 14}, {8, 14}, {2, 14}});
        QPolygonF arrow = symbol == u"increase.indent"
                              ? QPolygonF{QPointF(2, 6), QPointF(5.5, 8), QPointF(2, 10)}
                              : QPolygonF{QPointF(5.5, 6), QPointF(2, 8), QPointF(5.5, 10)};
        p.setBrush(color);
        p.drawPolygon(arrow);
    } else if (symbol == u"list.bullet") {
        p.setBrush(color);
        for (double y : {3.5, 8.0, 12.5}) {
            p.drawEllipse(QPointF(3, y), 1.0, 1.0);
            p.drawLine(QPointF(6.5, y), QPointF(14, y));
        }
    } else if (symbol == u"list.number") {
        QFont f;
        f.setPixelSize(5);
        f.setBold(true);
        p.setFont(f);
        int n = 1;
        for (double y : {3.5, 8.0, 12.5}) {
            p.drawText(QRectF(0, y - 3, 5, 6), Qt::AlignCenter, QString::number(n++));
            p.drawLine(QPointF(6.5, y), QPointF(14, y));
        }
    } else if (symbol == u"magnifyingglass") {
        p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
        pen.setWidthF(2);
        p.setPen(pen);
        p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
    }
}

const QStringList& knownSymbols() {
    static const QStringList list{
        QStringLiteral("bold"),
        QStringLiteral("italic"),
        QStringLiteral("underline"),
        QStringLiteral("strikethrough"),
        QStringLiteral("textformat"),
        QStringLiteral("text.alignleft"),
        QStringLiteral("text.aligncenter"),
        QStringLiteral("text.alignright"),
        QStringLiteral("text.justify"),
        QStringLiteral("decrease.indent"),
        QStringLiteral("increase.indent"),
        QStringLiteral("list.bullet"),
        QStringLiteral("list.number"),
        QStringLiteral("magnifyingglass"),
    };
    return list;
}

} // namespace

QIcon symbolIcon(const QString& symbol, const QColor& color) {
    if (!knownSymbols().contains(symbol))
        return {};
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawSymbol(p, symbol, color);
    p.end();
    return QIcon(pixmap);
}

QAbstractButton* makeSymbolButton(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    const QIcon icon = symbolIcon(symbol, button->palette().color(QPalette::ButtonText));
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
