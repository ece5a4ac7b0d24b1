/*
 * Drives editor windows whose sidebars show a projects folder, and checks how a sidebar opens,
 * creates, reveals and drags files, and how the View menu and the theme reach the windows. SetUp
 * clears the app's data folder, resets the shared workspace and writes a small tree under it. Each
 * test then opens documents through the controller, usually with openInNewFrame, so each document
 * starts in its own tab frame and key. The helpers read a sidebar's selected entry and expansion
 * state by going from entry to model index to outline. TearDown releases the controller first,
 * then deletes leftover frames and flushes deferred deletions before it resets the workspace
 * again.
 */
#include "support/TestEnvironment.h"

#include "platform/DocumentControllerFixture.h"

#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "editor/EditorController.h"
#include "editor/EditorWindows.h"
#include "editor/ProjectSplitView.h"
#include "platform/Defaults.h"
#include "platform/TabFrame.h"
#include "projects/Entry.h"
#include "projects/ProjectOutlineView.h"
#include "projects/ProjectSidebar.h"
#include "projects/ProjectTreeModel.h"
#include "projects/ProjectWorkspace.h"
#include "themes/BuiltInThemes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

namespace {

// Editor windows of documents in the default projects folder:
//   Projects/app/README.md, Projects/app/main.c, Projects/hello.txt, Projects/empty/
class ProjectSidebarWindowTest : public DocumentControllerFixture<QuorvelDocumentController> {
protected:
    void SetUp() override {
        DocumentControllerFixture::SetUp();
        installEditorWindows();
        // The whole data folder goes first, so files or project state left by an earlier test
        // cannot show up in this tree.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+").removeRecursively();
        ProjectWorkspace::resetShared();
        projects = qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+/Projects";
        QDir().mkpath(projects + u"/app");
        QDir().mkpath(projects + u"/empty");
        // Each file's contents are its own relative name; for example, hello.txt holds the nine
        // bytes "hello.txt".
        for (const char* name : {"app/README.md", "app/main.c", "hello.txt"}) {
            QFile file(projects + u'/' + QString::fromLatin1(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
    }
    void TearDown() override {
        controller.reset(); // the documents take their windows with them
        // Frames that outlive their documents are deleted here, and the DeferredDelete pass below
        // destroys anything scheduled with deleteLater before the workspace and fixture are torn
        // down.
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Resetting again keeps this test's roots and expansions out of the next test's SetUp.
        ProjectWorkspace::resetShared();
        DocumentControllerFixture::TearDown();
    }

    // Opens the file in a window of its own, shown and key.
    EditorController* openInNewFrame(const QString& path) {
        Document* document = nullptr;
        // The helper relies on the completion handler having run by the time this call returns;
        // otherwise document stays null and the expectation below fails.
        controller->openDocumentWithContentsOfURL(
            url(path), true, [&](Document* opened, bool, const Error&) { document = opened; });
        EXPECT_NE(document, nullptr);
        if (!document)
            return nullptr;
        // The document's first window controller is its editor; its window may have joined an
        // existing frame as a tab.
        auto* editor = qobject_cast<EditorController*>(document->windowControllers().value(0));
        // When that frame now holds more than one tab, the window moves into a frame of its own,
        // so each call yields a separate frame.
        if (TabFrame* frame = TabFrame::frameOf(editor->window()); frame && frame->count() > 1)
            frame->moveTabToNewWindow(editor->window());
        activate(editor);
        return editor;
    }
    // Selects the editor's tab, makes its frame the active window, waits until it is exposed and
    // processes events, so reactions to becoming key, such as the sidebar revealing the file,
    // finish before the caller checks.
    static void activate(EditorController* editor) {
        TabFrame* frame = TabFrame::frameOf(editor->window());
        frame->setSelectedWindow(editor->window());
        QApplication::setActiveWindow(frame);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        QApplication::processEvents();
    }
    static EditorController* editorOf(QWidget* page) {
        return qobject_cast<EditorController*>(WindowController::forWindow(page));
    }
    // Returns an empty string when nothing is selected, so a comparison with any path fails.
    static QString selectedPath(EditorController* editor) {
        const Entry* selected = editor->projectSidebar()->selectedEntry();
        return selected ? selected->path() : QString();
    }
    // Looks the path up as a sidebar entry, maps it to the outline model's index and asks the
    // outline whether that row is expanded.
    static bool isExpanded(EditorController* editor, const QString& path) {
        ProjectSidebar* sidebar = editor->projectSidebar();
        (void)sidebar->outline()->numberOfRows();
        return sidebar->outline()->isExpanded(
            sidebar->outline()->treeModel()->indexOf(sidebar->entryForURL(url(path))));
    }

    QString projects;
};

TEST_F(ProjectSidebarWindowTest, AFileOpenedFromTheSidebarBecomesATabOfItsWindow) {
    // hello.txt gets a frame with a single tab, and the click below must grow it to two.
    EditorController* hello = openInNewFrame(projects + u"/hello.txt");
    ASSERT_NE(hello, nullptr);
    TabFrame* frame = TabFrame::frameOf(hello->window());
    ASSERT_EQ(frame->count(), 1);
    ProjectSidebar* sidebar = hello->projectSidebar();
    sidebar->reveal(url(projects + u"/app/main.c")); // expands app

    // A click on the file's row, as the user does it.
    sidebar->reveal(url(projects + u"/app/README.md"));
    ProjectOutlineView* outline = sidebar->outline();
    // The centre of README.md's row in viewport coordinates, so the click lands where a user's
    // would.
    const QPoint row = outline
                           ->visualRect(outline->treeModel()->indexOf(
                               sidebar->entryForURL(url(projects + u"/app/README.md"))))
                           .center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row);
    // The click opened README.md as a second tab of hello's frame, selected and placed after hello
    // at index 1.
    ASSERT_EQ(frame->count(), 2);
    EditorController* readme = editorOf(frame->selectedWindow());
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->document()->fileURL(), url(projects + u"/app/README.md"));
    EXPECT_EQ(frame->indexOf(readme->window()), 1);
    // The new window's sidebar has the same folders open and shows the file.
    EXPECT_TRUE(isExpanded(readme, projects + u"/app"));
    EXPECT_EQ(selectedPath(readme), projects + u"/app/README.md");

    // A document open in another window moves into this one and comes forward.
    EditorController* other = openInNewFrame(projects + u"/app/main.c");
    ASSERT_NE(TabFrame::frameOf(other->window()), frame);
    activate(readme);
    // main.c's window leaves its own frame and joins this one as the third, selected tab; the
    // emptied frame goes away, which leaves one frame.
    readme->projectSidebar()->openFile(url(projects + u"/app/main.c"));
    EXPECT_EQ(frame->count(), 3);
    EXPECT_EQ(frame->selectedWindow(), other->window());
    EXPECT_EQ(frame->indexOf(other->window()), 2);
    EXPECT_EQ(TabFrame::tabFrames().size(), 1);
    // One already in the group is only selected.
    readme->projectSidebar()->openFile(url(projects + u"/hello.txt"));
    EXPECT_EQ(frame->count(), 3);
    EXPECT_EQ(frame->selectedWindow(), hello->window());
    // Three documents in total: opening from the sidebar made no second document for a file that
    // was already open.
    EXPECT_EQ(controller->documents().size(), 3);
}

TEST_F(ProjectSidebarWindowTest, NewFileOpensAsATabAndTheSameNameAgainFails) {
    EditorController* hello = openInNewFrame(projects + u"/hello.txt");
    ASSERT_NE(hello, nullptr);
    TabFrame* frame = TabFrame::frameOf(hello->window());
    ProjectSidebar* sidebar = hello->projectSidebar();
    // Revealing the empty folder selects it, so the new file is created inside it.
    sidebar->reveal(url(projects + u"/empty"));
    // The queued answer accepts the name dialog as proposed; the path checked below shows the
    // proposed name is Untitled.txt.
    alerts->answer(QStringLiteral("Create")); // the name as proposed
    sidebar->newFile();
    const QString created = projects + u"/empty/Untitled.txt";
    ASSERT_TRUE(QFileInfo(created).isFile());
    ASSERT_EQ(frame->count(), 2);
    EditorController* untitled = editorOf(frame->selectedWindow());
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->document()->fileURL(), url(created));
    EXPECT_EQ(selectedPath(untitled), created);
    // The window that gave the command also selects the new file in its own sidebar.
    EXPECT_EQ(selectedPath(hello), created);

