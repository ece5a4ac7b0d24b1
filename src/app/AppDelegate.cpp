#include "AppDelegate.h"

#include "MainMenu.h"
#include "PreferencesWindow.h"
#include "RecentDocumentsMenu.h"
#include "ThemeController.h"

#include "documents/QuorvelDocumentController.h"
#include "editor/EditorController.h"
#include "editor/EditorWindows.h"
#include "editor/HighlightScheduler.h"
#include "platform/Frame.h"
#include "platform/MainQueue.h"
#include "runner/RunConsole.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {
AppDelegate* sharedDelegate = nullptr;

const QStringList& delegateActions() {
    static const QStringList list{
        QStringLiteral("orderFrontStandardAboutPanel:"),
        QStringLiteral("hide:"),
        QStringLiteral("terminate:"),
        QStringLiteral("performMiniaturize:"),
        QStringLiteral("performZoom:"),
        QStringLiteral("arrangeInFront:"),
        QStringLiteral("newDocument:"),
        QStringLiteral("openDocument:"),
        QStringLiteral("showPreferences"),
    };
    return list;
}

QWidget* activeFrame() {
    QWidget* w = QApplication::activeWindow();
    return w ? w->window() : nullptr;
}
} // namespace

AppDelegate::AppDelegate()
    : documents_(new QuorvelDocumentController(this)) {
    sharedDelegate = this;
    // Every document's window is an editor window.
    installEditorWindows();
    ResponderChain::setApplicationResponder(this);
    // Quitting stops every window's running command and waits for it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { RunConsole::stopAllRuns(); });
}

AppDelegate::~AppDelegate() {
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
    Frame::setDecorator([this](Frame* frame) { menu_->installInto(frame); });
    for (Frame* frame : Frame::frames())
        menu_->installInto(frame);
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& files) {
    if (!files.isEmpty()) {
        // Files from outside open in the automatic mode; one that cannot be
        // read shows its error and opens nothing.
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(file).absoluteFilePath())));
        documents_->openURLs(urls);
        return;
    }
    if (applicationShouldOpenUntitledFile())
        documents_->newDocument();
}

bool AppDelegate::applicationShouldOpenUntitledFile() const {
    return true;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    quitting_ = true;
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

void AppDelegate::finishedClosingDocuments(bool didCloseAll) {
    if (!didCloseAll) {
        quitting_ = false;
        return;
    }
    QApplication::quit();
}

bool AppDelegate::respondsTo(const QString& action) const {
    return delegateActions().contains(action);
}

bool AppDelegate::validate(const QString& action, QAction*) const {
    if (action == u"terminate:")
        return !quitting_;
    if (action == u"performMiniaturize:" || action == u"performZoom:")
        return activeFrame() != nullptr;
    if (action == u"arrangeInFront:")
        return !Frame::frames().isEmpty();
    return true;
}

void AppDelegate::perform(const QString& action, QAction*) {
    if (action == u"orderFrontStandardAboutPanel:") {
        showAbout();
    } else if (action == u"hide:") {
        hideApplication();
    } else if (action == u"terminate:") {
        terminate();
    } else if (action == u"newDocument:") {
        documents_->newDocument();
    } else if (action == u"openDocument:") {
        documents_->openDocument();
    } else if (action == u"showPreferences") {
        showPreferences();
    } else if (action == u"performMiniaturize:") {
        if (QWidget* w = activeFrame())
            w->showMinimized();
    } else if (action == u"performZoom:") {
        if (QWidget* w = activeFrame())
            w->isMaximized() ? w->showNormal() : w->showMaximized();
    } else if (action == u"arrangeInFront:") {
        for (Frame* frame : Frame::frames()) {
            if (frame->isMinimized())
                frame->showNormal();
            frame->raise();
        }
        if (QWidget* w = activeFrame())
            w->activateWindow();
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
        QApplication::quit();
}
