/*
 * Holds the fixed list of built-in themes, picks the default among them, and maps stored theme ids
 * onto current ones. Each list and the default are built once, on first use, into function-local
 * statics, so the references handed out stay valid for the rest of the program.
 */
#include "BuiltInThemes.h"

#include <algorithm>

namespace {

// Builds a theme whose id and name are both `name`, with a palette that sets all nine roles. The
// colour arguments follow the order of Role, so a swapped argument would colour the wrong role
// without any error.
EditorTheme make(const char* name, bool light, std::uint32_t background, std::uint32_t foreground,
                 std::uint32_t gutter, std::uint32_t divider, std::uint32_t selection,
                 std::uint32_t comment, std::uint32_t string, std::uint32_t number,
                 std::uint32_t keyword) {
    EditorTheme t;
    t.id = t.name = QString::fromUtf8(name);
    t.isLight = light;
    t.palette.colors = {
        {Role::background, background}, {Role::foreground, foreground}, {Role::gutter, gutter},
        {Role::divider, divider},       {Role::selection, selection},   {Role::comment, comment},
        {Role::string, string},         {Role::number, number},         {Role::keyword, keyword},
    };
    return t;
}

} // namespace

const std::vector<EditorTheme>& builtInThemes() {
    // clang-format off
    static const std::vector<EditorTheme> themes{
        make("Catppuccin (Mocha)",   false, 0x1E1E2E, 0xCDD6F4, 0x181825, 0x313244, 0x45475A, 0x9399B2, 0xA6E3A1, 0xFAB387, 0xCBA6F7),
        make("Tokyo Night",          false, 0x1A1B26, 0xA9B1D6, 0x16161E, 0x292E42, 0x283457, 0x565F89, 0x9ECE6A, 0xFF9E64, 0xBB9AF7),
        make("Dracula",              false, 0x282A36, 0xF8F8F2, 0x21222C, 0x44475A, 0x44475A, 0x6272A4, 0xF1FA8C, 0xBD93F9, 0xFF79C6),
        make("Ayu (Dark)",           false, 0x0D1017, 0xBFBDB6, 0x0D1017, 0x1B1F29, 0x172E51, 0x626A73, 0xAAD94C, 0xD2A6FF, 0xFF8F40),
        make("Dainty (Dark)",        false, 0x161B31, 0xDADBED, 0x1C2137, 0x32394F, 0x272E45, 0x878DAB, 0xFFE0DB, 0xB1FFDF, 0x93A7F9),
        make("GitHub Theme (Light)", true,  0xFFFFFF, 0x24292F, 0xF6F8FA, 0xD0D7DE, 0xDDF4FF, 0x57606A, 0x0A3069, 0x0550AE, 0xCF222E),
        make("Atom One Dark",        false, 0x282C34, 0xABB2BF, 0x21252B, 0x3E4451, 0x3E4451, 0x7F848E, 0x98C379, 0xD19A66, 0xC678DD),
        make("Houston",              false, 0x17191E, 0xEEF0F9, 0x23262D, 0x3A3E49, 0x3F2B4C, 0x777C8D, 0xFFD493, 0xACAFFF, 0x00DAEF),
        make("Night Owl",            false, 0x011627, 0xD6DEEB, 0x000C1D, 0x1D3B53, 0x1D3B53, 0x637777, 0xECC48D, 0xF78C6C, 0xC792EA),
        make("Matcha",               false, 0x273136, 0xD1DED3, 0x323E45, 0x44535B, 0x3F4944, 0x7EB0A3, 0xC0AE69, 0x7EB0A3, 0xD9D4B8),
    };
    // clang-format on
    return themes;
}

const EditorTheme& defaultTheme() {
    // Searched once and cached in a static reference: it is the first theme with isLight set, so
    // reordering the list or adding a light theme ahead of it changes the default.
    static const EditorTheme& theme = *std::find_if(builtInThemes().begin(), builtInThemes().end(),
                                                    [](const EditorTheme& t) { return t.isLight; });
    return theme;
}

// Only the two exact ids below are rewritten, and case-sensitively; unknown ids and custom ids
// such as a UUID are returned unchanged for the caller to resolve.
QString currentThemeId(const QString& storedId) {
    if (storedId == u"One Dark")
        return QStringLiteral("Atom One Dark");
    if (storedId == u"Solarized Dark")
        return QStringLiteral("Ayu (Dark)");
    return storedId;
}
