/*
 * Tests the project sidebar: its tree of rows, how expanded folders are saved and restored,
 * revealing items, context menus, drag and drop, creating, renaming and trashing items through
 * answered dialogs, and rebuilds driven by the folder watcher. The fixture's SetUp writes a fresh
 * default projects folder under XDG_DATA_HOME and resets the shared workspace. openWindow then
 * wraps a new sidebar in a page shown through a WindowController and points the `sidebar` member
 * at it. The path helpers (entry, index, rows, isExpanded) all read that newest sidebar, so each
 * test must call openWindow before using them. Shared singletons (workspace, folder watcher,
 * Notifier, Defaults) and the fixture's alerts and panels carry state between the steps of a test.
 */
#include "support/TestEnvironment.h"

#include "platform/DocumentControllerFixture.h"

#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "platform/Defaults.h"
#include "platform/FileViewer.h"
#include "platform/Notifier.h"
#include "platform/TabFrame.h"
#include "platform/Trash.h"
#include "platform/WindowController.h"
#include "projects/Entry.h"
#include "projects/ProjectFolderWatcher.h"
#include "projects/ProjectOutlineView.h"
#include "projects/ProjectRow.h"
#include "projects/ProjectSidebar.h"
#include "projects/ProjectTreeModel.h"
#include "projects/ProjectWorkspace.h"
#include "themes/BuiltInThemes.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Remembers what the file manager was asked to show.
class RecordingFileViewer final : public FileViewer {
public:
    // Installs itself on construction, so a "Show in File Manager" command reaches showItems here;
    // the destructor installs nullptr, so no request reaches a recorder that no longer exists.
    RecordingFileViewer() { FileViewer::install(this); }
    ~RecordingFileViewer() override { FileViewer::install(nullptr); }
    // Each request appends one inner list, so a single trigger for one item yields exactly
    // {{url}}.
    void showItems(const QList<QUrl>& urls) override { shown.append(urls); }
    QList<QList<QUrl>> shown;
};

// A sidebar in a document window of its own (a page shown as a tab), over
// the default projects folder:
//   Projects/app/src/main.c, Projects/app/README.md,
//   Projects/notes/todo.txt, Projects/hello.txt
class ProjectSidebarTest : public DocumentControllerFixture<QuorvelDocumentController> {
protected:
    // Deletes the whole Quorvel+ data folder before writing and resets the shared workspace, so
    // every test starts with exactly these four files and the folders that hold them, with no
    // roots or files left by an earlier test.
    void SetUp() override {
        DocumentControllerFixture::SetUp();
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+").removeRecursively();
        ProjectWorkspace::resetShared();
        // The default projects folder; the workspace opens it as its first root.
        projects = qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+/Projects";
        write(projects + u"/app/src/main.c", "int main;");
        write(projects + u"/app/README.md", "# app");
        write(projects + u"/notes/todo.txt", "todo");
        write(projects + u"/hello.txt", "hello");
    }
    // The sidebar pointer is cleared first because the sidebar lives inside a page that is
    // destroyed below. Deleting each TabFrame tears down the windows, and sending the posted
    // DeferredDelete events runs any pending deleteLater calls before the window controllers are
    // released.
    void TearDown() override {
        sidebar = nullptr;
        pages.clear();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowControllers.clear();
        // Resets the workspace again so roots added during this test do not reach the next one.
        ProjectWorkspace::resetShared();
        // The trash test moves a folder into the home trash; this empties it so repeated runs do
        // not leave items behind there.
        QDir(Trash::homeTrashFolder()).removeRecursively();
        DocumentControllerFixture::TearDown();
    }

    // Creates any missing parent folders first, so deep paths such as app/src/deep/er/file.txt can
    // be written in one call. A failed open makes ASSERT_TRUE return from this helper only, and
    // the calling test then goes on.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Makes a folder directly under the test home, outside the default projects folder, so it can
    // be added as a separate root; mkpath also succeeds when the folder already exists, and the
    // path comes back either way.
    static QString folder(const QString& relative) {
        const QString path = testHome() + u'/' + relative;
        QDir().mkpath(path);
        return path;
    }

