#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Defaults;

// The one-time copy of settings from the folder an earlier sandboxed build used.
namespace PreferenceImport {
inline const QString ImportedFlagKey = QStringLiteral("ImportedSandboxPreferences");

// The keys copied, in the order they are copied.
const QStringList& importedKeys();
// <legacy container>/Library/Preferences/<identifier>.plist, if the folder exists in principle.
std::optional<QString> legacyPreferencesFile();
// Reads a property-list file (XML or binary) whose root is a dictionary.
std::optional<QVariantMap> readPropertyListDictionary(const QString& path);
// Copies absent keys once; silent on every failure.
void importSandboxPreferences(Defaults& defaults);
} // namespace PreferenceImport
