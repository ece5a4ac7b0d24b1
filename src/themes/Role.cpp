/*
 * Gives each role its display label and finds the role for a label; EditorPalette also writes this
 * label to JSON, so renaming a label makes stored palettes that use the old one fail to load.
 */
#include "Role.h"

QString roleLabel(Role role) {
    switch (role) {
    case Role::background:
        return QStringLiteral("Editor background");
    case Role::foreground:
        return QStringLiteral("Default text");
    case Role::gutter:
        return QStringLiteral("Line-number gutter");
    case Role::divider:
        return QStringLiteral("Gutter divider");
    case Role::selection:
        return QStringLiteral("Selection");
    case Role::comment:
        return QStringLiteral("Comments");
    case Role::string:
        return QStringLiteral("Strings");
    case Role::number:
        return QStringLiteral("Numbers");
    case Role::keyword:
        return QStringLiteral("Keywords");
    }
    // Reached only for a value outside the enumerators; the empty label matches no role.
    return {};
}

std::optional<Role> roleFromLabel(const QString& label) {
    for (Role role : allRoles)
        if (roleLabel(role) == label)
            return role;
    return std::nullopt;
}
