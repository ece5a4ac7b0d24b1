/*
 * Tests the Open Recent submenu that RecentDocumentsMenu inserts into a File menu. The tests cover
 * its titles and order, how equal file names are told apart, reopening and clearing, and how a
 * batch of opened files is recorded in RecentFiles and in the desktop's shared list. The titles
 * helper flattens a menu into strings, with each separator as a dash.
 */
#include "platform/DocumentControllerFixture.h"

#include "app/RecentDocumentsMenu.h"

#include "documents/QuorvelDocumentController.h"
#include "platform/Defaults.h"
#include "platform/RecentFiles.h"

#include <QFile>
#include <QMenu>

namespace {

class RecentDocumentsMenuTest : public DocumentControllerFixture<QuorvelDocumentController> {};

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(RecentDocumentsMenuTest, OpenedFilesAreListedNewestFirstAndReopenFromTheMenu) {
    QMenu file(QStringLiteral("File"));
    file.addAction(QStringLiteral("Open\u2026"));
    file.addAction(QStringLiteral("Close"));
    RecentDocumentsMenu recent(&file, controller.get());
    // The submenu is inserted right after the Open… item. While empty it holds only a separator
    // and a disabled Clear Menu.
    EXPECT_EQ(titles(&file), (QStringList{"Open\u2026", "Open Recent", "Close"}));
    EXPECT_EQ(titles(recent.menu()), (QStringList{"-", "Clear Menu"}));
    EXPECT_FALSE(recent.menu()->actions().last()->isEnabled());

    const QString a = writeFile(QStringLiteral("one/a&b.txt"), "a");
    const QString b = writeFile(QStringLiteral("two/a&b.txt"), "b");
    const QString c = writeFile(QStringLiteral("c.txt"), "c");
    for (const QString& path : {a, b, c})
        controller->openURLs({url(path)});
    ASSERT_EQ(controller->documents().size(), 3);
    recent.rebuild();
    // Entries are newest first: c, then b, then a. The two a&b.txt entries get their folder
    // appended to tell them apart, and each & is doubled so Qt does not read it as a shortcut
    // marker.
    EXPECT_EQ(titles(recent.menu()),
              (QStringList{"c.txt", "a&&b.txt \u2014 " + testHome() + "/two",
                           "a&&b.txt \u2014 " + testHome() + "/one", "-", "Clear Menu"}));

    // Reopening a closed file from the menu.
    controller->documents().first()->close();
    settle();
    ASSERT_EQ(controller->documents().size(), 2);
    // Index 2 is the entry for one/a&b.txt, the document just closed; triggering it reopens the
    // file and brings the count back to three.
    recent.menu()->actions()[2]->trigger();
    ASSERT_EQ(controller->documents().size(), 3);
    // (The lists are written a moment after the last file opened.)
    ASSERT_TRUE(waitUntil([&] { return RecentFiles::list(Defaults::standard()).first() == a; }));
    EXPECT_EQ(RecentFiles::list(Defaults::standard()).first(), a);

    // The last entry is Clear Menu, and triggering it leaves only the separator and Clear Menu.
    recent.menu()->actions().last()->trigger();
    EXPECT_EQ(titles(recent.menu()), (QStringList{"-", "Clear Menu"}));
}

TEST_F(RecentDocumentsMenuTest, FilesOpenedTogetherAreNotedTogetherTheNewestTenOnly) {
    QMenu file(QStringLiteral("File"));
    file.addAction(QStringLiteral("Open\u2026"));
    RecentDocumentsMenu recent(&file, controller.get());
    // Removing the desktop list first makes the bookmark count below reflect only this batch.
    QFile::remove(RecentFiles::desktopListPath());
    QList<QUrl> urls;
    QStringList newestFirst;
    for (int i = 0; i < 30; ++i) {
        const QString path = writeFile(QStringLiteral("many/%1.txt").arg(i), "x");
        urls.append(url(path));
        newestFirst.prepend(path);
    }
    // They open in slices between events; they are noted once all are open.
    controller->openURLs(urls);
    ASSERT_TRUE(waitUntil([&] { return controller->documents().size() == 30; }));
    ASSERT_TRUE(waitUntil([] { return !RecentFiles::list(Defaults::standard()).isEmpty(); }));
    // Of 30 files opened in order 0 to 29, the list holds the last RecentFiles::Limit of them,
    // newest first.
    EXPECT_EQ(RecentFiles::list(Defaults::standard()), newestFirst.mid(0, RecentFiles::Limit));
    // The desktop's list got the same ten, in one write.
    QFile desktop(RecentFiles::desktopListPath());
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray xml = desktop.readAll();
    EXPECT_EQ(xml.count("<bookmark "), RecentFiles::Limit);
    for (const QString& path : newestFirst.mid(0, RecentFiles::Limit))
        EXPECT_TRUE(xml.contains(QUrl::fromLocalFile(path).toEncoded())) << path.toStdString();
}

} // namespace
