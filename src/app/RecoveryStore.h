#pragma once

#include "documents/DocumentText.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The unsaved text of one edited document, kept on disk so that it survives a
// crash or a forced quit.
struct RecoveryRecord {
    QString id;   // names the record's file; stays the same for the document
    QUrl fileURL; // empty for an untitled document
    // Which file fileURL named when the document last read or wrote it: the
    // text goes back into that file only while the path still names it.
    std::optional<FileIdentity> fileIdentity;
    QString fileType;    // the document's type name
    QString displayName; // what the document was called
    DocumentOpeningMode readingMode;
    DocumentTextEncoding textEncoding;
    QDateTime saved;
    // RTF for rich text; otherwise the plain characters as UTF-8.
    QByteArray contents;

    bool operator==(const RecoveryRecord&) const = default;
};

// The folder of recovery records: $XDG_DATA_HOME/Quorvel+/Recovery, readable
// by the owner only. Each record is one file written atomically: a line
// "QVRC 1", one line of JSON with the fields, then the contents.
namespace RecoveryStore {
QString folder();

QByteArray encode(const RecoveryRecord& record);
// Nothing for bytes that are not a whole record.
std::optional<RecoveryRecord> decode(const QByteArray& bytes);

// Writes the record atomically (owner-only); false when it could not be written.
bool write(const RecoveryRecord& record, const QString& inFolder = folder());
void remove(const QString& id, const QString& inFolder = folder());
// The largest record file read: one the size of the largest document that
// opens (Document::maximumReadSize), and its fields.
qint64 maximumRecordSize();
// Every readable record, oldest first (then by name); files that are not
// records are left alone. A record is read only when it is a regular file of
// this user, not a symbolic link, and no larger than maximumRecordSize();
// nothing in the folder can make this wait.
std::vector<RecoveryRecord> records(const QString& inFolder = folder());
} // namespace RecoveryStore
