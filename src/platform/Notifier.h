#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Process-wide named notifications for senders and receivers that do not know
// each other. Everything happens on the main thread.
class Notifier : public QObject {
    Q_OBJECT
public:
    static Notifier& shared();

    void post(const QString& name, const QVariant& object = {});
    // Calls `handler` for every notification named `name` while `context` lives.
    QMetaObject::Connection observe(const QString& name, QObject* context,
                                    std::function<void(const QVariant&)> handler);

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
};
