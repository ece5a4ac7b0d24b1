/*
 * Copies a fixed set of settings, and the commands entered for runs, from the preference file of
 * an earlier sandboxed build into the current defaults. importSandboxPreferences finds the file
 * with legacyPreferencesFile, parses it with readPropertyListDictionary, and writes only keys the
 * defaults do not yet hold, so a value already set is never overwritten. A flag key records a
 * completed import so it is not repeated.
 */
#include "PreferenceImport.h"

#include "runner/RunCommand.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"

#include "documents/PropertyListText.h"

#include <QFile>

namespace PreferenceImport {

const QStringList& importedKeys() {
    static const QStringList keys{
        QStringLiteral("EditorTheme"),
        QStringLiteral("CustomEditorThemes"),
        QStringLiteral("SavedEditorWorkspace"),
        QStringLiteral("DefaultProjectClosed"),
        QStringLiteral("ProjectFolderBookmarks"),
        QStringLiteral("ProjectFolderBookmark"),
        QStringLiteral("ExpandedProjectFolders"),
    };
    return keys;
}

std::optional<QString> legacyPreferencesFile() {
    const std::optional<QString> folder = Bundle::legacyContainerDataFolder();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/Library/Preferences/") + Bundle::identifier() +
           QStringLiteral(".plist");
}

std::optional<QVariantMap> readPropertyListDictionary(const QString& path) {
    QFile file(path);
    // A preference file is small; refuse anything absurd rather than read it whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return std::nullopt;
    // The size cap is checked against the file's size before readAll, so an oversized file is
    // never loaded into memory.
    const QByteArray bytes = file.readAll();
    // The same bounded readers as documents: a hostile file is refused at once.
    const auto list = readPropertyListFile(bytes);
    // The root node must be a dictionary; an array or scalar root gives nullopt just as a parse
    // failure does.
    if (!list || list->nodes[list->root].kind != PropertyList::Kind::Dictionary)
        return std::nullopt;
    return list->toVariant().toMap();
}

void importSandboxPreferences(Defaults& defaults) {
    // Every early return below comes before the flag is set, so a missing identifier, folder or
    // readable file means the import is tried again on the next call; only a completed pass sets
    // the flag.
    if (defaults.boolForKey(ImportedFlagKey))
        return;
    if (Bundle::identifier().isEmpty())
        return;
    const std::optional<QString> path = legacyPreferencesFile();
    if (!path)
        return;
    const std::optional<QVariantMap> legacy = readPropertyListDictionary(*path);
    if (!legacy)
        return;
    for (const QString& key : importedKeys()) {
        // A key the defaults already hold is skipped, as is one whose legacy value is invalid.
        if (defaults.objectForKey(key).isValid())
            continue;
        const auto it = legacy->constFind(key);
        if (it != legacy->constEnd() && it->isValid())
            defaults.setObject(key, *it);
    }
    // The commands entered for runs, one key per run kind and folder.
    for (auto it = legacy->constBegin(); it != legacy->constEnd(); ++it) {
        // A key with the runner prefix is copied only when its value is a string and the defaults
        // lack that key.
        if (it.key().startsWith(RunnerCommandPrefix) && it->typeId() == QMetaType::QString &&
            !defaults.objectForKey(it.key()).isValid())
            defaults.setObject(it.key(), *it);
    }
    defaults.setBool(ImportedFlagKey, true);
}

} // namespace PreferenceImport
