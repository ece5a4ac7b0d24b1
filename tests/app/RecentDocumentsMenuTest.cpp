#include "platform/DocumentControllerFixture.h"

#include "app/RecentDocumentsMenu.h"

#include "documents/QuorvelDocumentController.h"
#include "platform/Defaults.h"
#include "platform/RecentFiles.h"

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
    EXPECT_EQ(titles(recent.menu()),
              (QStringList{"c.txt", "a&&b.txt \u2014 " + testHome() + "/two",
                           "a&&b.txt \u2014 " + testHome() + "/one", "-", "Clear Menu"}));

    // Reopening a closed file from the menu.
    controller->documents().first()->close();
    settle();
    ASSERT_EQ(controller->documents().size(), 2);
    recent.menu()->actions()[2]->trigger();
    ASSERT_EQ(controller->documents().size(), 3);
    EXPECT_EQ(RecentFiles::list(Defaults::standard()).first(), a);

    recent.menu()->actions().last()->trigger();
    EXPECT_EQ(titles(recent.menu()), (QStringList{"-", "Clear Menu"}));
}

} // namespace