    // A new window with a sidebar, shown and made key.
    ProjectSidebar* openWindow() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // Zero margins let the sidebar fill the page, so outline coordinates start at the page's
        // edge.
        column->setContentsMargins(0, 0, 0, 0);
        auto* made = new ProjectSidebar;
        column->addWidget(made);
        page->resize(260, 600);
        // The controller is moved into windowControllers so the window outlives this call;
        // TearDown releases it only after the frames are gone.
        auto controller = std::make_unique<WindowController>();
        controller->setWindow(page);
        controller->showWindow();
        windowControllers.push_back(std::move(controller));
        pages.append(page);
        // The page is shown inside a TabFrame, and that frame is what gets activated and exposed,
        // so the new sidebar is in the key window that the session-save test relies on.
        TabFrame* frame = TabFrame::frameOf(page);
        QApplication::setActiveWindow(frame);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        // Every helper below works on this newest sidebar; tests that hold several windows keep
        // their own pointers.
        sidebar = made;
        return made;
    }

    ProjectWorkspace& workspace() const { return ProjectWorkspace::shared(); }
    ProjectOutlineView* outline() const { return sidebar->outline(); }
    // The entry of a listed item (the tree is laid out first, which lists
    // the folders that are expanded).
    Entry* entry(const QString& path) const {
        (void)outline()->numberOfRows();
        // Returns null for anything not listed yet, for example an item inside a collapsed folder
        // that has never been expanded.
        return sidebar->entryForURL(url(path));
    }
    QModelIndex index(const QString& path) const {
        return outline()->treeModel()->indexOf(entry(path));
    }
    // These three go through index(), so the path must already be listed; expanding a folder is
    // what lists its children.
    bool isExpanded(const QString& path) const { return outline()->isExpanded(index(path)); }
    void expand(const QString& path) { outline()->expand(index(path)); }
    void collapse(const QString& path) { outline()->collapse(index(path)); }
    // The rows as paths, relative to the test home.
    QStringList rows() const {
        // One path per visible row, in display order. Paths are relative to the test home, so the
        // default root reads ".xdg-data/Quorvel+/Projects" and a root B at the top level reads
        // "B".
        QStringList out;
        for (int row = 0; row < outline()->numberOfRows(); ++row)
            out.append(QDir(testHome()).relativeFilePath(sidebar->entryAtRow(row)->path()));
        return out;
    }
    QString selectedPath() const {
        // An empty string when nothing is selected, so a failing comparison prints a path rather
        // than dereferencing null.
        const Entry* selected = sidebar->selectedEntry();
        return selected ? selected->path() : QString();
    }
    QPoint rowCenter(const QString& path) const {
        // A point in viewport coordinates, as mouse clicks and prepareContextMenu take it.
        return outline()->visualRect(index(path)).center();
    }
    static QStringList menuItems(QMenu* menu) {
        QStringList items;
        for (QAction* action : menu->actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return items;
    }
    static QAction* menuAction(QMenu* menu, const QString& title) {
        // Matches the exact title, ellipsis included, and returns the first action that matches,
        // or nullptr.
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    // Answers the next name dialog with `name` in its field.
    void answerName(const QString& button, const QString& name) {
        // Queues an answer for the next alert: the callback gets the dialog's accessory, which
        // must be a line edit, fills in the name, and then `button` is pressed. ASSERT_NE inside
        // the lambda returns only from the lambda.
        alerts->answer(button, [name](QWidget* accessory) {
            auto* field = qobject_cast<QLineEdit*>(accessory);
            ASSERT_NE(field, nullptr);
            field->setText(name);
        });
    }
    QString lastAlertText() const {
        // Empty while no alert has been shown, so tests can check that an error message appeared
        // without indexing an empty list.
        return alerts->shown().isEmpty() ? QString() : alerts->shown().last().messageText;
    }

    // Absolute path of the default projects folder, set in SetUp.
    QString projects;
    ProjectSidebar* sidebar = nullptr;
    // QPointer entries turn null once a page is destroyed; pages.last() is the newest window and
    // the one an alert is expected to belong to.
    QList<QPointer<QWidget>> pages;
    // Owns the controllers made by openWindow until TearDown.
    std::vector<std::unique_ptr<WindowController>> windowControllers;
};

// Checks the header, the row order and the geometry: folders come before files, rows are 27 high,
// and each level is indented 14 more.
TEST_F(ProjectSidebarTest, ShowsTheRootsAsATreeOfRowsOfOneHeight) {
    openWindow();
    EXPECT_EQ(sidebar->title()->text(), QStringLiteral("Projects"));
    EXPECT_EQ(sidebar->footerButton()->text(), QStringLiteral("Add Folder…"));
    QStringList tips;
    for (QToolButton* button : sidebar->headerButtons())
        tips.append(button->toolTip());
    // The header buttons are compared by tooltip, in the order the sidebar returns them.
    EXPECT_EQ(tips, (QStringList{"New Folder", "New File", "Refresh Projects"}));
    // The root opens expanded; folders first, then files, each group by name.
    const QString base = QStringLiteral(".xdg-data/Quorvel+/Projects");
    EXPECT_EQ(rows(), (QStringList{base, base + u"/app", base + u"/notes", base + u"/hello.txt"}));
    expand(projects + u"/app");
    // Once app is expanded the rows are root, app, src, README.md, notes, hello.txt, so mid(2, 3)
    // picks src, README.md and notes: app's children come before its next sibling.
    EXPECT_EQ(rows().mid(2, 3),
              (QStringList{base + u"/app/src", base + u"/app/README.md", base + u"/notes"}));
    // Rows are 27 high and each level is indented 14 further.
    const QRect rootCell = outline()->visualRect(index(projects));
    const QRect childCell = outline()->visualRect(index(projects + u"/app"));
    const QRect grandchildCell = outline()->visualRect(index(projects + u"/app/src"));
    EXPECT_EQ(rootCell.height(), 27);
    // The first child row sits exactly one row height below the root, 27 pixels, with no gap
    // between rows.
    EXPECT_EQ(childCell.top() - rootCell.top(), 27);
    EXPECT_EQ(childCell.left() - rootCell.left(), 14);
    EXPECT_EQ(grandchildCell.left() - childCell.left(), 14);
    // The full path is the tooltip; names of project folders are semibold.
    EXPECT_EQ(index(projects + u"/hello.txt").data(Qt::ToolTipRole).toString(),
              projects + u"/hello.txt");
    // The root is semibold and uses the filled folder symbol, while app, a plain folder, gets the
    // normal weight and the outline symbol.
    EXPECT_EQ(ProjectRow::nameFont(*entry(projects)).weight(), QFont::DemiBold);
    EXPECT_EQ(ProjectRow::nameFont(*entry(projects + u"/app")).weight(), QFont::Normal);
    EXPECT_EQ(ProjectRow::symbolFor(*entry(projects)), QStringLiteral("folder.fill"));
    EXPECT_EQ(ProjectRow::symbolFor(*entry(projects + u"/app")), QStringLiteral("folder"));
    EXPECT_EQ(ProjectRow::symbolFor(*entry(projects + u"/hello.txt")), QStringLiteral("doc.text"));
}

// Long names keep their start and their extension and lose the middle; the selection rectangle is
// inset from the row.
TEST_F(ProjectSidebarTest, LongNamesAreShortenedInTheMiddleAndTheSelectionIsInset) {
    const QString name = QStringLiteral("a rather long file name that cannot fit in the row.txt");
    write(projects + u'/' + name, "x");
    openWindow();
    // With 120 pixels available the name is elided: the result holds U+2026 and still begins with
    // "a rather" and ends with ".txt".
    const QString shown = ProjectRow::displayedName(*entry(projects + u'/' + name), 120);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(u"a rather")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u".txt")) << shown.toStdString();
    EXPECT_EQ(ProjectRow::displayedName(*entry(projects + u"/hello.txt"), 120),
              QStringLiteral("hello.txt"));
    // A row at y 54 (the third row, 2 × 27) of width 218 gives a selection inset 3 on each side
    // and 1 above and below: 218 − 6 = 212 wide, 27 − 2 = 25 high, starting at (3, 55).
    EXPECT_EQ(ProjectRow::selectionRect(QRect(0, 54, 218, 27)), QRectF(3, 55, 212, 25));
    // The selection spans the whole row, branch area included.
    EXPECT_EQ(outline()->rowBounds(index(projects + u"/app")).left(), 0);
    EXPECT_EQ(outline()->rowBounds(index(projects + u"/app")).width(),
              outline()->viewport()->width());
}

// A root starts expanded and stays collapsed once collapsed, both when another root is added and
// when refresh rebuilds the tree.
TEST_F(ProjectSidebarTest, RootsOpenExpandedAndKeepTheirStateAcrossReloads) {
    openWindow();
    EXPECT_TRUE(isExpanded(projects));
    collapse(projects);
    // A folder added later opens expanded; the collapsed root stays collapsed.
    const QString b = folder(QStringLiteral("B"));
    write(b + u"/lib/x.rs", "fn x() {}");
    ASSERT_TRUE(workspace().addRoot(url(b)));
    EXPECT_FALSE(isExpanded(projects));
    EXPECT_TRUE(isExpanded(b));
    expand(b + u"/lib");
    // refresh rebuilds the tree, and the expanded state of b and b/lib must be carried over into
    // the new tree.
    sidebar->refresh();
    EXPECT_FALSE(isExpanded(projects));
    EXPECT_TRUE(isExpanded(b));
    EXPECT_TRUE(isExpanded(b + u"/lib"));
}

// Saved state comes from visible rows only: b/one was expanded but is hidden by its collapsed
// root, and src was collapsed, so the save holds just the default root and app.
TEST_F(ProjectSidebarTest, ACollapsedRootComesBackExpandedWhileDeeperFoldersKeepTheirSavedState) {
    const QString b = folder(QStringLiteral("B"));
    write(b + u"/one/x.txt", "x");
    write(b + u"/two/y.txt", "y");
    openWindow();
    ASSERT_TRUE(workspace().addRoot(url(b)));
    expand(projects + u"/app");
    expand(projects + u"/app/src");
    expand(b + u"/one");
    collapse(projects + u"/app/src");
    collapse(b); // its expanded child has no row now
    const QStringList saved = sidebar->expandedFolderPaths();
    EXPECT_EQ(saved, (QStringList{projects, projects + u"/app"}));
    // Stores the list under the sidebar's key in the standard defaults, where the next sidebar
    // reads it.
    Defaults::standard().setObject(ProjectSidebar::ExpandedFoldersKey, saved);

    // At the next launch every root opens; deeper folders come back as saved.
    ProjectWorkspace::resetShared();
    ProjectSidebar* next = openWindow();
    ASSERT_EQ(next->roots().size(), 2u);
    EXPECT_TRUE(isExpanded(projects));
    EXPECT_TRUE(isExpanded(b));
    EXPECT_TRUE(isExpanded(projects + u"/app"));
    EXPECT_FALSE(isExpanded(projects + u"/app/src"));
    EXPECT_FALSE(isExpanded(b + u"/one"));
}

