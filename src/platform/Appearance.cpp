/*
 * Switches the whole application, or a single window, to a light or a dark palette on the Fusion
 * style, and remembers the last application-wide choice for applicationIsLight. Both palettes are
 * built afresh on every call, and each apply function forces Fusion before it sets a palette.
 */
#include "Appearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

namespace {
// Only applyToApplication changes this flag. It reads true until that function is first called,
// and palettes set on single windows leave it alone.
bool currentIsLight = true;

void ensureFusion() {
    // The style name is compared without regard to case, and the style is replaced only when
    // another one is active, so repeated calls keep the current Fusion instance.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}
} // namespace

namespace Appearance {

QPalette lightPalette() {
    // Only the roles set here are given values; the light palette leaves the frame-shading roles
    // Light, Mid, Dark and Shadow untouched, while the dark palette sets them.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    p.setColor(QPalette::WindowText, QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::Text, QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::Button, QColor(0xF6, 0xF6, 0xF6));
    p.setColor(QPalette::ButtonText, QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(0x0A, 0x64, 0xD6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
    p.setColor(QPalette::Link, QColor(0x0A, 0x64, 0xD6));
    // In the Disabled group, only the three text roles get colours of their own.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xA0, 0xA0, 0xA0));
    return p;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
    p.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3D));
    p.setColor(QPalette::ButtonText, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x6B, 0x6B));
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xD0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3D));
    p.setColor(QPalette::ToolTipText, QColor(0xE8, 0xE8, 0xEA));
    p.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
    p.setColor(QPalette::Link, QColor(0x5A, 0x9C, 0xF8));
    // These shading roles are set for the dark palette alone, so frames drawn from them follow its
    // darker surfaces.
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4E));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1C));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
    return p;
}

void applyToApplication(bool light) {
    ensureFusion();
    currentIsLight = light;
    QApplication::setPalette(light ? lightPalette() : darkPalette());
    // Tool tips keep a palette of their own that the application's does not reach.
    QToolTip::setPalette(light ? lightPalette() : darkPalette());
}

// Leaves the application palette and applicationIsLight unchanged; a null window is ignored.
void applyToWindow(QWidget* window, bool light) {
    if (!window)
        return;
    ensureFusion();
    window->setPalette(light ? lightPalette() : darkPalette());
}

bool applicationIsLight() {
    return currentIsLight;
}

} // namespace Appearance
