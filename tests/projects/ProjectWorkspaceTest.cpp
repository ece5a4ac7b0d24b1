/*
 * Tests of ProjectWorkspace that store bookmarks or flags in the defaults, build a workspace with
 * load(), and check its roots, the stored bookmark array and the count of change notifications. In
 * every expected roots list the default folder comes first and holds no bookmark, added folders
 * follow in the order they were added, and bookmarks that no longer resolve are kept in storage
 * behind the live ones. Several tests call load() twice, so what one workspace wrote is what the
 * next one reads.
 */
#include "ProjectTestSupport.h"

#include "platform/Bundle.h"
#include "platform/Notifier.h"

#include <QFile>
#include <QFileInfo>

namespace {

using ProjectWorkspaceTest = ProjectsTest;

TEST_F(ProjectWorkspaceTest, FreshInstallationShowsTheDefaultFolderWithoutMakingIt) {
    ProjectWorkspace& workspace = load();
    ASSERT_TRUE(workspace.defaultRoot());
    EXPECT_EQ(workspace.defaultRoot()->toLocalFile(), defaultFolderPath());
    EXPECT_EQ(workspace.roots(), QList<QUrl>{*workspace.defaultRoot()});
    // Loading only reports the default folder's path; it must not create the folder on disk.
    EXPECT_FALSE(QFileInfo::exists(defaultFolderPath()));
    // The bookmarks are written at once, and the default root has none.
    EXPECT_TRUE(defaults().hasKey(ProjectWorkspace::BookmarksKey));
    EXPECT_TRUE(storedBookmarks().isEmpty());
    EXPECT_TRUE(workspace.bookmarks().isEmpty());
}

TEST_F(ProjectWorkspaceTest, LegacyContainerFolderIsTheDefaultWhenSomethingIsThere) {
    const QString legacy =
        *Bundle::legacyContainerDataFolder() + u"/Library/Application Support/Quorvel+/Projects";
    // Before the legacy folder exists, the default is the folder under the test home; once
    // something is at the legacy path, it wins, and a later load() uses it as the only root.
    EXPECT_EQ(ProjectWorkspace::locateDefaultRoot()->toLocalFile(), defaultFolderPath());
    QDir().mkpath(legacy);
    EXPECT_EQ(ProjectWorkspace::locateDefaultRoot()->toLocalFile(), legacy);
    EXPECT_EQ(load().roots(), QList<QUrl>{url(legacy)});
}

TEST_F(ProjectWorkspaceTest, ClosingTheDefaultFolderIsRememberedUntilItIsShownAgain) {
    const QString a = folder(u"A"_qs);
    ProjectWorkspace& first = load();
    ASSERT_TRUE(first.addRoot(url(a)));
    const QUrl defaultRoot = *first.defaultRoot();
    first.closeRoot(defaultRoot);
    // One notification from addRoot and one from closeRoot, so the count is 2.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(defaults().boolForKey(ProjectWorkspace::DefaultClosedKey));

    // load() resets the count to 0, and the stored closed flag keeps the default folder hidden in
    // the new workspace.
    ProjectWorkspace& second = load();
    EXPECT_EQ(second.roots(), QList<QUrl>{url(a)});
    second.showDefaultRoot();
    EXPECT_EQ(second.roots(), (QList<QUrl>{defaultRoot, url(a)}));
    // Showing the default again removes the key rather than storing false.
    EXPECT_FALSE(defaults().hasKey(ProjectWorkspace::DefaultClosedKey));
    EXPECT_EQ(changes, 1);
    second.showDefaultRoot(); // already shown: nothing happens
    EXPECT_EQ(changes, 1);
    // The default root never enters the stored array, so only A's bookmark is there.
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{bookmark(a)});
}

TEST_F(ProjectWorkspaceTest, UnavailableBookmarksAreKeptAndMoveToTheEnd) {
    const QString a = folder(u"A"_qs);
    const QString c = folder(u"C"_qs);
    const QByteArray missing = bookmark(folder(u"gone/volume/B"_qs));
    // Removing the parent folders makes B's bookmark unresolvable, and the junk bytes are not a
    // bookmark at all, so both entries should land among the unavailable ones.
    QDir(testHome() + u"/gone").removeRecursively();
    const QByteArray junk("another program's bookmark \x01\x02", 30);
    storeBookmarks({bookmark(a), missing, junk});

    ProjectWorkspace& workspace = load();
    EXPECT_EQ(pathsOf(workspace.roots()), (QStringList{defaultFolderPath(), a}));
    // Both unresolvable entries are kept, in their stored order, and the stored array is not
    // rewritten.
    EXPECT_EQ(workspace.unavailableBookmarks(), (QList<QByteArray>{missing, junk}));
    EXPECT_EQ(storedBookmarks(), (QList<QByteArray>{bookmark(a), missing, junk}));

    ASSERT_TRUE(workspace.addRoot(url(c)));
    EXPECT_EQ(pathsOf(workspace.roots()), (QStringList{defaultFolderPath(), a, c}));
    // The new bookmark is stored after the live ones and before the unavailable ones: a, c,
    // missing, junk.
    EXPECT_EQ(storedBookmarks(), (QList<QByteArray>{bookmark(a), bookmark(c), missing, junk}));
}

