#include "AppDelegate.h"

#include "DocumentRecovery.h"
#include "MainMenu.h"
#include "PreferencesWindow.h"
#include "RecentDocumentsMenu.h"
#include "ThemeController.h"

#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "editor/EditorController.h"
#include "editor/EditorWindows.h"
#include "editor/HighlightScheduler.h"
#include "platform/Bookmark.h"
#include "platform/Defaults.h"
#include "platform/Frame.h"
#include "platform/MainQueue.h"
#include "platform/Notifier.h"
#include "platform/TabFrame.h"
#include "platform/WindowNotifications.h"
#include "platform/WorkItem.h"
#include "projects/ProjectSidebar.h"
#include "projects/ProjectWorkspace.h"
#include "runner/RunConsole.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QWidget>

#include <algorithm>

namespace {
AppDelegate* sharedDelegate = nullptr;

QWidget* activeFrame() {
    QWidget* w = QApplication::activeWindow();
    return w ? w->window() : nullptr;
}

EditorController* editorControllerOf(const QWidget* window) {
    return qobject_cast<EditorController*>(WindowController::forWindow(window));
}

QuorvelDocument* documentOfWindow(const QWidget* window) {
    EditorController* controller = editorControllerOf(window);
    return controller ? qobject_cast<QuorvelDocument*>(controller->document()) : nullptr;
}

DocumentOpeningMode openingModeOf(const SavedWorkspaceTab& tab) {
    if (tab.hex)
        return DocumentOpeningMode::hex();
    if (tab.encoding)
        return DocumentOpeningMode::text(*tab.encoding);
    return DocumentOpeningMode::automatic();
}

// Where a saved tab's file is now: its path while that is readable, else
// where its bookmark leads, else (to fail quietly) its path.
QUrl locationOf(const SavedWorkspaceTab& tab) {
    if (tab.url.isLocalFile() && QFileInfo(tab.url.toLocalFile()).isReadable())
        return tab.url;
    if (tab.bookmark)
        if (std::optional<BookmarkResolution> resolved = Bookmark::resolve(*tab.bookmark))
            return QUrl::fromLocalFile(resolved->path);
    return tab.url;
}
} // namespace

AppDelegate::AppDelegate()
    : documents_(new QuorvelDocumentController(this))
    , recovery_(new DocumentRecovery(documents_, RecoveryStore::folder(), this)) {
    sharedDelegate = this;
    // Every document's window is an editor window.
    installEditorWindows();
    ResponderChain::setApplicationResponder(this);
    // Every frame gets the menu bar, and its closing is watched (closing the
    // last window ends the program).
    Frame::setDecorator([this](Frame* frame) {
        if (menu_)
            menu_->installInto(frame);
        watchFrame(frame);
    });
    // Quitting stops every window's running command and waits for it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { RunConsole::stopAllRuns(); });
}

AppDelegate::~AppDelegate() {
    if (sessionSave_)
        sessionSave_->cancel();
    // The documents take their windows with them.
    delete documents_;
    documents_ = nullptr;
    Frame::setDecorator({});
    ResponderChain::setApplicationResponder(nullptr);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared() {
    return sharedDelegate;
}

void AppDelegate::buildMainMenu() {
    if (menu_)
        return;
    menu_ = std::make_unique<MainMenu>();
    themeMenu_ = menu_->themeMenu();
    auto* themes = new ThemeController(this);
    themes->setThemeMenu(themeMenu_);
    themes->rebuildThemeMenu();
    new RecentDocumentsMenu(menu_->menu(QStringLiteral("File")), documents_, this);
    for (Frame* frame : Frame::frames())
        menu_->installInto(frame);
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& files) {
    if (!watching_) {
        watching_ = true;
        // Closing the last window ends the program through the quit below, so
        // that the session stored is the one from before it closed.
        QApplication::setQuitOnLastWindowClosed(false);
        Notifier& notifier = Notifier::shared();
        notifier.observe(WindowNotifications::DidBecomeKey, this, [this](const QVariant& object) {
            workspaceWindowChanged(WindowNotifications::windowOf(object), false);
        });
        notifier.observe(WindowNotifications::WillClose, this, [this](const QVariant& object) {
            workspaceWindowChanged(WindowNotifications::windowOf(object), true);
        });
        notifier.observe(ProjectSidebar::SessionShouldSaveNotification, this,
                         [this](const QVariant&) { scheduleSessionSave(); });
        connect(documents_, &DocumentController::documentAdded, this, [this](Document* document) {
            connect(document, &Document::fileURLChanged, this, [this] { scheduleSessionSave(); });
        });
        for (Document* document : documents_->documents())
            connect(document, &Document::fileURLChanged, this, [this] { scheduleSessionSave(); });
        // Any other way the event loop ends still stores the session.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (terminated_)
                return;
            finishRestoringSession();
            if (!quitting_)
                beginQuit(gatherOpenTabGroups());
            applicationWillTerminate();
        });
    }
    // The files and the unsaved text of an earlier run come after the session
    // (which may take a while, in slices).
    QPointer<AppDelegate> self(this);
    auto then = [self, files] {
        if (self)
            self->openLaunchFiles(files);
    };
    if (!savedSession().empty()) {
        restoringSession_ = true;
        restoreSession(then);
        return;
    }
    then();
}