    // Same folder and same proposed name, so this attempt runs into the existing Untitled.txt.
    untitled->projectSidebar()->reveal(url(projects + u"/empty"));
    alerts->answer(QStringLiteral("Create"));
    untitled->projectSidebar()->newFile();
    // The two dialogs, then the error.
    ASSERT_EQ(alerts->shown().size(), 3);
    EXPECT_EQ(alerts->shown()[1].messageText, QStringLiteral("New Text File"));
    EXPECT_NE(alerts->shown().last().messageText, QStringLiteral("New Text File"));
    EXPECT_EQ(alerts->shown().last().window, untitled->window());
    EXPECT_EQ(frame->count(), 2);
}

TEST_F(ProjectSidebarWindowTest, TheKeyWindowRevealsItsFile) {
    EditorController* hello = openInNewFrame(projects + u"/hello.txt");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(selectedPath(hello), projects + u"/hello.txt");
    // Switching tabs selects each document's file in its window.
    Document* readmeDocument = nullptr;
    controller->openDocumentWithContentsOfURL(
        url(projects + u"/app/README.md"), true,
        [&](Document* opened, bool, const Error&) { readmeDocument = opened; });
    ASSERT_NE(readmeDocument, nullptr);
    // Opened through the controller with display on, so it joins hello's frame rather than a new
    // one, as asserted next.
    auto* readme = qobject_cast<EditorController*>(readmeDocument->windowControllers().value(0));
    TabFrame* frame = TabFrame::frameOf(hello->window());
    ASSERT_EQ(TabFrame::frameOf(readme->window()), frame);
    EXPECT_EQ(selectedPath(readme), projects + u"/app/README.md");
    // Clearing the selection first makes the next check prove that selecting hello's tab reveals
    // its file again.
    hello->projectSidebar()->outline()->selectRow(-1);
    frame->setSelectedWindow(hello->window());
    EXPECT_EQ(selectedPath(hello), projects + u"/hello.txt");

    // A window that becomes key again reveals its file again.
    EditorController* main = openInNewFrame(projects + u"/app/main.c");
    // The selection is cleared the same way, and this time hello's window becoming key restores
    // it.
    hello->projectSidebar()->outline()->selectRow(-1);
    activate(hello);
    EXPECT_EQ(selectedPath(hello), projects + u"/hello.txt");
    EXPECT_EQ(selectedPath(main), projects + u"/app/main.c");

    // An untitled document reveals nothing.
    Error error;
    // An untitled document has no file URL, so its sidebar has nothing to select.
    Document* untitled = controller->openUntitledDocumentAndDisplay(true, &error);
    ASSERT_NE(untitled, nullptr);
    auto* blank = qobject_cast<EditorController*>(untitled->windowControllers().value(0));
    activate(blank);
    EXPECT_EQ(blank->projectSidebar()->selectedEntry(), nullptr);
}

TEST_F(ProjectSidebarWindowTest, ADragCarriesThePressedRowWhenTheWindowSelectsItsFileMeanwhile) {
    // main opens first and hello last, so hello is key and the press lands in a window that is
    // not.
    EditorController* main = openInNewFrame(projects + u"/app/main.c");
    EditorController* hello = openInNewFrame(projects + u"/hello.txt");
    ASSERT_TRUE(main && hello);
    ASSERT_EQ(TabFrame::keyWindow(), hello->window());
    ProjectSidebar* sidebar = main->projectSidebar();
    ProjectOutlineView* outline = sidebar->outline();
    ASSERT_EQ(selectedPath(main), projects + u"/app/main.c");
    const QString pressed = projects + u"/app/README.md";
    const QPoint at =
        outline->visualRect(outline->treeModel()->indexOf(sidebar->entryForURL(url(pressed))))
            .center();

    // A press on README.md in the window that is not key: the press selects
    // it, then the window becomes key and selects its own file again.
    QTest::mousePress(outline->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(selectedPath(main), pressed);
    activate(main);
    // The window selected main.c again when it became key, while the button is still down on
    // README.md's row.
    ASSERT_EQ(selectedPath(main), projects + u"/app/main.c");

    // The pointer moves on with the button held: the drag starts.
    for (int step = 1; step <= 4 && !outline->findChild<QDrag*>(); ++step) {
        const QPoint to = at + QPoint(0, step * QApplication::startDragDistance());
        // No button changes state in this move, but LeftButton stays in the buttons mask, as
        // during a drag.
        QMouseEvent move(QEvent::MouseMove, to, outline->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(outline->viewport(), &move);
    }
    const QList<QDrag*> drags = outline->findChildren<QDrag*>();
    ASSERT_EQ(drags.size(), 1);
    // The drag's payload under ProjectOutlineView::ItemType is the pressed file's path, not
    // main.c, which was selected when the drag started.
    EXPECT_EQ(QString::fromUtf8(drags.first()->mimeData()->data(ProjectOutlineView::ItemType)),
              pressed);
    // During the drag the pressed row is selected again.
    EXPECT_EQ(selectedPath(main), pressed);
    QTest::mouseRelease(outline->viewport(), Qt::LeftButton, {}, at);

    // Dropped onto the empty folder, the pressed file is the one that moves.
    ASSERT_TRUE(sidebar->acceptDrop(outline, sidebar->entryForURL(url(projects + u"/empty"))));
    EXPECT_TRUE(QFileInfo(projects + u"/empty/README.md").isFile());
    EXPECT_FALSE(QFile::exists(pressed));
    EXPECT_TRUE(QFileInfo(projects + u"/app/main.c").isFile());
    EXPECT_EQ(main->document()->fileURL(), url(projects + u"/app/main.c"));
}

TEST_F(ProjectSidebarWindowTest, TheViewMenuHidesTheSidebarOfEveryWindowAndRemembersIt) {
    EditorController* hello = openInNewFrame(projects + u"/hello.txt");
    EditorController* readme = openInNewFrame(projects + u"/app/README.md");
    ASSERT_TRUE(hello && readme);
    // A menu item whose title validation rewrites to match the sidebar's state.
    QAction item(QStringLiteral("Hide Project Sidebar"));
    ASSERT_TRUE(readme->respondsToNamed(QStringLiteral("toggleProjectSidebar")));
    // While the sidebar shows, validation titles the item "Hide".
    readme->validateNamed(QStringLiteral("toggleProjectSidebar"), &item);
    EXPECT_EQ(item.text(), QStringLiteral("Hide Project Sidebar"));

    // Toggling from one window hides the sidebar in every open window, gives each editor pane the
    // split's full width and stores the choice in the defaults.
    readme->performNamed(QStringLiteral("toggleProjectSidebar"), &item);
    for (EditorController* editor : {hello, readme}) {
        EXPECT_FALSE(editor->projectSplit()->isSidebarShown());
        EXPECT_EQ(editor->editorPane()->width(), editor->projectSplit()->width());
    }
    EXPECT_TRUE(Defaults::standard().boolForKey(EditorController::ProjectSidebarHiddenKey));
    readme->validateNamed(QStringLiteral("toggleProjectSidebar"), &item);
    EXPECT_EQ(item.text(), QStringLiteral("Show Project Sidebar"));
    // A window opened later starts without it.
    EditorController* main = openInNewFrame(projects + u"/app/main.c");
    EXPECT_FALSE(main->projectSplit()->isSidebarShown());

    // Toggling from any window, here the newest, shows the sidebar everywhere again and clears the
    // default.
    main->toggleProjectSidebar();
    for (EditorController* editor : {hello, readme, main})
        EXPECT_TRUE(editor->projectSplit()->isSidebarShown());
    EXPECT_FALSE(Defaults::standard().boolForKey(EditorController::ProjectSidebarHiddenKey));
}

TEST_F(ProjectSidebarWindowTest, TheWindowHandsItsThemeAndExpandedFoldersToItsSidebar) {
    EditorController* hello = openInNewFrame(projects + u"/hello.txt");
    ASSERT_NE(hello, nullptr);
    // The first built-in theme, used here as the dark one.
    const EditorTheme& dark = builtInThemes().front();
    hello->applyTheme(dark);
    EXPECT_EQ(hello->projectSidebar()->editorPalette(), dark.palette);
    // The sidebar's Window background takes the palette's gutter colour.
    EXPECT_EQ(hello->projectSidebar()->palette().color(QPalette::Window),
              colorForRole(dark.palette, Role::gutter));

    // Only the subfolder is given, yet the projects root is reported too, ahead of it.
    hello->setExpandedFolderPaths({projects + u"/app"});
    EXPECT_TRUE(isExpanded(hello, projects + u"/app"));
    EXPECT_EQ(hello->expandedFolderPaths(), (QStringList{projects, projects + u"/app"}));
}

} // namespace
