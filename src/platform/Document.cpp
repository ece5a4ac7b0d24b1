/*
 * Reads and writes one local file for a document and runs the save, save-as, revert and close
 * dialogs around it. Reading goes from readFromURL, which checks the file's kind, size and
 * permissions, to readFromData. Saving goes from saveDocument or saveWithPanel through
 * resolveSaveType and saveToURL to writeToURL and dataOfType. Here readFromData and dataOfType
 * only report the type as unsupported, so a subclass supplies the bytes. After each save or revert
 * the file's date, size and identity are noted, and a plain save compares them with the disk to
 * catch outside edits. Alerts and panels answer later through callbacks that hold a QPointer, so a
 * document deleted in the meantime simply reports false.
 */
#include "Document.h"

#include "Alerts.h"
#include "DocumentController.h"
#include "FileReplacement.h"
#include "Panels.h"
#include "TabFrame.h"
#include "WindowController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open text costs several times its file size in memory (measured: 8 to 15
// bytes per byte of plain text or source shown where it is looked at, the
// document's UTF-16 text, its blocks and the colours included): a file is
// refused before reading when it could take more than about half of this
// machine's memory that way. Text offsets are 32-bit, so never above 1 GiB.
qint64 defaultMaximumReadSize() {
    // sysconf answers -1 where a value is unknown, so both values are checked to be positive
    // before they are multiplied.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The product is taken as qint64 so it cannot overflow a 32-bit long.
    const qint64 physical = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
    constexpr qint64 MiB = 1024 * 1024;
    // The limit is a twenty-fourth of physical memory, clamped to between 16 MiB and 1 GiB. For
    // example, 16 GiB gives about 683 MiB, 2 GiB gives about 85 MiB, and 64 GiB reaches the 1 GiB
    // cap. When memory can't be read, the limit is 512 MiB.
    return physical > 0 ? qBound(16 * MiB, physical / 24, 1024 * MiB) : 512 * MiB;
}

// One limit for the whole process, shared by every document. setMaximumReadSize replaces it, and
// tooLargeError quotes it, so the message names the limit actually in force.
qint64 maxReadSize = defaultMaximumReadSize();

QString quoted(const QString& name) {
    // Wraps a name in curly double quotes for the messages below.
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

// Every error built in this file uses the same domain with a CocoaError code; the recovery text
// may be empty.
Error fileError(int code, const QString& description, const QString& recovery = {}) {
    return Error(Error::CocoaDomain, code, description, recovery);
}

// Callers that don't need the details pass a null pointer, and the error is then dropped.
void setError(Error* out, Error error) {
    if (out)
        *out = std::move(error);
}

Error tooLargeError(const QString& name) {
    return fileError(CocoaError::ReadTooLarge,
                     QStringLiteral("The file %1 is too large to open.").arg(quoted(name)),
                     QStringLiteral("Quorvel+ opens files of up to %1.")
                         .arg(QLocale().formattedDataSize(maxReadSize, 0)));
}

// Tries errno first and then the system's own wording for each code inside the message. That way a
// failure whose errno was lost still counts as out of space when its text says no space, file too
// large or quota exceeded.
bool isOutOfSpace(int error, const QString& message) {
    for (int code : {ENOSPC, EFBIG, EDQUOT}) {
        if (error == code || message.contains(QString::fromLocal8Bit(std::strerror(code))))
            return true;
    }
    return false;
}

// Out-of-space failures get their own code and advise freeing space or using Save As. Any other
// failure passes the underlying message on as the recovery text.
Error writeFailure(const QString& name, int error, const QString& message) {
    if (isOutOfSpace(error, message))
        return fileError(
            CocoaError::WriteOutOfSpace,
            QStringLiteral("The file %1 couldn\u2019t be saved because there isn\u2019t "
                           "enough space.")
                .arg(quoted(name)),
            QStringLiteral("Free some space, or save the document somewhere else with "
                           "Save As\u2026"));
    return fileError(CocoaError::WriteUnknown,
                     QStringLiteral("The file %1 couldn\u2019t be saved.").arg(quoted(name)),
                     message);
}

// The file a path finally names: symbolic links followed (also dangling ones,
// whose target is created). Loops give up and keep the last link.
QString resolvedTarget(const QString& path) {
    QFileInfo info(path);
    // Follows at most 40 links, so a loop such as a → b → a stops there and returns the path of
    // the last link reached.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        const QString target = info.symLinkTarget();
        // An empty target means the link can't be read, so the link itself is the answer.
        if (target.isEmpty())
            break;
        info.setFile(target);
    }
    return info.absoluteFilePath();
}

