/*
 * Runs the application delegate through launches, quits and relaunches to check the session it
 * stores in Defaults under SessionRecords::SessionKey. The tests cover how open tab frames become
 * saved groups, and how a relaunch rebuilds frames, tabs, reading modes, expanded folders and the
 * key window. They also cover how quit questions and cancellations affect what is stored, and how
 * saves are delayed and merged. The fixture holds one AppDelegate at a time: launch creates it,
 * closeEverything destroys it along with every frame, and settle drains posted events and deferred
 * deletions between steps. ScriptedAlerts supplies queued answers to the questions a quit asks and
 * records each alert shown.
 */
#include "support/TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/RecoveryStore.h"
#include "app/SessionRecords.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/StringEncoding.h"
#include "editor/EditorController.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "support/ScriptedAlerts.h"
#include "platform/TabFrame.h"
#include "platform/WindowNotifications.h"
#include "projects/ProjectSidebar.h"
#include "projects/ProjectWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {

QByteArray storedSession() {
    return Defaults::standard().dataForKey(QLatin1String(SessionRecords::SessionKey));
}

std::vector<SavedTabGroup> storedGroups() {
    // Anything that does not decode counts as no groups, so tests compare against an empty list
    // instead of failing here.
    return SessionRecords::decodeSession(storedSession()).value_or(std::vector<SavedTabGroup>{});
}

QStringList fileNames(const SavedTabGroup& group) {
    QStringList names;
    for (const SavedWorkspaceTab& tab : group.tabs)
        names.append(tab.url.fileName());
    return names;
}

QStringList tabNames(const TabFrame* frame) {
    QStringList names;
    // Each tab page is mapped to its window controller's document, giving the tab titles in frame
    // order.
    for (QWidget* page : frame->windows())
        names.append(WindowController::forWindow(page)->document()->displayName());
    return names;
}

class SessionTest : public QuorvelTest {
protected:
    // Unsaved text kept by one test would be offered by the next launch.
    void SetUp() override {
        QuorvelTest::SetUp();
        // Clearing the recovery folder in both SetUp and TearDown keeps each test from starting
        // with unsaved text left by another.
        QDir(RecoveryStore::folder()).removeRecursively();
    }
    void TearDown() override {
        closeEverything();
        QDir(RecoveryStore::folder()).removeRecursively();
        QuorvelTest::TearDown();
    }
    // Ends a run of the program: the delegate, its documents and their frames.
    void closeEverything() {
        // The delegate goes first and the frames after it; settle then runs the deletions that
        // those steps posted.
        delegate.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
    }
    static void settle() {
        QCoreApplication::processEvents();
        // processEvents alone does not run deleteLater requests, hence the explicit DeferredDelete
        // pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppDelegate& launch(const QStringList& files = {}) {
        delegate = std::make_unique<AppDelegate>();
        // settle afterwards lets the work posted during launching run before the test looks at
        // documents or frames.
        delegate->applicationDidFinishLaunching(files);
        settle();
        return *delegate;
    }
    QuorvelDocument* open(const QString& path) {
        Document* found = nullptr;
        // The callback receives the opened documents. The first one, or null, is returned cast to
        // QuorvelDocument, so a failed open yields null.
        delegate->documents()->openURLs({QUrl::fromLocalFile(path)},
                                        [&](QList<Document*> opened) { found = opened.value(0); });
        settle();
        return qobject_cast<QuorvelDocument*>(found);
    }
    static QWidget* windowOf(Document* document) {
        return document->windowControllers().value(0)->window();
    }
    QString file(const QString& name, const QByteArray& bytes = "text\n") {
        // Every test file lives under files/ in the test home; the rename test relies on that
        // folder.
        return writeFile(QStringLiteral("files/") + name, bytes);
    }

