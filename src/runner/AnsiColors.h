#pragma once

#include "AnsiParser.h"

#include "themes/EditorPalette.h"

#include <QColor>

// How ANSI colours look on a theme. The 16 basic and bright colours, the
// 6×6×6 cube and the grey ramp start from the usual terminal values and
// 24-bit colours from themselves; the default colours are the theme's text
// and background. A text colour too close to what is behind it (the theme's
// background, or the text's own background colour) is made lighter or darker,
// keeping its hue, until it reads at a contrast of 4.5:1, so black text on a
// dark theme and yellow text on a light one stay readable.
namespace AnsiColors {

// The colour of an indexed colour (0–255) before any adjustment.
QColor indexedColor(int index);

struct Resolved {
    QColor foreground;
    QColor background; // invalid: none, the view's own background shows
};
Resolved resolve(const AnsiStyle& style, const EditorPalette& palette);

// The WCAG contrast ratio of two colours (1 … 21).
double contrast(const QColor& a, const QColor& b);
// `color`, lightened or darkened away from `behind` until its contrast
// reaches `minimum` (or it is white or black).
QColor readableOn(const QColor& color, const QColor& behind, double minimum = 4.5);

} // namespace AnsiColors
