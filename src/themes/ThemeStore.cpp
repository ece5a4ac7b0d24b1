/*
 * Reads and writes the theme list kept in the standard defaults, where the custom themes are one
 * encoded blob under CustomThemesKey and lookups put them after the built-in list. currentTheme
 * resolves the stored selection through currentThemeId and themeWithId, and falls back to
 * defaultTheme when that yields no theme. Saving reads the current custom list, replaces the entry
 * that has the same id, sorts by natural name order and writes the blob back. Before that write,
 * stored data that decodeThemeList cannot read is copied to a key of its own so the overwrite does
 * not lose it.
 */
#include "ThemeStore.h"

#include "BuiltInThemes.h"

#include "platform/Defaults.h"
#include "platform/NaturalCompare.h"

#include <algorithm>

namespace ThemeStore {

std::vector<EditorTheme> customThemes() {
    // An absent key and an undecodable blob both yield an empty list. The stored bytes are not
    // touched here, which is why saving has to set them aside first.
    const QByteArray data = Defaults::standard().dataForKey(CustomThemesKey);
    if (data.isEmpty())
        return {};
    return decodeThemeList(data).value_or(std::vector<EditorTheme>{});
}

std::vector<EditorTheme> allThemes() {
    std::vector<EditorTheme> all = builtInThemes();
    std::vector<EditorTheme> custom = customThemes();
    // Custom themes are moved in after the built-ins, so themeWithId finds the built-in theme
    // first when a custom theme reuses its id.
    all.insert(all.end(), std::make_move_iterator(custom.begin()),
               std::make_move_iterator(custom.end()));
    return all;
}

std::optional<EditorTheme> themeWithId(const QString& id) {
    // The full list is rebuilt on each call. The match is moved out of the temporary vector, which
    // the loop owns until the function returns.
    for (EditorTheme& theme : allThemes())
        if (theme.id == id)
            return std::move(theme);
    return std::nullopt;
}

EditorTheme currentTheme() {
    const Defaults& defaults = Defaults::standard();
    if (defaults.hasKey(SelectedThemeKey)) {
        // A null id from currentThemeId means nothing usable was stored. An id that matches no
        // theme also falls through to the default.
        const QString id = currentThemeId(defaults.stringForKey(SelectedThemeKey));
        if (!id.isNull())
            if (std::optional<EditorTheme> theme = themeWithId(id))
                return *theme;
    }
    return defaultTheme();
}

namespace {

// Stored custom-theme data that cannot be read, or nothing when the entry is
// absent, empty or readable.
std::optional<QVariant> unreadableCustomThemes() {
    const Defaults& defaults = Defaults::standard();
    const QVariant stored = defaults.objectForKey(CustomThemesKey);
    if (!stored.isValid())
        return std::nullopt;
    // Only a byte array can be readable: an empty one or one that decodes counts as fine. A stored
    // value of any other type is returned as unreadable.
    if (stored.typeId() == QMetaType::QByteArray) {
        const QByteArray data = stored.toByteArray();
        if (data.isEmpty() || decodeThemeList(data))
            return std::nullopt;
    }
    return stored;
}

// Saving starts from the readable list, which is empty when the stored data
// cannot be read; that data is copied to a key of its own first, so that
// storing the new list does not destroy it. Earlier copies are kept.
bool keepUnreadableCustomThemesAside() {
    const std::optional<QVariant> unreadable = unreadableCustomThemes();
    if (!unreadable)
        return true;
    Defaults& defaults = Defaults::standard();
    QString key = UnreadableCustomThemesKey;
    // Probes the base key, then " 2", " 3" and so on until a free key is found, so an earlier copy
    // is never overwritten.
    for (int n = 2; defaults.hasKey(key); ++n)
        key = UnreadableCustomThemesKey + QStringLiteral(" %1").arg(n);
    return defaults.setObject(key, *unreadable);
}

} // namespace

std::optional<Error> saveCustomTheme(const EditorTheme& theme) {
    std::vector<EditorTheme> themes = customThemes();
    // Removing any entry with the same id first turns a save of an existing theme into a
    // replacement; push_back then adds it exactly once.
    std::erase_if(themes, [&](const EditorTheme& t) { return t.id == theme.id; });
    themes.push_back(theme);
    // stable_sort keeps themes with equal names in their previous order, so the saved theme lands
    // after any namesakes because it was pushed last.
    std::stable_sort(themes.begin(), themes.end(), [](const EditorTheme& a, const EditorTheme& b) {
        return naturalLess(a.name, b.name);
    });
    const QByteArray data = encodeThemeList(themes);
    // An empty encoding is treated as a failure to encode, and it is reported before anything is
    // written.
    if (data.isEmpty())
        return Error(Error::CocoaDomain, CocoaError::CoderInvalidValue,
                     QStringLiteral("The theme could not be saved."));
    // Setting the unreadable data aside must succeed before the new list replaces it. If either
    // write fails, the error message names the settings file.
    if (!keepUnreadableCustomThemesAside() ||
        !Defaults::standard().setObject(CustomThemesKey, data))
        return Error(Error::CocoaDomain, CocoaError::WriteUnknown,
                     QStringLiteral("The theme could not be saved."),
                     QStringLiteral("The settings file %1 could not be written.")
                         .arg(Defaults::standard().filePath()));
    return std::nullopt;
}

} // namespace ThemeStore
