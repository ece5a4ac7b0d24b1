/*
 * Writes, finds and acts on the notes that in-place saves leave on disk. begin encodes a save into
 * a new file in the notes folder, locked exclusively, and returns a Note whose destruction removes
 * that file. leftovers scans a folder for notes that decode and are not locked, oldest first.
 * examine compares the digests of the copy and the file with the note to tell how far a save got,
 * and restoreOldContents or dismiss then act on it. The folder is shared state behind a mutex and
 * stays empty, so no notes are kept, until setFolder sets it.
 */
#include "InPlaceSaveJournal.h"

#include "FileReplacement.h"
#include "OwnedFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace InPlaceSaveJournal {

namespace {

// Every note starts with this line, and decode refuses bytes that do not.
const QByteArray Magic = QByteArrayLiteral("QVIS 1\n");
const QString Suffix = QStringLiteral(".saving");
// A note is a few hundred bytes; paths are at most 4 KiB each.
constexpr qint64 MaximumNoteSize = 64 * 1024;

const QString PathKey = QStringLiteral("path");
const QString CopyKey = QStringLiteral("copy");
const QString OldSizeKey = QStringLiteral("oldSize");
const QString OldDigestKey = QStringLiteral("oldDigest");
const QString NewSizeKey = QStringLiteral("newSize");
const QString NewDigestKey = QStringLiteral("newDigest");
const QString StartedKey = QStringLiteral("started");

// Guards notesFolder, which saves on other threads read through folder().
QMutex folderLock;
QString notesFolder;

// Accepts only 1 to 64 ASCII letters, digits or hyphens, which a braceless UUID (36 characters)
// satisfies. A name part such as "a.b" fails.
bool validId(const QString& id) {
    if (id.isEmpty() || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-';
    });
}

// Whether `copy` is a name a save gives the copy of `path`: ".NAME.saving-"
// and six characters, beside the file or in the temporary folder.
bool isCopyName(const QString& path, const QString& copy) {
    const QFileInfo file(path);
    const QFileInfo kept(copy);
    const QString folder = QDir::cleanPath(kept.absolutePath());
    // The copy must be in the file's own folder or in the temporary folder, the two places
    // writeCopy tries.
    if (folder != QDir::cleanPath(file.absolutePath()) &&
        folder != QDir::cleanPath(QDir::tempPath()))
        return false;
    // For "a.txt", ".a.txt.saving-Ab12Cd" matches, while ".a.txt.saving-Ab12" and
    // ".a.txt.saving-Ab12Cd~" do not.
    static const QRegularExpression suffix(QStringLiteral("^\\.saving-[A-Za-z0-9]{6}$"));
    const QString prefix = u'.' + file.fileName();
    const QString name = kept.fileName();
    // An empty file name would leave a bare "." as the prefix, so it is refused.
    return !file.fileName().isEmpty() && name.startsWith(prefix) &&
           suffix.match(QStringView(name).mid(prefix.size())).hasMatch();
}