// Restoring must not depend on the order of the list: children listed before their parents still
// open, and files, missing paths and the empty string are skipped.
TEST_F(ProjectSidebarTest, ExpandedPathsAreRestoredInOneWalkFromTheTop) {
    write(projects + u"/app/src/deep/er/file.txt", "x");
    openWindow();
    collapse(projects);
    // Children listed before their parents, a file, and paths that do not exist.
    sidebar->setExpandedFolderPaths({projects + u"/app/src/deep", projects + u"/app/src",
                                     projects + u"/app", projects + u"/hello.txt",
                                     projects + u"/gone", projects, QString()});
    // deep/er is not in the list and stays collapsed; the result lists the expanded folders from
    // the top down, whatever order they were given in.
    EXPECT_TRUE(isExpanded(projects));
    EXPECT_TRUE(isExpanded(projects + u"/app"));
    EXPECT_TRUE(isExpanded(projects + u"/app/src"));
    EXPECT_TRUE(isExpanded(projects + u"/app/src/deep"));
    EXPECT_FALSE(isExpanded(projects + u"/app/src/deep/er"));
    EXPECT_EQ(sidebar->expandedFolderPaths(),
              (QStringList{projects, projects + u"/app", projects + u"/app/src",
                           projects + u"/app/src/deep"}));
}

// refresh keeps the selection and the expanded folders; a selected item deleted on disk goes away
// at the next refresh, and the selection goes with it.
TEST_F(ProjectSidebarTest, ReloadKeepsTheSelectionAndAFolderRemovedOutsideDisappearsOnRefresh) {
    openWindow();
    // reveal expands app and app/src to reach main.c and selects it; the check after refresh shows
    // src stays expanded.
    sidebar->reveal(url(projects + u"/app/src/main.c"));
    EXPECT_EQ(selectedPath(), projects + u"/app/src/main.c");
    sidebar->refresh();
    EXPECT_EQ(selectedPath(), projects + u"/app/src/main.c");
    EXPECT_TRUE(isExpanded(projects + u"/app/src"));

    sidebar->reveal(url(projects + u"/notes/todo.txt"));
    // Removes the folder behind the sidebar's back; the tree is rebuilt only by the refresh below.
    ASSERT_TRUE(QDir(projects + u"/notes").removeRecursively());
    const QString base = QStringLiteral(".xdg-data/Quorvel+/Projects");
    EXPECT_TRUE(rows().contains(base + u"/notes/todo.txt")); // until the watch's pause ends
    sidebar->refresh();
    EXPECT_FALSE(rows().contains(base + u"/notes"));
    EXPECT_EQ(sidebar->selectedEntry(), nullptr);
    EXPECT_TRUE(isExpanded(projects + u"/app/src"));
}

// reveal resolves "..", expands collapsed ancestors and selects the row; when roots are nested,
// the innermost root shows the item, and a path that is not listed leaves the selection alone.
TEST_F(ProjectSidebarTest, RevealSelectsTheItemInTheInnermostRootOrNothing) {
    openWindow();
    collapse(projects);
    // src/../README.md resolves to app/README.md; the collapsed root is expanded to show it.
    sidebar->reveal(url(projects + u"/app/src/../README.md"));
    EXPECT_EQ(selectedPath(), projects + u"/app/README.md");
    EXPECT_TRUE(isExpanded(projects));
    EXPECT_TRUE(outline()->selectionModel()->isSelected(index(projects + u"/app/README.md")));

    // A root inside another root: the deeper one shows the item.
    ASSERT_TRUE(workspace().addRoot(url(projects + u"/app")));
    sidebar->reveal(url(projects + u"/app/src/main.c"));
    const Entry* selected = sidebar->selectedEntry();
    ASSERT_NE(selected, nullptr);
    // main.c's parent is src and src's parent is the root opened at app, so the item is shown
    // under the nested root rather than under the default one.
    EXPECT_EQ(selected->parent()->parent()->url(), url(projects + u"/app"));

    // Outside every root, or not there: nothing more is selected.
    for (const QString& path :
         QStringList{testHome() + u"/elsewhere.txt", projects + u"/app/missing.c",
                     projects + u"/hello.txt/inside"}) {
        sidebar->reveal(url(path));
        EXPECT_EQ(sidebar->selectedEntry(), selected) << path.toStdString();
    }
}

// Each kind of row has its own menu: folders can create items, files can be opened, the default
// root can only be closed, and other roots get folder commands plus Close.
TEST_F(ProjectSidebarTest, ContextMenusOfferTheCommandsOfWhatWasClicked) {
    const QString b = folder(QStringLiteral("B"));
    openWindow();
    ASSERT_TRUE(workspace().addRoot(url(b)));
    auto menuFor = [&](const QString& path) {
        // rowForEntry turns an entry into the row number that contextMenu expects; the caller owns
        // the menu, hence the unique_ptr.
        return std::unique_ptr<QMenu>(sidebar->contextMenu(sidebar->rowForEntry(entry(path))));
    };
    const QStringList folderItems{"New Folder…", "New File…", "Show in File Manager",
                                  "-",           "Rename…",   "Move to Trash"};
    EXPECT_EQ(menuItems(menuFor(projects + u"/app").get()), folderItems);
    EXPECT_EQ(menuItems(menuFor(projects + u"/hello.txt").get()),
              (QStringList{"Open", "Show in File Manager", "-", "Rename…", "Move to Trash"}));
    // The default root gets no Rename or Move to Trash, while root B, below, gets every folder
    // item followed by Close Project Folder.
    EXPECT_EQ(menuItems(menuFor(projects).get()),
              (QStringList{"New Folder…", "New File…", "Show in File Manager", "-",
                           "Close Project Folder"}));
    EXPECT_EQ(menuItems(menuFor(b).get()), folderItems + QStringList{"Close Project Folder"});
    // Entry items carry the entry's URL.
    auto fileMenu = menuFor(projects + u"/hello.txt");
    EXPECT_EQ(menuAction(fileMenu.get(), QStringLiteral("Open"))->data().toUrl(),
              url(projects + u"/hello.txt"));

    // Empty space: Show Default Projects Folder only while it is closed.
    std::unique_ptr<QMenu> empty(sidebar->contextMenu(-1));
    EXPECT_EQ(menuItems(empty.get()), QStringList{"Add Folder…"});
    // Closing the default root leaves only B; the empty-space menu then offers to show the default
    // folder again.
    menuAction(menuFor(projects).get(), QStringLiteral("Close Project Folder"))->trigger();
    EXPECT_EQ(workspace().roots(), QList<QUrl>{url(b)});
    empty.reset(sidebar->contextMenu(-1));
    EXPECT_EQ(menuItems(empty.get()), (QStringList{"Add Folder…", "Show Default Projects Folder"}));
    menuAction(empty.get(), QStringLiteral("Show Default Projects Folder"))->trigger();
    // Showing the default folder again puts it back first, ahead of B.
    EXPECT_EQ(workspace().roots(), (QList<QUrl>{url(projects), url(b)}));
}

// prepareContextMenu selects the row under the point first, so the menu is built for that row; in
// empty space it builds the empty-space menu and leaves the selection unchanged.
TEST_F(ProjectSidebarTest, SecondaryClickSelectsTheRowUnderThePointer) {
    openWindow();
    sidebar->reveal(url(projects + u"/hello.txt"));
    std::unique_ptr<QMenu> menu(outline()->prepareContextMenu(rowCenter(projects + u"/notes")));
    EXPECT_EQ(selectedPath(), projects + u"/notes");
    EXPECT_EQ(menuItems(menu.get()).first(), QStringLiteral("New Folder…"));
    // Below the last row: the empty-space menu, the selection stays.
    menu.reset(outline()->prepareContextMenu(QPoint(20, outline()->viewport()->height() - 5)));
    EXPECT_EQ(menuItems(menu.get()).first(), QStringLiteral("Add Folder…"));
    EXPECT_EQ(selectedPath(), projects + u"/notes");
}

