/*
 * Turns the style AnsiParser records into the two QColors a view paints with. resolve maps each
 * AnsiColor through indexedColor or its packed RGB value, and uses the palette's foreground and
 * background roles for default colours. It then applies inverse, lifts the text colour with
 * readableOn, which measures contrast by the same luminance formula, and dims faint text last.
 */
#include "AnsiColors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace AnsiColors {

namespace {

constexpr std::array<std::uint32_t, 16> basicColors{
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Undoes the sRGB transfer curve on a 0–1 channel, so that luminance weights linear light.
double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor fromPacked(std::uint32_t rgb) {
    return QColor::fromRgb(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

// Default colours give an invalid QColor, which callers read as no colour of its own.
QColor colorOf(const AnsiColor& color) {
    if (color.kind == AnsiColor::Kind::Indexed)
        return indexedColor(color.index);
    if (color.kind == AnsiColor::Kind::Rgb)
        return fromPacked(color.rgb);
    return {};
}

QColor mixed(const QColor& from, const QColor& toward, double amount) {
    return QColor::fromRgbF(float(from.redF() + (toward.redF() - from.redF()) * amount),
                            float(from.greenF() + (toward.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (toward.blueF() - from.blueF()) * amount));
}

} // namespace

QColor indexedColor(int index) {
    index = std::clamp(index, 0, 255);
    if (index < 16)
        return fromPacked(basicColors[size_t(index)]);
    if (index < 232) {
        const int cube = index - 16;
        // Cube steps 0–5 map to 0, 95, 135, 175, 215 and 255. Index 208 gives cube 192: red step
        // 5, green step 2, blue step 0, which is (255, 135, 0).
        auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
        return QColor::fromRgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    const int grey = 8 + 10 * (index - 232);
    return QColor::fromRgb(grey, grey, grey);
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& behind, double minimum) {
    if (contrast(color, behind) >= minimum)
        return color;
    // Toward white on a dark background, toward black on a light one; the
    // smallest step that reads is found by bisection.
    const QColor target = luminance(behind) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    double low = 0;
    double high = 1;
    // high starts at the full target and moves only to amounts that pass, so if no amount passes,
    // the target itself comes back. After 16 halvings the gap is 1/65536.
    for (int i = 0; i < 16; ++i) {
        const double middle = (low + high) / 2;
        if (contrast(mixed(color, target, middle), behind) >= minimum)
            high = middle;
        else
            low = middle;
    }
    return mixed(color, target, high).toRgb();
}

Resolved resolve(const AnsiStyle& style, const EditorPalette& palette) {
    const QColor themeForeground = colorForRole(palette, Role::foreground);
    const QColor themeBackground = colorForRole(palette, Role::background);
    QColor foreground = style.foreground.isDefault() ? themeForeground : colorOf(style.foreground);
    QColor background = colorOf(style.background);
    if (style.inverse) {
        // With no background of its own, the theme background is swapped in, so default inverse
        // text is theme background on theme foreground.
        const QColor swapped = background.isValid() ? background : themeBackground;
        background = foreground;
        foreground = swapped;
    }
    const QColor behind = background.isValid() ? background : themeBackground;
    // Plain default text on the theme background is left as the theme chose. Any explicit colour,
    // inverse, or own background is checked against what is actually behind it.
    if (!style.foreground.isDefault() || style.inverse || background.isValid())
        foreground = readableOn(foreground, behind);
    // This comes after the contrast lift, so the dimming is not undone by it.
    if (style.faint)
        foreground = mixed(foreground, behind, 0.4);
    return {foreground, background};
}

} // namespace AnsiColors
