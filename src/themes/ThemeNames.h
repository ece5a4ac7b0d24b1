#pragma once

#include "EditorTheme.h"

#include <QString>

// Names and ids of custom themes.
namespace ThemeNames {
// The name a new theme starts with: the base theme's name followed by " Custom";
// an edited theme keeps its name.
QString proposedName(const EditorTheme& base, bool editing);
// True when `text`, trimmed, is not empty and no other theme (built-in or
// custom) has that name in any letter case. When `editing`, the theme with
// `baseId` is the one being renamed and its own name is allowed.
bool isValidThemeName(const QString& text, bool editing, const QString& baseId);
// A fresh custom-theme id: a random UUID, 36 upper-case characters with hyphens.
QString newThemeId();
// True for the 8-4-4-4-12 hexadecimal form of a UUID (either letter case):
// the ids of custom themes.
bool isUuidText(const QString& text);
} // namespace ThemeNames
