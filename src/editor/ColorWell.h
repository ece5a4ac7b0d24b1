#pragma once

#include <QColor>
#include <QToolButton>

class QColorDialog;

// The ribbon's highlight-colour well: a small button showing its colour.
// Clicking it opens a colour panel; every colour picked there becomes the
// well's colour and is announced with colorPicked.
class ColorWell : public QToolButton {
    Q_OBJECT
public:
    explicit ColorWell(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // What a pick in the panel does: take the colour and announce it.
    void pick(const QColor& color);

Q_SIGNALS:
    void colorPicked(const QColor& color);

private:
    void showPanel();

    QColor color_;
    QColorDialog* panel_ = nullptr;
};