    ScriptedAlerts alerts;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(SessionTest, UntitledTabsAreLeftOutAndTheSelectedIndexCountsSavedTabs) {
    AppDelegate& app = launch();
    QuorvelDocument* a = open(file("a.txt"));
    QuorvelDocument* b = open(file("b.txt"));
    // (a took the place of the launch's untouched untitled document.)
    app.documents()->newDocument();
    // The new untitled document is the last one and has no file URL.
    QuorvelDocument* untitled = qobject_cast<QuorvelDocument*>(app.documents()->documents().last());
    ASSERT_TRUE(untitled && a && b);
    ASSERT_TRUE(untitled->fileURL().isEmpty());

    OpenTabGroup group;
    group.documents = {untitled, a, b};
    group.selected = b;
    group.expandedFolders = {QStringLiteral("/x")};
    // Untitled documents are dropped from the saved group. So b, third in the group's documents,
    // is at index 1 among the two saved tabs.
    std::optional<SavedTabGroup> saved = AppDelegate::makeSavedTabGroup(group);
    ASSERT_TRUE(saved);
    EXPECT_EQ(fileNames(*saved), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(saved->selectedIndex, 1);
    EXPECT_EQ(saved->expandedFolders, QStringList{"/x"});
    // The bookmark records the file for a later rename.
    ASSERT_TRUE(saved->tabs[0].bookmark);

    // The selected document untitled: the index stays 0.
    group.selected = untitled;
    EXPECT_EQ(AppDelegate::makeSavedTabGroup(group)->selectedIndex, 0);
    // A group of untitled documents only is no group.
    group.documents = {untitled};
    EXPECT_FALSE(AppDelegate::makeSavedTabGroup(group));
}

TEST_F(SessionTest, TwoWindowsAreTwoGroupsThreeTabsOneAndTheKeyWindowGoesLast) {
    // All three files open as tabs of a single frame.
    AppDelegate& app = launch({file("a.txt"), file("b.txt"), file("c.txt")});
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    QList<OpenTabGroup> groups = app.gatherOpenTabGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].documents.size(), 3);

    // a moves into a window of its own, which becomes key; then b's window is
    // made key: its group is gathered last.
    QList<Document*> docs = app.documents()->documents();
    TabFrame* first = TabFrame::frameOf(windowOf(docs[0]));
    first->moveTabToNewWindow(windowOf(docs[0]));
    ASSERT_EQ(TabFrame::tabFrames().size(), 2);
    // After the move, a sits alone in a new frame. Making b's window key orders b's frame last.
    TabFrame::bringToFrontAndKey(windowOf(docs[1]));
    settle();
    groups = app.gatherOpenTabGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].documents.size(), 1);
    EXPECT_EQ(groups[0].documents[0], docs[0]);
    EXPECT_EQ(groups[1].documents.size(), 2);
    EXPECT_EQ(groups[1].selected, docs[1]);

    // Making a's window key again swaps the order: a's frame is now last, with a selected.
    TabFrame::bringToFrontAndKey(windowOf(docs[0]));
    settle();
    groups = app.gatherOpenTabGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[1].documents.size(), 1);
    EXPECT_EQ(groups[1].selected, docs[0]);
}