// pasteboardWriterForItem records the dragged item and returns its data; validateDrop then judges
// that item against the target, and only moves within this outline are accepted.
TEST_F(ProjectSidebarTest, DropsAreRefusedWhereTheItemCannotGo) {
    const QString b = folder(QStringLiteral("B"));
    openWindow();
    ASSERT_TRUE(workspace().addRoot(url(b)));
    expand(projects + u"/app");
    // A root yields no drag data at all, so it cannot be moved.
    EXPECT_EQ(sidebar->pasteboardWriterForItem(entry(projects)), nullptr); // roots stay
    struct Case {
        QString dragged;
        QString onto; // empty: the top level
        bool accepted;
    };
    // An empty target is the top level, "." the default root, and anything else a path under it.
    // Drops into the same folder, onto the item itself, into its own subtree, onto a file, or
    // between roots are refused.
    const Case cases[] = {
        {u"hello.txt"_qs, u"."_qs, false},             // already in that folder
        {u"app/README.md"_qs, u"app"_qs, false},       // already in that folder
        {u"app"_qs, u"app"_qs, false},                 // onto itself
        {u"app"_qs, u"app/src"_qs, false},             // into its own subtree
        {u"app/README.md"_qs, u"hello.txt"_qs, false}, // onto a file
        {u"app/README.md"_qs, {}, false},              // between roots
        {u"app/README.md"_qs, u"notes"_qs, true},
        {u"app/src"_qs, u"."_qs, true},
        {u"hello.txt"_qs, u"app/src"_qs, true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMimeData> data(
            sidebar->pasteboardWriterForItem(entry(projects + u'/' + c.dragged)));
        ASSERT_NE(data, nullptr);
        // The drag data carries the item's absolute path under ProjectOutlineView::ItemType.
        EXPECT_EQ(QString::fromUtf8(data->data(ProjectOutlineView::ItemType)),
                  projects + u'/' + c.dragged);
        const Entry* onto = c.onto.isEmpty() ? nullptr
                            : c.onto == u"." ? entry(projects)
                                             : entry(projects + u'/' + c.onto);
        EXPECT_EQ(sidebar->validateDrop(outline(), onto),
                  c.accepted ? Qt::MoveAction : Qt::IgnoreAction)
            << c.dragged.toStdString() << " onto " << c.onto.toStdString();
    }
    // Into another project folder; never from another view.
    const std::unique_ptr<QMimeData> data(
        sidebar->pasteboardWriterForItem(entry(projects + u"/hello.txt")));
    EXPECT_EQ(sidebar->validateDrop(outline(), entry(b)), Qt::MoveAction);
    // The source must be this sidebar's outline: the same item from any other source is refused,
    // and acceptDrop moves nothing.
    EXPECT_EQ(sidebar->validateDrop(sidebar, entry(b)), Qt::IgnoreAction);
    EXPECT_FALSE(sidebar->acceptDrop(sidebar, entry(b)));
    EXPECT_TRUE(QFile::exists(projects + u"/hello.txt"));
}

// proposedDropItem maps a point to the folder the item would go into: a row's middle is that row,
// and a row's top edge is the folder holding it; an invalid index means the top level.
TEST_F(ProjectSidebarTest, APointBetweenRowsProposesTheFolderThatHoldsThem) {
    openWindow();
    expand(projects + u"/app");
    const QRect readme = outline()->visualRect(index(projects + u"/app/README.md"));
    const QRect app = outline()->visualRect(index(projects + u"/app"));
    const QRect notes = outline()->visualRect(index(projects + u"/notes"));
    auto proposed = [&](QPoint at) { return outline()->proposedDropItem(at); };
    EXPECT_EQ(proposed(notes.center()), index(projects + u"/notes"));
    EXPECT_EQ(proposed(readme.center()), index(projects + u"/app/README.md"));
    // With app expanded, one pixel below README's top is the gap between src and README, both
    // inside app, so app is proposed.
    EXPECT_EQ(proposed(QPoint(readme.center().x(), readme.top() + 1)), index(projects + u"/app"));
    // Right below an expanded folder: into that folder.
    EXPECT_EQ(proposed(QPoint(app.center().x(), app.bottom() - 1)), index(projects + u"/app"));
    // Next to a root, or below every row: the top level.
    const QRect root = outline()->visualRect(index(projects));
    // Next to a root the drop would fall between roots, so no item is proposed.
    EXPECT_FALSE(proposed(QPoint(root.center().x(), root.top() + 1)).isValid());
    EXPECT_FALSE(proposed(QPoint(20, outline()->viewport()->height() - 2)).isValid());
}

// acceptDrop moves the item recorded by the last drag call; a name clash shows an alert on the
// sidebar's window and moves nothing.
TEST_F(ProjectSidebarTest, ADropMovesTheItemOrShowsWhyNot) {
    openWindow();
    expand(projects + u"/app");
    // Onto a folder that holds an item of the same name: the error, nothing moves.
    write(projects + u"/notes/README.md", "other");
    // Only the recording of the dragged item is needed, so the returned data is deleted at once;
    // the sidebar still knows what is being dragged.
    delete sidebar->pasteboardWriterForItem(entry(projects + u"/app/README.md"));
    EXPECT_FALSE(sidebar->acceptDrop(outline(), entry(projects + u"/notes")));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_FALSE(lastAlertText().isEmpty());
    // The alert is attached to the window that holds this sidebar.
    EXPECT_EQ(alerts->shown().last().window, pages.last().data());
    EXPECT_EQ(contentsOf(projects + u"/app/README.md"), "# app");
    EXPECT_EQ(contentsOf(projects + u"/notes/README.md"), "other");

    // A free place: moved and selected there.
    delete sidebar->pasteboardWriterForItem(entry(projects + u"/app/src"));
    // src goes into notes with its contents, and the selection follows it to the new place.
    EXPECT_TRUE(sidebar->acceptDrop(outline(), entry(projects + u"/notes")));
    EXPECT_EQ(contentsOf(projects + u"/notes/src/main.c"), "int main;");
    EXPECT_FALSE(QFile::exists(projects + u"/app/src"));
    EXPECT_EQ(selectedPath(), projects + u"/notes/src");
}

// URLs dropped from outside are handled by the sidebar: folders among them become new roots at the
// end and are selected, and files among them are left out.
TEST_F(ProjectSidebarTest, FoldersDroppedFromOutsideBecomeProjectFolders) {
    const QString c = folder(QStringLiteral("C"));
    openWindow();
    // The drag events do not take ownership of this data, so it is deleted by hand at the end.
    auto* data = new QMimeData;
    data->setUrls({url(c), url(projects + u"/hello.txt")});
    // Over the tree, which passes them on to the sidebar.
    QWidget* target = outline()->viewport();
    // Sent to the outline's viewport, which passes the events on to the sidebar.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // hello.txt was in the same drop but was not added as a root.
    EXPECT_EQ(workspace().roots(), (QList<QUrl>{url(projects), url(c)}));
    EXPECT_EQ(selectedPath(), c);
    // A drop of files alone is refused.
    data->setUrls({url(projects + u"/hello.txt")});
    // With no folder in the data the drag is refused at enter.
    QDragEnterEvent files(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &files);
    EXPECT_FALSE(files.isAccepted());
    delete data;
}

// A name without an extension gets ".txt"; a name with one, even a double extension, keeps it, and
// surrounding whitespace and newlines are trimmed.
TEST_F(ProjectSidebarTest, NewFileNamesGetATextExtensionWhenTheyHaveNone) {
    openWindow();
    struct Case {
        QString typed;
        QString created;
    };
    const Case cases[] = {
        {u"README"_qs, u"README.txt"_qs},
        {u"archive.tar.gz"_qs, u"archive.tar.gz"_qs},
        {u"  spaced name.md \n"_qs, u"spaced name.md"_qs},
        {u"Untitled.txt"_qs, u"Untitled.txt"_qs},
    };
    for (const Case& c : cases) {
        // notes is selected before each case, so every file is created inside it.
        sidebar->reveal(url(projects + u"/notes"));
        answerName(QStringLiteral("Create"), c.typed);
        sidebar->newFile();
        EXPECT_TRUE(QFileInfo(projects + u"/notes/" + c.created).isFile()) << c.typed.toStdString();
        EXPECT_EQ(selectedPath(), projects + u"/notes/" + c.created);
    }
    // The first dialog shows the target folder as its informative text.
    EXPECT_EQ(alerts->shown().first().messageText, QStringLiteral("New Text File"));
    EXPECT_EQ(alerts->shown().first().informativeText, projects + u"/notes");
    EXPECT_EQ(alerts->shown().first().buttons, (QStringList{"Create", "Cancel"}));
    EXPECT_EQ(QDir(projects + u"/notes").entryList(QDir::Files).size(), 5);
}

// With nothing selected, new items go into the first root; with a file selected, they go next to
// it. An existing name gives the file system's error and replaces nothing.
TEST_F(ProjectSidebarTest, NewItemsGoIntoTheRightFolderAndAnExistingNameFails) {
    openWindow();
    // Nothing selected: into the first project folder, with the proposed name.
    alerts->answer(QStringLiteral("Create"), [](QWidget* accessory) {
        auto* field = qobject_cast<QLineEdit*>(accessory);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("New Project"));
        EXPECT_EQ(field->width(), 270);
    });
    sidebar->newFolder();
    EXPECT_EQ(alerts->shown().last().messageText, QStringLiteral("New Folder"));
    EXPECT_TRUE(QFileInfo(projects + u"/New Project").isDir());
    EXPECT_EQ(selectedPath(), projects + u"/New Project");

    // A file selected: next to it.
    sidebar->reveal(url(projects + u"/app/README.md"));
    answerName(QStringLiteral("Create"), QStringLiteral("docs"));
    sidebar->newFolder();
    EXPECT_TRUE(QFileInfo(projects + u"/app/docs").isDir());

    // The same name again: the file system's error, nothing replaced.
    write(projects + u"/app/docs/keep.txt", "keep");
    sidebar->reveal(url(projects + u"/app/README.md"));
    answerName(QStringLiteral("Create"), QStringLiteral("docs"));
    // The file system's error comes in a second alert after the name dialog, so the last alert is
    // not the "New Folder" dialog.
    sidebar->newFolder();
    EXPECT_FALSE(lastAlertText().isEmpty());
    EXPECT_NE(lastAlertText(), QStringLiteral("New Folder"));
    EXPECT_EQ(contentsOf(projects + u"/app/docs/keep.txt"), "keep");

    // Cancel creates nothing; a name with a slash is refused with the rule.
    const int before = int(alerts->shown().size());
    answerName(QStringLiteral("Cancel"), QStringLiteral("never"));
    sidebar->createContextFolder(entry(projects + u"/notes"));
    EXPECT_FALSE(QFile::exists(projects + u"/notes/never"));
    answerName(QStringLiteral("Create"), QStringLiteral("a/b"));
    sidebar->createContextFile(entry(projects + u"/notes"));
    // Three more alerts: the cancelled folder dialog, the file dialog, and the alert stating the
    // name rule.
    EXPECT_EQ(alerts->shown().size(), before + 3);
    EXPECT_EQ(lastAlertText(), QStringLiteral("Enter a visible name with no slashes or colons."));
}

