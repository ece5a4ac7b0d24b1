/*
 * Draws the well's colour as a small rounded swatch on an auto-raised tool button and opens a
 * colour dialog when clicked. A colour accepted in that dialog goes through pick, which stores it,
 * redraws the swatch and emits colorPicked.
 */
#include "ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

ColorWell::ColorWell(const QColor& color, QWidget* parent)
    : QToolButton(parent) {
    setAutoRaise(true);
    setIconSize(QSize(16, 12));
    setFixedWidth(27);
    setColor(color);
    connect(this, &QToolButton::clicked, this, &ColorWell::showPanel);
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    // A 32 by 24 pixmap at device pixel ratio 2 is 16 by 12 logical pixels, the icon size set in
    // the constructor, so the swatch stays sharp on high-density screens.
    QPixmap swatch(32, 24);
    swatch.setDevicePixelRatio(2);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 0, 0, 90));
    p.setBrush(color);
    // The half-pixel offset puts the 1-pixel translucent border on pixel centres instead of
    // smearing it over two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 11), 2, 2);
    p.end();
    setIcon(QIcon(swatch));
}

void ColorWell::pick(const QColor& color) {
    setColor(color);
    Q_EMIT colorPicked(color);
}

void ColorWell::showPanel() {
    // The dialog is made once and kept as a child. Later clicks reuse it, set to the well's
    // current colour first.
    if (!panel_) {
        panel_ = new QColorDialog(color_, this);
        panel_->setWindowTitle(toolTip());
        connect(panel_, &QColorDialog::colorSelected, this, &ColorWell::pick);
    }
    panel_->setCurrentColor(color_);
    // open() shows the dialog without blocking, and colorSelected arrives when the user accepts.
    panel_->open();
}
