#include "ThemeStyling.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

void styleControl(QWidget* control, const EditorPalette& palette) {
    if (!control)
        return;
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