// Whether `path` names a file whose name is not valid UTF-8: such a name
// reaches the program with its bad bytes replaced (U+FFFD), so the path itself
// names nothing, but a file in that folder decodes to the same name.
bool hasNameThatIsNotUtf8(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Without a replacement character the name decoded cleanly, and the folder needn't be scanned.
    if (!name.contains(QChar::ReplacementCharacter))
        return false;
    DIR* folder = opendir(QFile::encodeName(info.absolutePath()).constData());
    // An unreadable folder answers false, so the caller reports "no such file" instead.
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        const QByteArray raw(entry->d_name);
        // An entry counts only when its bytes don't survive a UTF-8 round trip (they are not valid
        // UTF-8) and they decode to exactly the name that was asked for.
        if (QString::fromUtf8(raw).toUtf8() != raw && QFile::decodeName(raw) == name) {
            found = true;
            break;
        }
    }
    // Reached both after a match (through the break) and after the last entry, so the folder is
    // always closed.
    closedir(folder);
    return found;
}

} // namespace

Document::Document() = default;

Document::~Document() {
    // The windows go first: they may still show what subclasses own (a text
    // document that is a child of the document, deleted after this).
    const QList<WindowController*> controllers = windowControllers_;
    // The list is cleared before deleting. Each controller's destroyed signal removes it from
    // windowControllers_, and this way those removals find nothing rather than changing the list
    // while the copy is being walked.
    windowControllers_.clear();
    qDeleteAll(controllers);
}

void Document::setFileURL(const QUrl& url) {
    // Emits only on a real change. The display name follows from the URL, so it is signalled too.
    if (url == fileURL_)
        return;
    fileURL_ = url;
    Q_EMIT fileURLChanged(url);
    Q_EMIT displayNameChanged();
}

QString Document::displayName() const {
    if (fileURL_.isLocalFile())
        return QFileInfo(fileURL_.toLocalFile()).fileName();
    if (!fileURL_.isEmpty())
        return fileURL_.fileName();
    // The number is chosen once, on first request, and then kept, so a title doesn't shift when
    // other untitled documents close. Siblings not yet numbered hold 0 and block nothing. For
    // example, if others show 1 and 3, this document takes 2.
    if (untitledNumber_ == 0) {
        // The lowest number no other open untitled document shows.
        QSet<int> taken;
        if (auto* controller = qobject_cast<DocumentController*>(parent()))
            for (Document* other : controller->documents())
                if (other != this && other->fileURL_.isEmpty())
                    taken.insert(other->untitledNumber_);
        int number = 1;
        while (taken.contains(number))
            ++number;
        untitledNumber_ = number;
    }
    // Number 1 shows as plain "Untitled"; 2 shows as "Untitled 2".
    return untitledNumber_ == 1 ? QStringLiteral("Untitled")
                                : QStringLiteral("Untitled %1").arg(untitledNumber_);
}

void Document::updateChangeCount(ChangeKind kind) {
    // Only Done marks the document edited; Cleared, and any other kind, marks it clean.
    setDocumentEdited(kind == ChangeKind::Done);
}

void Document::setDocumentEdited(bool edited) {
    if (edited == edited_)
        return;
    edited_ = edited;
    Q_EMIT editedChanged(edited);
}

void Document::noteFileState(const QString& path) {
    const QFileInfo info(path);
    // A missing file leaves an invalid date and a size of -1, which fileChangedOnDisk treats as
    // nothing to compare against.
    fileModificationDate_ = info.exists() ? info.lastModified() : QDateTime();
    fileSize_ = info.exists() ? info.size() : -1;
    fileIdentity_ = FileIdentity::ofFile(path);
}

