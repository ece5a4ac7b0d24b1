#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

// Named notifications about document windows (the pages of tab frames),
// posted on the shared Notifier with the page as object.
namespace WindowNotifications {
// A page became the key window: its frame became active, or its tab was
// selected in the active frame.
inline const QString DidBecomeKey = QStringLiteral("QuorvelWindowDidBecomeKey");
// A page is about to close for good; it is still in its frame.
inline const QString WillClose = QStringLiteral("QuorvelWindowWillClose");

inline QVariant objectFor(QWidget* page) {
    return QVariant::fromValue(static_cast<QObject*>(page));
}
inline QWidget* windowOf(const QVariant& object) {
    return qobject_cast<QWidget*>(object.value<QObject*>());
}
} // namespace WindowNotifications
