#pragma once

#include "Role.h"

#include <QColor>
#include <QJsonValue>

#include <cstdint>
#include <map>
#include <optional>

// Colours of the roles, packed as 0xRRGGBB. A missing role reads as black.
struct EditorPalette {
    std::map<Role, std::uint32_t> colors;

    bool operator==(const EditorPalette&) const = default;

    // The stored form: {"colors": [label, packed, label, packed, ...]}.
    QJsonValue toJson() const;
    static std::optional<EditorPalette> fromJson(const QJsonValue& value);
};

// An opaque sRGB colour of the role's packed value (black when absent).
QColor colorForRole(const EditorPalette& palette, Role role);
// The packed form of a colour, or nothing when it has no sRGB form. Components
// are clamped to [0, 1] and rounded half away from zero.
std::optional<std::uint32_t> packedColor(const QColor& color);
// The foreground mixed 24 % toward the gutter: the colour of secondary labels.
QColor secondaryTextColor(const EditorPalette& palette);
// The selection colour at alpha 0.28: the band behind the caret's line.
QColor activeLineColor(const EditorPalette& palette);
