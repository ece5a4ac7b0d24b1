/*
 * Saves and restores crash-recovery records for documents, one file per record id, in a folder
 * open only to its owner. Each file is a magic line, then a one-line JSON header with the
 * document's URL, type, name, reading mode, encoding, byte-order mark, save time and content
 * length, then a newline and the raw contents. write() encodes a record and replaces its file
 * through QSaveFile. records() lists and decodes each readable file in a folder. decode() refuses
 * a header that is malformed or whose length does not match the bytes after it.
 */
#include "RecoveryStore.h"
#include "SessionRecords.h"

#include "platform/Document.h"
#include "platform/OwnedFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <tuple>

namespace {

const QByteArray Magic = QByteArrayLiteral("QVRC 1\n");
const QString Suffix = QStringLiteral(".recovery");
// Room for the magic line and the fields beside the text.
constexpr qint64 MaximumFieldsSize = 1024 * 1024;

const QString UrlKey = QStringLiteral("url");
const QString TypeKey = QStringLiteral("type");
const QString NameKey = QStringLiteral("name");
const QString ModeKey = QStringLiteral("mode");
const QString ModeEncodingKey = QStringLiteral("modeEncoding");
const QString EncodingKey = QStringLiteral("encoding");
const QString BomKey = QStringLiteral("bom");
const QString SavedKey = QStringLiteral("saved");
const QString LengthKey = QStringLiteral("length");

// Accepts 1 to 64 characters, each an ASCII letter, digit or hyphen. For example, "a1-b2" passes,
// while "../x" fails on its dots and slash, so an id used as a file name holds no path separator.
bool validId(const QString& id) {
    if (id.isEmpty() || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-';
    });
}

// The automatic kind breaks out of the switch and reaches the final return.
QString modeName(const DocumentOpeningMode& mode) {
    switch (mode.kind()) {
    case DocumentOpeningMode::Kind::hex:
        return QStringLiteral("hex");
    case DocumentOpeningMode::Kind::text:
        return QStringLiteral("text");
    case DocumentOpeningMode::Kind::automatic:
        break;
    }
    return QStringLiteral("automatic");
}

} // namespace

QString RecoveryStore::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quorvel+/Recovery");
}

QByteArray RecoveryStore::encode(const RecoveryRecord& record) {
    // Numbers are stored as JSON doubles and read back through unsignedNumber. The BOM goes in as
    // base64 and the time as UTC ISO text with milliseconds.
    QJsonObject header{
        {UrlKey, record.fileURL.toString(QUrl::FullyEncoded)},
        {TypeKey, record.fileType},
        {NameKey, record.displayName},
        {ModeKey, modeName(record.readingMode)},
        {EncodingKey, double(record.textEncoding.encoding)},
        {BomKey, QString::fromLatin1(record.textEncoding.bom.toBase64())},
        {SavedKey, record.saved.toUTC().toString(Qt::ISODateWithMs)},
        {LengthKey, double(record.contents.size())},
    };
    // The mode's encoding is written only when the mode requests one; decode requires it whenever
    // the mode is text.
    if (std::optional<StringEncoding::Id> encoding = record.readingMode.requestedEncoding())
        header.insert(ModeEncodingKey, double(*encoding));
    // A record with no identity, as for an untitled document, adds no identity fields.
    if (record.fileIdentity)
        record.fileIdentity->writeTo(header);
    // Compact JSON holds no raw newline, because newlines inside strings are escaped, so the first
    // newline after the magic marks the end of the header.
    return Magic + QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + record.contents;
}

