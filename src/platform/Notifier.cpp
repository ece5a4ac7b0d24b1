#include "Notifier.h"

Notifier& Notifier::shared() {
    static Notifier instance;
    return instance;
}

void Notifier::post(const QString& name, const QVariant& object) {
    Q_EMIT posted(name, object);
}

QMetaObject::Connection Notifier::observe(const QString& name, QObject* context,
                                          std::function<void(const QVariant&)> handler) {
    return connect(this, &Notifier::posted, context,
                   [name, handler = std::move(handler)](const QString& n, const QVariant& object) {
                       if (n == name)
                           handler(object);
                   });
}
