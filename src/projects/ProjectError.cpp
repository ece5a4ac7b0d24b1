/*
 * Builds user-facing errors for project file operations. fromErrno chooses an error code, a
 * sentence naming the item in curly quotes and a recovery hint, based on the errno value and the
 * operation. Anything it does not recognize falls back to a generic sentence with the system's
 * message. originalRemains covers a copy whose source could not be removed.
 */
#include "projects/ProjectError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

Error ProjectError::error() const {
    // Always code 1 in the project domain, with the stored message.
    return Error(Domain, 1, message);
}

namespace ProjectFileError {

namespace {

QString quoted(const QString& name) {
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

QString itemName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // A path whose file name is empty, such as "/", is shown whole.
    return quoted(name.isEmpty() ? path : name);
}

QString folderName(const QString& path) {
    // The folder that holds path, quoted by its own name.
    return itemName(QFileInfo(path).absolutePath());
}

QString verb(Operation operation) {
    switch (operation) {
    case Operation::Create:
        return QStringLiteral("created");
    case Operation::Move:
        return QStringLiteral("moved");
    case Operation::Trash:
        return QStringLiteral("moved to the Trash");
    case Operation::Bookmark:
        return QStringLiteral("added");
    }
    return {};
}

} // namespace

Error fromErrno(Operation operation, int errnoCode, const QString& path, const QString& target,
                const QString& detail) {
    const QString name = itemName(path);
    const QString couldnt = name + QStringLiteral(" couldn\u2019t be ") + verb(operation);
    // A non-empty detail replaces strerror's text. It is used only as the recovery of the generic
    // fallback.
    const QString system =
        detail.isEmpty() ? QString::fromLocal8Bit(std::strerror(errnoCode)) : detail;
    auto make = [](int code, const QString& description, const QString& recovery = {}) {
        return Error(Error::CocoaDomain, code, description, recovery);
    };

    switch (errnoCode) {
    case EEXIST:
    case ENOTEMPTY:
        // For Move, the clash is at the target: moving a.txt into docs, where docs/a.txt already
        // exists, names "a.txt" and "docs". Other operations name the folder of path.
        if (operation == Operation::Move)
            return make(WriteFileExists,
                        couldnt + QStringLiteral(" because an item named %1 already exists in %2.")
                                      .arg(itemName(target), folderName(target)),
                        QStringLiteral("Choose another name."));
        return make(WriteFileExists,
                    couldnt + QStringLiteral(" because an item with the same name already exists "
                                             "in %1.")
                                  .arg(folderName(path)),
                    QStringLiteral("Choose another name."));
    case EACCES:
    case EPERM:
        // Bookmark only reads, so it gets a read-permission code; every other operation gets a
        // write code.
        return make(operation == Operation::Bookmark ? ReadNoPermission : WriteNoPermission,
                    couldnt + QStringLiteral(" because you don\u2019t have permission to access "
                                             "it or its folder."),
                    QStringLiteral("Check the permissions of the item and the folders around it."));
    case EROFS:
        return make(WriteVolumeReadOnly, couldnt + QStringLiteral(" because the volume is read "
                                                                  "only."));
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return make(WriteOutOfSpace,
                    couldnt + QStringLiteral(" because there isn\u2019t enough space."));
    case ENOENT:
    case ENOTDIR:
        // For Create, it is the folder meant to hold the new item that is missing.
        if (operation == Operation::Create)
            return make(NoSuchFile, couldnt + QStringLiteral(" because the folder %1 doesn\u2019t "
                                                             "exist.")
                                                  .arg(folderName(path)));
        // For a Move whose source still exists, the missing piece must be the target's folder.
        // Otherwise the item itself is gone.
        if (operation == Operation::Move && !target.isEmpty() && QFileInfo::exists(path))
            return make(NoSuchFile, couldnt + QStringLiteral(" because the folder %1 doesn\u2019t "
                                                             "exist.")
                                                  .arg(folderName(target)));
        return make(operation == Operation::Bookmark ? ReadNoSuchFile : NoSuchFile,
                    couldnt + QStringLiteral(" because it doesn\u2019t exist."),
                    QStringLiteral("Use Refresh to see the folder as it is now."));
    case EINVAL:
        // rename reports EINVAL when a folder is moved into itself or into one of its descendants.
        if (operation == Operation::Move)
            return make(WriteUnknown,
                        couldnt + QStringLiteral(" into itself or one of its own folders."));
        break;
    case ENAMETOOLONG:
        return make(WriteInvalidFileName,
                    couldnt + QStringLiteral(" because the name is too long."),
                    QStringLiteral("Choose a shorter name."));
    case EXDEV:
        // Trash::moveToTrash reports EXDEV when the item's volume has no trash this user can use.
        if (operation == Operation::Trash)
            return make(WriteUnknown,
                        couldnt + QStringLiteral(" because its volume has no Trash you can use."),
                        QStringLiteral("Nothing was moved or deleted. Delete it in a file manager "
                                       "if you no longer need it."));
        break;
    case ENOTSUP:
        if (operation == Operation::Move)
            return make(FeatureUnsupported,
                        couldnt + QStringLiteral(" to %1 because it holds special files (pipes, "
                                                 "sockets or devices) that stay on their volume.")
                                      .arg(folderName(target)),
                        QStringLiteral("Nothing was moved."));
        break;
    case EBUSY:
        // Trash::moveToTrash reports EBUSY for the root folder.
        return make(WriteUnknown, couldnt + QStringLiteral(" because it is in use."));
    default:
        break;
    }
    // Unlisted codes end here, as do EINVAL, EXDEV and ENOTSUP outside their operations, with the
    // system text as the recovery.
    return make(WriteUnknown, couldnt + u'.', system);
}

Error originalRemains(int errnoCode, const QString& path, const QString& target) {
    // The copy succeeded but removing the original failed. The message names the item and the
    // destination folder, with strerror's text as the recovery.
    return Error(Error::CocoaDomain, WriteUnknown,
                 QStringLiteral("%1 was copied to %2, but the original couldn\u2019t be removed "
                                "completely.")
                     .arg(itemName(path), folderName(target)),
                 QString::fromLocal8Bit(std::strerror(errnoCode)));
}

} // namespace ProjectFileError
