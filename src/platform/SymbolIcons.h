#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The symbol names the interface uses (ribbon, run toolbar, project sidebar)
// and the icon-theme icons that show them.
namespace SymbolIcons {

// Makes the desktop's full icon theme the fallback where no desktop session
// names one. Qt settles the theme at its first icon lookup, so this must run
// before any icon is taken from the theme (the application's own included).
void prepareIconTheme();

// The icon-theme name for a symbol ("bold" → "format-text-bold"), or an
// empty string for a symbol without one.
QString themeIconName(const QString& symbol);

// The theme's icon for `symbol`, drawn in `color` (the symbol's shape tinted,
// so it reads on light and dark backgrounds); a null icon when the symbol is
// unknown or the icon theme has no image for it.
QIcon symbolIcon(const QString& symbol, const QColor& color);

} // namespace SymbolIcons