// Without any root there is nowhere to create, so no dialog opens at all.
TEST_F(ProjectSidebarTest, NewFolderWithoutProjectFoldersDoesNothing) {
    openWindow();
    workspace().closeRoot(url(projects));
    ASSERT_TRUE(sidebar->roots().empty());
    sidebar->newFolder();
    sidebar->newFile();
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// A name that trims to the current one changes nothing and sends no workspace change. Names with a
// slash or colon, a leading dot, or no text are refused with the rule; an existing name gives an
// error.
TEST_F(ProjectSidebarTest, RenamingToTheSameNameTouchesNothingAndBadNamesAreRefused) {
    openWindow();
    int changes = 0;
    QObject observer;
    // Counts every change the workspace reports to observers.
    workspace().observeChanges(&observer, [&] { ++changes; });
    answerName(QStringLiteral("Rename"), QStringLiteral(" hello.txt "));
    sidebar->renameContextItem(entry(projects + u"/hello.txt"));
    EXPECT_EQ(alerts->shown().last().messageText, QStringLiteral("Rename File"));
    EXPECT_EQ(alerts->shown().last().buttons, (QStringList{"Rename", "Cancel"}));
    // " hello.txt " trims to the current name, so no rename happens and no change is sent.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selectedPath(), projects + u"/hello.txt");

    for (const QString& bad : {u"a/b"_qs, u"a:b"_qs, u".hidden"_qs, u""_qs}) {
        answerName(QStringLiteral("Rename"), bad);
        sidebar->renameContextItem(entry(projects + u"/app"));
        EXPECT_EQ(lastAlertText(),
                  QStringLiteral("Enter a visible name with no slashes or colons."))
            << bad.toStdString();
    }
    // Onto an existing name: the error, both items as they were.
    answerName(QStringLiteral("Rename"), QStringLiteral("notes"));
    sidebar->renameContextItem(entry(projects + u"/app"));
    EXPECT_FALSE(lastAlertText().isEmpty());
    EXPECT_EQ(contentsOf(projects + u"/app/README.md"), "# app");
    EXPECT_EQ(contentsOf(projects + u"/notes/todo.txt"), "todo");
    EXPECT_EQ(changes, 0);

    answerName(QStringLiteral("Rename"), QStringLiteral("application"));
    sidebar->renameContextItem(entry(projects + u"/app"));
    EXPECT_EQ(alerts->shown().last().messageText, QStringLiteral("Rename Folder"));
    EXPECT_EQ(contentsOf(projects + u"/application/README.md"), "# app");
    // The selection follows the item to its new name.
    EXPECT_EQ(selectedPath(), projects + u"/application");
}

// Moving to the trash is refused while a document with unsaved changes lies inside the item;
// otherwise it goes straight to the trash without a confirmation dialog.
TEST_F(ProjectSidebarTest, TrashIsRefusedWithAnEditedDocumentInsideAndOtherwiseHasNoQuestion) {
    openWindow();
    auto* document = static_cast<QuorvelDocument*>(controller->openDocumentWithMode(
        url(projects + u"/app/README.md"), DocumentOpeningMode::automatic()));
    ASSERT_NE(document, nullptr);
    // Marks the open document as edited, which is what blocks the trash below.
    document->updateChangeCount(Document::ChangeKind::Done);
    sidebar->trashContextItem(entry(projects + u"/app"));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(lastAlertText(), QStringLiteral("Save or close the documents with unsaved "
                                              "changes in this item before moving it to the "
                                              "Trash."));
    EXPECT_EQ(contentsOf(projects + u"/app/README.md"), "# app");

    sidebar->trashContextItem(entry(projects + u"/notes"));
    // The count is still 1: trashing notes showed no dialog.
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_FALSE(QFile::exists(projects + u"/notes"));
    EXPECT_EQ(sidebar->entryForURL(url(projects + u"/notes")), nullptr);
}

// A single click on a folder neither expands it nor opens anything; a single click on a file opens
// one document.
TEST_F(ProjectSidebarTest, AClickOpensAFileButNotAFolder) {
    openWindow();
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, rowCenter(projects + u"/app"));
    EXPECT_FALSE(isExpanded(projects + u"/app"));
    EXPECT_TRUE(controller->documents().isEmpty());
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {},
                      rowCenter(projects + u"/hello.txt"));
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->fileURL(), url(projects + u"/hello.txt"));
}

