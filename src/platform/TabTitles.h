#pragma once

#include <QString>
#include <QStringList>

// Titles of tabs whose files share a name: each gets the shortest end of its
// folder path that no other file of that name has ("hello.py — a" beside
// "hello.py — b"). Widget-free.
namespace TabTitles {

// For paths of files that share a name (in any order), the end of each one's
// folder path that tells it apart: the fewest trailing folder names that no
// other path ends its folder with, else (every name shared) the whole folder,
// with the home folder written "~". A path alone gets nothing.
QStringList distinguishingFolders(const QStringList& filePaths);

// "name — folder", or just the name when `folder` is empty.
QString title(const QString& name, const QString& folder);

} // namespace TabTitles
