/*
 * Gives the program's fixed identifier and the folders derived from it: a legacy data folder under
 * the home directory, the per-user data location, and a helper program's path. The helper is found
 * by trying a fixed list of candidates relative to the running executable.
 */
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Bundle {

QString identifier() {
    return QStringLiteral("ved.evorodazevi.Quorvel");
}

std::optional<QString> legacyContainerDataFolder() {
    const QString id = identifier();
    if (id.isEmpty())
        return std::nullopt;
    return QDir::homePath() + QStringLiteral("/Library/Containers/") + id + QStringLiteral("/Data");
}

QString applicationSupportFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString helperProgram(const QString& name) {
    // Without an application object, the folder comes from /proc/self/exe with its last part cut
    // off: "/usr/bin/app" gives "/usr/bin".
    const QString executableFolder =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    const QString helperFolder = QStringLiteral("/libexec/quorvel/");
    QStringList candidates{executableFolder + QStringLiteral("/..") + helperFolder + name,
                           executableFolder + u'/' + name};
    // A build tree keeps its programs one to three folders below its top
    // (src/app, tests/<subsystem>, bench), its helpers under libexec/quorvel.
    QString folder = executableFolder;
    for (int level = 0; level < 3; ++level) {
        folder += QStringLiteral("/..");
        candidates.append(folder + helperFolder + name);
    }
    // The first candidate that is an executable file wins; for an executable in /usr/bin, that
    // candidate cleans to /usr/libexec/quorvel/<name>.
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(candidate);
    }
    // When no candidate exists, the first one is returned anyway, so callers always get a path.
    return QDir::cleanPath(candidates.first());
}

} // namespace Bundle
