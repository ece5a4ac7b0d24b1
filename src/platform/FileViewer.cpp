/*
 * Hands each "show these items" request to the installed viewer, or to one process-wide
 * DesktopFileViewer when none is installed. The desktop viewer sends the URLs to the file manager
 * over D-Bus without waiting. It opens the first item's folder instead when the bus is not
 * connected or the call ends in an error.
 */
#include "FileViewer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace {
// Not owned; set by install. While it is null, current() returns the desktop viewer.
FileViewer* installed = nullptr;

// The folder that holds the item.
QUrl containingFolder(const QUrl& url) {
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
}
} // namespace

FileViewer& FileViewer::current() {
    static DesktopFileViewer desktop;
    return installed ? *installed : desktop;
}

void FileViewer::install(FileViewer* viewer) {
    installed = viewer;
}

DesktopFileViewer::DesktopFileViewer(QDBusConnection bus, OpenURL openURL)
    : bus_(std::move(bus))
    , openURL_(std::move(openURL)) {
    if (!openURL_)
        openURL_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void DesktopFileViewer::showItems(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    if (!bus_.isConnected()) {
        openContainingFolder(urls.first());
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls)
        uris.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup id, which is sent empty.
    message << uris << QString();
    // Starting a file manager can take a while: wait for its answer without
    // holding up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message));
    // The lambda keeps its own copies of the fallback folder and the opener, so it does not depend
    // on this viewer. The watcher is the context object and deletes itself once the call ends,
    // whether it succeeded or not.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder = containingFolder(urls.first()), openURL = openURL_] {
                         if (watcher->isError())
                             openURL(folder);
                         watcher->deleteLater();
                     });
}

void DesktopFileViewer::openContainingFolder(const QUrl& url) const {
    openURL_(containingFolder(url));
}
