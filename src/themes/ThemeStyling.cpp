/*
 * Maps an EditorPalette's roles onto QPalette colours. styleControl picks the roles by widget type
 * (button, line edit, label) and writes a palette back only for those types, while
 * setTextAreaColors fills a caller's QPalette for each requested colour group.
 */
#include "ThemeStyling.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

void styleControl(QWidget* control, const EditorPalette& palette) {
    if (!control)
        return;
    // Starts from a copy of the widget's current palette, so only the roles set below change.
    QPalette p = control->palette();
    if (qobject_cast<QAbstractButton*>(control)) {
        p.setColor(QPalette::ButtonText, colorForRole(palette, Role::foreground));
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        if (field->isReadOnly()) {
            p.setColor(QPalette::Text, secondaryTextColor(palette));
        } else {
            p.setColor(QPalette::Text, colorForRole(palette, Role::foreground));
            p.setColor(QPalette::Base, colorForRole(palette, Role::background));
        }
    } else if (qobject_cast<QLabel*>(control)) {
        p.setColor(QPalette::WindowText, secondaryTextColor(palette));
    } else {
        return;
    }
    control->setPalette(p);
}

void setTextAreaColors(QPalette& target, const EditorPalette& palette,
                       std::initializer_list<QPalette::ColorGroup> groups) {
    // The three colours are looked up once, then written per group. With the default argument the
    // Disabled group is not listed, so it keeps its colours.
    const QColor background = colorForRole(palette, Role::background);
    const QColor foreground = colorForRole(palette, Role::foreground);
    const QColor selection = colorForRole(palette, Role::selection);
    for (QPalette::ColorGroup group : groups) {
        target.setColor(group, QPalette::Base, background);
        target.setColor(group, QPalette::Window, background);
        target.setColor(group, QPalette::Text, foreground);
        target.setColor(group, QPalette::Highlight, selection);
        target.setColor(group, QPalette::HighlightedText, foreground);
    }
}