bool Document::fileChangedOnDisk() const {
    // Only a local file with a recorded date is compared. A file that has since disappeared counts
    // as unchanged, so saving simply writes it again.
    if (!fileURL_.isLocalFile() || !fileModificationDate_.isValid())
        return false;
    const QFileInfo info(fileURL_.toLocalFile());
    if (!info.exists())
        return false;
    // A change in either the date or the size counts. This also catches a rewrite within the same
    // second that changed the length.
    return info.lastModified() != fileModificationDate_ || info.size() != fileSize_;
}

qint64 Document::maximumReadSize() {
    return maxReadSize;
}

void Document::setMaximumReadSize(qint64 bytes) {
    // Zero or a negative value restores the default computed for this machine.
    maxReadSize = bytes > 0 ? bytes : defaultMaximumReadSize();
}

bool Document::readFromURL(const QUrl& url, const QString& type, Error* error) {
    if (!url.isLocalFile()) {
        setError(error, fileError(CocoaError::ReadUnsupportedScheme,
                                  QStringLiteral("The document %1 couldn\u2019t be opened.")
                                      .arg(quoted(url.toDisplayString())),
                                  QStringLiteral("Only files on this computer can be opened.")));
        return false;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A missing path whose name contains U+FFFD is tested before "no such file", so the user
    // learns that the name itself is the problem.
    if (!info.exists() && hasNameThatIsNotUtf8(path)) {
        setError(error,
                 fileError(CocoaError::ReadUnknown,
                           QStringLiteral("The file %1 couldn\u2019t be opened because its name "
                                          "cannot be handled.")
                               .arg(quoted(name)),
                           QStringLiteral("The name is not valid UTF-8. Rename the file, then "
                                          "open it again.")));
        return false;
    }
    if (!info.exists()) {
        setError(error,
                 fileError(CocoaError::ReadNoSuchFile,
                           QStringLiteral("The file %1 couldn\u2019t be opened because there "
                                          "is no such file.")
                               .arg(quoted(name)),
                           QStringLiteral("It may have been moved, renamed or deleted.")));
        return false;
    }
    // Folders are tested before the regular-file test so they get their own message, since a
    // folder is not a regular file either.
    if (info.isDir()) {
        setError(error, fileError(CocoaError::ReadUnknown,
                                  QStringLiteral("%1 is a folder and can\u2019t be opened as a "
                                                 "document.")
                                      .arg(quoted(name)),
                                  QStringLiteral("Choose a file inside the folder.")));
        return false;
    }
    if (!info.isFile()) {
        // Devices, pipes and sockets could block or never end.
        setError(error,
                 fileError(CocoaError::ReadUnknown,
                           QStringLiteral("%1 is not a regular file and can\u2019t be opened "
                                          "as a document.")
                               .arg(quoted(name))));
        return false;
    }
    // The size is checked before opening, so an oversized file is never read at all.
    if (info.size() > maxReadSize) {
        setError(error, tooLargeError(name));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // errno is taken right after open, before any other call can overwrite it.
        const int code = errno;
        // Permission is judged both by Qt's error class and by errno, whichever reports it.
        if (file.error() == QFileDevice::PermissionsError || code == EACCES || code == EPERM) {
            setError(error, fileError(CocoaError::ReadNoPermission,
                                      QStringLiteral("The file %1 couldn\u2019t be opened because "
                                                     "you don\u2019t have permission to view it.")
                                          .arg(quoted(name)),
                                      QStringLiteral("Ask the owner of the file for read access, "
                                                     "or change its permissions.")));
        } else if (code == ENOENT) {
            setError(error,
                     fileError(CocoaError::ReadNoSuchFile,
                               QStringLiteral("The file %1 couldn\u2019t be opened because "
                                              "there is no such file.")
                                   .arg(quoted(name)),
                               QStringLiteral("It may have been moved, renamed or deleted.")));
        } else {
            setError(
                error,
                fileError(CocoaError::ReadUnknown,
                          QStringLiteral("The file %1 couldn\u2019t be opened.").arg(quoted(name)),
                          file.errorString()));
        }
        return false;
    }
    QByteArray data;
    try {
        // The file is read in one block of the measured size, capped by the limit.
        const qint64 expected = qMin(info.size(), maxReadSize);
        data.resize(expected);
        // A file that reports size 0 skips the block read; the loop below reads whatever it
        // actually holds.
        const qint64 got = expected > 0 ? file.read(data.data(), expected) : 0;
        if (got < 0) {
            setError(
                error,
                fileError(CocoaError::ReadUnknown,
                          QStringLiteral("The file %1 couldn\u2019t be read.").arg(quoted(name)),
                          file.errorString()));
            return false;
        }
        // A file that shrank returns fewer bytes, and the buffer is cut to what was read.
        data.resize(got);
        // A file that grew since it was measured: take the rest, within the limit.
        for (;;) {
            // The rest is read in 64 KiB chunks until the end of the file. The check after each
            // append stops the read no more than one chunk past the limit.
            const QByteArray more = file.read(64 * 1024);
            if (more.isEmpty())
                break;
            data.append(more);
            if (data.size() > maxReadSize) {
                setError(error, tooLargeError(name));
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // The buffer is freed before the message is built, so building it doesn't run short of
        // memory too.
        data = QByteArray();
        setError(error, tooLargeError(name));
        return false;
    }
    // A subclass's parsing can allocate several times the file size; running out of memory there
    // is also reported as a file too large.
    try {
        return readFromData(data, type, error);
    } catch (const std::bad_alloc&) {
        setError(error, tooLargeError(name));
        return false;
    }
}

bool Document::readFromData(const QByteArray&, const QString& type, Error* error) {
    // The base class reads no type and answers every request with this error.
    setError(error,
             fileError(
                 CocoaError::ReadUnknown,
                 QStringLiteral("Documents of the type %1 can\u2019t be read.").arg(quoted(type))));
    return false;
}

bool Document::dataOfType(const QString& type, QByteArray*, Error* error) {
    // Likewise, the base class produces no bytes for any type.
    setError(
        error,
        fileError(
            CocoaError::WriteUnknown,
            QStringLiteral("Documents of the type %1 can\u2019t be saved.").arg(quoted(type))));
    return false;
}

bool Document::writeToURL(const QUrl& url, const QString& type, Error* error) {
    if (!url.isLocalFile()) {
        setError(error, fileError(CocoaError::WriteUnsupportedScheme,
                                  QStringLiteral("The document couldn\u2019t be saved to %1.")
                                      .arg(quoted(url.toDisplayString())),
                                  QStringLiteral("Choose a location on this computer.")));
        return false;
    }
    QByteArray data;
    try {
        // The bytes are produced before the disk is touched, so a failure here leaves the existing
        // file as it was.
        if (!dataOfType(type, &data, error))
            return false;
    } catch (const std::bad_alloc&) {
        // ENOMEM is not one of the out-of-space codes, so this becomes a general save failure that
        // carries the memory message.
        setError(error, writeFailure(QFileInfo(url.toLocalFile()).fileName(), ENOMEM,
                                     QStringLiteral("There is not enough memory.")));
        return false;
    }

    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // Saving through a symbolic link writes the file it points to and leaves the link in place.
    const QString target = resolvedTarget(path);
    const QFileInfo targetInfo(target);
    const QFileInfo folderInfo(targetInfo.absolutePath());
    const QString folderName =
        folderInfo.fileName().isEmpty() ? folderInfo.absoluteFilePath() : folderInfo.fileName();
    if (targetInfo.isDir()) {
        setError(error, fileError(CocoaError::WriteUnknown,
                                  QStringLiteral("The document can\u2019t be saved as %1 because a "
                                                 "folder has that name.")
                                      .arg(quoted(name)),
                                  QStringLiteral("Choose another name.")));
        return false;
    }
    if (targetInfo.exists() && !targetInfo.isFile()) {
        setError(error, fileError(CocoaError::WriteUnknown,
                                  QStringLiteral("The document can\u2019t be saved as %1 because "
                                                 "it is not a regular file.")
                                      .arg(quoted(name)),
                                  QStringLiteral("Choose another name.")));
        return false;
    }
    if (!folderInfo.isDir()) {
        setError(error, fileError(CocoaError::NoSuchFile,
                                  QStringLiteral("The file %1 couldn\u2019t be saved because the "
                                                 "folder %2 doesn\u2019t exist.")
                                      .arg(quoted(name), quoted(folderName))));
        return false;
    }
    // A file the user may not write is not replaced behind their back, even
    // where the folder would allow it.
    if (targetInfo.exists() && !targetInfo.isWritable()) {
        setError(error, fileError(CocoaError::WriteNoPermission,
                                  QStringLiteral("You don\u2019t have permission to save the file "
                                                 "%1.")
                                      .arg(quoted(name)),
                                  QStringLiteral("Use Save As\u2026 to save the document in "
                                                 "another place or under another name.")));
        return false;
    }

    // A file with other names, or an owner or group a new file could not be
    // given, is written in place (safely): replacing it would make it another file.
    struct stat status {};
    // replacing is true exactly when the target already exists; its stat result feeds both the
    // in-place decision and adoptIdentity.
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &status) == 0;
    if (replacing && FileReplacement::needsWriteInPlace(status)) {
        // writeInPlace answers empty on success and otherwise gives an error code and message;
        // EACCES, EPERM and EROFS are reported as a permission problem.
        if (const auto failed = FileReplacement::writeInPlace(target, data)) {
            if (failed->code == EACCES || failed->code == EPERM || failed->code == EROFS)
                setError(error, fileError(CocoaError::WriteNoPermission,
                                          QStringLiteral("You don\u2019t have permission to save "
                                                         "the file %1.")
                                              .arg(quoted(name)),
                                          failed->message));
            else
                setError(error, writeFailure(name, failed->code, failed->message));
            return false;
        }
        return true;
    }

    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves the old file untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        const int code = errno;
        if (file.error() == QFileDevice::PermissionsError || code == EACCES || code == EPERM ||
            code == EROFS || !folderInfo.isWritable()) {
            setError(error, fileError(CocoaError::WriteNoPermission,
                                      QStringLiteral("You don\u2019t have permission to save the "
                                                     "file %1 in the folder %2.")
                                          .arg(quoted(name), quoted(folderName)),
                                      QStringLiteral("Use Save As\u2026 to save the document in "
                                                     "another folder.")));
        } else {
            setError(error, writeFailure(name, code, file.errorString()));
        }
        return false;
    }
    // errno is cleared so that a value left over from an earlier call, such as an old ENOSPC,
    // can't be mistaken for this write's cause.
    errno = 0;
    if (file.write(data) != data.size()) {
        const int code = errno;
        const QString message = file.errorString();
        file.cancelWriting();
        setError(error, writeFailure(name, code, message));
        return false;
    }
    // The new file takes the old one's owner, group and mode, set-id bits included.
    if (replacing)
        FileReplacement::adoptIdentity(int(file.handle()), status);
    // Cleared again for the same reason before commit, whose rename can fail on its own.
    errno = 0;
    if (!file.commit()) {
        setError(error, writeFailure(name, errno, file.errorString()));
        return false;
    }
    return true;
}

bool Document::saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                         Error* error) {
    if (!writeToURL(url, type, error))
        return false;
    // SaveTo writes a copy and leaves the document's type, URL and edited state alone.
    if (operation == SaveOperation::SaveTo)
        return true;
    fileType_ = type;
    // URLs are compared in standardized form, so two spellings of the same file don't fire the
    // change signals.
    if (DocumentController::standardizedURL(url) != DocumentController::standardizedURL(fileURL_))
        setFileURL(url);
    // The state is noted after the write, so the next fileChangedOnDisk compares against this save
    // rather than reporting it as an outside change.
    noteFileState(url.toLocalFile());
    updateChangeCount(ChangeKind::Cleared);
    Q_EMIT displayNameChanged();
    savedOwnFile();
    return true;
}

