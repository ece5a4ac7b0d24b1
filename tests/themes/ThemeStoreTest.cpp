/*
 * Checks how ThemeStore picks the current theme from the stored selection, how custom themes are
 * replaced, ordered and listed after the built-ins, how unreadable stored lists are read, and how
 * a failed write is reported. Each test writes straight to the standard Defaults store to set up
 * what it reads back.
 */
#include "support/TestEnvironment.h"

#include "platform/Defaults.h"
#include "themes/BuiltInThemes.h"
#include "themes/ThemeStore.h"

#include <QDir>
#include <QFile>

namespace {

class ThemeStoreTest : public QuorvelTest {};

EditorTheme custom(const char* id, const char* name) {
    EditorTheme t = builtInThemes()[2];
    t.id = QString::fromUtf8(id);
    t.name = QString::fromUtf8(name);
    return t;
}

TEST_F(ThemeStoreTest, CurrentThemeFallbacks) {
    Defaults& d = Defaults::standard();
    EXPECT_EQ(ThemeStore::currentTheme().id, QStringLiteral("GitHub Theme (Light)"));
    EXPECT_TRUE(ThemeStore::currentTheme().isLight);

    // Old names such as "One Dark" map to other themes; unknown names and ids in the wrong case
    // fall back to the light GitHub theme.
    const std::pair<const char*, const char*> cases[] = {
        {"Dracula", "Dracula"},
        {"One Dark", "Atom One Dark"},
        {"Solarized Dark", "Ayu (Dark)"},
        {"No Such Theme", "GitHub Theme (Light)"},
        {"dracula", "GitHub Theme (Light)"},
    };
    for (const auto& [stored, expected] : cases) {
        d.setObject(ThemeStore::SelectedThemeKey, QString::fromUtf8(stored));
        EXPECT_EQ(ThemeStore::currentTheme().id, QString::fromUtf8(expected)) << stored;
    }
    // A fallback never rewrites the stored selection.
    EXPECT_EQ(d.stringForKey(ThemeStore::SelectedThemeKey), QStringLiteral("dracula"));
    // A selection stored as bytes instead of text also falls back.
    d.setObject(ThemeStore::SelectedThemeKey, QByteArray("Dracula"));
    EXPECT_EQ(ThemeStore::currentTheme().id, QStringLiteral("GitHub Theme (Light)"));
}

TEST_F(ThemeStoreTest, SavingReplacesByIdAndSortsNaturally) {
    ASSERT_FALSE(ThemeStore::saveCustomTheme(custom("B", "Theme 10")).has_value());
    ASSERT_FALSE(ThemeStore::saveCustomTheme(custom("A", "Theme 2")).has_value());
    ASSERT_FALSE(ThemeStore::saveCustomTheme(custom("C", "alpha")).has_value());
    // Saving id B again replaces "Theme 10" rather than adding a fourth theme; sorting ignores
    // case, so "alpha" comes before "Theme 1" even though 'a' sorts after 'T' by character code.
    ASSERT_FALSE(ThemeStore::saveCustomTheme(custom("B", "Theme 1")).has_value());
    const auto themes = ThemeStore::customThemes();
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(themes[0].name, QStringLiteral("alpha"));
    EXPECT_EQ(themes[1].name, QStringLiteral("Theme 1"));
    EXPECT_EQ(themes[1].id, QStringLiteral("B"));
    EXPECT_EQ(themes[2].name, QStringLiteral("Theme 2"));

    const auto all = ThemeStore::allThemes();
    // The ten built-ins come first, ending with Matcha at index 9, then the custom themes in
    // sorted order.
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all[9].name, QStringLiteral("Matcha"));
    EXPECT_EQ(all[10].name, QStringLiteral("alpha"));

    Defaults::standard().setObject(ThemeStore::SelectedThemeKey, QStringLiteral("A"));
    EXPECT_EQ(ThemeStore::currentTheme().name, QStringLiteral("Theme 2"));
}

TEST_F(ThemeStoreTest, UnreadableCustomThemesReadAsEmptyAndStayInPlace) {
    Defaults& d = Defaults::standard();
    const QByteArray garbage =
        R"([{"id":"A","name":"ok","isLight":true,"palette":{"colors":[]}},{"id":3}])";
    d.setObject(ThemeStore::CustomThemesKey, garbage);
    d.setObject(ThemeStore::SelectedThemeKey, QStringLiteral("A"));
    EXPECT_TRUE(ThemeStore::customThemes().empty());
    EXPECT_EQ(ThemeStore::allThemes().size(), 10u);
    EXPECT_EQ(ThemeStore::currentTheme().id, QStringLiteral("GitHub Theme (Light)"));
    // Reading leaves the damaged value untouched under its key.
    EXPECT_EQ(d.dataForKey(ThemeStore::CustomThemesKey), garbage);

    d.setObject(ThemeStore::CustomThemesKey, QStringLiteral("text, not data"));
    EXPECT_TRUE(ThemeStore::customThemes().empty());
}

TEST_F(ThemeStoreTest, AStoreThatCannotBeWrittenReportsTheSaveAsFailed) {
    Defaults& d = Defaults::standard();
    ASSERT_TRUE(d.setObject(ThemeStore::SelectedThemeKey, QStringLiteral("Dracula")));
    // A folder where the settings file should be: no write can succeed, even as root.
    const QString path = d.filePath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    const std::optional<Error> error = ThemeStore::saveCustomTheme(custom("A", "Blocked"));
    // The folder is removed before any assertion, so a failed check does not leave it behind.
    QDir(path).removeRecursively();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The theme could not be saved."));
    // Once the file can be written again, so can the theme.
    EXPECT_FALSE(ThemeStore::saveCustomTheme(custom("A", "Blocked")).has_value());
    // Both saves used id A, so one theme is listed.
    EXPECT_EQ(ThemeStore::customThemes().size(), 1u);
}

} // namespace
