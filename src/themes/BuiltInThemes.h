#pragma once

#include "EditorTheme.h"

#include <vector>

// The ten fixed themes, in menu order.
const std::vector<EditorTheme>& builtInThemes();
// The first light built-in theme: "GitHub Theme (Light)".
const EditorTheme& defaultTheme();
// Maps theme ids of earlier versions to the current ones; other ids pass through.
QString currentThemeId(const QString& storedId);
