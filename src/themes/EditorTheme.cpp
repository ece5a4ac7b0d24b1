/*
 * Serialises a theme as a JSON object with id, name, isLight and a nested palette, and a list of
 * themes as a compact JSON array, and reads both back strictly.
 */
#include "EditorTheme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QJsonValue EditorTheme::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("isLight"), isLight},
        {QStringLiteral("palette"), palette.toJson()},
    };
}

std::optional<EditorTheme> EditorTheme::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue isLight = o.value(QStringLiteral("isLight"));
    if (!id.isString() || !name.isString() || !isLight.isBool())
        return std::nullopt;
    std::optional<EditorPalette> palette =
        EditorPalette::fromJson(o.value(QStringLiteral("palette")));
    if (!palette)
        return std::nullopt;
    // Keys other than these four are ignored; the palette is moved in because it is not needed
    // afterwards.
    return EditorTheme{id.toString(), name.toString(), isLight.toBool(), std::move(*palette)};
}

QByteArray encodeThemeList(const std::vector<EditorTheme>& themes) {
    QJsonArray array;
    for (const EditorTheme& theme : themes)
        array.append(theme.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<EditorTheme>> decodeThemeList(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A syntax error, or a valid document whose top level is an object rather than an array, fails
    // the read; an empty array yields an empty list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    std::vector<EditorTheme> themes;
    const QJsonArray array = doc.array();
    themes.reserve(std::size_t(array.size()));
    for (const QJsonValue& element : array) {
        std::optional<EditorTheme> theme = EditorTheme::fromJson(element);
        // One bad element discards the whole list, including the themes already read.
        if (!theme)
            return std::nullopt;
        themes.push_back(std::move(*theme));
    }
    return themes;
}