// The recorder replaces the real file viewer; triggering the command must ask for README.md alone,
// in one request.
TEST_F(ProjectSidebarTest, ShowInFileManagerAsksForTheItemAlone) {
    RecordingFileViewer viewer;
    openWindow();
    expand(projects + u"/app");
    std::unique_ptr<QMenu> menu(
        sidebar->contextMenu(sidebar->rowForEntry(entry(projects + u"/app/README.md"))));
    menuAction(menu.get(), QStringLiteral("Show in File Manager"))->trigger();
    EXPECT_EQ(viewer.shown, QList<QList<QUrl>>{{url(projects + u"/app/README.md")}});
}

// Add Folder opens a folder-only, single-choice panel that starts in the folder holding the
// selected file; the chosen folder becomes a root and is selected.
TEST_F(ProjectSidebarTest, AddFolderChoosesAFolderNearTheSelection) {
    const QString b = folder(QStringLiteral("B"));
    openWindow();
    sidebar->reveal(url(projects + u"/app/README.md"));
    panels->chooseFiles({url(b)});
    sidebar->footerButton()->click();
    ASSERT_EQ(panels->openPanelsShown().size(), 1);
    const OpenPanelRequest& request = panels->openPanelsShown().first();
    EXPECT_TRUE(request.choosesDirectories);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_EQ(request.prompt, QStringLiteral("Choose"));
    // README.md is selected, so the panel starts in app, the folder that holds it.
    EXPECT_EQ(request.directory, projects + u"/app");
    EXPECT_EQ(workspace().roots(), (QList<QUrl>{url(projects), url(b)}));
    EXPECT_EQ(selectedPath(), b);
    // Cancelled: nothing changes.
    panels->cancelOpenPanel();
    sidebar->addFolder();
    EXPECT_EQ(workspace().roots().size(), 2);
}

// Expanding or collapsing posts SessionShouldSaveNotification only from the sidebar in the key
// window.
TEST_F(ProjectSidebarTest, ExpandingInTheKeyWindowAsksForASessionSave) {
    int saves = 0;
    QObject observer;
    Notifier::shared().observe(ProjectSidebar::SessionShouldSaveNotification, &observer,
                               [&](const QVariant&) { ++saves; });
    ProjectSidebar* first = openWindow();
    ASSERT_EQ(TabFrame::keyWindow(), pages.last().data());
    // Opening the window may itself post, so counting starts here.
    saves = 0;
    expand(projects + u"/app");
    EXPECT_EQ(saves, 1);
    collapse(projects + u"/app");
    EXPECT_EQ(saves, 2);

    // Another window is key now: the first one's changes are not the session's.
    ProjectSidebar* second = openWindow();
    TabFrame::frameOf(pages.first())->moveTabToNewWindow(pages.last());
    QApplication::setActiveWindow(TabFrame::frameOf(pages.last()));
    ASSERT_EQ(TabFrame::keyWindow(), pages.last().data());
    saves = 0;
    first->outline()->expand(
        first->outline()->treeModel()->indexOf(first->entryForURL(url(projects + u"/notes"))));
    // The first sidebar is no longer in the key window, so its expansion posts nothing.
    EXPECT_EQ(saves, 0);
    second->outline()->expand(
        second->outline()->treeModel()->indexOf(second->entryForURL(url(projects + u"/notes"))));
    EXPECT_EQ(saves, 1);
}

// applyPalette sets the sidebar's background, title, outline and row painter from the editor
// theme's roles; the grabbed pixels check the painted selection.
TEST_F(ProjectSidebarTest, ThePaletteRecoloursTheSidebar) {
    openWindow();
    // The first built-in theme is dark, as the assert checks, so its colours differ from a light
    // default.
    const EditorTheme& dark = builtInThemes().front();
    ASSERT_FALSE(dark.isLight);
    sidebar->applyPalette(dark.palette);
    EXPECT_EQ(sidebar->palette().color(QPalette::Window), colorForRole(dark.palette, Role::gutter));
    EXPECT_TRUE(sidebar->autoFillBackground());
    EXPECT_EQ(sidebar->title()->palette().color(QPalette::WindowText),
              colorForRole(dark.palette, Role::foreground));
    EXPECT_EQ(outline()->palette().color(QPalette::Base), colorForRole(dark.palette, Role::gutter));
    EXPECT_EQ(outline()->rowPainter()->editorPalette(), dark.palette);
    EXPECT_EQ(outline()->rowPainter()->iconColorFor(*entry(projects)),
              colorForRole(dark.palette, Role::keyword));
    EXPECT_EQ(outline()->rowPainter()->iconColorFor(*entry(projects + u"/hello.txt")),
              secondaryTextColor(dark.palette));
    // The selection is painted in the palette's selection colour.
    sidebar->reveal(url(projects + u"/hello.txt"));
    const QImage image = outline()->viewport()->grab().toImage();
    const QRect row = outline()->rowBounds(index(projects + u"/hello.txt"));
    // With the 3-pixel inset, x = left + 8 lies inside the selection and x = left + 1 lies in the
    // gutter colour outside it.
    EXPECT_EQ(image.pixelColor(row.left() + 8, row.center().y()).rgb(),
              colorForRole(dark.palette, Role::selection).rgb());
    EXPECT_EQ(image.pixelColor(row.left() + 1, row.center().y()).rgb(),
              colorForRole(dark.palette, Role::gutter).rgb());
}

// A folder with more entries than SynchronousListingLimit is listed on a worker thread: it expands
// with no rows, which arrive later, and reveals and expanded state wait for that listing.
TEST_F(ProjectSidebarTest, ABigFolderIsListedWithoutHoldingUpTheWindow) {
    const QString big = projects + u"/big";
    write(big + u"/sub/inner.txt", "x");
    // Ten over the limit forces the asynchronous path; with the sub folder the listing has files +
    // 1 children.
    const int files = ProjectTreeModel::SynchronousListingLimit + 10;
    for (int i = 0; i < files; ++i)
        write(big + u"/file " + QString::number(i) + u".txt", {});
    openWindow();
    ProjectTreeModel* model = outline()->treeModel();

    // Expanding lists it on a worker thread: no rows at first, then all of them.
    expand(big);
    EXPECT_EQ(model->rowCount(index(big)), 0);
    EXPECT_TRUE(model->isListing());
    ASSERT_TRUE(waitUntil([&] { return model->rowCount(index(big)) == files + 1; }));
    // The folder comes first, ahead of every file.
    EXPECT_EQ(entry(big)->children().front().name(), QStringLiteral("sub"));
    EXPECT_EQ(entry(big)->children().back().name(), QStringLiteral("file %1.txt").arg(files - 1));

    // A reveal inside it goes on when the listing arrives after a rebuild.
    sidebar->refresh();
    EXPECT_TRUE(model->isListing());
    sidebar->reveal(url(big + u"/sub/inner.txt"));
    EXPECT_EQ(sidebar->selectedEntry(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return selectedPath() == big + u"/sub/inner.txt"; }));

    // So do expanded folders inside it; a listing of a thrown-away tree is dropped.
    sidebar->refresh();
    sidebar->refresh();
    ASSERT_TRUE(waitUntil([&] { return !model->isListing(); }));
    EXPECT_TRUE(isExpanded(big));
    EXPECT_TRUE(isExpanded(big + u"/sub"));
    EXPECT_EQ(model->rowCount(index(big)), files + 1);
    EXPECT_EQ(selectedPath(), big + u"/sub/inner.txt");
}

