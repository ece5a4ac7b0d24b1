#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Defaults;

// The files opened last, newest first, at most ten, kept in the defaults
// store (a damaged entry reads as an empty list). Each file noted is also
// handed to the desktop's list of recently used files, which file choosers
// and launchers show.
namespace RecentFiles {

inline constexpr int Limit = 10;
inline const QString DefaultsKey = QStringLiteral("RecentDocuments");

// A file that was opened, and its type for the desktop's list.
struct Opened {
    QString path;
    QString mimeType;
};

QStringList list(Defaults& defaults);
// Puts `path` first (once), keeps the newest ten, and tells the desktop.
void noteOpened(Defaults& defaults, const QString& path, const QString& mimeType);
// The same for files opened together, oldest first: the newest ten of them go
// first, and each list is written once, however many files there were.
void noteOpened(Defaults& defaults, const QList<Opened>& files);
void clear(Defaults& defaults);

// The desktop's list: $XDG_DATA_HOME/recently-used.xbel.
QString desktopListPath();
// Adds or refreshes `path` in the desktop's list, keeping every other entry as
// it was. False when the list could not be read or written (nothing changed).
bool addToDesktopList(const QString& path, const QString& mimeType, const QString& appName,
                      const QString& appExec);
// The same for several files, in one rewrite of the list.
bool addToDesktopList(const QList<Opened>& files, const QString& appName, const QString& appExec);

} // namespace RecentFiles
