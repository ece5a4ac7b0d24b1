/*
 * Converts between packed 0xRRGGBB palette entries and QColor, derives two secondary colours from
 * a palette, and reads and writes the palette's JSON form, whose role labels come from roleLabel
 * and roleFromLabel.
 */
#include "EditorPalette.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

QColor colorForRole(const EditorPalette& palette, Role role) {
    const auto it = palette.colors.find(role);
    // Only 24 bits are ever written; a larger stored value keeps its low 24 bits
    // so every component stays within range.
    const std::uint32_t value = it == palette.colors.end() ? 0 : (it->second & 0xFFFFFFu);
    // Each byte is scaled to [0, 1]: for example, 0x8000FF gives red 128/255 (about 0.502), green
    // 0 and blue 1.
    return QColor::fromRgbF(float((value >> 16) & 0xFF) / 255.f, float((value >> 8) & 0xFF) / 255.f,
                            float(value & 0xFF) / 255.f, 1.f);
}

std::optional<std::uint32_t> packedColor(const QColor& color) {
    if (!color.isValid())
        return std::nullopt;
    float r, g, b;
    if (color.spec() == QColor::ExtendedRgb) {
        // Extended-range components may lie outside [0, 1]; keep them for clamping.
        r = color.redF();
        g = color.greenF();
        b = color.blueF();
    } else {
        const QColor rgb = color.toRgb();
        if (!rgb.isValid())
            return std::nullopt;
        r = rgb.redF();
        g = rgb.greenF();
        b = rgb.blueF();
    }
    // NaN and negative values become 0 and values above 1 become 255; between them, values are
    // rounded to the nearest step, so 0.5 gives lround(127.5) = 128, and r=1, g=0.5, b=0 packs to
    // 255 * 65536 + 128 * 256 = 16744448.
    auto channel = [](double c) -> std::uint32_t {
        if (std::isnan(c) || c < 0)
            return 0;
        return std::uint32_t(std::lround(std::min(c, 1.0) * 255.0));
    };
    return channel(r) * 65536u + channel(g) * 256u + channel(b);
}

QColor secondaryTextColor(const EditorPalette& palette) {
    const QColor fg = colorForRole(palette, Role::foreground);
    const QColor gutter = colorForRole(palette, Role::gutter);
    // Each channel is 76 % foreground and 24 % gutter: a foreground red of 1.0 over a gutter red
    // of 0.0 gives 0.76.
    auto mix = [](float a, float b) { return 0.76f * a + 0.24f * b; };
    return QColor::fromRgbF(mix(fg.redF(), gutter.redF()), mix(fg.greenF(), gutter.greenF()),
                            mix(fg.blueF(), gutter.blueF()), 1.f);
}

QColor activeLineColor(const EditorPalette& palette) {
    QColor c = colorForRole(palette, Role::selection);
    c.setAlphaF(0.28f);
    return c;
}

QJsonValue EditorPalette::toJson() const {
    QJsonArray pairs;
    // std::map iterates in Role order, so the array lists the present roles in enum order, two
    // elements per role.
    for (const auto& [role, value] : colors) {
        pairs.append(roleLabel(role));
        pairs.append(double(value));
    }
    return QJsonObject{{QStringLiteral("colors"), pairs}};
}

std::optional<EditorPalette> EditorPalette::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue colorsValue = value.toObject().value(QStringLiteral("colors"));
    if (!colorsValue.isArray())
        return std::nullopt;
    const QJsonArray pairs = colorsValue.toArray();
    // An odd count cannot be split into label and value pairs.
    if (pairs.size() % 2 != 0)
        return std::nullopt;
    EditorPalette palette;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        const QJsonValue label = pairs.at(i);
        const QJsonValue packed = pairs.at(i + 1);
        if (!label.isString() || !packed.isDouble())
            return std::nullopt;
        const std::optional<Role> role = roleFromLabel(label.toString());
        const double number = packed.toDouble();
        // Rejects unknown labels, negative values, fractions and anything above 2^32 - 1. Values
        // above 24 bits are kept as stored and are masked only by colorForRole. A label that
        // appears twice keeps its last value, and roles missing from the array stay missing, so
        // they read as black.
        if (!role || number < 0 || number > 4294967295.0 || number != std::floor(number))
            return std::nullopt;
        palette.colors[*role] = std::uint32_t(number);
    }
    return palette;
}