// Changes made by other programs.

TEST_F(ProjectSidebarTest, ItemsMadeRemovedAndRenamedByOtherProgramsShowWithoutARefresh) {
    openWindow();
    sidebar->reveal(url(projects + u"/app/src/main.c"));
    // Expanded so notes is watched and its rows are visible.
    expand(projects + u"/notes");
    const QString base = QStringLiteral(".xdg-data/Quorvel+/Projects");
    struct Case {
        const char* what;
        std::function<bool()> act;
        QStringList appear;
        QStringList disappear;
    };
    // Captured by value so the lambdas do not depend on the member.
    const QString p = projects;
    const Case cases[] = {
        {"file created",
         [p] { return QFile(p + u"/notes/new.txt").open(QIODevice::WriteOnly); },
         {u"/notes/new.txt"_qs},
         {}},
        {"file removed",
         [p] { return QFile::remove(p + u"/notes/todo.txt"); },
         {},
         {u"/notes/todo.txt"_qs}},
        {"file restored",
         [p] { return QFile(p + u"/notes/todo.txt").open(QIODevice::WriteOnly); },
         {u"/notes/todo.txt"_qs},
         {}},
        {"file renamed",
         [p] { return QFile::rename(p + u"/hello.txt", p + u"/hi.txt"); },
         {u"/hi.txt"_qs},
         {u"/hello.txt"_qs}},
        {"file moved between folders",
         [p] { return QFile::rename(p + u"/app/README.md", p + u"/notes/README.md"); },
         {u"/notes/README.md"_qs},
         {u"/app/README.md"_qs}},
        {"folder made",
         [p] { return QDir().mkdir(p + u"/notes/drafts"); },
         {u"/notes/drafts"_qs},
         {}},
        {"folder removed",
         [p] { return QDir(p + u"/notes/drafts").removeRecursively(); },
         {},
         {u"/notes/drafts"_qs}},
        {"file made in a new root",
         [this] {
             const QString b = folder(QStringLiteral("B"));
             return workspace().addRoot(url(b)) && QFile(b + u"/b.txt").open(QIODevice::WriteOnly);
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.act()) << c.what;
        EXPECT_TRUE(waitUntil([&] {
            const QStringList shown = rows();
            for (const QString& path : c.appear)
                if (!shown.contains(base + path))
                    return false;
            for (const QString& path : c.disappear)
                if (shown.contains(base + path))
                    return false;
            return true;
        })) << c.what
            << ": " << rows().join(u' ').toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return rows().contains(u"B/b.txt"_qs); }));
    // The folders stay expanded and the selection stays.
    EXPECT_TRUE(isExpanded(projects + u"/app/src"));
    EXPECT_TRUE(isExpanded(projects + u"/notes"));
    EXPECT_EQ(selectedPath(), projects + u"/app/src/main.c");
}

// A burst of outside changes is gathered into few rebuilds, and since no folder's expanded state
// changes, no session save is asked for.
TEST_F(ProjectSidebarTest, ABurstOfChangesRebuildsTheTreeOnce) {
    openWindow();
    expand(projects + u"/notes");
    expand(projects + u"/app");
    int rebuilds = 0;
    int sessionSaves = 0;
    QObject observer;
    QObject::connect(outline()->treeModel(), &QAbstractItemModel::modelReset, &observer,
                     [&] { ++rebuilds; });
    Notifier::shared().observe(ProjectSidebar::SessionShouldSaveNotification, &observer,
                               [&](const QVariant&) { ++sessionSaves; });
    // 500 files made as a program makes them, with the window answering meanwhile.
    const int files = 500;
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < files; ++i) {
        write(projects + u"/notes/burst " + QString::number(i) + u".txt", {});
        if (i % 10 == 9)
            QTest::qWait(4);
    }
    const qint64 burstTime = burst.elapsed();
    ASSERT_TRUE(waitUntil([&] { return entry(projects + u"/notes")->children().size() == 501u; }))
        << entry(projects + u"/notes")->children().size();
    // Waits one LongestChangeWait so any rebuild still pending has run.
    QTest::qWait(ProjectSidebar::LongestChangeWait);
    // One rebuild, or one more for each longest wait the burst outlasted (a
    // slow machine).
    EXPECT_GE(rebuilds, 1);
    // The bound allows 2 plus one per LongestChangeWait the burst took: a burst lasting 3 such
    // waits may cause up to 5 rebuilds.
    EXPECT_LE(rebuilds, 2 + burstTime / ProjectSidebar::LongestChangeWait) << burstTime << " ms";
    EXPECT_TRUE(isExpanded(projects + u"/notes"));
    EXPECT_TRUE(isExpanded(projects + u"/app"));
    // The folders were expanded before: the session has nothing new to keep.
    ASSERT_EQ(TabFrame::keyWindow(), pages.last().data());
    EXPECT_EQ(sessionSaves, 0);
}

