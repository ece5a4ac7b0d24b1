#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QSettings;

// The per-user preference store. Values live in an INI file under
// $XDG_CONFIG_HOME/Quorvel+/. Typed reads return an empty value when the key is
// absent or holds something of another type, so a damaged entry reads as absent.
class Defaults {
public:
    static Defaults& standard();
    static QString standardFilePath();

    explicit Defaults(const QString& filePath);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // Presence: an invalid QVariant when the key is absent.
    QVariant objectForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    bool hasKey(const QString& key) const;

    // Writes go to disk at once; false when the store could not be written.
    bool setObject(const QString& key, const QVariant& value);
    bool setBool(const QString& key, bool value);
    bool removeObject(const QString& key);
    void removeAll();
    void synchronize();

    QString filePath() const;

private:
    bool commit();
    void reopen();
    void reopenAfterError();
    std::unique_ptr<QSettings> settings_;
};