// These three are hooks that the base class leaves empty: before the save panel shows, after it
// closes, and after the document's own file is written.
void Document::prepareSavePanel(SavePanelRequest&) {
}

void Document::savePanelEnded(const SavePanelResult&) {
}

void Document::savedOwnFile() {
}

QStringList Document::writableTypes() const {
    // The base class offers only the document's current type.
    return {fileType_};
}

QString Document::fileNameExtensionForType(const QString&) const {
    // With no extension in the base class, the extension match in resolveSaveType never succeeds
    // unless a subclass supplies extensions.
    return {};
}

QString Document::typeImpliedByName(const QUrl& url) const {
    // Only a local name with a suffix implies a type, and only when a DocumentController parent
    // can name it.
    if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix().isEmpty())
        return {};
    auto* controller = qobject_cast<DocumentController*>(parent());
    return controller ? controller->typeForContentsOfURL(url, nullptr) : QString();
}

void Document::resolveSaveType(const QUrl& url, const QString& chosen,
                               std::function<void(std::optional<QString>)> completion) {
    const QStringList types = writableTypes();
    const QString implied = typeImpliedByName(url);
    // With no type implied by the name, the user's choice stands without a question.
    if (implied.isEmpty())
        return completion(chosen);
    // "notes.rtf" is saved as the type whose extension is rtf, whatever was chosen.
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    // The first writable type whose extension equals the suffix (ignoring case) wins without a
    // question.
    for (const QString& type : types)
        if (fileNameExtensionForType(type).toLower() == extension)
            return completion(type);
    // There is nothing to ask when the name already implies the chosen type, or when the implied
    // type can't be written anyway.
    if (implied == chosen || !types.contains(implied))
        return completion(chosen);
    // The file would open as another type than the one it is written in: ask.
    auto* controller = qobject_cast<DocumentController*>(parent());
    auto nameOf = [controller](const QString& type) {
        return controller ? controller->displayNameForType(type) : type;
    };
    AlertRequest request;
    request.messageText =
        QStringLiteral("The name %1 ends in \u201C.%2\u201D, but the format chosen is %3.")
            .arg(quoted(QFileInfo(url.toLocalFile()).fileName()), extension,
                 quoted(nameOf(chosen)));
    request.informativeText =
        QStringLiteral("A file with this name opens as %1. Which format do you want to save in?")
            .arg(quoted(nameOf(implied)));
    // The button order decides the answer below: 0 writes the implied type, 1 keeps the chosen
    // one, and any other button cancels.
    request.buttons = {QStringLiteral("Save as %1").arg(nameOf(implied)),
                       QStringLiteral("Save as %1").arg(nameOf(chosen)), QStringLiteral("Cancel")};
    request.style = AlertStyle::Warning;
    request.window = windowForSheet();
    Alerts::current().runAlert(request, [implied, chosen, completion](int button) {
        if (button == 0)
            completion(implied);
        else if (button == 1)
            completion(chosen);
        else
            completion(std::nullopt);
    });
}

