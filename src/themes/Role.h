#pragma once

#include <QString>

#include <array>
#include <optional>

// A place where the editor uses colour. The label is shown in the theme editor
// and is the stored form of the role.
enum class Role {
    background,
    foreground,
    gutter,
    divider,
    selection,
    comment,
    string,
    number,
    keyword,
};

inline constexpr std::array<Role, 9> allRoles{
    Role::background, Role::foreground, Role::gutter, Role::divider, Role::selection,
    Role::comment,    Role::string,     Role::number, Role::keyword,
};

QString roleLabel(Role role);
// Exact, case-sensitive.
std::optional<Role> roleFromLabel(const QString& label);
