#include "support/TestEnvironment.h"

#include "projects/ProjectFolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <memory>

namespace {

class ProjectFolderWatcherTest : public QuorvelTest {
protected:
    static QString folder(const QString& name) {
        const QString path = testHome() + u"/watched/" + name;
        QDir().mkpath(path);
        return path;
    }
    static QStringList sorted(QStringList paths) {
        paths.sort();
        return paths;
    }
};

TEST_F(ProjectFolderWatcherTest, WatchesEachFolderOfItsClientsOnceWhileOneWantsIt) {
    ProjectFolderWatcher watcher;
    const QString x = folder(QStringLiteral("x")), y = folder(QStringLiteral("y")),
                  z = folder(QStringLiteral("z"));
    auto a = std::make_unique<QObject>();
    QObject b;
    watcher.setFolders(a.get(), {x, y});
    watcher.setFolders(&b, {y, z});
    EXPECT_EQ(watcher.watchedPaths(), sorted({x, y, z}));
    // y stays while b wants it.
    watcher.setFolders(a.get(), {x});
    EXPECT_EQ(watcher.watchedPaths(), sorted({x, y, z}));
    EXPECT_EQ(watcher.folders(a.get()), QSet<QString>{x});
    watcher.setFolders(&b, {});
    EXPECT_EQ(watcher.watchedPaths(), QStringList{x});
    // A client that goes takes its folders with it.
    a.reset();
    EXPECT_TRUE(watcher.watchedPaths().isEmpty());
}

TEST_F(ProjectFolderWatcherTest, AMissingOrRemovedFolderIsWatchedWhenItIsBack) {
    ProjectFolderWatcher watcher;
    QStringList changed;
    QObject::connect(&watcher, &ProjectFolderWatcher::folderChanged, &watcher,
                     [&](const QString& path) { changed.append(path); });
    QObject client;
    const QString x = folder(QStringLiteral("x"));
    const QString later = testHome() + u"/watched/later";
    watcher.setFolders(&client, {x, later});
    EXPECT_EQ(watcher.watchedPaths(), QStringList{x});

    // An item made inside is reported with the folder.
    QFile(x + u"/made.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return changed.contains(x); }));

    // A removed folder is no longer watched; the next call finds it again
    // once it is back, like a folder that did not exist before.
    ASSERT_TRUE(QDir(x).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return watcher.watchedPaths().isEmpty(); }));
    QDir().mkpath(x);
    QDir().mkpath(later);
    watcher.setFolders(&client, {x, later});
    EXPECT_EQ(watcher.watchedPaths(), sorted({x, later}));
    changed.clear();
    QFile(later + u"/made.txt").open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitUntil([&] { return changed.contains(later); }));
}

} // namespace