void Document::saveDocument(std::function<void(bool)> completion) {
    // An untitled document has no file yet, so Save acts as Save As.
    if (fileURL_.isEmpty()) {
        saveWithPanel(SaveOperation::SaveAs, std::move(completion));
        return;
    }
    if (!fileChangedOnDisk()) {
        saveAfterCheck(std::move(completion));
        return;
    }
    AlertRequest request;
    request.messageText = QStringLiteral("The file %1 has been changed by another application "
                                         "since you opened or saved it.")
                              .arg(quoted(displayName()));
    request.informativeText = QStringLiteral("If you save, your version replaces the changes "
                                             "made by the other application.");
    // Cancel is button 0 and Save Anyway is button 1, which is the only answer that saves.
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Save Anyway")};
    request.style = AlertStyle::Warning;
    request.window = windowForSheet();
    QPointer<Document> self(this);
    Alerts::current().runAlert(request, [self, completion = std::move(completion)](int button) {
        if (self && button == 1) {
            self->saveAfterCheck(completion);
            return;
        }
        if (completion)
            completion(false);
    });
}

void Document::saveAfterCheck(std::function<void(bool)> completion) {
    Error error;
    // The type and URL already held are reused, and the Save operation marks the document clean on
    // success.
    if (saveToURL(fileURL_, fileType_, SaveOperation::Save, &error)) {
        if (completion)
            completion(true);
        return;
    }
    // The completion runs only after the error has been shown and dismissed.
    presentError(error, [completion = std::move(completion)] {
        if (completion)
            completion(false);
    });
}

