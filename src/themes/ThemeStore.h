#pragma once

#include "EditorTheme.h"

#include "platform/Error.h"

#include <optional>
#include <vector>

// The stored theme selection and custom themes, in the user defaults.
namespace ThemeStore {
inline const QString SelectedThemeKey = QStringLiteral("EditorTheme");
inline const QString CustomThemesKey = QStringLiteral("CustomEditorThemes");
// Where unreadable custom-theme data is kept when a theme is saved over it
// (" 2", " 3", ... are appended when the key is taken).
inline const QString UnreadableCustomThemesKey = QStringLiteral("UnreadableCustomEditorThemes");

// The stored custom themes; unreadable data reads as an empty list and is left in place.
std::vector<EditorTheme> customThemes();
// The built-in themes followed by the custom themes.
std::vector<EditorTheme> allThemes();
std::optional<EditorTheme> themeWithId(const QString& id);
// The selected theme, or the default theme when none is selected or the
// stored id names no theme (the stored id is not rewritten).
EditorTheme currentTheme();
// Inserts or replaces `theme` by id, keeps the list sorted by name and stores
// it. Unreadable stored data is first copied to UnreadableCustomThemesKey.
std::optional<Error> saveCustomTheme(const EditorTheme& theme);
} // namespace ThemeStore
