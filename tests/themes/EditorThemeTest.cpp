/*
 * Tests the theme model from JSON through to Qt palettes. decodeThemeList must reverse
 * encodeThemeList, which writes each palette as a flat array alternating a role label and a
 * number, and it must reject the whole list if any part is malformed. colorForRole, packedColor
 * and the derived-colour helpers convert between packed 0xRRGGBB integers and QColor.
 * builtInThemes and currentThemeId are checked against fixed table values, and setTextAreaColors
 * against the palette groups it writes.
 */
#include <gtest/gtest.h>

#include "themes/BuiltInThemes.h"
#include "themes/EditorTheme.h"
#include "themes/ThemeStyling.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A quoted, non-ASCII name and a zero colour give encoding escaping, Unicode and the smallest
// value to carry.
EditorTheme sample() {
    EditorTheme t;
    t.id = QStringLiteral("8A2F6C1E-3B4D-4E5F-9A0B-1C2D3E4F5A6B");
    t.name = QStringLiteral("Paper \"Note\" ünicode");
    t.isLight = true;
    t.palette.colors = {{Role::background, 0xFFFFFF}, {Role::keyword, 0xCF222E}, {Role::string, 0}};
    return t;
}

TEST(EditorTheme, ListRoundTripsAndIsCompactWithAlternatingColors) {
    const std::vector<EditorTheme> themes{sample(), builtInThemes()[2]};
    const QByteArray json = encodeThemeList(themes);
    // The sample name contains spaces, so the first half always holds and the check rests on there
    // being no ": " separator.
    EXPECT_FALSE(json.contains(' ') && json.contains(": ")) << json.constData();
    const auto back = decodeThemeList(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, themes);

    const QJsonArray colors = QJsonDocument::fromJson(json)
                                  .array()[0]
                                  .toObject()[QStringLiteral("palette")]
                                  .toObject()[QStringLiteral("colors")]
                                  .toArray();
    // The sample's three roles give three label/number pairs, with labels at even indexes and
    // numbers at odd ones.
    ASSERT_EQ(colors.size(), 6);
    for (int i = 0; i < colors.size(); i += 2) {
        EXPECT_TRUE(colors[i].isString());
        EXPECT_TRUE(colors[i + 1].isDouble());
    }
}

// Roles are matched by display labels such as "Keywords". "Keywords" appears twice, and the later
// 3 replaces the earlier 1, so two roles remain.
TEST(EditorTheme, PairOrderDoesNotMatterAndALaterDuplicateWins) {
    const QByteArray json = R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":
        ["Keywords",1,"Editor background",2,"Keywords",3]}}])";
    const auto themes = decodeThemeList(json);
    ASSERT_TRUE(themes.has_value());
    ASSERT_EQ(themes->size(), 1u);
    const auto& colors = themes->front().palette.colors;
    EXPECT_EQ(colors.at(Role::keyword), 3u);
    EXPECT_EQ(colors.at(Role::background), 2u);
    EXPECT_EQ(colors.size(), 2u);
}

TEST(EditorTheme, MalformedListsFailAsAWhole) {
    const char* good =
        R"({"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers",5]}})";
    // In order: non-array input, a missing palette, a wrong type or missing id, an odd-length
    // array, an unknown label, a label in the wrong case, and a negative, fractional or too-large
    // value (one past 32 bits). Then come a string value, an object in place of the array, and a
    // number before its label.
    const char* cases[] = {
        "",
        "not json",
        "{}",
        R"([{"id":"x","name":"X","isLight":false}])",
        R"([{"id":"x","name":"X","isLight":"no","palette":{"colors":[]}}])",
        R"([{"id":1,"name":"X","isLight":false,"palette":{"colors":[]}}])",
        R"([{"name":"X","isLight":false,"palette":{"colors":[]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers"]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Background",1]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["numbers",1]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers",-1]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers",1.5]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers",4294967296]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers","1"]}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":{"Numbers":1}}}])",
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":[5,"Numbers"]}}])",
    };
    for (const char* c : cases)
        EXPECT_FALSE(decodeThemeList(QByteArray(c)).has_value()) << c;
    // A valid theme followed by an incomplete one fails the whole list, while the valid theme
    // alone decodes.
    const QByteArray mixed = QByteArray("[") + good + ",{\"id\":\"y\"}]";
    EXPECT_FALSE(decodeThemeList(mixed).has_value());
    EXPECT_TRUE(decodeThemeList(QByteArray("[") + good + "]").has_value());
    // 4294967295, the largest 32-bit unsigned value, is accepted, which bounds the overflow case
    // above.
    const auto edge = decodeThemeList(
        R"([{"id":"x","name":"X","isLight":false,"palette":{"colors":["Numbers",4294967295]}}])");
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->front().palette.colors.at(Role::number), 4294967295u);
}

// 0x0A3069 unpacks to red 0x0A, green 0x30, blue 0x69, and a role absent from the map yields
// opaque black.
TEST(EditorPalette, ColorForRoleAndMissingRolesAreBlack) {
    EditorPalette p;
    p.colors[Role::string] = 0x0A3069;
    EXPECT_EQ(colorForRole(p, Role::string).rgb(), QColor(0x0A, 0x30, 0x69).rgb());
    EXPECT_EQ(colorForRole(p, Role::keyword).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(colorForRole(p, Role::keyword).alphaF(), 1.0f);
}

// 0.5 scales to 127.5, which rounds to 128. The inputs 1.02 and -0.1 clamp to 255 and 0, an HSV
// colour is converted to RGB, and an invalid QColor has no packed value.
TEST(EditorPalette, PackedColorRoundsHalfAwayFromZeroAndClamps) {
    EXPECT_EQ(packedColor(QColor::fromRgbF(1, 0, 0)), 0xFF0000u);
    EXPECT_EQ(packedColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), 128u * 65536 + 128 * 256 + 128);
    EXPECT_EQ(packedColor(QColor::fromRgbF(1.02f, -0.1f, 0.0f)), 0xFF0000u);
    EXPECT_EQ(packedColor(QColor::fromHsv(120, 255, 255)), 0x00FF00u);
    EXPECT_FALSE(packedColor(QColor()).has_value());
    for (std::uint32_t v : {0x000000u, 0x0550AEu, 0xFFFFFFu, 0x7EB0A3u}) {
        EditorPalette p;
        p.colors[Role::number] = v;
        EXPECT_EQ(packedColor(colorForRole(p, Role::number)), v);
    }
}