std::optional<RecoveryRecord> RecoveryStore::decode(const QByteArray& bytes) {
    if (!bytes.startsWith(Magic))
        return std::nullopt;
    // The header ends at the first newline after the magic; bytes with none are refused.
    const qsizetype lineEnd = bytes.indexOf('\n', Magic.size());
    if (lineEnd < 0)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(bytes.mid(Magic.size(), lineEnd - Magic.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject header = document.object();
    const QJsonValue url = header.value(UrlKey);
    const QJsonValue type = header.value(TypeKey);
    const QJsonValue name = header.value(NameKey);
    const QJsonValue mode = header.value(ModeKey);
    const QJsonValue bom = header.value(BomKey);
    const QJsonValue saved = header.value(SavedKey);
    const std::optional<std::uint64_t> encoding =
        SessionRecords::unsignedNumber(header.value(EncodingKey));
    const std::optional<std::uint64_t> length =
        SessionRecords::unsignedNumber(header.value(LengthKey));
    // Every field but the mode encoding and the identity must be present with the right JSON type.
    // For the length check below: with the header newline at index 40 and 45 bytes in all, 45 - 40
    // - 1 = 4 content bytes must match a stored length of 4.
    if (!url.isString() || !type.isString() || !name.isString() || !mode.isString() ||
        !bom.isString() || !saved.isString() || !encoding || !length)
        return std::nullopt;
    // The contents must be all there: a record cut short is not restored.
    if (*length != std::uint64_t(bytes.size() - lineEnd - 1))
        return std::nullopt;

    RecoveryRecord record;
    // An empty URL means a document with no file. A non-empty one must parse and name a local
    // file, or the whole record is refused.
    if (!url.toString().isEmpty()) {
        const std::optional<QUrl> parsed = SessionRecords::parseStoredURL(url.toString());
        if (!parsed || !parsed->isLocalFile())
            return std::nullopt;
        record.fileURL = *parsed;
        // Records written before the identity was kept have none.
        record.fileIdentity = FileIdentity::readFrom(header);
    }
    record.fileType = type.toString();
    record.displayName = name.toString();
    // Automatic leaves the record's reading mode as default-constructed; any mode name other than
    // the three is refused.
    if (mode == QStringLiteral("hex")) {
        record.readingMode = DocumentOpeningMode::hex();
    } else if (mode == QStringLiteral("text")) {
        const std::optional<std::uint64_t> chosen =
            SessionRecords::unsignedNumber(header.value(ModeEncodingKey));
        if (!chosen)
            return std::nullopt;
        record.readingMode = DocumentOpeningMode::text(*chosen);
    } else if (mode != QStringLiteral("automatic")) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bomBytes = SessionRecords::base64Bytes(bom);
    // A byte-order mark that is not valid base64 or is longer than 4 bytes is refused.
    if (!bomBytes || bomBytes->size() > 4)
        return std::nullopt;
    record.textEncoding = {*encoding, *bomBytes};
    record.saved = QDateTime::fromString(saved.toString(), Qt::ISODateWithMs);
    if (!record.saved.isValid())
        return std::nullopt;
    // The contents are everything after the header newline, whose length has already been checked.
    record.contents = bytes.mid(lineEnd + 1);
    return record;
}

bool RecoveryStore::write(const RecoveryRecord& record, const QString& inFolder) {
    if (!validId(record.id))
        return false;
    // The folder is created if missing and limited to its owner; the record file itself is made
    // owner read/write.
    QDir().mkpath(inFolder);
    QFile::setPermissions(inFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any earlier record in place.
    QSaveFile file(inFolder + u'/' + record.id + Suffix);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = encode(record);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void RecoveryStore::remove(const QString& id, const QString& inFolder) {
    // An invalid id is ignored, so no path is built from it.
    if (validId(id))
        QFile::remove(inFolder + u'/' + id + Suffix);
}

// A record may hold a document of the largest readable size plus up to 1 MiB for the magic line
// and header.
qint64 RecoveryStore::maximumRecordSize() {
    return Document::maximumReadSize() + MaximumFieldsSize;
}

std::vector<RecoveryRecord> RecoveryStore::records(const QString& inFolder) {
    std::vector<RecoveryRecord> found;
    const QDir dir(inFolder);
    const qint64 limit = maximumRecordSize();
    // Lists files ending in the suffix, oldest modification first. A file is skipped if its name
    // part is not a valid id, if OwnedFile::read refuses it under the size limit, or if decode
    // rejects it.
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + Suffix}, QDir::Files | QDir::System,
                       QDir::Time | QDir::Reversed)) {
        const QString id = name.chopped(Suffix.size());
        if (!validId(id))
            continue;
        const std::optional<QByteArray> bytes = OwnedFile::read(dir.filePath(name), limit);
        if (!bytes)
            continue;
        if (std::optional<RecoveryRecord> record = decode(*bytes)) {
            // The id comes from the file name, not from the header.
            record->id = id;
            found.push_back(std::move(*record));
        }
    }
    // Sorts by save time, then display name; stable_sort keeps equal records in the listing's
    // order by modification time.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.saved, a.displayName) < std::tie(b.saved, b.displayName);
    });
    return found;
}
