#pragma once

#include "platform/Responder.h"

#include <QObject>
#include <QPointer>

#include <memory>

class MainMenu;
#include <QMenu>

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

    // Called once the event loop is about to start.
    void applicationDidFinishLaunching();

    bool respondsTo(const QString& action) const override;
    bool validate(const QString& action, QAction* item) const override;
    void perform(const QString& action, QAction* sender) override;

private:
    void showAbout();
    void hideApplication();
    void terminate();

    std::unique_ptr<MainMenu> menu_;
    QPointer<QMenu> themeMenu_;
};
