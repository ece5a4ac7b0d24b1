/*
 * Draws a push button as a colour swatch and, on click, opens a non-blocking colour dialog whose
 * selection comes back through setColor and the two signals.
 */
#include "ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

ColorWell::ColorWell(const QColor& color, QWidget* parent)
    : QPushButton(parent)
    , color_(color) {
    // Not auto-default, so focusing the well inside a dialog does not make it the button that
    // Return presses; strong focus lets Tab reach it.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &ColorWell::pickColor);
}

void ColorWell::setColor(const QColor& color) {
    // Invalid or unchanged colours are dropped, so colorChanged fires only on a real change.
    if (!color.isValid() || color == color_)
        return;
    color_ = color;
    update();
    Q_EMIT colorChanged(color_);
}

QSize ColorWell::sizeHint() const {
    return {44, 24};
}

void ColorWell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    // The swatch, inset from the bevel, with a hairline that shows light
    // colours on a light button and dark ones on a dark button.
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(swatch, color_.toRgb());
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.35f);
    painter.setPen(edge);
    // Shrunk by one pixel because a one-pixel pen outlines a rect one pixel wider and taller,
    // which would put the right and bottom edges outside the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void ColorWell::pickColor() {
    // An open dialog, tracked by a QPointer that clears itself when WA_DeleteOnClose deletes the
    // dialog, is brought forward instead of being opened a second time.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    auto* dialog = new QColorDialog(color_, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(accessibleName().isEmpty() ? QStringLiteral("Colours")
                                                      : accessibleName());
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        if (!color.isValid())
            return;
        setColor(color);
        Q_EMIT colorPicked(color);
    });
    dialog_ = dialog;
    dialog->open();
}