TEST_F(SessionTest, QuitAndRelaunchBringBackWindowsTabsModesAndTheKeyWindow) {
    const QString a = file("a.txt", "alpha\n");
    const QString latin = file("latin.txt", "caf\xe9\n");
    const QString bytes = file("bytes.bin", "AB");
    // Only a opens at launch; latin and bytes get their reading modes set before they are opened.
    AppDelegate& app = launch({a});
    // Opened through the Open panel's "Open as" choice.
    app.documents()->setOpeningMode(QUrl::fromLocalFile(latin),
                                    DocumentOpeningMode::text(StringEncoding::WindowsCP1252));
    app.documents()->setOpeningMode(QUrl::fromLocalFile(bytes), DocumentOpeningMode::hex());
    QuorvelDocument* latinDoc = open(latin);
    QuorvelDocument* hexDoc = open(bytes);
    ASSERT_TRUE(latinDoc && hexDoc);
    QuorvelDocument* aDoc = qobject_cast<QuorvelDocument*>(app.documents()->documents()[0]);
    // Window A holds a; window B holds latin and bytes, with latin selected and B key.
    TabFrame* frame = TabFrame::frameOf(windowOf(aDoc));
    // moveTabToNewWindow returns the new frame, which then takes bytes as its second tab.
    TabFrame* frameB = frame->moveTabToNewWindow(windowOf(latinDoc));
    frameB->addTabbedWindow(windowOf(hexDoc));
    // latin's window becomes key, so frame B is the key frame and latin is its selected tab.
    TabFrame::bringToFrontAndKey(windowOf(latinDoc));
    settle();

    // No document is edited, so the quit asks nothing and replies Now; applicationWillTerminate
    // then writes the session.
    ASSERT_EQ(app.applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
    EXPECT_TRUE(app.isQuitting());
    app.applicationWillTerminate();
    const std::vector<SavedTabGroup> groups = storedGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(fileNames(groups[0]), QStringList{"a.txt"});
    EXPECT_EQ(fileNames(groups[1]), (QStringList{"latin.txt", "bytes.bin"}));
    // The key frame's group comes last, with latin.txt selected at index 0.
    EXPECT_EQ(groups[1].selectedIndex, 0);
    // The encoding chosen by hand is kept, while the hex tab stores no encoding.
    EXPECT_EQ(groups[1].tabs[0].encoding, StringEncoding::WindowsCP1252);
    EXPECT_FALSE(groups[1].tabs[0].hex);
    EXPECT_TRUE(groups[1].tabs[1].hex);
    EXPECT_FALSE(groups[1].tabs[1].encoding);
    // Detected automatically: detected again next time.
    EXPECT_FALSE(groups[0].tabs[0].encoding);
    EXPECT_FALSE(groups[0].tabs[0].hex);

    closeEverything();
    AppDelegate& again = launch();
    // The restore has already finished once launch and its settle return.
    EXPECT_FALSE(again.isRestoringSession());
    const QList<Document*> docs = again.documents()->documents();
    // Documents come back in stored order: a, then latin and bytes in the key frame, with latin's
    // window key.
    ASSERT_EQ(docs.size(), 3);
    ASSERT_EQ(TabFrame::tabFrames().size(), 2);
    TabFrame* key = TabFrame::keyFrame();
    ASSERT_TRUE(key);
    EXPECT_EQ(tabNames(key), (QStringList{"latin.txt", "bytes.bin"}));
    EXPECT_EQ(TabFrame::keyWindow(), windowOf(docs[1]));
    auto* latinAgain = qobject_cast<QuorvelDocument*>(docs[1]);
    EXPECT_EQ(latinAgain->readingMode(), DocumentOpeningMode::text(StringEncoding::WindowsCP1252));
    // Reopening with the stored WindowsCP1252 encoding yields the text café.
    EXPECT_EQ(latinAgain->contents()->toPlainText(), QStringLiteral("café\n"));
    EXPECT_TRUE(qobject_cast<QuorvelDocument*>(docs[2])->readingMode().isHex());
    EXPECT_TRUE(qobject_cast<QuorvelDocument*>(docs[0])->readingMode().isAutomatic());
    // Saves that follow the restore describe the same windows.
    QTest::qWait(AppDelegate::SessionSaveDelay + 50);
    EXPECT_EQ(storedGroups(), groups);
}

TEST_F(SessionTest, EachGroupKeepsItsExpandedFoldersAndTheKeyGroupsAreStoredForNewWindows) {
    // Two folders in the default projects folder, shown by every sidebar.
    const QString projects = qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+/Projects";
    // The shared workspace is reset before and after the test, so its sidebars list these folders
    // and later tests start fresh.
    ProjectWorkspace::resetShared();
    const QString a = writeFile(QStringLiteral(".xdg-data/Quorvel+/Projects/alpha/a.txt"), "a");
    const QString b = writeFile(QStringLiteral(".xdg-data/Quorvel+/Projects/beta/b.txt"), "b");
    AppDelegate& app = launch({a, b});
    QList<Document*> docs = app.documents()->documents();
    auto editor = [](Document* document) {
        return qobject_cast<EditorController*>(document->windowControllers().value(0));
    };
    TabFrame::frameOf(windowOf(docs[0]))->moveTabToNewWindow(windowOf(docs[0]));
    editor(docs[0])->setExpandedFolderPaths({projects + u"/alpha"});
    editor(docs[1])->setExpandedFolderPaths({projects + u"/beta"});
    TabFrame::bringToFrontAndKey(windowOf(docs[1]));
    settle();
    // Each window has its own expanded folders, and b's frame is key when the session is saved.
    app.saveSession(app.gatherOpenTabGroups());
    const QString alpha = projects + u"/alpha";
    const QString beta = projects + u"/beta";
    // (The sidebar may also list the projects folder itself as expanded.)
    const std::vector<SavedTabGroup> groups = storedGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].expandedFolders.contains(alpha))
        << groups[0].expandedFolders.join(u' ').toStdString();
    EXPECT_FALSE(groups[0].expandedFolders.contains(beta));
    EXPECT_TRUE(groups[1].expandedFolders.contains(beta))
        << groups[1].expandedFolders.join(u' ').toStdString();
    EXPECT_FALSE(groups[1].expandedFolders.contains(alpha));
    const QVariantList forNewWindows =
        Defaults::standard().arrayForKey(ProjectSidebar::ExpandedFoldersKey);
    EXPECT_TRUE(forNewWindows.contains(QVariant(beta)));
    EXPECT_FALSE(forNewWindows.contains(QVariant(alpha)));

    closeEverything();
    AppDelegate& again = launch();
    docs = again.documents()->documents();
    ASSERT_EQ(docs.size(), 2);
    // Restoring expands a group's folders in a sidebar that starts as new
    // windows do (with the stored key group's folders).
    EXPECT_TRUE(editor(docs[0])->expandedFolderPaths().contains(alpha));
    EXPECT_TRUE(editor(docs[1])->expandedFolderPaths().contains(beta));
    EXPECT_FALSE(editor(docs[1])->expandedFolderPaths().contains(alpha));
    closeEverything();
    ProjectWorkspace::resetShared();
}

