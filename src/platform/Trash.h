#pragma once

#include <QString>

// The freedesktop.org Trash (the desktop's "Trash can" of files, folders and
// where they came from), so that file managers can list and restore what is
// put there.
//
// An item on the same file system as the home trash ($XDG_DATA_HOME/Trash)
// goes there, with its absolute path in the .trashinfo file. An item on
// another file system goes to that volume's own trash, $topdir/.Trash/$uid
// (when the administrator made a sticky, non-link $topdir/.Trash) or else
// $topdir/.Trash-$uid, with its path relative to $topdir, because moving it to
// the home trash would mean copying it across file systems. The .trashinfo file
// is written first, under a name nothing else has (O_EXCL); the item is then
// renamed into files/ without ever replacing anything there.
//
// Not QFile::moveToTrash: Qt 6.4 judges the volume by the home folder rather
// than by where the home trash is, and when it cannot set up a trash folder it
// moves the item into "files" of the process's current folder and reports
// success.
namespace Trash {

struct Outcome {
    // 0 on success, else an errno value. EXDEV: the item's volume has no trash
    // this user can use (nothing was moved).
    int error = 0;
    // Where the item now is, and its .trashinfo file.
    QString trashedPath;
    QString infoPath;
};

// Moves the file, folder or link at `path` (not following a final link) to the
// Trash. On failure the item is where it was and no .trashinfo is left behind.
Outcome moveToTrash(const QString& path);

// The home trash folder: $XDG_DATA_HOME/Trash.
QString homeTrashFolder();

} // namespace Trash