void Document::saveDocumentAs(std::function<void(bool)> completion) {
    saveWithPanel(SaveOperation::SaveAs, std::move(completion));
}

void Document::saveWithPanel(SaveOperation operation, std::function<void(bool)> completion) {
    const QStringList types = writableTypes();
    auto* controller = qobject_cast<DocumentController*>(parent());
    SavePanelRequest request;
    // The panel is titled "Save" for an untitled document and "Save As" otherwise.
    request.title = fileURL_.isEmpty() ? QStringLiteral("Save") : QStringLiteral("Save As");
    for (const QString& type : types)
        request.fileTypes.append({type, controller ? controller->displayNameForType(type) : type,
                                  fileNameExtensionForType(type)});
    // indexOf answers -1 when the current type isn't writable, and qMax turns that into the first
    // type.
    request.selectedFileType = qMax(0, int(types.indexOf(fileType_)));
    if (fileURL_.isLocalFile())
        request.directory = QFileInfo(fileURL_.toLocalFile()).absolutePath();
    // The name field starts with the display name, for example "Untitled 2" or the current file's
    // name.
    request.nameFieldValue = displayName();
    request.window = windowForSheet();
    // The subclass hook runs last, so it can change any field set above.
    prepareSavePanel(request);
    QPointer<Document> self(this);
    Panels::current().runSavePanel(
        request, [self, types, operation,
                  completion = std::move(completion)](const SavePanelResult& result) {
            // savePanelEnded runs on every outcome, cancel included, as long as the document still
            // exists.
            if (self)
                self->savePanelEnded(result);
            if (!self || !result.accepted || result.url.isEmpty()) {
                if (completion)
                    completion(false);
                return;
            }
            // A file type index outside the list falls back to the document's current type.
            const QString chosen = result.fileType >= 0 && result.fileType < types.size()
                                       ? types[result.fileType]
                                       : self->fileType_;
            self->resolveSaveType(
                result.url, chosen,
                [self, operation, url = result.url, completion](std::optional<QString> type) {
                    if (!self || !type) {
                        if (completion)
                            completion(false);
                        return;
                    }
                    self->saveWithPanelResult(url, *type, operation, completion);
                });
        });
}