// JSON numbers are doubles, so only whole numbers from 0 to 2^53, the range a double holds
// exactly, are accepted. The range test comes first so the cast only sees values that fit; 12.5,
// -1 and 1e300 all give nothing.
std::optional<qint64> size(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 9007199254740992.0 || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

std::optional<QByteArray> digest(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QByteArray hex = value.toString().toLatin1();
    const QByteArray bytes = QByteArray::fromHex(hex);
    // fromHex skips characters it cannot read. Re-encoding and comparing with the lowercased input
    // rejects such text, and the size test requires exactly 64 hex digits.
    if (bytes.size() != 32 || bytes.toHex() != hex.toLower())
        return std::nullopt;
    return bytes;
}

bool isAbsoluteAndClean(const QString& path) {
    // cleanPath changes relative paths and ones with ".", "..", doubled or trailing slashes, so
    // all of those fail. For example, "/a/../b" becomes "/b".
    return path.startsWith(u'/') && QDir::cleanPath(path) == path;
}

// The SHA-256 of the regular file at `path` (its last component not
// followed, opened without waiting); nothing when it is another kind of file,
// is not this user's (`owned`), is not the file `identity` names, or cannot
// be read.
std::optional<QByteArray> digestOfFile(const QString& path, bool owned,
                                       std::optional<FileIdentity> identity) {
    // O_NOFOLLOW refuses a symbolic link at the end, and O_NONBLOCK keeps a FIFO at the path from
    // blocking the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // A file at the path with another identity gives nothing, which is how examine tells a
    // replaced file from the one written.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        (owned && status.st_uid != ::geteuid()) ||
        (identity && FileIdentity::of(status) != *identity)) {
        ::close(fd);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    ::close(fd);
    return hash.result();
}

// Whether the note at `path` is held by a save still running.
bool inUse(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A note that can no longer be opened counts as in use, so leftovers passes it over.
    if (fd < 0)
        return true;
    // A running save holds LOCK_EX on its note, so this shared lock fails at once. When that
    // process ends, its lock goes with its descriptor.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

void removeOwnFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    // lstat does not follow a link, so only a regular file of this user is unlinked, and anything
    // else at the path stays.
    if (::lstat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid())
        ::unlink(encoded.constData());
}

// Writes at the descriptor's offset and retries on EINTR. A write of zero bytes counts as EIO, and
// the file is synced at the end. It returns 0 or the errno value.
int writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

void setFolder(const QString& folder) {
    QMutexLocker locker(&folderLock);
    notesFolder = folder;
}

QString folder() {
    QMutexLocker locker(&folderLock);
    return notesFolder;
}

QByteArray encode(const InPlaceSave& save) {
    // JSON holds only doubles, so the sizes go in as doubles and size() reads them back up to
    // 2^53. Digests go in as hex, and the start time as UTC with milliseconds.
    QJsonObject fields{
        {PathKey, save.path},
        {CopyKey, save.copyPath},
        {OldSizeKey, double(save.oldSize)},
        {OldDigestKey, QString::fromLatin1(save.oldDigest.toHex())},
        {NewSizeKey, double(save.newSize)},
        {NewDigestKey, QString::fromLatin1(save.newDigest.toHex())},
        {StartedKey, save.started.toUTC().toString(Qt::ISODateWithMs)},
    };
    // The file's identity goes into the same object and is read back by FileIdentity::readFrom.
    save.file.writeTo(fields);
    // The note is exactly the magic line, one compact JSON line and a newline, and decode expects
    // exactly this shape.
    return Magic + QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<InPlaceSave> decode(const QByteArray& bytes) {
    if (!bytes.startsWith(Magic) || !bytes.endsWith('\n'))
        return std::nullopt;
    const QByteArray line = bytes.mid(Magic.size(), bytes.size() - Magic.size() - 1);
    // Any newline left after removing the magic and the final one means more than one line, so the
    // note is refused.
    if (line.contains('\n'))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject fields = document.object();
    const QJsonValue path = fields.value(PathKey);
    const QJsonValue copy = fields.value(CopyKey);
    const std::optional<FileIdentity> file = FileIdentity::readFrom(fields);
    const std::optional<qint64> oldSize = size(fields.value(OldSizeKey));
    const std::optional<qint64> newSize = size(fields.value(NewSizeKey));
    const std::optional<QByteArray> oldDigest = digest(fields.value(OldDigestKey));
    const std::optional<QByteArray> newDigest = digest(fields.value(NewDigestKey));
    const QJsonValue started = fields.value(StartedKey);
    // Every field must be present and well formed, and a single bad field rejects the whole note.
    if (!path.isString() || !copy.isString() || !file || !oldSize || !newSize || !oldDigest ||
        !newDigest || !started.isString())
        return std::nullopt;
    InPlaceSave save;
    save.path = path.toString();
    save.copyPath = copy.toString();
    // Only a copy a save could have made is ever read or removed.
    if (!isAbsoluteAndClean(save.path) || !isAbsoluteAndClean(save.copyPath) ||
        !isCopyName(save.path, save.copyPath))
        return std::nullopt;
    save.file = *file;
    save.oldSize = *oldSize;
    save.oldDigest = *oldDigest;
    save.newSize = *newSize;
    save.newDigest = *newDigest;
    save.started = QDateTime::fromString(started.toString(), Qt::ISODateWithMs);
    if (!save.started.isValid())
        return std::nullopt;
    return save;
}

Note::Note(QString path, int fd)
    : path_(std::move(path))
    , fd_(fd) {
}

// Unlinking before closing means the note leaves the folder before its lock is released. A scan in
// between can then never find it unlocked and take it for a leftover.
Note::~Note() {
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

std::unique_ptr<Note> begin(const InPlaceSave& save) {
    const QString dir = folder();
    if (dir.isEmpty())
        return nullptr;
    // The folder is created if needed and limited to its owner; the results of both calls are
    // ignored.
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The name is a random UUID, and O_EXCL makes the open fail rather than overwrite a file
    // already there.
    const QString path = dir + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + Suffix;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd =
        ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // Held until the save ends: a launch meanwhile leaves the note alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || writeAll(fd, encode(save)) != 0) {
        ::unlink(encoded.constData());
        ::close(fd);
        // The note is removed when it cannot be locked or fully written, and the save goes on
        // without one.
        return nullptr;
    }
    // The note's name must be on the disk before the file is touched.
    const int folderFd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder makes the new entry durable. If the folder cannot be opened, the save
    // goes on without that step.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    // Note's constructor is private, so it is built with new. The Note now owns fd and the lock on
    // it.
    return std::unique_ptr<Note>(new Note(path, fd));
}

std::vector<Leftover> leftovers(const QString& inFolder) {
    std::vector<Leftover> found;
    if (inFolder.isEmpty())
        return found;
    const QDir dir(inFolder);
    // QDir::System also lists special entries, so every match is still checked below.
    for (const QString& name : dir.entryList({u'*' + Suffix}, QDir::Files | QDir::System)) {
        const QString path = dir.filePath(name);
        // The part before ".saving" must look like a generated id; for example,
        // "backup.copy.saving" fails because of its dot.
        if (!validId(name.chopped(Suffix.size())))
            continue;
        // A note that cannot be read within MaximumNoteSize bytes is skipped.
        const std::optional<QByteArray> bytes = OwnedFile::read(path, MaximumNoteSize);
        if (!bytes)
            continue;
        std::optional<InPlaceSave> save = decode(*bytes);
        // A note still locked by a running save is not a leftover, even when it decodes.
        if (!save || inUse(path))
            continue;
        found.push_back({path, std::move(*save)});
    }
    // Ties in start time are broken by note path, so the order never depends on the directory
    // listing.
    std::stable_sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) {
        return std::tie(a.save.started, a.notePath) < std::tie(b.save.started, b.notePath);
    });
    return found;
}

