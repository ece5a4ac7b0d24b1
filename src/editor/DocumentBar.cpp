/*
 * Shows a hidden-by-default bar with a plain-text message and a row of answer buttons above the
 * document's text. showMessage replaces any earlier message and its buttons. A click hands the
 * stored callback the button's index after dismiss has hidden the bar, so the callback may show a
 * new message at once. setColors and paintEvent give the bar its background and a 1-pixel divider
 * along its bottom edge.
 */
#include "DocumentBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

DocumentBar::DocumentBar(QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(this))
    , buttons_(new QHBoxLayout) {
    setObjectName(QStringLiteral("DocumentBar"));
    setAutoFillBackground(true);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 7);
    row->setSpacing(8);
    row->addWidget(label_, 1);
    buttons_->setSpacing(6);
    row->addLayout(buttons_);
    hide();
}

void DocumentBar::showMessage(const QString& message, const QStringList& buttons,
                              std::function<void(int)> answered) {
    // Old buttons are deleted right away. A click goes through dismiss first, which empties this
    // list, so a button that is still sending its click is never deleted here.
    qDeleteAll(buttonWidgets_);
    buttonWidgets_.clear();
    label_->setText(message);
    answered_ = std::move(answered);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], this);
        button->setFocusPolicy(Qt::TabFocus);
        // Each button captures its index, so the callback learns which title was chosen. Example:
        // with {"Reload", "Keep Mine"}, a click on Keep Mine passes 1.
        connect(button, &QPushButton::clicked, this, [this, i] {
            // The action may show another message: this one is done first.
            std::function<void(int)> answered = std::move(answered_);
            dismiss();
            if (answered)
                answered(i);
        });
        buttons_->addWidget(button);
        buttonWidgets_.append(button);
    }
    show();
}

void DocumentBar::dismiss() {
    hide();
    answered_ = {};
    // Buttons go later: one of them may be the sender of this call.
    for (QPushButton* button : std::as_const(buttonWidgets_)) {
        button->hide();
        button->deleteLater();
    }
    buttonWidgets_.clear();
    label_->clear();
}

QString DocumentBar::message() const {
    // A hidden bar reports no message even though the label may still hold text.
    return isHidden() ? QString() : label_->text();
}

QStringList DocumentBar::buttonTitles() const {
    QStringList titles;
    for (const QPushButton* button : buttonWidgets_)
        titles.append(button->text());
    return titles;
}

bool DocumentBar::answer(const QString& title) {
    for (QPushButton* button : std::as_const(buttonWidgets_))
        if (button->text() == title) {
            // click() emits clicked at once, so the callback has run and the bar is dismissed
            // before this returns true.
            button->click();
            return true;
        }
    return false;
}

void DocumentBar::setColors(const QColor& background, const QColor& divider) {
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    divider_ = divider;
    update();
}

void DocumentBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // An invalid divider colour (the default before setColors) draws no line.
    if (!divider_.isValid())
        return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), divider_);
}
