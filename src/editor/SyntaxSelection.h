#pragma once

#include <QString>
#include <QStringList>

// The syntax pop-up of an editor window and the texts that tell which language
// colours the window, free of widgets.
namespace SyntaxSelection {

// The pop-up's items in order: "Automatic", then every selectable language
// ("Plain Text" and the 85 languages in code-point order): 87 titles.
const QStringList& popUpItems();

// The pop-up's tooltip after a pass that decided `language` with `selection`
// selected: "Automatic syntax: <language>" for "Automatic", else the title.
QString tooltip(const QString& selection, const QString& language);

// The status bar's language text: the selected title; with "Automatic", the
// language followed by " · Automatic", or just "Plain Text".
QString statusText(const QString& selection, const QString& language);

} // namespace SyntaxSelection
