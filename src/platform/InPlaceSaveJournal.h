#pragma once

#include "FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One save that writes new bytes into an existing file (FileReplacement):
// the file, where its old bytes are kept meanwhile, and how to tell the old
// bytes and the new apart.
struct InPlaceSave {
    QString path;     // the file written (absolute, no symbolic link at the end)
    QString copyPath; // the private copy of its old bytes, ".NAME.saving-XXXXXX"
    FileIdentity file;
    qint64 oldSize = 0;
    QByteArray oldDigest; // SHA-256 of the old bytes
    qint64 newSize = 0;
    QByteArray newDigest; // SHA-256 of the new bytes
    QDateTime started;

    bool operator==(const InPlaceSave&) const = default;
};

// Notes on disk of the in-place saves under way. A save writes its note
// before it touches the file and removes it once the file holds whole bytes
// again, so a program killed half-way through leaves the note (and the copy
// of the old bytes it names) for the next launch to find. A save in progress
// holds a lock on its note: notes of saves that are still running, in this
// program or another, are not leftovers.
//
// A note is one small owner-only file "<id>.saving" in the folder: a line
// "QVIS 1", then one line of JSON with the fields.
namespace InPlaceSaveJournal {

// Where saves keep their notes; empty (the default) keeps none.
void setFolder(const QString& folder);
QString folder();

QByteArray encode(const InPlaceSave& save);
// Nothing for bytes that are not a whole note.
std::optional<InPlaceSave> decode(const QByteArray& bytes);

// A note of one save, held while the save runs and removed when this ends.
class Note {
public:
    ~Note();
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;
    QString path() const { return path_; }

private:
    friend std::unique_ptr<Note> begin(const InPlaceSave&);
    Note(QString path, int fd);
    QString path_;
    int fd_ = -1;
};
// Writes the note of `save` to the disk; nothing when no folder is set or the
// note could not be written (the save goes on without one).
std::unique_ptr<Note> begin(const InPlaceSave& save);

// A note left behind by a save that never ended.
struct Leftover {
    QString notePath;
    InPlaceSave save;
};
// The leftovers in `inFolder`, oldest first. Files that are not notes, notes
// that are not regular files of this user, and notes of saves still running
// are passed over.
std::vector<Leftover> leftovers(const QString& inFolder = folder());

enum class State {
    Interrupted,  // the file holds neither its old bytes nor the new: the write was cut short
    Untouched,    // the file still holds its old bytes
    Finished,     // the file holds the new bytes; only the tidying up was cut short
    NoCopy,       // the copy is gone or incomplete: the write had not begun
    FileReplaced, // the path no longer names the file that was written
};
State examine(const InPlaceSave& save);

// Writes the copy's bytes back into the file (in place, keeping its links),
// then removes the copy and the note. The reason on failure; the copy and
// the note stay then.
std::optional<QString> restoreOldContents(const Leftover& leftover);
// Removes the note, and the copy too unless `keepCopy`.
void dismiss(const Leftover& leftover, bool keepCopy = false);

} // namespace InPlaceSaveJournal
