#include "TabStrip.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <utility>

namespace {

// A tab's close button, drawn as the style draws the tab bar's own.
class TabCloseButton final : public QAbstractButton {
public:
    explicit TabCloseButton(QWidget* parent)
        : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("Close Tab"));
        setAccessibleName(QStringLiteral("Close Tab"));
        resize(sizeHint());
    }

    QSize sizeHint() const override {
        ensurePolished();
        return {style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
                style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        option.state |= QStyle::State_AutoRaise;
        if (isEnabled() && underMouse() && !isDown())
            option.state |= QStyle::State_Raised;
        if (isDown())
            option.state |= QStyle::State_Sunken;
        if (auto* bar = qobject_cast<const QTabBar*>(parentWidget())) {
            const auto side = QTabBar::ButtonPosition(
                style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
            if (bar->tabButton(bar->currentIndex(), side) == this)
                option.state |= QStyle::State_Selected;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &painter, this);
    }
};

} // namespace

TabStrip::TabStrip(QWidget* parent)
    : QTabBar(parent) {
    setMouseTracking(true);
    connect(this, &QTabBar::currentChanged, this, [this](int) { placeCloseButtons(); });
    connect(this, &QTabBar::tabMoved, this, [this](int, int) { placeCloseButtons(); });
}

QList<int> TabStrip::tabsWithCloseButtons() const {
    QList<int> out;
    for (const QPointer<QAbstractButton>& button : buttons_)
        if (const int index = indexOfButton(button); index >= 0)
            out.append(index);
    std::sort(out.begin(), out.end());
    return out;
}

QSize TabStrip::tabSizeHint(int index) const {
    const QString text = tabText(index);
    auto found = sizes_.constFind(text);
    if (found == sizes_.cend()) {
        // Measured without a button (a tab that has one now counts it out):
        // every tab keeps the same room for one.
        QSize size = QTabBar::tabSizeHint(index);
        if (tabButton(index, closeSide()))
            size.rwidth() -= closeButtonRoom();
        found = sizes_.insert(text, size);
    }
    return *found + QSize(closeButtonRoom(), 0);
}

QSize TabStrip::minimumTabSizeHint(int index) const {
    // The base class elides the title to measure it: the costly part of a
    // layout when done for every tab each time.
    // Like the full size, measured without a button and given room for one:
    // a squeezed tab that has its button keeps the start of its title.
    const QString text = tabText(index);
    auto found = minimumSizes_.constFind(text);
    if (found == minimumSizes_.cend()) {
        QSize size = QTabBar::minimumTabSizeHint(index);
        if (tabButton(index, closeSide()))
            size.rwidth() -= closeButtonRoom();
        found = minimumSizes_.insert(text, size);
    }
    return *found + QSize(closeButtonRoom(), 0);
}

void TabStrip::tabInserted(int index) {
    QTabBar::tabInserted(index);
    // Titles that are no longer shown are forgotten now and then.
    if (sizes_.size() > 4 * count() + 256)
        forgetSizes();
    hovered_ = -1;
    placeCloseButtons();
}

void TabStrip::tabRemoved(int index) {
    QTabBar::tabRemoved(index);
    hovered_ = -1;
    placeCloseButtons();
}

void TabStrip::mouseMoveEvent(QMouseEvent* event) {
    QTabBar::mouseMoveEvent(event);
    const int at = tabAt(event->position().toPoint());
    if (at != hovered_) {
        hovered_ = at;
        placeCloseButtons();
    }
}

void TabStrip::leaveEvent(QEvent* event) {
    QTabBar::leaveEvent(event);
    if (hovered_ != -1) {
        hovered_ = -1;
        placeCloseButtons();
    }
}

void TabStrip::showEvent(QShowEvent* event) {
    QTabBar::showEvent(event);
    placeCloseButtons();
}

void TabStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetSizes();
    QTabBar::changeEvent(event);
}

void TabStrip::placeCloseButtons() {
    // Each button changed lays the bar out: a hidden bar (one tab, or many
    // tabs coming in at once) gets its buttons when it shows.
    if (placing_ || !isVisible())
        return;
    placing_ = true;
    QList<int> wanted;
    if (currentIndex() >= 0)
        wanted.append(currentIndex());
    if (hovered_ >= 0 && hovered_ < count() && hovered_ != currentIndex())
        wanted.append(hovered_);
    const ButtonPosition side = closeSide();
    const QList<QPointer<QAbstractButton>> buttons = std::exchange(buttons_, {});
    for (const QPointer<QAbstractButton>& button : buttons) {
        const int index = indexOfButton(button);
        if (index < 0)
            continue; // its tab went, and took it
        if (wanted.removeAll(index) > 0) {
            buttons_.append(button);
            continue;
        }
        setTabButton(index, side, nullptr);
        button->deleteLater();
    }
    for (int index : std::as_const(wanted)) {
        auto* button = new TabCloseButton(this);
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (const int at = indexOfButton(button); at >= 0)
                Q_EMIT tabCloseRequested(at);
        });
        setTabButton(index, side, button);
        buttons_.append(button);
    }
    placing_ = false;
}

int TabStrip::indexOfButton(const QAbstractButton* button) const {
    if (!button)
        return -1;
    const ButtonPosition side = closeSide();
    for (int i = 0; i < count(); ++i)
        if (tabButton(i, side) == button)
            return i;
    return -1;
}

QTabBar::ButtonPosition TabStrip::closeSide() const {
    return ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
}

int TabStrip::closeButtonRoom() const {
    // What the bar adds for a button beside the title: its width and a margin.
    return style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this) + 4;
}

void TabStrip::forgetSizes() {
    sizes_.clear();
    minimumSizes_.clear();
}