TEST_F(ProjectWorkspaceTest, DuplicatesAreDroppedFromTheStoredArrayAtOnce) {
    const QString a = folder(u"A"_qs);
    const QString link = testHome() + u"/link-to-A";
    ASSERT_TRUE(QFile::link(a, link));
    QDir().mkpath(defaultFolderPath());
    // The first three entries name A (directly, through a symlink, and through ".."), and the last
    // names the default folder; loading keeps only the first bookmark for A and rewrites the array
    // without waiting for a change.
    storeBookmarks(
        {bookmark(a), bookmark(link), bookmark(a + u"/../A"), bookmark(defaultFolderPath())});

    ProjectWorkspace& workspace = load();
    EXPECT_EQ(pathsOf(workspace.roots()), (QStringList{defaultFolderPath(), a}));
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{bookmark(a)});
}

TEST_F(ProjectWorkspaceTest, AddingWhatIsShownAlreadyChangesNothing) {
    const QString a = folder(u"A"_qs);
    const QString link = testHome() + u"/link-to-A";
    ASSERT_TRUE(QFile::link(a, link));
    QDir().mkpath(defaultFolderPath());
    ProjectWorkspace& workspace = load();
    ASSERT_TRUE(workspace.addRoot(url(a)));
    const int before = changes;
    // Each path already resolves to a shown root (A, the symlink to A, A with a trailing slash,
    // the default folder), so addRoot reports success with a null error but sends no notification.
    for (const QString& path : QStringList{a, link, a + u"/", defaultFolderPath()}) {
        Error error;
        EXPECT_TRUE(workspace.addRoot(url(path), &error)) << path.toStdString();
        EXPECT_TRUE(error.isNull());
    }
    EXPECT_EQ(pathsOf(workspace.roots()), (QStringList{defaultFolderPath(), a}));
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(workspace.containsRoot(url(link)));
    // containsRoot resolves the symlink to A, but the test home, which holds A, is not itself a
    // root.
    EXPECT_FALSE(workspace.containsRoot(url(testHome())));
}

TEST_F(ProjectWorkspaceTest, AddingTheDefaultFolderShowsItInsteadOfAddingABookmark) {
    QDir().mkpath(defaultFolderPath());
    ProjectWorkspace& workspace = load();
    // The default folder is closed first so that adding it again has a visible effect.
    workspace.closeRoot(*workspace.defaultRoot());
    // Spelled with ".." and "." segments, the path still resolves to the default folder, so
    // addRoot shows it again, clears the closed flag, and stores no bookmark.
    const QString spelled = defaultFolderPath() + u"/../Projects/./";
    ASSERT_TRUE(workspace.addRoot(url(spelled)));
    EXPECT_EQ(workspace.roots(), QList<QUrl>{*workspace.defaultRoot()});
    EXPECT_TRUE(workspace.bookmarks().isEmpty());
    EXPECT_TRUE(storedBookmarks().isEmpty());
    EXPECT_FALSE(defaults().hasKey(ProjectWorkspace::DefaultClosedKey));
}

TEST_F(ProjectWorkspaceTest, LegacySingleBookmarkBecomesTheArray) {
    const QString a = folder(u"A"_qs);
    // Only the single-bookmark legacy key is set; the array key is absent.
    defaults().setObject(ProjectWorkspace::LegacyBookmarkKey, bookmark(a));
    EXPECT_EQ(pathsOf(load().roots()), (QStringList{defaultFolderPath(), a}));
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{bookmark(a)});
    // Migration copies the legacy value into the array and leaves the legacy key in place.
    EXPECT_EQ(defaults().dataForKey(ProjectWorkspace::LegacyBookmarkKey), bookmark(a));

    // From now on the array decides, even when it is empty.
    load().closeRoot(url(a));
    EXPECT_TRUE(storedBookmarks().isEmpty());
    // The now empty array is read instead of the legacy key, which is still there.
    EXPECT_EQ(pathsOf(load().roots()), QStringList{defaultFolderPath()});
}