State examine(const InPlaceSave& save) {
    // The copy is checked first. Unless it belongs to this user and holds exactly the old bytes,
    // it cannot restore anything, whatever the file holds.
    const std::optional<QByteArray> copy = digestOfFile(save.copyPath, true, std::nullopt);
    if (!copy || *copy != save.oldDigest)
        return State::NoCopy;
    // A missing file, one that is not regular, or one with another identity all count as replaced.
    const std::optional<QByteArray> file = digestOfFile(save.path, false, save.file);
    if (!file)
        return State::FileReplaced;
    // The old digest is tested before the new, so a save whose old and new bytes are the same
    // reads as Untouched.
    if (*file == save.oldDigest)
        return State::Untouched;
    if (*file == save.newDigest)
        return State::Finished;
    // For example, a write cut off after half of the new bytes leaves a digest that matches
    // neither.
    return State::Interrupted;
}

std::optional<QString> restoreOldContents(const Leftover& leftover) {
    const InPlaceSave& save = leftover.save;
    // The copy is read up to oldSize bytes and its digest checked, so bytes that differ from the
    // old ones are never written back.
    const std::optional<QByteArray> old = OwnedFile::read(save.copyPath, save.oldSize);
    if (!old || QCryptographicHash::hash(*old, QCryptographicHash::Sha256) != save.oldDigest)
        return QStringLiteral("The copy of its old contents is missing or incomplete.");
    // The identity is checked again just before writing, because the file may have been replaced
    // since examine.
    if (FileIdentity::ofFile(save.path) != save.file)
        return QStringLiteral("The file is no longer the one that was being saved.");
    // When a notes folder is set, writeInPlace keeps its own copy and note during this write, so
    // an interruption here can itself be recovered.
    if (const std::optional<FileReplacement::Failure> failed =
            FileReplacement::writeInPlace(save.path, *old))
        return failed->message;
    dismiss(leftover);
    return std::nullopt;
}

void dismiss(const Leftover& leftover, bool keepCopy) {
    if (!keepCopy)
        removeOwnFile(leftover.save.copyPath);
    // The note goes last, so the copy is never left on disk without a note that names it.
    removeOwnFile(leftover.notePath);
}

} // namespace InPlaceSaveJournal
