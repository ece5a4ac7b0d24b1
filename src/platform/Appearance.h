#pragma once

#include <QPalette>

class QWidget;

// The light and dark window appearances: the Fusion style with a light or a
// dark palette, for the whole application or for one window.
namespace Appearance {
QPalette lightPalette();
QPalette darkPalette();
void applyToApplication(bool light);
void applyToWindow(QWidget* window, bool light);
bool applicationIsLight();
} // namespace Appearance
