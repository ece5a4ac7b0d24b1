/*
 * Encodes a file or folder as bytes holding its kind, device, inode and absolute path, and turns
 * such bytes back into a current path. resolve parses and checks the header, then tries the
 * recorded path. Failing that, it runs a bounded breadth-first search from the old parent folder
 * and then the grandparent for the same device and inode. Last, it accepts an item of the same
 * kind at the old path. Both search passes share one visited set and one entry budget.
 */
#include "platform/Bookmark.h"

#include "platform/FileMove.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <set>

namespace {

constexpr char Magic[4] = {'Q', 'V', 'B', 'M'};
constexpr quint8 Version = 1;
// Magic, version, kind, device, inode and path length take 26 bytes, so the path "/tmp/a" makes a
// 32-byte record.
constexpr int HeaderSize = 4 + 1 + 1 + 8 + 8 + 4;
// Longer paths than this are not paths (PATH_MAX is 4096 on Linux).
constexpr quint32 MaxPathBytes = 64 * 1024;

enum Kind : quint8 { File = 1, Folder = 2, Other = 3 };

Kind kindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return File;
    if (S_ISDIR(st.st_mode))
        return Folder;
    return Other;
}

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    Kind kind = Other;
};

struct Record {
    Identity identity;
    QByteArray path; // in the file system's encoding
};

// Rejects anything other than a header followed by exactly the declared path: wrong magic or
// version, an unknown kind, a zero or oversized length, extra or missing bytes, or a path that is
// not absolute or holds a NUL.
std::optional<Record> parse(const QByteArray& data) {
    if (data.size() < HeaderSize || std::memcmp(data.constData(), Magic, 4) != 0)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if (bytes[4] != Version)
        return std::nullopt;
    const quint8 kind = bytes[5];
    if (kind != File && kind != Folder && kind != Other)
        return std::nullopt;
    Record record;
    record.identity.kind = Kind(kind);
    record.identity.device = qFromBigEndian<quint64>(bytes + 6);
    record.identity.inode = qFromBigEndian<quint64>(bytes + 14);
    const quint32 length = qFromBigEndian<quint32>(bytes + 22);
    if (length == 0 || length > MaxPathBytes ||
        quint64(data.size()) != HeaderSize + quint64(length))
        return std::nullopt;
    record.path = data.mid(HeaderSize);
    if (record.path.front() != '/' || record.path.contains('\0'))
        return std::nullopt;
    return record;
}

bool statPath(const QByteArray& path, struct stat& st) {
    return ::stat(path.constData(), &st) == 0;
}

bool sameIdentity(const struct stat& st, const Identity& identity) {
    return quint64(st.st_dev) == identity.device && quint64(st.st_ino) == identity.inode;
}

// "/a/b" gives "/a", "/a" gives "/", and "/" or a name without a slash gives an empty result,
// which ends the search loop in resolve.
QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return slash == 0 && path.size() > 1 ? QByteArray("/") : QByteArray();
    return path.left(slash);
}

// Breadth-first search for `identity` below `top`, down to `SearchDepth` levels of
// subfolders. `visited` holds folders already searched (as device/inode pairs) so the
// grandparent pass does not walk the parent again; `budget` counts entries looked at.
std::optional<QByteArray> searchBelow(const QByteArray& top, const Identity& identity,
                                      std::set<std::pair<quint64, quint64>>& visited, int& budget) {
    std::deque<std::pair<QByteArray, int>> queue{{top, 0}};
    while (!queue.empty() && budget > 0) {
        auto [folder, depth] = std::move(queue.front());
        queue.pop_front();
        struct stat folderStat;
        if (::lstat(folder.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
            continue;
        // A folder reached a second time, as the old parent is from the grandparent pass, is
        // skipped, together with everything below it.
        if (!visited.insert({quint64(folderStat.st_dev), quint64(folderStat.st_ino)}).second)
            continue;
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        while (budget > 0) {
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Every real entry counts, whether it matches or not, and the budget carries over from
            // the parent pass to the grandparent pass.
            --budget;
            const bool inodeMatches = quint64(entry->d_ino) == identity.inode;
            const bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
            // readdir's inode lets most entries be skipped without a stat call; only a possible
            // match, or a folder that may still be descended into, is looked up.
            if (!inodeMatches && !(mayBeFolder && depth < Bookmark::SearchDepth))
                continue;
            const QByteArray path = FileMove::childPath(folder, QByteArray(entry->d_name));
            struct stat st;
            if (::lstat(path.constData(), &st) != 0)
                continue;
            // lstat confirms the device, inode and kind, since readdir's inode alone does not give
            // the device.
            if (sameIdentity(st, identity) && kindOf(st) == identity.kind) {
                ::closedir(dir);
                return path;
            }
            // Folders at depth SearchDepth are read, but their subfolders are not queued; lstat
            // keeps symbolic links to folders from being followed.
            if (S_ISDIR(st.st_mode) && depth < Bookmark::SearchDepth)
                queue.emplace_back(path, depth + 1);
        }
        ::closedir(dir);
    }
    return std::nullopt;
}

} // namespace

QByteArray Bookmark::dataForPath(const QString& absolutePath) {
    if (!QDir::isAbsolutePath(absolutePath))
        return {};
    // cleanPath removes "." and ".." parts and trailing slashes before the path is encoded into
    // the file system's bytes.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(absolutePath));
    if (path.isEmpty() || path.front() != '/' || path.contains('\0') ||
        quint64(path.size()) > MaxPathBytes)
        return {};
    struct stat st;
    // stat follows symbolic links, so a link records the identity of its target.
    if (!statPath(path, st))
        return {};
    QByteArray data(HeaderSize, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uchar*>(data.data());
    std::memcpy(bytes, Magic, 4);
    bytes[4] = Version;
    bytes[5] = kindOf(st);
    qToBigEndian<quint64>(quint64(st.st_dev), bytes + 6);
    qToBigEndian<quint64>(quint64(st.st_ino), bytes + 14);
    qToBigEndian<quint32>(quint32(path.size()), bytes + 22);
    data += path;
    return data;
}

std::optional<BookmarkResolution> Bookmark::resolve(const QByteArray& data) {
    const std::optional<Record> record = parse(data);
    if (!record)
        return std::nullopt;
    const Identity& identity = record->identity;

    struct stat st;
    const bool pathExists = statPath(record->path, st);
    if (pathExists && sameIdentity(st, identity))
        return BookmarkResolution{QFile::decodeName(record->path), false};

    std::set<std::pair<quint64, quint64>> visited;
    int budget = SearchLimit;
    const QByteArray parent = parentOf(record->path);
    // For "/a/b/c" the passes start at "/a/b" and then "/a"; for "/c" only "/" is searched,
    // because the grandparent comes out empty.
    for (const QByteArray& top : {parent, parentOf(parent)}) {
        if (top.isEmpty())
            break;
        if (const auto found = searchBelow(top, identity, visited, budget))
            return BookmarkResolution{QFile::decodeName(*found), true};
    }

    if (pathExists && kindOf(st) == identity.kind)
        return BookmarkResolution{QFile::decodeName(record->path), true};
    return std::nullopt;
}
