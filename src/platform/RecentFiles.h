#pragma once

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

QStringList list(Defaults& defaults);
// Puts `path` first (once), keeps the newest ten, and tells the desktop.
void noteOpened(Defaults& defaults, const QString& path, const QString& mimeType);
void clear(Defaults& defaults);

// The desktop's list: $XDG_DATA_HOME/recently-used.xbel.
QString desktopListPath();
// Adds or refreshes `path` in the desktop's list, keeping every other entry as
// it was. False when the list could not be read or written (nothing changed).
bool addToDesktopList(const QString& path, const QString& mimeType, const QString& appName,
                      const QString& appExec);

} // namespace RecentFiles
