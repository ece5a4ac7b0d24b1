#include "Defaults.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings reads '/' and '\\' in a key as group separators and folds runs of
// them, so a key holding a path ("RunnerCommand.Run File./home/me/app") would
// not come back as written. They are stored percent-encoded instead ('%'
// too, so the encoding is reversible); every other key is stored as it is.
QString settingsKey(const QString& key) {
    if (!key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')) &&
        !key.contains(QLatin1Char('%')))
        return key;
    QString out;
    out.reserve(key.size() + 8);
    for (const QChar c : key) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

} // namespace

QString Defaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvel+/Quorvel+.ini");
}

Defaults& Defaults::standard() {
    static Defaults instance(standardFilePath());
    return instance;
}

Defaults::Defaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
}

Defaults::~Defaults() = default;

QString Defaults::filePath() const {
    return settings_->fileName();
}

bool Defaults::hasKey(const QString& key) const {
    return settings_->contains(settingsKey(key));
}

QVariant Defaults::objectForKey(const QString& key) const {
    QVariant v = settings_->value(settingsKey(key));
    return v.isValid() ? v : QVariant();
}

bool Defaults::boolForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble() != 0;
    case QMetaType::QString: {
        // The INI format keeps booleans and numbers as text.
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true" || s == u"yes")
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    default:
        return false;
    }
}

QString Defaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return {};
}

QByteArray Defaults::dataForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return {};
}

QVariantList Defaults::arrayForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::QVariantList:
        return v.toList();
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QString& s : v.toStringList())
            out.append(s);
        return out;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // The INI format reads a one-element list back as its element.
        return QVariantList{v};
    default:
        return {};
    }
}

bool Defaults::setObject(const QString& key, const QVariant& value) {
    if (!value.isValid())
        return removeObject(key);
    reopenAfterError();
    settings_->setValue(settingsKey(key), value);
    return commit();
}

bool Defaults::setBool(const QString& key, bool value) {
    return setObject(key, value);
}

bool Defaults::removeObject(const QString& key) {
    reopenAfterError();
    settings_->remove(settingsKey(key));
    return commit();
}

bool Defaults::commit() {
    settings_->sync();
    if (settings_->status() == QSettings::NoError)
        return true;
    // QSettings would keep serving the value that never reached the disk:
    // start again from what the file holds.
    reopen();
    return false;
}

void Defaults::reopen() {
    const QString path = settings_->fileName();
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void Defaults::reopenAfterError() {
    // QSettings keeps its first error for good; a later write deserves a fresh try.
    if (settings_->status() != QSettings::NoError)
        reopen();
}

void Defaults::removeAll() {
    settings_->clear();
    settings_->sync();
}

void Defaults::synchronize() {
    settings_->sync();
}
