#include "Bundle.h"

#include <QDir>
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

} // namespace Bundle