void AppDelegate::openLaunchFiles(const QStringList& files) {
    // Another instance (on another display) may be keeping its own unsaved
    // text in the same folder: only the session's owner offers what is there.
    if (sessionEnabled_) {
        QPointer<AppDelegate> self(this);
        MainQueue::post([self] {
            if (self && !self->quitting_)
                self->recovery_->offerRecoveredDocuments();
        });
    }
    if (!files.isEmpty()) {
        // Files from outside open in the automatic mode; one that cannot be
        // read shows its error and opens nothing.
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(file).absoluteFilePath())));
        // A program without any window would go on unseen: when none of the
        // files opened and nothing was restored, an untitled document opens.
        QPointer<AppDelegate> self(this);
        documents_->openURLs(urls, [self](const QList<Document*>&) {
            if (self && !self->quitting_ && self->editorWindows().isEmpty())
                self->documents_->newDocument();
        });
        return;
    }
    if (applicationShouldOpenUntitledFile())
        documents_->newDocument();
}

bool AppDelegate::applicationShouldOpenUntitledFile() {
    return savedSession().empty();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    finishRestoringSession();
    beginQuit(gatherOpenTabGroups());
    if (!documents_->hasEditedDocuments())
        return TerminateReply::Now;
    // Answer first; the questions come on the next turn of the event loop.
    QPointer<AppDelegate> self(this);
    MainQueue::post([self] {
        if (self)
            self->documents_->closeAllDocuments([self](bool didCloseAll) {
                if (self)
                    self->finishedClosingDocuments(didCloseAll);
            });
    });
    return TerminateReply::Later;
}

void AppDelegate::beginQuit(QList<OpenTabGroup> groups) {
    quitting_ = true;
    if (sessionSave_)
        sessionSave_->cancel();
    shutdownGroups_ = std::move(groups);
    lastWindowGroups_.reset();
}

void AppDelegate::finishedClosingDocuments(bool didCloseAll) {
    if (!didCloseAll) {
        quitting_ = false;
        shutdownGroups_.clear();
        scheduleSessionSave();
        return;
    }
    terminateNow();
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    saveSession(shutdownGroups_);
}

void AppDelegate::terminateNow() {
    applicationWillTerminate();
    // exit() rather than quit(): quit() would first try to close every window,
    // which asks about edited documents again (or for the first time, when the
    // program is told to end without questions).
    QCoreApplication::exit(0);
}

void AppDelegate::commitDataRequest(QSessionManager& manager) {
    if (quitting_ || terminated_)
        return;
    finishRestoringSession();
    if (!documents_->hasEditedDocuments() || !manager.allowsInteraction()) {
        // Nothing to ask (or no asking allowed): the unsaved text and the
        // session as they are now. The program goes on until the session
        // manager ends it.
        recovery_->flushAll();
        saveSession(gatherOpenTabGroups());
        return;
    }
    // The manager waits for the answer: ask about the edited documents here,
    // as the quit does, before returning.
    beginQuit(gatherOpenTabGroups());
    bool answered = false;
    bool closedAll = false;
    QEventLoop loop;
    documents_->closeAllDocuments([&](bool didCloseAll) {
        answered = true;
        closedAll = didCloseAll;
        loop.quit();
    });
    if (!answered)
        loop.exec();
    manager.release();
    if (!closedAll)
        manager.cancel();
    finishedClosingDocuments(closedAll);
}

void AppDelegate::terminateWithoutQuestions() {
    if (terminated_)
        return;
    // The edited documents stay unsaved; their text is kept for the next launch.
    finishRestoringSession();
    recovery_->flushAll();
    if (!quitting_)
        beginQuit(gatherOpenTabGroups());
    terminateNow();
}

