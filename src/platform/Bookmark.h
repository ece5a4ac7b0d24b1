#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct BookmarkResolution {
    QString path;
    bool stale = false;
};

// A reference to a file or folder that survives a rename: the absolute path
// plus the item's identity on its file system (device and inode number).
//
// The bytes are our own small format (all integers big-endian):
//   "QVBM"  magic
//   u8      version (1)
//   u8      kind: 1 file, 2 folder, 3 anything else
//   u64     st_dev
//   u64     st_ino
//   u32     length of the path in bytes, then the path in the file system's
//           encoding (absolute, no NUL)
// Nothing may follow the path.
class Bookmark {
public:
    // Bookmark bytes for an existing file or folder: a small format of our own recording the
    // absolute path and the file's identity (st_dev, st_ino). Empty when the item cannot be
    // stat'ed or the path is not absolute.
    static QByteArray dataForPath(const QString& absolutePath);

    // The item's current path:
    // 1. the recorded path, when it still names the same file (stale = false);
    // 2. else the same identity searched for near the old place (stale = true): breadth-first
    //    through the old parent folder and its subfolders down to two levels below it, then the
    //    same through the grandparent folder; symbolic links are not followed and at most
    //    `SearchLimit` directory entries are looked at in all;
    // 3. else the recorded path, when it now names an item of the same kind (the item was
    //    deleted and made again, say a folder cloned afresh): stale = true, so the caller
    //    records the new identity.
    // nullopt for bytes that are not ours (e.g. another platform's bookmark data), truncated
    // or damaged bytes, or an item not found.
    static std::optional<BookmarkResolution> resolve(const QByteArray& data);

    // How many directory entries one resolution looks at, at most, while searching.
    static constexpr int SearchLimit = 20000;
    // How many folder levels below each searched folder the search descends.
    static constexpr int SearchDepth = 2;
};
