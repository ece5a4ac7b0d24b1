/*
 * Works out, for files that share a name, the shortest run of trailing folder names that tells
 * each apart, and builds tab titles from a name and such a folder. Each round k compares the last
 * k folder names of every path; a run used by only one path decides it, and a path whose folders
 * run out falls back to its whole folder. For "/a/x/hello.py" and "/b/x/hello.py", "x" is shared
 * at k=1, so k=2 gives "a/x" and "b/x".
 */
#include "TabTitles.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <vector>

namespace TabTitles {

namespace {

// The whole folder of a file, the home folder written "~".
QString wholeFolder(const QString& folder) {
    const QString home = QDir::homePath();
    // A home of "/" is skipped, and the '/' check keeps "/home/u2" from matching home "/home/u".
    if (home.size() > 1 && (folder == home || folder.startsWith(home + u'/')))
        return u'~' + folder.mid(home.size());
    return folder;
}

} // namespace

QStringList distinguishingFolders(const QStringList& filePaths) {
    const qsizetype count = filePaths.size();
    QStringList result(count);
    // Fewer than two paths get empty folders, so their titles are the bare name.
    if (count < 2)
        return result;
    std::vector<QString> folders(count);
    std::vector<QStringList> names(count);
    qsizetype deepest = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString cleaned = QDir::cleanPath(filePaths[i]);
        const qsizetype slash = cleaned.lastIndexOf(u'/');
        // A file at the root gets "/" with no folder names, so no round decides it and it ends
        // with its whole folder.
        folders[i] = slash > 0 ? cleaned.left(slash) : QStringLiteral("/");
        names[i] = folders[i].split(u'/', Qt::SkipEmptyParts);
        deepest = std::max(deepest, names[i].size());
    }
    // The last `k` folder names of path i.
    auto end = [&names](qsizetype i, qsizetype k) {
        return names[i].mid(names[i].size() - k).join(u'/');
    };
    std::vector<bool> done(count, false);
    // Each round looks one folder further up, at the paths still undecided.
    for (qsizetype k = 1; k <= deepest; ++k) {
        QHash<QString, int> uses;
        for (qsizetype i = 0; i < count; ++i)
            if (names[i].size() >= k)
                ++uses[end(i, k)];
        bool undecided = false;
        for (qsizetype i = 0; i < count; ++i) {
            if (done[i] || names[i].size() < k)
                continue;
            const QString candidate = end(i, k);
            // Uses count every path that is deep enough, including ones already decided.
            if (uses.value(candidate) == 1) {
                result[i] = candidate;
                done[i] = true;
            } else if (names[i].size() == k) {
                // Every folder name is shared: the whole path tells it apart.
                result[i] = wholeFolder(folders[i]);
                done[i] = true;
            } else {
                undecided = true;
            }
        }
        if (!undecided)
            break;
    }
    for (qsizetype i = 0; i < count; ++i)
        if (!done[i])
            result[i] = wholeFolder(folders[i]);
    return result;
}

QString title(const QString& name, const QString& folder) {
    return folder.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + folder;
}

} // namespace TabTitles