// Changes that leave the row list unchanged (permissions, a hidden file, a save through a
// temporary file) cause no rebuild; the sidebar's own creation rebuilds once and is not rebuilt
// again when the watch reports it.
TEST_F(ProjectSidebarTest, ChangesThatLeaveTheRowsAsTheyAreRebuildNothing) {
    openWindow();
    expand(projects + u"/notes");
    int rebuilds = 0;
    QStringList reported;
    QObject observer;
    QObject::connect(outline()->treeModel(), &QAbstractItemModel::modelReset, &observer,
                     [&] { ++rebuilds; });
    QObject::connect(&ProjectFolderWatcher::shared(), &ProjectFolderWatcher::folderChanged,
                     &observer, [&](const QString& folder) { reported.append(folder); });
    struct Case {
        const char* what;
        std::function<bool()> act;
    };
    const QString notes = projects + u"/notes";
    const Case cases[] = {
        {"permissions changed",
         [notes] {
             // Changes only the mode bits; the name list of notes stays the same.
             return QFile::setPermissions(notes + u"/todo.txt",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
         }},
        {"hidden file made",
         [notes] { return QFile(notes + u"/.hidden").open(QIODevice::WriteOnly); }},
        {"saved through a temporary file",
         [notes] {
             const QString temporary = notes + u"/todo.txt.k2x9Qa";
             QFile file(temporary);
             if (!file.open(QIODevice::WriteOnly) || file.write("new") != 3)
                 return false;
             file.close();
             return std::rename(QFile::encodeName(temporary).constData(),
                                QFile::encodeName(notes + u"/todo.txt").constData()) == 0;
         }},
    };
    for (const Case& c : cases) {
        reported.clear();
        ASSERT_TRUE(c.act()) << c.what;
        // Waiting for the watcher's report shows the change was seen; the pause after it gives any
        // rebuild time to run.
        ASSERT_TRUE(waitUntil([&] { return reported.contains(notes); })) << c.what;
        QTest::qWait(ProjectSidebar::ChangePause + 200);
        EXPECT_EQ(rebuilds, 0) << c.what;
    }
    // The sidebar's own change rebuilds the tree once, not again when the
    // watch reports it.
    reported.clear();
    ASSERT_FALSE(workspace().createItem(QStringLiteral("made.txt"), false, url(notes)).isEmpty());
    // createItem rebuilds at once, before the watcher reports the folder.
    EXPECT_EQ(rebuilds, 1);
    ASSERT_TRUE(waitUntil([&] { return reported.contains(notes); }));
    QTest::qWait(ProjectSidebar::ChangePause + 200);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_NE(entry(notes + u"/made.txt"), nullptr);
}

// Only roots and expanded folders are watched: writes into a collapsed or never-expanded folder
// cause no rebuild. A kept listing is brought up to date when its folder is expanded again, and a
// collapsed root is caught up when it is shown again.
TEST_F(ProjectSidebarTest, ACollapsedFolderIsNotWatchedAndIsLookedAtAgainWhenExpanded) {
    openWindow();
    expand(projects + u"/app");
    collapse(projects + u"/app");
    int rebuilds = 0;
    QObject observer;
    QObject::connect(outline()->treeModel(), &QAbstractItemModel::modelReset, &observer,
                     [&] { ++rebuilds; });
    // Neither a folder never expanded nor one collapsed is watched.
    write(projects + u"/notes/unseen.txt", "x");
    write(projects + u"/app/later.txt", "x");
    QTest::qWait(ProjectSidebar::ChangePause + 300);
    EXPECT_EQ(rebuilds, 0);
    // Expanded again, the kept listing of the collapsed one is brought up to date.
    const QString base = QStringLiteral(".xdg-data/Quorvel+/Projects");
    // app was listed before, so expanding it reloads the kept listing, which is the one rebuild.
    expand(projects + u"/app");
    EXPECT_TRUE(waitUntil([&] { return rows().contains(base + u"/app/later.txt"); }))
        << rows().join(u' ').toStdString();
    EXPECT_EQ(rebuilds, 1);
    // notes was never listed, so its first listing already has unseen.txt, with no extra rebuild.
    expand(projects + u"/notes");
    EXPECT_TRUE(rows().contains(base + u"/notes/unseen.txt"));
    EXPECT_TRUE(isExpanded(projects + u"/app"));

    // A collapsed root is watched but has no rows to change; shown again, it
    // is brought up to date.
    collapse(projects);
    write(projects + u"/while collapsed.txt", "x");
    QTest::qWait(ProjectSidebar::ChangePause + 300);
    EXPECT_EQ(rebuilds, 1);
    expand(projects);
    EXPECT_TRUE(waitUntil([&] { return rows().contains(base + u"/while collapsed.txt"); }))
        << rows().join(u' ').toStdString();
    EXPECT_EQ(rebuilds, 2);
}

// The watched folders are the roots plus the expanded folders; the shared watcher holds the union
// of every sidebar's folders, each path once, and drops a sidebar's folders when it is deleted.
TEST_F(ProjectSidebarTest, TheWatchedFoldersAreTheRootsAndTheExpandedFolders) {
    const QString b = folder(QStringLiteral("B"));
    write(b + u"/lib/x.rs", "x");
    openWindow();
    ProjectFolderWatcher& watcher = ProjectFolderWatcher::shared();
    EXPECT_EQ(sidebar->watchedFolderPaths(), (QStringList{projects}));
    expand(projects + u"/app");
    expand(projects + u"/app/src");
    EXPECT_EQ(sidebar->watchedFolderPaths(),
              (QStringList{projects, projects + u"/app", projects + u"/app/src"}));
    EXPECT_EQ(watcher.watchedPaths(), sidebar->watchedFolderPaths());
    // Collapsing drops the folder's watch and those of the folders inside it.
    collapse(projects + u"/app");
    // Collapsing app also drops app/src, which stays expanded but no longer has a visible row.
    EXPECT_EQ(sidebar->watchedFolderPaths(), (QStringList{projects}));
    EXPECT_EQ(watcher.watchedPaths(), (QStringList{projects}));
    // A root is watched, collapsed or not.
    ASSERT_TRUE(workspace().addRoot(url(b)));
    expand(b + u"/lib");
    EXPECT_EQ(sidebar->watchedFolderPaths(), (QStringList{projects, b, b + u"/lib"}));
    // Collapsed root B is still watched.
    collapse(b);
    EXPECT_EQ(sidebar->watchedFolderPaths(), (QStringList{projects, b}));

    // Another window's sidebar adds its own folders; each folder is watched once.
    ProjectSidebar* first = sidebar;
    // The new window's root is expanded and notes is expanded in it; its list is in sorted order,
    // with B as a root.
    ProjectSidebar* second = openWindow();
    expand(projects + u"/notes");
    QStringList both{projects, b, projects + u"/notes"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(second->watchedFolderPaths(), both);
    // The first sidebar's folders and the second's, merged with no duplicates.
    EXPECT_EQ(watcher.watchedPaths(), both);
    // Deletes the sidebar only; the member is pointed back at the first sidebar so the helpers do
    // not use a deleted object.
    delete second;
    sidebar = first;
    EXPECT_EQ(watcher.watchedPaths(), first->watchedFolderPaths());
}

// A rebuild caused by outside changes keeps the top visible row in place, even when new rows
// arrive above it.
TEST_F(ProjectSidebarTest, ARebuildForOutsideChangesKeepsTheScrollPosition) {
    // Sixty notes, 10 to 69, make the notes folder taller than the view so it can scroll.
    for (int i = 10; i < 70; ++i)
        write(projects + u"/notes/note " + QString::number(i) + u".txt", {});
    openWindow();
    expand(projects + u"/notes");
    sidebar->reveal(url(projects + u"/notes/note 50.txt"));
    outline()->scrollTo(index(projects + u"/notes/note 30.txt"), QAbstractItemView::PositionAtTop);
    const QModelIndex top = outline()->indexAt(QPoint(0, 0));
    ASSERT_EQ(outline()->treeModel()->entry(top)->name(), QStringLiteral("note 30.txt"));
    ASSERT_GT(outline()->verticalScrollBar()->value(), 0);
    // Rows come above the top one: it stays at the top.
    write(projects + u"/notes/note 01.txt", {});
    write(projects + u"/notes/note 02.txt", {});
    ASSERT_TRUE(waitUntil([&] { return entry(projects + u"/notes/note 02.txt") != nullptr; }));
    EXPECT_EQ(outline()->treeModel()->entry(outline()->indexAt(QPoint(0, 0)))->name(),
              QStringLiteral("note 30.txt"));
    EXPECT_EQ(selectedPath(), projects + u"/notes/note 50.txt");
}

// A sidebar hidden behind another tab skips the rebuilds caused by outside changes and catches up
// with one rebuild when its tab is selected.
TEST_F(ProjectSidebarTest, ASidebarNotShownCatchesUpWhenItIsShown) {
    ProjectSidebar* first = openWindow();
    ProjectSidebar* second = openWindow();
    TabFrame* frame = TabFrame::frameOf(pages.first());
    // The second window opened as a tab in the first one's frame, which hides the first sidebar.
    ASSERT_EQ(TabFrame::frameOf(pages.last()), frame);
    ASSERT_FALSE(first->isVisible());
    int firstRebuilds = 0;
    QObject observer;
    QObject::connect(first->outline()->treeModel(), &QAbstractItemModel::modelReset, &observer,
                     [&] { ++firstRebuilds; });
    write(projects + u"/made.txt", {});
    ASSERT_TRUE(waitUntil([&] { return second->entryForURL(url(projects + u"/made.txt")); }));
    // The second, visible sidebar has the new row, and after a further pause the hidden first one
    // still has none and has not rebuilt.
    QTest::qWait(ProjectSidebar::ChangePause + 100);
    EXPECT_EQ(firstRebuilds, 0);
    EXPECT_EQ(first->entryForURL(url(projects + u"/made.txt")), nullptr);
    // Selecting the first page shows its sidebar, which then rebuilds once and lists the file.
    frame->setSelectedWindow(pages.first());
    EXPECT_TRUE(waitUntil([&] { return first->entryForURL(url(projects + u"/made.txt")); }));
    EXPECT_EQ(firstRebuilds, 1);
}

} // namespace
