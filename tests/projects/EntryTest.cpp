/*
 * Checks the lazily built Entry tree over a folder. makeRoot gives a root whose children are
 * listed only on the first loadChildren call, and later calls return that same stored list.
 * Children keep a parent pointer and a row index into the parent's vector, and both survive moving
 * the root. Listing puts folders first in natural order, drops hidden items and symbolic links,
 * keeps other special files, and yields nothing for an unreadable, missing or non-folder root.
 */
#include "support/TestEnvironment.h"

#include "platform/AsOrdinaryUser.h"
#include "projects/Entry.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using EntryTest = QuorvelTest;

// Folders get a trailing slash, so one string list shows both the order and the kind.
QStringList namesOf(const std::vector<Entry>& entries) {
    QStringList names;
    for (const Entry& entry : entries)
        names.append(entry.name() + (entry.isFolder() ? u"/" : u""));
    return names;
}

TEST_F(EntryTest, ListsFoldersFirstThenNaturalOrderWithoutHiddenItemsAndLinks) {
    // Writing Tool.app/Contents/x makes Tool.app a folder with content in it.
    for (const char* name : {"b", "A", "a10", "a2", ".hidden-file", "Tool.app/Contents/x"})
        writeFile(u"root/"_qs + QString::fromUtf8(name), "x");
    QDir().mkpath(testHome() + u"/root/folder");
    QDir().mkpath(testHome() + u"/root/.git");
    ASSERT_TRUE(QFile::link(testHome() + u"/root/b", testHome() + u"/root/link"));
    ASSERT_TRUE(QFile::link(testHome() + u"/root/folder", testHome() + u"/root/folder-link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(testHome() + u"/root/pipe").constData(), 0600), 0);

    auto root = Entry::makeRoot(QUrl::fromLocalFile(testHome() + u"/root"));
    EXPECT_TRUE(root->isRoot());
    EXPECT_TRUE(root->isFolder());
    EXPECT_EQ(root->name(), u"root");
    EXPECT_FALSE(root->childrenLoaded());
    // In the expected order, folder before Tool.app shows case is ignored, and a2 before a10 shows
    // numbers compare by value. .hidden-file, .git, link and folder-link are left out while pipe
    // stays.
    const std::vector<Entry>& children = root->loadChildren();
    // This platform has no packages: a folder named like an application is a folder.
    EXPECT_EQ(namesOf(children),
              (QStringList{"folder/", "Tool.app/", "A", "a2", "a10", "b", "pipe"}));
    for (const Entry& child : children) {
        EXPECT_EQ(child.parent(), root.get());
        EXPECT_FALSE(child.isRoot());
        EXPECT_EQ(child.url(), QUrl::fromLocalFile(testHome() + u"/root/" + child.name()));
        // row() is the child's index in the vector that holds it.
        EXPECT_EQ(&children[child.row()], &child);
        EXPECT_FALSE(child.childrenLoaded());
    }
}

TEST_F(EntryTest, ChildrenAreListedOnceAndKeptUntilTheTreeIsRebuilt) {
    writeFile(u"root/sub/one.txt"_qs, "1");
    auto root = Entry::makeRoot(QUrl::fromLocalFile(testHome() + u"/root"));
    std::vector<Entry>& children = root->loadChildren();
    ASSERT_EQ(children.size(), 1u);
    Entry& sub = children[0];
    EXPECT_TRUE(sub.isFolder());
    EXPECT_FALSE(sub.childrenLoaded()); // nothing lists a folder nobody opened
    ASSERT_EQ(sub.loadChildren().size(), 1u);
    const Entry* one = &sub.children()[0];
    EXPECT_EQ(one->path(), testHome() + u"/root/sub/one.txt");
    EXPECT_EQ(one->parent()->parent(), root.get());

    writeFile(u"root/sub/two.txt"_qs, "2");
    // A second call returns the stored list, so two.txt is not seen and the entry keeps its
    // address.
    EXPECT_EQ(sub.loadChildren().size(), 1u);
    EXPECT_EQ(&sub.loadChildren()[0], one);
    // Only a newly built tree reads the folder again and finds both files.
    EXPECT_EQ(Entry::makeRoot(root->url())->loadChildren()[0].loadChildren().size(), 2u);

    // A moved root keeps its subtree pointing at it.
    Entry moved = std::move(*root);
    // Moving the root re-points its children's parent at the new object, not at the moved-from
    // one.
    EXPECT_EQ(moved.children()[0].parent(), &moved);
    EXPECT_EQ(moved.children()[0].children()[0].path(), testHome() + u"/root/sub/one.txt");
}

TEST_F(EntryTest, UnreadableOrVanishedFolderHasNoChildren) {
    // Mode 0300 on locked leaves write and search but no read, so listing it fails; the test home
    // is opened to 0755 so the ordinary user can reach it.
    writeFile(u"locked/secret.txt"_qs, "x");
    ::chmod(QFile::encodeName(testHome()).constData(), 0755);
    ::chmod(QFile::encodeName(testHome() + u"/locked").constData(), 0300);
    {
        AsOrdinaryUser ordinary;
        auto locked = Entry::makeRoot(QUrl::fromLocalFile(testHome() + u"/locked"));
        // A privileged user ignores the missing read bit, so the empty check runs only when
        // privileges were dropped.
        if (::geteuid() != 0) {
            EXPECT_TRUE(locked->loadChildren().empty());
        }
        // Even a failed listing marks the children as loaded.
        EXPECT_TRUE(locked->childrenLoaded());
    }
    auto vanished = Entry::makeRoot(QUrl::fromLocalFile(testHome() + u"/vanished"));
    EXPECT_TRUE(vanished->loadChildren().empty());
    // A root that is a file has no children to list.
    auto file = Entry::makeRoot(QUrl::fromLocalFile(testHome() + u"/locked/secret.txt"));
    EXPECT_TRUE(file->loadChildren().empty());
}

} // namespace
