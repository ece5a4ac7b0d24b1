#pragma once

#include "SessionRecords.h"

#include "platform/Responder.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentRecovery;
class MainMenu;
class PreferencesWindow;
class QSessionManager;
class QuorvelDocumentController;
class WorkItem;

// The application's delegate: it owns the menu bar, answers the application
// commands at the end of the responder chain, runs launch and quit, and keeps
// the session (the windows and tabs that reopen at the next launch).
class AppDelegate : public QObject, public Responder {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    static AppDelegate* shared();

    // Builds the menu bar from the menu table (once).
    void buildMainMenu();
    MainMenu* mainMenu() const { return menu_.get(); }
    QMenu* themeMenu() const { return themeMenu_; }

    // The shared document controller, created with the delegate.
    QuorvelDocumentController* documents() const { return documents_; }
    // The Settings window, opened or brought to the front.
    PreferencesWindow* showPreferences();
    // Keeps the unsaved text of edited documents for after a crash.
    DocumentRecovery* recovery() const { return recovery_; }

    // Whether this instance stores and restores the session (and offers the
    // unsaved text an earlier run kept): a second instance on another display
    // leaves them to the first.
    void setSessionEnabled(bool enabled) { sessionEnabled_ = enabled; }

    // Called once the event loop is about to start, with the files named on
    // the command line. Watches the editor windows, restores the saved
    // session, then opens the files (their errors are shown) as tabs of the
    // key window; an untitled document opens only when there was neither.
    // Then unsaved text that an earlier run left behind is offered.
    void applicationDidFinishLaunching(const QStringList& files = {});
    // True exactly when there is no saved session to restore.
    bool applicationShouldOpenUntitledFile();

    // Quit: the open windows are gathered first (shutdownGroups). At once when
    // no document is edited; otherwise every edited document is asked about on
    // the next turn of the event loop (Later), and the quit goes on only when
    // all of them closed (finishedClosingDocuments). A cancelled quit schedules
    // a fresh session save.
    enum class TerminateReply { Now, Later };
    TerminateReply applicationShouldTerminate();
    void finishedClosingDocuments(bool didCloseAll);
    // Stores shutdownGroups; runs once, as the application ends.
    void applicationWillTerminate();
    bool isQuitting() const { return quitting_; }
    bool isRestoringSession() const { return restoringSession_; }
    // Whether the application was told to end (the event loop then returns).
    bool hasTerminated() const { return terminated_; }

    // A key-window change or a closing window; only editor windows count.
    void workspaceWindowChanged(QWidget* window, bool willClose);

    // The desktop session is ending: the session manager asks to quit. The
    // same protocol as the Quit item; when the manager allows it the edited
    // documents are asked about, and a cancel there cancels the logout.
    void commitDataRequest(QSessionManager& manager);
    // SIGTERM: the unsaved text is kept for recovery, the session stored, and
    // the application ends without asking anything.
    void terminateWithoutQuestions();

    // Files handed over by another launch of the program: they open as tabs of
    // the key window, which is raised (an untitled document opens when there
    // are no files and no window).
    void openFilesFromAnotherLaunch(const QStringList& files, const QString& activationToken);

    // Session.
    const std::vector<SavedTabGroup>& savedSession();
    std::vector<SavedTabGroup> loadSavedSession() const;
    QList<OpenTabGroup> gatherOpenTabGroups() const;
    static std::optional<SavedTabGroup> makeSavedTabGroup(const OpenTabGroup& group);
    void saveSession(const QList<OpenTabGroup>& groups);
    // Saves the open windows 250 ms after the last call; nothing while the
    // session is being restored or the application quits.
    void scheduleSessionSave();
    bool hasPendingSessionSave() const;
    // Reopens the saved windows, group after group, in slices between events
    // (a session of thousands of tabs keeps the windows answering), then
    // calls `completion`. A quit meanwhile restores the rest at once first.
    void restoreSession(std::function<void()> completion = {});
    const QList<OpenTabGroup>& shutdownGroups() const { return shutdownGroups_; }

    static constexpr int SessionSaveDelay = 250;

    // Responder.
    bool respondsTo(CommandId command) const override;
    bool validate(CommandId command, QAction* item) const override;
    void perform(CommandId command, QAction* sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where restoreSession has got to.
    struct SessionRestore {
        std::size_t group = 0;
        std::size_t tab = 0;
        // The group's first window, and the one that was selected.
        QPointer<QWidget> first;
        QPointer<QWidget> chosen;
        bool firstSlice = true;
        bool finishing = false;
        std::function<void()> completion;
    };
    void restoreSlice();
    void finishRestoringSession();
    void restoreTab(const SavedTabGroup& group, std::size_t i);
    // Selects the group's chosen tab and brings its window to the front.
    void finishTabGroup();
    // After the session: the files named at launch, and the unsaved text of
    // an earlier run.
    void openLaunchFiles(const QStringList& files);
    void showAbout();
    void hideApplication();
    void terminate();
    // Quitting from now on, with `groups` as the session to store at the end.
    void beginQuit(QList<OpenTabGroup> groups);
    void terminateNow();
    void watchFrame(QWidget* frame);
    bool isLastEditorWindow(const QWidget* window) const;
    void quitIfNoEditorWindowLeft();
    QList<QWidget*> editorWindows() const;

    QuorvelDocumentController* documents_;
    DocumentRecovery* recovery_;
    QList<OpenTabGroup> shutdownGroups_;
    bool restoringSession_ = false;
    QPointer<PreferencesWindow> preferences_;
    bool quitting_ = false;
    std::shared_ptr<WorkItem> sessionSave_;
    std::optional<std::vector<SavedTabGroup>> savedSession_;
    std::unique_ptr<SessionRestore> restore_;
    QPointer<QMenu> themeMenu_;

    std::unique_ptr<MainMenu> menu_;
    bool sessionEnabled_ = true;
    bool terminated_ = false;
    bool watching_ = false;
    // The windows as they were when the last editor window began to close:
    // closing it ends the program, and this is the session then stored.
    std::optional<QList<OpenTabGroup>> lastWindowGroups_;
    QPointer<QWidget> lastWindowFrame_;
};