void Document::saveWithPanelResult(const QUrl& url, const QString& type, SaveOperation operation,
                                   std::function<void(bool)> completion) {
    // Two documents writing one file would overwrite each other's work.
    auto* owner = qobject_cast<DocumentController*>(parent());
    Document* other = owner ? owner->documentForURL(url) : nullptr;
    // Saving over the document's own file is allowed; only another open document with that URL
    // blocks the save.
    if (other && other != this) {
        presentError(
            fileError(CocoaError::WriteUnknown,
                      QStringLiteral("The document can\u2019t be saved as %1 because a "
                                     "document with that name is open.")
                          .arg(quoted(QFileInfo(url.toLocalFile()).fileName())),
                      QStringLiteral("Close that document first, or choose another name.")),
            [completion] {
                if (completion)
                    completion(false);
            });
        return;
    }
    Error error;
    if (saveToURL(url, type, operation, &error)) {
        if (completion)
            completion(true);
        return;
    }
    presentError(error, [completion] {
        if (completion)
            completion(false);
    });
}

void Document::revertDocumentToSaved(std::function<void(bool)> completion) {
    // An untitled document has nothing saved to return to, so revert just answers false.
    if (fileURL_.isEmpty()) {
        if (completion)
            completion(false);
        return;
    }
    AlertRequest request;
    request.messageText = QStringLiteral("Do you want to revert to the most recently saved version "
                                         "of the document %1?")
                              .arg(quoted(displayName()));
    request.informativeText = QStringLiteral("Your current changes will be lost.");
    request.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
    request.style = AlertStyle::Warning;
    request.window = windowForSheet();
    QPointer<Document> self(this);
    Alerts::current().runAlert(request, [self, completion = std::move(completion)](int button) {
        // Button 0 is Revert; any other answer, or a document deleted meanwhile, leaves the text
        // as it is.
        if (!self || button != 0) {
            if (completion)
                completion(false);
            return;
        }
        Error error;
        if (self->revertToContentsOfURL(self->fileURL_, self->fileType_, &error)) {
            if (completion)
                completion(true);
            return;
        }
        self->presentError(error, [completion] {
            if (completion)
                completion(false);
        });
    });
}

