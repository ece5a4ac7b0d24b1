#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

// The fixed language tables. A language is its display name, compared exactly
// (case-sensitive). Every table is built on first use and never changes; all of
// them may be read from any thread.

// The name that stands for "no language"; every lookup that finds nothing gives it.
inline const QString plainTextLanguage = QStringLiteral("Plain Text");
// The first item of the syntax pop-up: asks detection to decide. Never a language.
inline const QString automaticSelection = QStringLiteral("Automatic");

// One language coloured by the script highlighter.
struct ExtendedLanguage {
    QString name;          // display name
    QString highlighterID; // the name the highlighting script knows the language by
    QString extensions;    // lower-case extensions separated by single spaces
};

// Lower-case extension (without the dot) to built-in language; 26 entries.
const QHash<QString, QString>& builtInExtensionLanguages();
// The twelve languages coloured by the regular-expression highlighter: the values of
// builtInExtensionLanguages, each once, in the order they first occur in that table.
const QStringList& builtInLanguages();
bool isBuiltInLanguage(const QString& language);
// The 73 script-highlighted languages, in their fixed order.
const std::vector<ExtendedLanguage>& extendedLanguages();
// Display name to highlighter id, one entry per extended language.
const QHash<QString, QString>& extendedLanguageIDs();
// The highlighter id of an extended language, or nothing for any other name.
std::optional<QString> extendedLanguageID(const QString& language);
// Extension to extended language; of an extension listed twice the earlier row wins.
const QHash<QString, QString>& extendedExtensionLanguages();
// Whole lower-case file name (with any leading dot) to language; 14 entries.
const QHash<QString, QString>& fileNameLanguages();
// "Plain Text", then the 85 languages sorted by plain code-point comparison: 86 names.
const QStringList& selectableLanguages();

// The language of a file extension (without the dot, any letter case); an empty
// extension or one no table lists gives "Plain Text".
QString languageForExtension(const QString& extension);
// The language a file's name means: its whole lower-cased name in the file-name
// table first, otherwise the language of its extension (the text after the last dot
// of the name). An empty URL stands for a document without a file: "Plain Text".
QString languageForFileURL(const QUrl& url);
