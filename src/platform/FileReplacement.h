#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>

// How saving puts new bytes into an existing file without changing which file
// it is. Replacing the file by renaming a new one over it is atomic, but the
// new file is a different file: other hard links keep the old text, and it
// belongs to whoever saved it. Where that would show, the bytes are written
// into the existing file instead, with a complete copy of the old bytes kept
// until the write has succeeded.
namespace FileReplacement {

// A failed write: the errno value and a description for the user.
struct Failure {
    int code = 0;
    QString message;
};

// True when a file replaced by a rename would no longer be the file `status`
// describes: it has more than one link, or its owner or group is one this
// process cannot give a new file.
bool needsWriteInPlace(const struct stat& status);

// Gives the new file at `fd` the owner, group and mode bits (set-user-id,
// set-group-id and sticky included) of `original`. Call it after the bytes
// are written: writing clears the set-id bits.
void adoptIdentity(int fd, const struct stat& original);

// Writes `data` into the existing file `path` from its start and cuts it to
// that length. The old bytes are first copied to a private file (beside it,
// or in the temporary folder when its folder is not writable); on failure
// they are written back, and the copy is removed once the file holds either
// the new or the old bytes again. While the file may hold neither, a note in
// the InPlaceSaveJournal folder names the copy, so that a program killed
// meanwhile leaves the next launch what it needs to put the old bytes back.
// Nothing on success.
std::optional<Failure> writeInPlace(const QString& path, const QByteArray& data);

} // namespace FileReplacement
