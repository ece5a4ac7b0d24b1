#include "ThemeStore.h"

#include "BuiltInThemes.h"

#include "platform/Defaults.h"
#include "platform/NaturalCompare.h"

#include <algorithm>

namespace ThemeStore {

std::vector<EditorTheme> customThemes() {
    const QByteArray data = Defaults::standard().dataForKey(CustomThemesKey);
    if (data.isEmpty())
        return {};
    return decodeThemeList(data).value_or(std::vector<EditorTheme>{});
}

std::vector<EditorTheme> allThemes() {
    std::vector<EditorTheme> all = builtInThemes();
    std::vector<EditorTheme> custom = customThemes();
    all.insert(all.end(), std::make_move_iterator(custom.begin()),
               std::make_move_iterator(custom.end()));
    return all;
}

std::optional<EditorTheme> themeWithId(const QString& id) {
    for (EditorTheme& theme : allThemes())
        if (theme.id == id)
            return std::move(theme);
    return std::nullopt;
}

EditorTheme currentTheme() {
    const Defaults& defaults = Defaults::standard();
    if (defaults.hasKey(SelectedThemeKey)) {
        const QString id = currentThemeId(defaults.stringForKey(SelectedThemeKey));
        if (!id.isNull())
            if (std::optional<EditorTheme> theme = themeWithId(id))
                return *theme;
    }
    return defaultTheme();
}

std::optional<Error> saveCustomTheme(const EditorTheme& theme) {
    std::vector<EditorTheme> themes = customThemes();
    std::erase_if(themes, [&](const EditorTheme& t) { return t.id == theme.id; });
    themes.push_back(theme);
    std::stable_sort(themes.begin(), themes.end(), [](const EditorTheme& a, const EditorTheme& b) {
        return naturalLess(a.name, b.name);
    });
    const QByteArray data = encodeThemeList(themes);
    if (data.isEmpty())
        return Error(Error::CocoaDomain, 4866, QStringLiteral("The theme could not be saved."));
    Defaults::standard().setObject(CustomThemesKey, data);
    return std::nullopt;
}

} // namespace ThemeStore
