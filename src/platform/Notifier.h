#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Process-wide named notifications for senders and receivers that do not know
// each other. Everything happens on the main thread. A notification reaches
// only the observers of its name: every window observes some names, and a
// window becoming key must not cost a call per open window.
class Notifier : public QObject {
    Q_OBJECT
public:
    static Notifier& shared();

    void post(const QString& name, const QVariant& object = {});
    // Calls `handler` for every notification named `name` while `context` lives.
    QMetaObject::Connection observe(const QString& name, QObject* context,
                                    std::function<void(const QVariant&)> handler);

private:
    class Channel;
    QHash<QString, Channel*> channels_;
};
