#include "PreferenceImport.h"

#include "runner/RunCommand.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"

#include <QDateTime>
#include <QFile>

#include <plist/plist.h>

namespace {

// Property lists nest only as deep as people write them; a hostile file cannot
// drive the conversion into a stack overflow.
constexpr int MaxDepth = 512;

QVariant toVariant(plist_t node, int depth) {
    if (!node || depth > MaxDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qulonglong(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        QString out = QString::fromUtf8(s ? s : "");
        free(s);
        return out;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray out(d ? d : "", qsizetype(len));
        free(d);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Property-list dates count from 2001-01-01 UTC.
        const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return epoch.addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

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
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    std::optional<QVariantMap> result;
    if (plist_get_node_type(root) == PLIST_DICT)
        result = toVariant(root, 0).toMap();
    plist_free(root);
    return result;
}

void importSandboxPreferences(Defaults& defaults) {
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
        if (defaults.objectForKey(key).isValid())
            continue;
        const auto it = legacy->constFind(key);
        if (it != legacy->constEnd() && it->isValid())
            defaults.setObject(key, *it);
    }
    // The commands entered for runs, one key per run kind and folder.
    for (auto it = legacy->constBegin(); it != legacy->constEnd(); ++it) {
        if (it.key().startsWith(RunnerCommandPrefix) && it->typeId() == QMetaType::QString &&
            !defaults.objectForKey(it.key()).isValid())
            defaults.setObject(it.key(), *it);
    }
    defaults.setBool(ImportedFlagKey, true);
}

} // namespace PreferenceImport
