#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// Modifier masks of the menu table: Command becomes Ctrl, Option Alt.
namespace MenuModifier {
inline constexpr unsigned Shift = 0x20000;
inline constexpr unsigned Option = 0x80000;
inline constexpr unsigned Command = 0x100000;
} // namespace MenuModifier

struct MenuItemSpec {
    QString title; // empty for a separator
    QString action;
    QString key; // empty for no key equivalent
    unsigned modifiers = MenuModifier::Command;
    int tag = 0;
    bool hidden = false;
    // A second key with Ctrl, for a command Linux desktops know under another key.
    QString alternateKey;

    bool isSeparator() const { return title.isEmpty(); }
    QKeySequence shortcut() const;
    // The key equivalent first, then the alternate key.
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
    // The items built for `action`, in table order (hidden items included).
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