TEST_F(SessionTest, AFileRenamedWhileClosedReopensThroughItsBookmark) {
    const QString path = file("draft.txt", "words\n");
    // Saving right after launch stores the tab's bookmark, which is what finds the file again
    // after the rename.
    launch({path});
    delegate->saveSession(delegate->gatherOpenTabGroups());
    closeEverything();
    const QString renamed = testHome() + QStringLiteral("/files/final.txt");
    ASSERT_TRUE(QFile::rename(path, renamed));

    AppDelegate& app = launch();
    ASSERT_EQ(app.documents()->documents().size(), 1);
    Document* document = app.documents()->documents()[0];
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(renamed));
    // The frame title uses Qt's [*] placeholder for the modified marker.
    EXPECT_EQ(TabFrame::keyFrame()->windowTitle(), QStringLiteral("final.txt[*]"));
}

TEST_F(SessionTest, StoredSessionsThatGiveNoWindowOpenOneUntitledDocument) {
    const QString gone = testHome() + QStringLiteral("/files/gone.txt");
    const QString there = file("there.txt");
    const QByteArray thereUrl = QUrl::fromLocalFile(there).toEncoded();
    struct Row {
        const char* what;
        QByteArray stored;
    };
    // Each row is stored in turn. The rows are an empty array, a group missing a required key,
    // bytes that are not JSON, a file that no longer exists with a bookmark that does not resolve
    // here, and a path that does not exist on this system.
    const Row rows[] = {
        {"an empty session", "[]"},
        {"a group without expandedFolders",
         R"([{"tabs":[{"url":")" + thereUrl + R"(","hex":false}],"selectedIndex":0}])"},
        {"not JSON", "\x01\x02"},
        {"a file that is gone, with another platform's bookmark",
         R"([{"tabs":[{"url":")" + QUrl::fromLocalFile(gone).toEncoded() +
             R"(","hex":false,"bookmark":"Ym9va6ADAAAAAAQQMAAAAA=="}],"selectedIndex":0,"expandedFolders":[]}])"},
        {"a path of another platform",
         R"([{"tabs":[{"url":"file:///Users/ann/notes.txt","hex":false}],"selectedIndex":0,"expandedFolders":[]}])"},
    };
    for (const Row& row : rows) {
        Defaults::standard().setObject(QLatin1String(SessionRecords::SessionKey), row.stored);
        AppDelegate& app = launch();
        // Each row must yield exactly one untitled document and show no alert.
        ASSERT_EQ(app.documents()->documents().size(), 1) << row.what;
        EXPECT_TRUE(app.documents()->documents()[0]->fileURL().isEmpty()) << row.what;
        EXPECT_TRUE(alerts.shown().isEmpty()) << row.what;
        closeEverything();
    }
}

TEST_F(SessionTest, QuittingWithoutWindowsStoresAnEmptySession) {
    launch();
    // Saving with no groups stores an empty JSON array, and the next launch then opens an untitled
    // document.
    delegate->saveSession({});
    EXPECT_EQ(storedSession(), QByteArray("[]"));
    closeEverything();
    AppDelegate& app = launch();
    EXPECT_TRUE(app.applicationShouldOpenUntitledFile());
    EXPECT_EQ(app.documents()->documents().size(), 1);
}