TEST_F(ProjectWorkspaceTest, ArrayWithAnythingButDataIsIgnoredAsAWhole) {
    const QString a = folder(u"A"_qs);
    const QString b = folder(u"B"_qs);
    defaults().setObject(ProjectWorkspace::LegacyBookmarkKey, bookmark(a));
    const QVariant junkValues[] = {
        QVariantList{bookmark(b), QStringLiteral("text")},
        QVariantList{bookmark(b), 42},
        QStringLiteral("just text"),
        QVariant(7),
    };
    for (const QVariant& junk : junkValues) {
        defaults().setObject(ProjectWorkspace::BookmarksKey, junk);
        // Each junk value is ignored as a whole, even when it also holds B's valid bookmark, so
        // the legacy key supplies A and the array is rewritten as just A.
        EXPECT_EQ(pathsOf(load().roots()), (QStringList{defaultFolderPath(), a}))
            << junk.toString().toStdString();
        EXPECT_EQ(storedBookmarks(), QList<QByteArray>{bookmark(a)});
    }
    // A legacy value that is not data is no candidate either.
    defaults().removeObject(ProjectWorkspace::BookmarksKey);
    defaults().setObject(ProjectWorkspace::LegacyBookmarkKey, QStringLiteral("text"));
    // With no usable array and a legacy value that is text, only the default root remains.
    EXPECT_EQ(pathsOf(load().roots()), QStringList{defaultFolderPath()});
}

TEST_F(ProjectWorkspaceTest, RenamedFolderIsFoundAndItsBookmarkRenewed) {
    const QString old = folder(u"projects/old-name"_qs);
    storeBookmarks({bookmark(old)});
    const QString renamed = testHome() + u"/projects/new-name";
    ASSERT_TRUE(QDir().rename(old, renamed));

    ProjectWorkspace& workspace = load();
    EXPECT_EQ(pathsOf(workspace.roots()), (QStringList{defaultFolderPath(), renamed}));
    const QList<QByteArray> stored = storedBookmarks();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], bookmark(renamed));
    // The bookmark is renewed for the new path, so resolving it no longer reports it stale.
    EXPECT_FALSE(Bookmark::resolve(stored[0])->stale);
}

TEST_F(ProjectWorkspaceTest, AddingAMissingFolderFailsAndChangesNothing) {
    ProjectWorkspace& workspace = load();
    Error error;
    EXPECT_FALSE(workspace.addRoot(url(testHome() + u"/nowhere"), &error));
    // The error carries the Cocoa domain, and its description quotes the folder's name in curly
    // quotes.
    EXPECT_EQ(error.domain(), Error::CocoaDomain);
    EXPECT_TRUE(error.localizedDescription().contains(u"\u201Cnowhere\u201D"))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(workspace.roots().size(), 1);
    // A failed add sends no notification, and the default root stays the only root.
    EXPECT_EQ(changes, 0);
}

TEST_F(ProjectWorkspaceTest, SharedWorkspaceAndItsNotification) {
    ProjectWorkspace& shared = ProjectWorkspace::shared();
    EXPECT_EQ(&shared, &ProjectWorkspace::shared());
    QObject observer;
    QVariant received;
    Notifier::shared().observe(u"QuorvelProjectWorkspaceDidChange"_qs, &observer,
                               [&](const QVariant& object) { received = object; });
    int ownChanges = 0;
    shared.observeChanges(&observer, [&] { ++ownChanges; });
    ProjectWorkspace& other = load();
    // This workspace's change does not reach the observers of the shared workspace.
    other.postChange(); // another workspace's change is not the shared one's
    EXPECT_EQ(ownChanges, 0);
    shared.postChange();
    // The notification posted through Notifier carries the shared workspace as its object.
    EXPECT_EQ(received.value<QObject*>(), &shared);
    EXPECT_EQ(ownChanges, 1);
}

TEST_F(ProjectWorkspaceTest, RootContainingAFile) {
    const QString a = folder(u"A"_qs);
    const QString ab = folder(u"AB"_qs);
    ProjectWorkspace& workspace = load();
    // AB is added before A, so a match by string prefix would wrongly give A for a path under AB.
    ASSERT_TRUE(workspace.addRoot(url(ab)));
    ASSERT_TRUE(workspace.addRoot(url(a)));
    EXPECT_EQ(workspace.rootContaining(url(a + u"/src/main.c")), url(a));
    EXPECT_EQ(workspace.rootContaining(url(ab + u"/x")), url(ab));
    // "A2" begins with "A" but is a different folder, so no root contains it.
    EXPECT_FALSE(workspace.rootContaining(url(testHome() + u"/A2/x")));
}

} // namespace
