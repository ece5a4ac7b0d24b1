#include "RecoveryStore.h"
#include "SessionRecords.h"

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
// A record file larger than this is not one of ours.
constexpr qint64 MaximumRecordSize = qint64(1) << 31;

const QString UrlKey = QStringLiteral("url");
const QString TypeKey = QStringLiteral("type");
const QString NameKey = QStringLiteral("name");
const QString ModeKey = QStringLiteral("mode");
const QString ModeEncodingKey = QStringLiteral("modeEncoding");
const QString EncodingKey = QStringLiteral("encoding");
const QString BomKey = QStringLiteral("bom");
const QString SavedKey = QStringLiteral("saved");
const QString LengthKey = QStringLiteral("length");

bool validId(const QString& id) {
    if (id.isEmpty() || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-';
    });
}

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

std::optional<std::uint64_t> count(const QJsonValue& value) {
    const std::optional<double> number = SessionRecords::wholeNumber(value);
    if (!number || *number < 0)
        return std::nullopt;
    return std::uint64_t(*number);
}

} // namespace

QString RecoveryStore::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quorvel+/Recovery");
}

QByteArray RecoveryStore::encode(const RecoveryRecord& record) {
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
    if (std::optional<StringEncoding::Id> encoding = record.readingMode.requestedEncoding())
        header.insert(ModeEncodingKey, double(*encoding));
    return Magic + QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + record.contents;
}

std::optional<RecoveryRecord> RecoveryStore::decode(const QByteArray& bytes) {
    if (!bytes.startsWith(Magic))
        return std::nullopt;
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
    const std::optional<std::uint64_t> encoding = count(header.value(EncodingKey));
    const std::optional<std::uint64_t> length = count(header.value(LengthKey));
    if (!url.isString() || !type.isString() || !name.isString() || !mode.isString() ||
        !bom.isString() || !saved.isString() || !encoding || !length)
        return std::nullopt;
    // The contents must be all there: a record cut short is not restored.
    if (*length != std::uint64_t(bytes.size() - lineEnd - 1))
        return std::nullopt;

    RecoveryRecord record;
    if (!url.toString().isEmpty()) {
        const std::optional<QUrl> parsed = SessionRecords::parseStoredURL(url.toString());
        if (!parsed || !parsed->isLocalFile())
            return std::nullopt;
        record.fileURL = *parsed;
    }
    record.fileType = type.toString();
    record.displayName = name.toString();
    if (mode == QStringLiteral("hex")) {
        record.readingMode = DocumentOpeningMode::hex();
    } else if (mode == QStringLiteral("text")) {
        const std::optional<std::uint64_t> chosen = count(header.value(ModeEncodingKey));
        if (!chosen)
            return std::nullopt;
        record.readingMode = DocumentOpeningMode::text(*chosen);
    } else if (mode != QStringLiteral("automatic")) {
        return std::nullopt;
    }
    const auto bomBytes = QByteArray::fromBase64Encoding(bom.toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!bomBytes || bomBytes.decoded.size() > 4)
        return std::nullopt;
    record.textEncoding = {*encoding, *bomBytes};
    record.saved = QDateTime::fromString(saved.toString(), Qt::ISODateWithMs);
    if (!record.saved.isValid())
        return std::nullopt;
    record.contents = bytes.mid(lineEnd + 1);
    return record;
}

bool RecoveryStore::write(const RecoveryRecord& record, const QString& inFolder) {
    if (!validId(record.id))
        return false;
    QDir().mkpath(inFolder);
    QFile::setPermissions(inFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    if (validId(id))
        QFile::remove(inFolder + u'/' + id + Suffix);
}

std::vector<RecoveryRecord> RecoveryStore::records(const QString& inFolder) {
    std::vector<RecoveryRecord> found;
    const QDir dir(inFolder);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*") + Suffix}, QDir::Files,
                                                   QDir::Time | QDir::Reversed)) {
        const QString id = info.completeBaseName();
        if (!validId(id) || info.size() > MaximumRecordSize)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<RecoveryRecord> record = decode(file.readAll())) {
            record->id = id;
            found.push_back(std::move(*record));
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.saved, a.displayName) < std::tie(b.saved, b.displayName);
    });
    return found;
}
