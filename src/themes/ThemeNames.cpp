/*
 * Proposes, validates and generates theme names and ids. Validation compares a name against both
 * the built-in themes and the stored custom themes, and new ids are upper-case UUID text.
 */
#include "ThemeNames.h"

#include "BuiltInThemes.h"
#include "ThemeStore.h"

#include <QUuid>

namespace ThemeNames {

QString proposedName(const EditorTheme& base, bool editing) {
    return editing ? base.name : base.name + QStringLiteral(" Custom");
}

bool isValidThemeName(const QString& text, bool editing, const QString& baseId) {
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    auto clashes = [&](const EditorTheme& theme) {
        // When editing, the theme being edited is skipped, so keeping its own name stays valid;
        // otherwise " dracula " clashes with "Dracula" once it is trimmed and compared without
        // regard to case.
        if (editing && theme.id == baseId)
            return false;
        return name.compare(theme.name, Qt::CaseInsensitive) == 0;
    };
    for (const EditorTheme& theme : builtInThemes())
        if (clashes(theme))
            return false;
    for (const EditorTheme& theme : ThemeStore::customThemes())
        if (clashes(theme))
            return false;
    return true;
}

QString newThemeId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Checks only the 8-4-4-4-12 shape, with hex digits in either case, which is the form newThemeId
// produces; braced forms are rejected.
bool isUuidText(const QString& text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace ThemeNames