bool Document::revertToContentsOfURL(const QUrl& url, const QString& type, Error* error) {
    const QString path = url.toLocalFile();
    const QDateTime date = fileModificationDate_;
    const qint64 size = fileSize_;
    const std::optional<FileIdentity> identity = fileIdentity_;
    // The disk state is noted before reading so it matches the file that is read. On failure the
    // earlier values are restored, so change detection keeps its old baseline.
    noteFileState(path);
    if (!readFromURL(url, type, error)) {
        fileModificationDate_ = date;
        fileSize_ = size;
        fileIdentity_ = identity;
        return false;
    }
    updateChangeCount(ChangeKind::Cleared);
    return true;
}

void Document::canClose(std::function<void(bool)> completion) {
    // An unedited document closes at once, without asking.
    if (!edited_) {
        completion(true);
        return;
    }
    // Show the document the question is about.
    if (QWidget* page = windowForSheet())
        TabFrame::bringToFrontAndKey(page);
    AlertRequest request;
    request.messageText = QStringLiteral("Do you want to save the changes made to the document %1?")
                              .arg(quoted(displayName()));
    request.informativeText =
        QStringLiteral("Your changes will be lost if you don\u2019t save them.");
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"),
                       QStringLiteral("Cancel")};
    request.style = AlertStyle::Warning;
    request.window = windowForSheet();
    QPointer<Document> self(this);
    Alerts::current().runAlert(request, [self, completion = std::move(completion)](int button) {
        if (!self) {
            completion(false);
            return;
        }
        // Button 0 saves, button 1 ("Don't Save") allows the close, and button 2 (Cancel) refuses
        // it.
        if (button == 0) {
            // A cancelled or failed save keeps the document open.
            self->saveDocument([completion](bool saved) { completion(saved); });
            return;
        }
        completion(button == 1);
    });
}

void Document::performClose(std::function<void(bool)> completion) {
    QPointer<Document> self(this);
    // The completion learns whether the close was allowed, even when the document was deleted
    // meanwhile and close could not run.
    canClose([self, completion = std::move(completion)](bool mayClose) {
        if (mayClose && self)
            self->close();
        if (completion)
            completion(mayClose);
    });
}

void Document::close() {
    // closing_ makes any later call do nothing, so a close reached again while the windows shut
    // does not repeat the teardown.
    if (closing_)
        return;
    closing_ = true;
    // windowControllers returns a copy, so controllers that leave the list as their windows close
    // don't disturb the loop.
    for (WindowController* controller : windowControllers())
        controller->closeWindow();
    if (auto* controller = qobject_cast<DocumentController*>(parent()))
        controller->removeDocument(this);
    // The deletion is deferred so that callers still on the stack, including pending callbacks,
    // finish first.
    deleteLater();
}

void Document::makeWindowControllers() {
}

void Document::addWindowController(WindowController* controller) {
    // A null controller or one already listed is ignored, so a controller is never listed twice.
    if (!controller || windowControllers_.contains(controller))
        return;
    controller->setParent(this);
    windowControllers_.append(controller);
    // The destroyed connection drops a controller deleted from elsewhere, so the list never holds
    // a dangling pointer.
    connect(controller, &QObject::destroyed, this,
            [this, controller] { windowControllers_.removeAll(controller); });
    controller->setDocument(this);
}

void Document::removeWindowController(WindowController* controller) {
    if (!windowControllers_.removeAll(controller))
        return;
    // The controller stays a QObject child of the document; only the link to the document is cut.
    controller->setDocument(nullptr);
}

QList<WindowController*> Document::windowControllers() const {
    return windowControllers_;
}

void Document::showWindows() {
    for (WindowController* controller : windowControllers())
        controller->showWindow();
}

QWidget* Document::windowForSheet() const {
    // The first controller that has a window provides the parent for sheets; the answer is null
    // when none has one.
    for (WindowController* controller : windowControllers_)
        if (controller->window())
            return controller->window();
    return nullptr;
}

void Document::presentError(const Error& error, std::function<void()> completion) {
    // The completion is passed on to Alerts, which runs it once the error has been shown.
    Alerts::current().presentError(error, windowForSheet(), std::move(completion));
}