TEST_F(SessionTest, DontSaveStoresTheSessionGatheredBeforeTheClose) {
    const QString path = file("kept.txt", "kept\n");
    AppDelegate& app = launch({path, file("other.txt")});
    auto* document = qobject_cast<QuorvelDocument*>(app.documents()->documents()[0]);
    QTextCursor(document->contents()).insertText(QStringLiteral("unsaved "));
    // The queued answer declines to save the edited a.txt, so the quit goes ahead after one
    // question.
    alerts.answer(QStringLiteral("Don't Save"));
    // An edited document makes the reply Later, and termination follows once the question is
    // answered.
    ASSERT_EQ(app.applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    ASSERT_TRUE(waitUntil([&] { return app.hasTerminated(); }));
    EXPECT_EQ(alerts.shown().size(), 1);
    EXPECT_TRUE(app.documents()->documents().isEmpty());
    // The session still lists both files, because it was gathered before any document closed.
    const std::vector<SavedTabGroup> groups = storedGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(fileNames(groups[0]), (QStringList{"kept.txt", "other.txt"}));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Don't Save leaves the file on disk with its old contents.
    EXPECT_EQ(kept.readAll(), QByteArray("kept\n"));
}

TEST_F(SessionTest, CancelKeepsRunningAndStoresAFreshSessionAQuarterSecondLater) {
    AppDelegate& app = launch({file("a.txt"), file("b.txt")});
    // Removing the stored session lets the later save show up as the key reappearing.
    Defaults::standard().removeObject(QLatin1String(SessionRecords::SessionKey));
    auto* document = qobject_cast<QuorvelDocument*>(app.documents()->documents()[1]);
    QTextCursor(document->contents()).insertText(QStringLiteral("unsaved "));
    alerts.answer(QStringLiteral("Cancel"));
    ASSERT_EQ(app.applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    // Cancel ends the quit: the app is no longer quitting, has not terminated and holds no
    // shutdown groups.
    ASSERT_TRUE(waitUntil([&] { return !app.isQuitting(); }));
    EXPECT_FALSE(app.hasTerminated());
    EXPECT_TRUE(app.shutdownGroups().isEmpty());
    // A save is scheduled but not yet written; the test waits up to two seconds for it to appear.
    ASSERT_TRUE(app.hasPendingSessionSave());
    EXPECT_TRUE(storedSession().isEmpty());
    ASSERT_TRUE(waitUntil([] { return !storedSession().isEmpty(); }, 2000));
    // Nothing closed before the question about b: the fresh session has both.
    const std::vector<SavedTabGroup> groups = storedGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(fileNames(groups[0]), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(SessionTest, QuitAsksAboutEveryEditedDocumentBeforeClosingAny) {
    // Eight tabs; the answers are given in tab order to the edited ones.
    struct Row {
        const char* what;
        QList<int> edited;   // tabs edited before the quit
        QStringList answers; // one per edited tab, in tab order
        bool quits;
    };
    const Row rows[] = {
        {"one edited, Cancel", {6}, {"Cancel"}, false},
        {"Don't Save, then Cancel", {1, 6}, {"Don't Save", "Cancel"}, false},
        {"Save, then Cancel", {2, 5}, {"Save", "Cancel"}, false},
        {"Don't Save twice", {1, 6}, {"Don't Save", "Don't Save"}, true},
        {"Save, then Don't Save", {0, 7}, {"Save", "Don't Save"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QStringList paths;
        QStringList names;
        for (int i = 0; i < 8; ++i) {
            names.append(QStringLiteral("tab%1.txt").arg(i));
            paths.append(file(names.last(), "saved\n"));
        }
        // Each row starts a fresh launch with eight unedited files, all of them tabs of one frame.
        AppDelegate& app = launch(paths);
        const QList<Document*> docs = app.documents()->documents();
        ASSERT_EQ(docs.size(), 8);
        // A QPointer becomes null when its document is deleted, so alive reveals any document that
        // a cancelled quit closed.
        QList<QPointer<Document>> alive;
        for (Document* document : docs)
            alive.append(document);
        TabFrame* frame = TabFrame::keyFrame();
        ASSERT_EQ(frame->count(), 8);
        // Making tab 3 key sets the selected index that a completed quit must store.
        TabFrame::bringToFrontAndKey(windowOf(docs[3]));
        for (int i : row.edited)
            QTextCursor(qobject_cast<QuorvelDocument*>(docs[i])->contents())
                .insertText(QStringLiteral("unsaved "));
        // The session is saved before the quit, so before holds what a cancelled quit must leave
        // stored.
        app.saveSession(app.gatherOpenTabGroups());
        const QByteArray before = storedSession();
        ASSERT_EQ(fileNames(storedGroups().at(0)), names);
        for (const QString& answer : row.answers)
            alerts.answer(answer);
        // Alerts shown so far are counted, so that only the ones asked by this quit are checked.
        const qsizetype asked = alerts.shown().size();

        ASSERT_EQ(app.applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
        // Waits for either outcome: the app terminated, or it gave up the quit.
        ASSERT_TRUE(waitUntil([&] { return app.hasTerminated() || !app.isQuitting(); }));
        settle();
        // Every edited document was asked about, in tab order, before anything closed.
        const QList<AlertRequest> shown = alerts.shown().mid(asked);
        ASSERT_EQ(shown.size(), row.answers.size());
        // The i-th alert must name the i-th edited tab, which proves the questions came in tab
        // order.
        for (qsizetype i = 0; i < row.answers.size(); ++i)
            EXPECT_TRUE(shown[i].messageText.contains(names[row.edited[i]]))
                << shown[i].messageText.toStdString();
        EXPECT_EQ(app.hasTerminated(), row.quits);
        if (row.quits) {
            EXPECT_TRUE(app.documents()->documents().isEmpty());
            // The session gathered while every window was open.
            const std::vector<SavedTabGroup> groups = storedGroups();
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(fileNames(groups[0]), names);
            EXPECT_EQ(groups[0].selectedIndex, 3);
        } else {
            // Cancel: every document and tab as it was, edits kept.
            for (qsizetype i = 0; i < alive.size(); ++i)
                ASSERT_TRUE(alive[i]) << i;
            EXPECT_EQ(app.documents()->documents(), docs);
            ASSERT_EQ(TabFrame::tabFrames().size(), 1);
            EXPECT_EQ(tabNames(TabFrame::tabFrames().first()), names);
            EXPECT_EQ(TabFrame::keyWindow(), windowOf(docs[3]));
            for (int i : row.edited) {
                // A document answered with Save is no longer edited. One answered with Don't Save
                // before a Cancel is still edited. Both keep the inserted text.
                const bool saved = row.answers[row.edited.indexOf(i)] == u"Save";
                EXPECT_EQ(docs[i]->isDocumentEdited(), !saved) << i;
                EXPECT_TRUE(
                    qobject_cast<QuorvelDocument*>(docs[i])->contents()->toPlainText().startsWith(
                        QStringLiteral("unsaved ")));
            }
            // The stored session stays the one from before the quit, also
            // after the save that the cancelled quit schedules.
            EXPECT_EQ(storedSession(), before);
            ASSERT_TRUE(app.hasPendingSessionSave());
            // The save scheduled by the cancelled quit runs within two seconds and again lists all
            // eight files.
            ASSERT_TRUE(waitUntil([&] { return !app.hasPendingSessionSave(); }, 2000));
            EXPECT_EQ(fileNames(storedGroups().at(0)), names);
        }
        // A "Save" answer wrote its file, whatever came after it.
        for (qsizetype i = 0; i < row.answers.size(); ++i) {
            QFile onDisk(paths[row.edited[i]]);
            ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
            // Save writes the edited text, with unsaved prefixed to the original line; any other
            // answer leaves the original on disk.
            EXPECT_EQ(onDisk.readAll(), row.answers[i] == u"Save" ? QByteArray("unsaved saved\n")
                                                                  : QByteArray("saved\n"));
        }
        // Ends this row's run so that the next row launches from scratch.
        closeEverything();
    }
}

TEST_F(SessionTest, ABurstOfWindowChangesGivesOneSaveAndOtherWindowsNone) {
    AppDelegate& app = launch({file("a.txt"), file("b.txt")});
    // Waits out the save scheduled by the launch, then removes the stored session so that only
    // later saves show.
    ASSERT_TRUE(waitUntil([&] { return !app.hasPendingSessionSave(); }, 2000));
    Defaults::standard().removeObject(QLatin1String(SessionRecords::SessionKey));
    QWidget panel; // a panel or the theme editor: not an editor window
    // Changes to a window that is not an editor window schedule nothing.
    app.workspaceWindowChanged(&panel, false);
    app.workspaceWindowChanged(&panel, true);
    EXPECT_FALSE(app.hasPendingSessionSave());

    // Selecting tabs in the key frame, and the sidebar's notification.
    TabFrame* frame = TabFrame::keyFrame();
    frame->activateWindow();
    frame->selectPreviousTab();
    frame->selectNextTab();
    // Switching tabs and the sidebar's notification each ask for a save, and together they leave
    // one save pending.
    Notifier::shared().post(QStringLiteral("QuorvelSessionShouldSave"));
    ASSERT_TRUE(app.hasPendingSessionSave());
    QTest::qWait(100);
    // 100 ms after the requests, nothing is stored yet.
    EXPECT_TRUE(storedSession().isEmpty());
    // This change restarts the delay: 180 ms later nothing is stored yet, so the delay runs longer
    // than 180 ms from the last change.
    app.workspaceWindowChanged(frame->selectedWindow(), false);
    QTest::qWait(180);
    EXPECT_TRUE(storedSession().isEmpty()); // the last change restarted the wait
    ASSERT_TRUE(waitUntil([] { return !storedSession().isEmpty(); }, 3000));
    EXPECT_EQ(fileNames(storedGroups().at(0)), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(SessionTest, ClosingTheLastWindowQuitsWithTheWindowsItHad) {
    AppDelegate& app = launch({file("a.txt"), file("b.txt")});
    TabFrame* frame = TabFrame::keyFrame();
    ASSERT_EQ(frame->count(), 2);
    // Closing the frame that holds both tabs terminates the app, and the stored session still
    // lists both.
    frame->close();
    ASSERT_TRUE(waitUntil([&] { return app.hasTerminated(); }, 2000));
    const std::vector<SavedTabGroup> groups = storedGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(fileNames(groups[0]), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(SessionTest, ClosingOneOfTwoWindowsKeepsRunningAndSavesTheOther) {
    AppDelegate& app = launch({file("a.txt"), file("b.txt")});
    QList<Document*> docs = app.documents()->documents();
    TabFrame::keyFrame()->moveTabToNewWindow(windowOf(docs[1]));
    settle();
    // Closing b's window, alone in its frame, leaves a's frame open. The app keeps running, and
    // the next save holds only a.
    docs[1]->windowControllers()[0]->performClose();
    settle();
    EXPECT_FALSE(app.hasTerminated());
    ASSERT_TRUE(waitUntil([] { return storedGroups().size() == 1; }, 2000));
    EXPECT_EQ(fileNames(storedGroups()[0]), QStringList{"a.txt"});
    // Closing the last one (its only tab) quits with it in the session.
    docs[0]->windowControllers()[0]->performClose();
    ASSERT_TRUE(waitUntil([&] { return app.hasTerminated(); }, 2000));
    EXPECT_EQ(fileNames(storedGroups().at(0)), QStringList{"a.txt"});
}

TEST_F(SessionTest, TerminationSignalStoresTheSessionWithoutAsking) {
    AppDelegate& app = launch({file("a.txt")});
    auto* document = qobject_cast<QuorvelDocument*>(app.documents()->documents()[0]);
    QTextCursor(document->contents()).insertText(QStringLiteral("unsaved "));
    // Terminating without questions stores the session despite the unsaved edit and shows no
    // alert.
    app.terminateWithoutQuestions();
    EXPECT_TRUE(app.hasTerminated());
    EXPECT_TRUE(alerts.shown().isEmpty());
    EXPECT_EQ(fileNames(storedGroups().at(0)), QStringList{"a.txt"});
}

TEST_F(SessionTest, TheTerminationSignalEndsTheEventLoopWithoutClosingAnything) {
    const QString path = file("a.txt", "a\n");
    AppDelegate& app = launch({path});
    auto* document = qobject_cast<QuorvelDocument*>(app.documents()->documents()[0]);
    QTextCursor(document->contents()).insertText(QStringLiteral("unsaved "));
    // Runs from inside the event loop. exec returns 0 when terminateWithoutQuestions ends the
    // loop, while the 3 s fallback timer would make it return 1.
    QTimer::singleShot(0, &app, [&app] { app.terminateWithoutQuestions(); });
    QTimer::singleShot(3000, [] { QCoreApplication::exit(1); }); // in case it never ends
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(alerts.shown().isEmpty());
    // The document is still open, and its edit was not written to disk.
    EXPECT_EQ(app.documents()->documents().size(), 1);
    QFile onDisk(path);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), QByteArray("a\n"));
}

TEST_F(SessionTest, AnInstanceWithoutTheSessionNeitherRestoresNorStoresIt) {
    launch({file("a.txt")});
    delegate->saveSession(delegate->gatherOpenTabGroups());
    const QByteArray before = storedSession();
    closeEverything();
    delegate = std::make_unique<AppDelegate>();
    // The session is disabled before launching, so the stored session with a is not restored and
    // only b opens. The later save and termination leave the stored bytes unchanged.
    delegate->setSessionEnabled(false);
    delegate->applicationDidFinishLaunching({file("b.txt")});
    settle();
    ASSERT_EQ(delegate->documents()->documents().size(), 1);
    delegate->saveSession(delegate->gatherOpenTabGroups());
    delegate->terminateWithoutQuestions();
    EXPECT_EQ(storedSession(), before);
}

TEST_F(SessionTest, FilesFromAnotherLaunchBecomeTabsOfTheKeyWindow) {
    AppDelegate& app = launch({file("a.txt")});
    // Files from another launch join the key frame as new tabs, and the new tab's window becomes
    // the key window.
    app.openFilesFromAnotherLaunch({file("b.txt")}, QString());
    settle();
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    EXPECT_EQ(tabNames(TabFrame::keyFrame()), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(TabFrame::keyWindow(), windowOf(app.documents()->documents()[1]));
}

TEST_F(SessionTest, ALargeSessionReopensInSlicesAndAQuitMeanwhileStoresAllOfIt) {
    // Two windows of 15 tabs each, the second key.
    QStringList first;
    QStringList second;
    QStringList paths;
    // s0 to s14 go to the first window and s15 to s29 to the second.
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("s%1.txt").arg(i);
        paths.append(file(name));
        (i < 15 ? first : second).append(name);
    }
    AppDelegate& app = launch(paths);
    ASSERT_TRUE(waitUntil([&] { return app.documents()->documents().size() == 30; }));
    QList<Document*> docs = app.documents()->documents();
    TabFrame* frame = TabFrame::frameOf(windowOf(docs[15]));
    // docs[15] opens a new frame and docs[16] to docs[29] join it. docs[20], at index 5 of that
    // frame, is then made key.
    TabFrame* frameB = frame->moveTabToNewWindow(windowOf(docs[15]));
    for (int i = 16; i < 30; ++i)
        frameB->addTabbedWindow(windowOf(docs[i]));
    TabFrame::bringToFrontAndKey(windowOf(docs[20]));
    settle();
    // Nothing is edited, so the quit stores both groups at once.
    ASSERT_EQ(app.applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
    app.applicationWillTerminate();
    const std::vector<SavedTabGroup> stored = storedGroups();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(fileNames(stored[0]), first);
    EXPECT_EQ(fileNames(stored[1]), second);
    closeEverything();

    // With a slice length of 0, the zero-delay timer records how many documents exist when the
    // first event after launching runs.
    DocumentController::setSliceMilliseconds(0);
    for (const bool quitMeanwhile : {false, true}) {
        SCOPED_TRACE(quitMeanwhile ? "a quit meanwhile" : "to the end");
        int restoredWhenAnEventCame = -1;
        delegate = std::make_unique<AppDelegate>();
        QTimer::singleShot(
            0, [&] { restoredWhenAnEventCame = int(delegate->documents()->documents().size()); });
        delegate->applicationDidFinishLaunching();
        AppDelegate& again = *delegate;
        // The first slice, then the rest between events.
        EXPECT_TRUE(again.isRestoringSession());
        // Launching opens only the first slice before it returns; the rest of the documents open
        // between events.
        EXPECT_EQ(again.documents()->documents().size(), DocumentController::FirstSliceFiles);
        if (quitMeanwhile) {
            settle();
            ASSERT_TRUE(again.isRestoringSession());
            // Quitting mid-restore replies Now and stores the full saved session, not just the
            // tabs opened so far.
            ASSERT_EQ(again.applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
            again.applicationWillTerminate();
            EXPECT_FALSE(again.isRestoringSession());
            EXPECT_EQ(storedGroups(), stored);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !again.isRestoringSession(); }));
            // The first event ran after the first slice and before the last, so the restore did
            // not hold the loop until it finished.
            EXPECT_GE(restoredWhenAnEventCame, DocumentController::FirstSliceFiles);
            EXPECT_LT(restoredWhenAnEventCame, 30);
        }
        // Either way, all 30 documents end up in two frames, with 15 tabs in the key frame and
        // docs[20] as the key window.
        ASSERT_EQ(again.documents()->documents().size(), 30);
        ASSERT_EQ(TabFrame::tabFrames().size(), 2);
        EXPECT_EQ(tabNames(TabFrame::keyFrame()).size(), 15);
        EXPECT_EQ(TabFrame::keyWindow(), windowOf(again.documents()->documents()[20]));
        closeEverything();
    }
    // Sets the slice length to 40 ms for the tests that follow.
    DocumentController::setSliceMilliseconds(40);
}

} // namespace
