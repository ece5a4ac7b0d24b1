#pragma once

#include <QDBusConnection>
#include <QList>
#include <QUrl>

#include <functional>

// Shows items in the desktop's file manager ("Show in File Manager"). Every
// request goes through the installed FileViewer; tests install one that
// records what it was asked.
class FileViewer {
public:
    virtual ~FileViewer() = default;

    static FileViewer& current();
    // Installs `viewer` (not owned); nullptr restores the desktop's.
    static void install(FileViewer* viewer);

    // Opens a file manager window with `urls` selected.
    virtual void showItems(const QList<QUrl>& urls) = 0;
};

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems).
// When no file manager answers, the folder that holds the first item is
// opened with the desktop's default handler instead.
class DesktopFileViewer final : public FileViewer {
public:
    using OpenURL = std::function<bool(const QUrl&)>;
    // `openURL` opens a folder (the desktop's default handler when empty).
    explicit DesktopFileViewer(QDBusConnection bus = QDBusConnection::sessionBus(),
                               OpenURL openURL = {});

    void showItems(const QList<QUrl>& urls) override;

private:
    void openContainingFolder(const QUrl& url) const;

    QDBusConnection bus_;
    OpenURL openURL_;
};
