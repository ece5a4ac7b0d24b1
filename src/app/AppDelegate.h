#pragma once

#include "platform/Responder.h"

#include <QObject>
#include <QPointer>

#include <memory>

class MainMenu;
class PreferencesWindow;
class QuorvelDocumentController;
#include <QMenu>
#include <QStringList>

// The application's delegate: it owns the menu bar, answers the application
// commands at the end of the responder chain, and runs launch and quit.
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

    // Called once the event loop is about to start, with the files named on
    // the command line: they open as documents (their errors are shown);
    // without any, an untitled document opens.
    void applicationDidFinishLaunching(const QStringList& files = {});
    bool applicationShouldOpenUntitledFile() const;

    // Quit: at once when no document is edited; otherwise every edited
    // document is asked about first (Later), and the quit goes on only when
    // all of them closed (finishedClosingDocuments).
    enum class TerminateReply { Now, Later };
    TerminateReply applicationShouldTerminate();
    void finishedClosingDocuments(bool didCloseAll);
    bool isQuitting() const { return quitting_; }

    bool respondsTo(const QString& action) const override;
    bool validate(const QString& action, QAction* item) const override;
    void perform(const QString& action, QAction* sender) override;

private:
    void showAbout();
    void hideApplication();
    void terminate();

    QuorvelDocumentController* documents_;
    std::unique_ptr<MainMenu> menu_;
    QPointer<QMenu> themeMenu_;
    QPointer<PreferencesWindow> preferences_;
    bool quitting_ = false;
};
