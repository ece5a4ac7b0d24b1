#pragma once

#include "platform/CommandTable.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// One item of a menu: a command of the command table (titles and keys come
// from there), or a separator.
struct MenuItemSpec {
    std::optional<CommandId> command; // none for a separator
    // An item off the menu whose keys still work (on every frame).
    bool hidden = false;
    // The command's keys the item holds: `keyCount` of them from `firstKey`.
    // Another item, or the frames, hold the others.
    int firstKey = 0;
    int keyCount = MaxCommandKeys;

    bool isSeparator() const { return !command; }
    QString title() const;
    // The command's stable name.
    QString action() const;
    // The first key the item holds, and all of them.
    QKeySequence shortcut() const;
    QList<QKeySequence> shortcuts() const;
};

struct MenuSpec {
    QString title;
    std::vector<MenuItemSpec> items;
};

// The menu bar, in order.
const std::vector<MenuSpec>& mainMenuTable();

// The application's menus, built once from the table and shared by every
// frame's menu bar. Items send their action along the responder chain and are
// enabled only while some responder can perform them.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(QObject* parent = nullptr);
    ~MainMenu() override;

    // Gives `frame` a menu bar holding the shared menus, and the hidden items.
    void installInto(QMainWindow* frame);

    QMenu* menu(const QString& title) const;
    QMenu* themeMenu() const { return menu(QStringLiteral("Theme")); }
    QMenu* windowMenu() const { return menu(QStringLiteral("Window")); }
    // The items built for a command, by id or stable name, in table order
    // (hidden items included).
    QList<QAction*> actionsFor(CommandId command) const;
    QList<QAction*> actionsFor(const QString& action) const;
    const QList<QAction*>& tableActions() const { return actions_; }

    // Brings every item's enabled state up to date and hands each shared
    // shortcut to the first enabled item that has it.
    void validate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildWindowList();
    QList<QPointer<QMenu>> menus_;
    QList<QAction*> actions_;
    QList<QAction*> hiddenActions_;
    QList<QAction*> sharedShortcutActions_;
    QList<QAction*> windowListActions_;
};
