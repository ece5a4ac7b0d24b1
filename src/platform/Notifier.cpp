/*
 * Routes named notifications through one Channel per name, made on first observation and owned by
 * the shared Notifier, so post emits only to that name's observers.
 */
#include "Notifier.h"

// The observers of one name.
class Notifier::Channel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void posted(const QVariant& object);
};

Notifier& Notifier::shared() {
    static Notifier instance;
    return instance;
}

void Notifier::post(const QString& name, const QVariant& object) {
    // value() adds no entry, so posting a name nobody observes does nothing.
    if (Channel* channel = channels_.value(name))
        Q_EMIT channel->posted(object);
}

QMetaObject::Connection Notifier::observe(const QString& name, QObject* context,
                                          std::function<void(const QVariant&)> handler) {
    Channel*& channel = channels_[name];
    if (!channel)
        channel = new Channel(this);
    return connect(channel, &Channel::posted, context, std::move(handler));
}

#include "Notifier.moc"
