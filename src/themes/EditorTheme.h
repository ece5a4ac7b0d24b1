#pragma once

#include "EditorPalette.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

// A palette with an identity: built-in themes use their name as id, custom
// themes an upper-case UUID.
struct EditorTheme {
    QString id;
    QString name;
    bool isLight = false;
    EditorPalette palette;

    bool operator==(const EditorTheme&) const = default;

    QJsonValue toJson() const;
    // Strict: all four keys with the right types, and a valid palette.
    static std::optional<EditorTheme> fromJson(const QJsonValue& value);
};

// Compact UTF-8 JSON of a list of themes, and its strict reading: any
// malformed element fails the whole list.
QByteArray encodeThemeList(const std::vector<EditorTheme>& themes);
std::optional<std::vector<EditorTheme>> decodeThemeList(const QByteArray& json);
