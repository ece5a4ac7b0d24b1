/*
 * Checks the rules around custom editor themes: how new theme ids are generated and recognised,
 * which names are proposed and accepted, how saving treats stored custom-theme data it cannot
 * read, and how registered theme appliers are called. Custom themes are copies of the Dracula
 * built-in with a fresh id, saved through ThemeStore into the standard Defaults store and then
 * read back by key.
 */
#include "support/TestEnvironment.h"

#include "platform/Defaults.h"
#include "themes/BuiltInThemes.h"
#include "themes/ThemeAppliers.h"
#include "themes/ThemeNames.h"
#include "themes/ThemeStore.h"

#include <QObject>
#include <QSet>

#include <memory>

namespace {

class ThemeNamesTest : public QuorvelTest {};

// Copies the Dracula built-in so every field is filled, then gives it a fresh generated id, so two
// calls never share an id.
EditorTheme customTheme(const QString& name) {
    EditorTheme t = builtInThemes()[2];
    t.id = ThemeNames::newThemeId();
    t.name = name;
    return t;
}

TEST_F(ThemeNamesTest, UuidTextIsTheFormOfCustomIds) {
    // Only the bare 8-4-4-4-12 hyphenated hex form passes, in either letter case; braces, missing
    // hyphens, a short last group, a non-hex letter and an underscore are all rejected.
    const std::pair<const char*, bool> cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", false},
        {"0F8FAD5BD9CB469FA16570867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950G", false},
        {"0F8FAD5B_D9CB-469F-A165-70867728950E", false},
        {"Dracula", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ThemeNames::isUuidText(QString::fromUtf8(text)), expected) << text;

    // Twenty generated ids must each be 36 upper-case characters accepted by isUuidText, and the
    // set's size proves they are all distinct.
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString id = ThemeNames::newThemeId();
        EXPECT_EQ(id.size(), 36);
        EXPECT_EQ(id, id.toUpper());
        EXPECT_TRUE(ThemeNames::isUuidText(id)) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20);
}

TEST_F(ThemeNamesTest, ProposedNames) {
    const EditorTheme& dracula = builtInThemes()[2];
    // The flag alone decides the result: false appends " Custom" to the name, true keeps the name
    // unchanged.
    EXPECT_EQ(ThemeNames::proposedName(dracula, false), QStringLiteral("Dracula Custom"));
    EXPECT_EQ(ThemeNames::proposedName(dracula, true), QStringLiteral("Dracula"));
}

TEST_F(ThemeNamesTest, ValidNamesAreTrimmedNonEmptyAndUniqueIgnoringCase) {
    const EditorTheme mine = customTheme(QStringLiteral("Mine"));
    const EditorTheme other = customTheme(QStringLiteral("Other Theme"));
    // Saving both themes first makes their names taken, so the cases can test clashes with custom
    // names as well as built-in ones.
    ASSERT_FALSE(ThemeStore::saveCustomTheme(mine).has_value());
    ASSERT_FALSE(ThemeStore::saveCustomTheme(other).has_value());

    struct Case {
        const char* name;
        bool editingMine; // editing "Mine" instead of making a new theme
        bool valid;
    };
    // Names are trimmed and compared ignoring case, so "  DRACULA " clashes with a built-in; a
    // theme's own name is accepted again only when editing it under its id, as " mINE " shows,
    // while another custom name or a built-in such as "Matcha" stays taken.
    const Case cases[] = {
        {"Fresh", false, true},
        {"  Fresh\n", false, true},
        {"", false, false},
        {"   \t\n ", false, false},
        {"dracula", false, false},
        {"  DRACULA ", false, false},
        {"github theme (light)", false, false},
        {"other theme", false, false},
        {"Mine", false, false},
        {"Mine", true, true},
        {" mINE ", true, true},
        {"Other Theme", true, false},
        {"Matcha", true, false},
        {"Dracula Custom", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThemeNames::isValidThemeName(QString::fromUtf8(c.name), c.editingMine,
                                               c.editingMine ? mine.id : QStringLiteral("Dracula")),
                  c.valid)
            << '"' << c.name << "\" editing " << c.editingMine;
}

TEST_F(ThemeNamesTest, SavingOverUnreadableDataKeepsItAside) {
    Defaults& d = Defaults::standard();
    // An entry with only an id and a name does not decode as a theme, so the whole stored list
    // counts as unreadable.
    const QByteArray garbage = R"([{"id":"A","name":"broken"}])";
    d.setObject(ThemeStore::CustomThemesKey, garbage);
    const EditorTheme first = customTheme(QStringLiteral("First"));
    ASSERT_FALSE(ThemeStore::saveCustomTheme(first).has_value());
    // Before the new list replaces it, the unreadable value is copied unchanged to the side key.
    EXPECT_EQ(d.dataForKey(ThemeStore::UnreadableCustomThemesKey), garbage);
    ASSERT_EQ(ThemeStore::customThemes().size(), 1u);
    EXPECT_EQ(ThemeStore::customThemes()[0], first);

    // Readable data is not copied anywhere.
    ASSERT_FALSE(ThemeStore::saveCustomTheme(customTheme(QStringLiteral("Second"))).has_value());
    // A save over readable data must not create the numbered side key.
    EXPECT_FALSE(d.hasKey(ThemeStore::UnreadableCustomThemesKey + QStringLiteral(" 2")));

    // A second damage does not overwrite the first copy; text instead of data
    // counts as unreadable too.
    d.setObject(ThemeStore::CustomThemesKey, QStringLiteral("not a theme list"));
    ASSERT_FALSE(ThemeStore::saveCustomTheme(customTheme(QStringLiteral("Third"))).has_value());
    // The first backup is kept, and the second goes to the key with " 2" appended, still as text;
    // the new list holds only Third, dropping First and Second.
    EXPECT_EQ(d.dataForKey(ThemeStore::UnreadableCustomThemesKey), garbage);
    EXPECT_EQ(d.stringForKey(ThemeStore::UnreadableCustomThemesKey + QStringLiteral(" 2")),
              QStringLiteral("not a theme list"));
    ASSERT_EQ(ThemeStore::customThemes().size(), 1u);
    EXPECT_EQ(ThemeStore::customThemes()[0].name, QStringLiteral("Third"));
}

TEST_F(ThemeNamesTest, AppliersRunInOrderWhileTheirOwnersLive) {
    QStringList calls;
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    // Counts are compared to this starting value because other appliers may already be registered.
    const int before = ThemeAppliers::count();
    ThemeAppliers::add(first.get(),
                       [&](const EditorTheme& t) { calls << QStringLiteral("first ") + t.id; });
    ThemeAppliers::add(second.get(),
                       [&](const EditorTheme& t) { calls << QStringLiteral("second ") + t.id; });
    EXPECT_EQ(ThemeAppliers::count(), before + 2);

    ThemeAppliers::applyToAll(builtInThemes()[2]);
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("first Dracula"), QStringLiteral("second Dracula")}));

    calls.clear();
    // Destroying an owner stops its applier without a remove call, and both removals bring the
    // count back to its start.
    first.reset();
    ThemeAppliers::applyToAll(builtInThemes()[0]);
    EXPECT_EQ(calls, QStringList{QStringLiteral("second Catppuccin (Mocha)")});

    calls.clear();
    ThemeAppliers::remove(second.get());
    ThemeAppliers::applyToAll(builtInThemes()[0]);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(ThemeAppliers::count(), before);
}

} // namespace
