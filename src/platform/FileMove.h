#pragma once

#include <QByteArray>

// Moving files and folders without ever replacing what is already there.
namespace FileMove {

// Paths as the file system's bytes: `name` inside `folder`, and the folder of `path`
// ("/" for an item at the top).
QByteArray childPath(const QByteArray& folder, const QByteArray& name);
QByteArray parentPath(const QByteArray& path);

// rename(2) that fails with EEXIST instead of replacing `to`. Returns 0 or an errno value.
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to);

struct Outcome {
    // 0 on success, else an errno value.
    int error = 0;
    // Set when the item reached `to` in full but part of the original could not
    // be removed afterwards (a move across file systems): both places hold it.
    bool originalRemains = false;
};

// Moves the file, folder or link at `from` to `to`, which must not exist. Within
// a file system this is a rename. Across file systems the item is copied (folders
// with their contents, links as links, permissions and modification times kept),
// then the original is removed; a copy that fails part way is removed again and
// the original stays as it was. Items other than files, folders and links
// (sockets, devices, pipes) are not copied: ENOTSUP.
Outcome moveItem(const QByteArray& from, const QByteArray& to);

} // namespace FileMove
