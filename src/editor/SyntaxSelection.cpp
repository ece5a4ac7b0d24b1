/*
 * Supplies the syntax pop-up's items and the tooltip and status texts for a selection and the
 * language it decided.
 */
#include "SyntaxSelection.h"

#include "syntax/LanguageCatalog.h"

namespace SyntaxSelection {

const QStringList& popUpItems() {
    // The list is built once, on first call, and shared after that.
    static const QStringList items = [] {
        QStringList list{automaticSelection};
        list += selectableLanguages();
        return list;
    }();
    return items;
}

QString tooltip(const QString& selection, const QString& language) {
    if (selection == automaticSelection)
        return QStringLiteral("Automatic syntax: ") + language;
    return selection;
}

QString statusText(const QString& selection, const QString& language) {
    if (selection != automaticSelection)
        return selection;
    // Plain Text under Automatic shows without the " · Automatic" suffix.
    if (language == plainTextLanguage)
        return plainTextLanguage;
    return language + QStringLiteral(" \u00B7 Automatic");
}

} // namespace SyntaxSelection