void AppDelegate::openFilesFromAnotherLaunch(const QStringList& files,
                                             const QString& activationToken) {
    if (quitting_ || terminated_)
        return;
    // Wayland's activation protocol takes the token from the environment when
    // a window asks to be activated.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    if (files.isEmpty()) {
        if (QWidget* key = TabFrame::keyWindow())
            TabFrame::bringToFrontAndKey(key);
        else
            documents_->newDocument();
        return;
    }
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(file)));
    documents_->openURLs(urls);
}

void AppDelegate::workspaceWindowChanged(QWidget* window, bool willClose) {
    if (!editorControllerOf(window))
        return;
    if (willClose && !quitting_ && !restoringSession_ && isLastEditorWindow(window)) {
        // The last window is closing, which ends the program: the session is
        // the one from just before. When its frame is being closed, the frame's
        // tabs were gathered as the close began.
        TabFrame* frame = TabFrame::frameOf(window);
        if (!(lastWindowGroups_ && frame && frame == lastWindowFrame_ && frame->isClosingTabs()))
            lastWindowGroups_ = gatherOpenTabGroups();
        QPointer<AppDelegate> self(this);
        MainQueue::post([self] {
            if (self)
                self->quitIfNoEditorWindowLeft();
        });
    }
    scheduleSessionSave();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && !quitting_ && !restoringSession_) {
        if (auto* frame = qobject_cast<TabFrame*>(watched); frame && !frame->isClosing()) {
            const QList<QWidget*> windows = editorWindows();
            if (!windows.isEmpty() &&
                std::all_of(windows.begin(), windows.end(),
                            [frame](QWidget* w) { return TabFrame::frameOf(w) == frame; })) {
                lastWindowGroups_ = gatherOpenTabGroups();
                lastWindowFrame_ = frame;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::watchFrame(QWidget* frame) {
    frame->installEventFilter(this);
}

QList<QWidget*> AppDelegate::editorWindows() const {
    QList<QWidget*> windows;
    for (Document* document : documents_->documents())
        for (WindowController* controller : document->windowControllers())
            if (QWidget* window = controller->window(); window && editorControllerOf(window))
                windows.append(window);
    return windows;
}

bool AppDelegate::isLastEditorWindow(const QWidget* window) const {
    const QList<QWidget*> windows = editorWindows();
    return windows.size() == 1 && windows.first() == window;
}

void AppDelegate::quitIfNoEditorWindowLeft() {
    if (quitting_ || terminated_ || !lastWindowGroups_ || !editorWindows().isEmpty())
        return;
    beginQuit(*lastWindowGroups_);
    terminateNow();
}

// Session

const std::vector<SavedTabGroup>& AppDelegate::savedSession() {
    if (!savedSession_)
        savedSession_ = loadSavedSession();
    return *savedSession_;
}

std::vector<SavedTabGroup> AppDelegate::loadSavedSession() const {
    if (!sessionEnabled_)
        return {};
    const QByteArray data =
        Defaults::standard().dataForKey(QLatin1String(SessionRecords::SessionKey));
    if (data.isEmpty())
        return {};
    return SessionRecords::decodeSession(data).value_or(std::vector<SavedTabGroup>{});
}

QList<OpenTabGroup> AppDelegate::gatherOpenTabGroups() const {
    QList<QWidget*> windows;
    for (Document* document : documents_->documents())
        for (WindowController* controller : document->windowControllers())
            if (QWidget* window = controller->window())
                windows.append(window);

    // The key window's group goes last.
    QWidget* key = TabFrame::keyWindow();
    if (const qsizetype j = windows.indexOf(key); key && j >= 0) {
        TabFrame* keyFrame = TabFrame::frameOf(key);
        windows.removeAt(j);
        if (keyFrame)
            windows.removeIf([keyFrame](QWidget* w) { return TabFrame::frameOf(w) == keyFrame; });
        windows.append(key);
    }

    QList<OpenTabGroup> groups;
    QSet<const QObject*> seen;
    for (QWidget* window : windows) {
        TabFrame* frame = TabFrame::frameOf(window);
        const QObject* identity = frame ? static_cast<QObject*>(frame) : window;
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        QWidget* selected = frame && frame->selectedWindow() ? frame->selectedWindow() : window;
        const QList<QWidget*> members = frame ? frame->windows() : QList<QWidget*>{window};
        OpenTabGroup group;
        for (QWidget* member : members)
            if (QuorvelDocument* document = documentOfWindow(member))
                group.append(document);
        group.select(documentOfWindow(selected));
        if (EditorController* controller = editorControllerOf(selected))
            group.expandedFolders = controller->expandedFolderPaths();
        groups.append(group);
    }
    return groups;
}

std::optional<SavedTabGroup> AppDelegate::makeSavedTabGroup(const OpenTabGroup& group) {
    SavedTabGroup saved;
    for (qsizetype i = 0; i < group.documents.size(); ++i) {
        // A document that closed since the group was gathered (the quit
        // closed it) counts as it was then.
        const QuorvelDocument* document = group.documents[i];
        const OpenTabGroup::Gathered gathered =
            document ? OpenTabGroup::gather(document) : group.gathered.value(i);
        if (gathered.fileURL.isEmpty())
            continue;
        if (document ? document == group.selected : i == group.selectedPosition)
            saved.selectedIndex = std::int64_t(saved.tabs.size());
        SavedWorkspaceTab tab;
        tab.url = gathered.fileURL;
        if (QByteArray bookmark = Bookmark::dataForPath(tab.url.toLocalFile()); !bookmark.isEmpty())
            tab.bookmark = std::move(bookmark);
        tab.hex = gathered.mode.isHex();
        tab.encoding = gathered.mode.requestedEncoding();
        saved.tabs.push_back(std::move(tab));
    }
    if (saved.tabs.empty())
        return std::nullopt;
    saved.expandedFolders = group.expandedFolders;
    return saved;
}

void AppDelegate::saveSession(const QList<OpenTabGroup>& groups) {
    if (!sessionEnabled_)
        return;
    std::vector<SavedTabGroup> saved;
    for (const OpenTabGroup& group : groups)
        if (std::optional<SavedTabGroup> made = makeSavedTabGroup(group))
            saved.push_back(std::move(*made));
    Defaults& defaults = Defaults::standard();
    if (!groups.isEmpty()) {
        ProjectWorkspace::shared();
        defaults.setObject(ProjectSidebar::ExpandedFoldersKey, groups.last().expandedFolders);
    }
    defaults.setObject(QLatin1String(SessionRecords::SessionKey),
                       SessionRecords::encodeSession(saved));
}

void AppDelegate::scheduleSessionSave() {
    if (restoringSession_ || quitting_)
        return;
    if (sessionSave_)
        sessionSave_->cancel();
    QPointer<AppDelegate> self(this);
    sessionSave_ = WorkItem::create([self] {
        if (!self || self->restoringSession_ || self->quitting_)
            return;
        self->saveSession(self->gatherOpenTabGroups());
    });
    sessionSave_->scheduleAfter(SessionSaveDelay);
}

bool AppDelegate::hasPendingSessionSave() const {
    return sessionSave_ && !sessionSave_->isCancelled() && !sessionSave_->hasRun();
}

void AppDelegate::restoreSession(std::function<void()> completion) {
    ProjectWorkspace::shared();
    restoringSession_ = true;
    restore_ = std::make_unique<SessionRestore>();
    restore_->completion = std::move(completion);
    restoreSlice();
}

void AppDelegate::restoreSlice() {
    if (!restore_)
        return;
    const std::vector<SavedTabGroup>& groups = savedSession();
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    {
        // The tab bars are laid out once per slice, not once per tab.
        TabFrame::Batch batch;
        while (restore_->group < groups.size()) {
            const SavedTabGroup& group = groups[restore_->group];
            if (restore_->tab >= group.tabs.size()) {
                finishTabGroup();
                ++restore_->group;
                restore_->tab = 0;
                continue;
            }
            const int least = restore_->firstSlice ? DocumentController::FirstSliceFiles : 1;
            if (!restore_->finishing && count >= least &&
                clock.elapsed() >= DocumentController::sliceMilliseconds()) {
                restore_->firstSlice = false;
                QPointer<AppDelegate> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        self->restoreSlice();
                });
                return;
            }
            restoreTab(group, restore_->tab++);
            ++count;
        }
    }
    std::function<void()> completion = std::move(restore_->completion);
    restore_.reset();
    restoringSession_ = false;
    if (documents_->documents().isEmpty())
        documents_->newDocument();
    if (completion)
        completion();
}

void AppDelegate::finishRestoringSession() {
    if (!restore_)
        return;
    // The rest at once: a quit stores the whole session.
    restore_->finishing = true;
    restoreSlice();
}

void AppDelegate::restoreTab(const SavedTabGroup& group, std::size_t i) {
    const SavedWorkspaceTab& tab = group.tabs[i];
    QuorvelDocument* document =
        documents_->openDocumentWithMode(locationOf(tab), openingModeOf(tab));
    if (!document)
        return;
    if (document->windowControllers().isEmpty())
        document->makeWindowControllers();
    const QList<WindowController*> controllers = document->windowControllers();
    auto* controller =
        controllers.isEmpty() ? nullptr : qobject_cast<EditorController*>(controllers.first());
    if (!controller || !controller->window())
        return;
    controller->setExpandedFolderPaths(group.expandedFolders);
    QWidget* window = controller->window();
    QPointer<QWidget>& first = restore_->first;
    if (!first) {
        TabFrame::showInNewFrame(window);
        first = window;
    } else if (window != first) {
        TabFrame* firstFrame = TabFrame::frameOf(first);
        if (firstFrame && TabFrame::frameOf(window) != firstFrame)
            firstFrame->addTabbedWindow(window);
    }
    if (std::int64_t(i) == group.selectedIndex)
        restore_->chosen = window;
}

void AppDelegate::finishTabGroup() {
    QWidget* target = restore_->chosen ? restore_->chosen.data() : restore_->first.data();
    restore_->first.clear();
    restore_->chosen.clear();
    if (!target)
        return;
    if (TabFrame* frame = TabFrame::frameOf(target))
        frame->setSelectedWindow(target);
    // Each group comes to the front in turn; only the last is made key (an
    // activation costs a look at every widget of the application, so a
    // thousand of them, one per window, would cost the square).
    if (restore_->group + 1 < savedSession().size())
        TabFrame::bringToFront(target);
    else
        TabFrame::bringToFrontAndKey(target);
}

bool AppDelegate::respondsTo(CommandId command) const {
    return CommandTable::row(command).owner == CommandOwner::Application;
}

bool AppDelegate::validate(CommandId command, QAction*) const {
    switch (command) {
    case CommandId::Quit:
        return !quitting_;
    case CommandId::Minimize:
    case CommandId::Zoom:
        return activeFrame() != nullptr;
    case CommandId::BringAllToFront:
        return !Frame::frames().isEmpty();
    default:
        return true;
    }
}

void AppDelegate::perform(CommandId command, QAction*) {
    switch (command) {
    case CommandId::About:
        showAbout();
        break;
    case CommandId::Hide:
        hideApplication();
        break;
    case CommandId::Quit:
        terminate();
        break;
    case CommandId::NewDocument:
        documents_->newDocument();
        break;
    case CommandId::OpenDocument:
        documents_->openDocument();
        break;
    case CommandId::ShowPreferences:
        showPreferences();
        break;
    case CommandId::Minimize:
        if (QWidget* w = activeFrame())
            w->showMinimized();
        break;
    case CommandId::Zoom:
        if (QWidget* w = activeFrame())
            w->isMaximized() ? w->showNormal() : w->showMaximized();
        break;
    case CommandId::BringAllToFront:
        for (Frame* frame : Frame::frames()) {
            if (frame->isMinimized())
                frame->showNormal();
            frame->raise();
        }
        if (QWidget* w = activeFrame())
            w->activateWindow();
        break;
    default: // not the application's (respondsTo)
        break;
    }
}

void AppDelegate::showAbout() {
    QMessageBox::about(activeFrame(), QStringLiteral("About Quorvel+"),
                       QStringLiteral("<h3>Quorvel+</h3><p>Version %1</p>"
                                      "<p>A text and code editor.</p>")
                           .arg(QApplication::applicationVersion()));
}

PreferencesWindow* AppDelegate::showPreferences() {
    // One window, shown again where it was.
    if (!preferences_) {
        preferences_ = new PreferencesWindow;
        preferences_->adjustSize();
        // First shown over the middle of the window the user works in.
        if (QWidget* frame = activeFrame())
            preferences_->move(frame->geometry().center() - preferences_->rect().center());
    }
    // The indentation shown first is that of the language the user works in.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        auto* editor = qobject_cast<EditorController*>(WindowController::forWindow(w));
        if (editor && editor->highlightScheduler()) {
            preferences_->showLanguage(editor->highlightScheduler()->language());
            break;
        }
    }
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
    return preferences_;
}

void AppDelegate::hideApplication() {
    for (Frame* frame : Frame::frames())
        frame->showMinimized();
}

void AppDelegate::terminate() {
    if (quitting_)
        return;
    if (applicationShouldTerminate() == TerminateReply::Now)
        terminateNow();
}