// With a white foreground and a black gutter, secondary text comes out at 194 per channel. The
// active-line band keeps the selection's red 0x3E at about 28 percent opacity.
TEST(EditorPalette, DerivedColors) {
    EditorPalette p;
    p.colors = {
        {Role::foreground, 0xFFFFFF}, {Role::gutter, 0x000000}, {Role::selection, 0x3E4451}};
    const QColor secondary = secondaryTextColor(p);
    EXPECT_EQ(secondary.red(), 194);
    EXPECT_EQ(secondary.green(), 194);
    EXPECT_EQ(secondary.blue(), 194);
    const QColor band = activeLineColor(p);
    EXPECT_NEAR(band.alphaF(), 0.28, 0.005);
    EXPECT_EQ(band.red(), 0x3E);
}

TEST(BuiltInThemes, TableValuesAndDefault) {
    const auto& themes = builtInThemes();
    ASSERT_EQ(themes.size(), 10u);
    const QStringList names{QStringLiteral("Catppuccin (Mocha)"),
                            QStringLiteral("Tokyo Night"),
                            QStringLiteral("Dracula"),
                            QStringLiteral("Ayu (Dark)"),
                            QStringLiteral("Dainty (Dark)"),
                            QStringLiteral("GitHub Theme (Light)"),
                            QStringLiteral("Atom One Dark"),
                            QStringLiteral("Houston"),
                            QStringLiteral("Night Owl"),
                            QStringLiteral("Matcha")};
    // Each built-in uses its name as its id and has exactly nine colours, and only the GitHub
    // light theme is light.
    for (std::size_t i = 0; i < themes.size(); ++i) {
        EXPECT_EQ(themes[i].name, names[qsizetype(i)]);
        EXPECT_EQ(themes[i].id, themes[i].name);
        EXPECT_EQ(themes[i].isLight, themes[i].name == u"GitHub Theme (Light)");
        EXPECT_EQ(themes[i].palette.colors.size(), 9u);
    }
    // Spot checks across rows and columns, including the repeated colours.
    EXPECT_EQ(themes[0].palette.colors.at(Role::background), 0x1E1E2Eu);
    EXPECT_EQ(themes[3].palette.colors.at(Role::gutter), 0x0D1017u);
    EXPECT_EQ(themes[5].palette.colors.at(Role::keyword), 0xCF222Eu);
    EXPECT_EQ(themes[7].palette.colors.at(Role::keyword), 0x00DAEFu);
    EXPECT_EQ(themes[8].palette.colors.at(Role::gutter), 0x000C1Du);
    EXPECT_EQ(themes[9].palette.colors.at(Role::comment),
              themes[9].palette.colors.at(Role::number));
    EXPECT_EQ(themes[2].palette.colors.at(Role::divider),
              themes[2].palette.colors.at(Role::selection));
    // currentThemeId maps an id naming no built-in to a table entry and returns an id already in
    // the table unchanged.
    EXPECT_EQ(defaultTheme().id, QStringLiteral("GitHub Theme (Light)"));
    EXPECT_EQ(currentThemeId(QStringLiteral("One Dark")), QStringLiteral("Atom One Dark"));
    EXPECT_EQ(currentThemeId(QStringLiteral("Solarized Dark")), QStringLiteral("Ayu (Dark)"));
    EXPECT_EQ(currentThemeId(QStringLiteral("Dracula")), QStringLiteral("Dracula"));
}

TEST(ThemeStyling, TextAreaColorsGoToTheGroupsAskedAndOnlyThere) {
    const EditorPalette& palette = builtInThemes()[2].palette;
    const QColor background = colorForRole(palette, Role::background);
    const QColor foreground = colorForRole(palette, Role::foreground);
    const QColor selection = colorForRole(palette, Role::selection);
    // Every role starts at this colour, so any group the call leaves alone keeps it.
    const QColor untouched(0x12, 0x34, 0x56);
    const QPalette::ColorRole roles[] = {QPalette::Base, QPalette::Window, QPalette::Text,
                                         QPalette::Highlight, QPalette::HighlightedText};
    const QColor expected[] = {background, background, foreground, selection, foreground};
    const struct { bool withDisabled; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withDisabled);
        QPalette target;
        for (QPalette::ColorRole role : roles)
            target.setColor(role, untouched);
        // With no group list only Active and Inactive are written, and Disabled changes only when
        // it is passed in.
        if (c.withDisabled)
            setTextAreaColors(target, palette,
                              {QPalette::Active, QPalette::Inactive, QPalette::Disabled});
        else
            setTextAreaColors(target, palette);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(target.color(QPalette::Active, roles[i]), expected[i]) << i;
            EXPECT_EQ(target.color(QPalette::Inactive, roles[i]), expected[i]) << i;
            EXPECT_EQ(target.color(QPalette::Disabled, roles[i]),
                      c.withDisabled ? expected[i] : untouched)
                << i;
        }
    }
}

} // namespace
