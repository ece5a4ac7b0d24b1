#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>

#include <QColorDialog>

// A small button that shows a colour and lets the user pick another one in
// the colour dialog.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(const QColor& color = Qt::black, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // The colour dialog while it is open (window-modal on this well's window).
    QColorDialog* colorDialog() const { return dialog_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void colorChanged(const QColor& color);
    // The user picked `color` in the dialog, also when it is the colour the
    // well already shows (after colorChanged when it differs).
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pickColor();

    QColor color_;
    QPointer<QColorDialog> dialog_;
};
