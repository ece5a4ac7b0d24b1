/*
 * Builds the application's menus once from a static table of commands and keeps their items in
 * step with the responder chain. Each table entry becomes a QAction tagged with its command, plain
 * title and first key as dynamic properties. Visible entries go into the shared QMenus; hidden
 * ones are added to each frame by installInto so their keys still work there. Triggering an item
 * sends its command along the responder chain, and validate() then asks the chain again which
 * commands can run. validate() also runs when a menu opens, when focus changes and before keys
 * with Ctrl or Alt are matched, and it hands each shared key to one enabled item.
 */
#include "MainMenu.h"

#include "platform/Frame.h"
#include "platform/Responder.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// A plain item: it is shown in its menu and holds every key of the command, from index 0 up to
// MaxCommandKeys.
MenuItemSpec item(CommandId command) {
    return MenuItemSpec{command};
}

// An item that holds the command's first key only.
MenuItemSpec withFirstKeyOnly(CommandId command) {
    return MenuItemSpec{command, false, 0, 1};
}

// An item off the menu that holds the command's keys from `firstKey` on.
MenuItemSpec hiddenItem(CommandId command, int firstKey) {
    // With MaxCommandKeys of N, firstKey 1 gives keyCount N-1, so shortcuts() visits indexes 1 to
    // N-1; paired with withFirstKeyOnly, each key of the command is held by exactly one of the two
    // items.
    return MenuItemSpec{command, true, firstKey, MaxCommandKeys - firstKey};
}

// An item that shows and holds none of the command's keys.
MenuItemSpec withoutKeys(CommandId command) {
    return MenuItemSpec{command, false, 0, 0};
}

// Has no command, so isSeparator() is true and the constructor adds a menu separator in place of
// an action.
MenuItemSpec separator() {
    return MenuItemSpec{};
}

// Names of dynamic properties set on each table action. The plain title and first key are kept
// here so validate() can rebuild the text and shortcut after it has changed them.
const char* const TitleProperty = "quorvelTitle";
const char* const ShortcutProperty = "quorvelShortcut";
const char* const CommandProperty = "quorvelCommand";

// Reads back the command id the constructor stored as an int; only actions built from the table
// carry this property.
CommandId commandOf(const QAction* action) {
    return CommandId(action->property(CommandProperty).toInt());
}

} // namespace

// A separator has no command and gets an empty title; otherwise the title comes from the command
// table.
QString MenuItemSpec::title() const {
    return command ? CommandTable::title(*command) : QString();
}

QString MenuItemSpec::action() const {
    return command ? CommandTable::name(*command) : QString();
}

// Returns the first non-empty key in the item's slice. This single key is what the constructor
// stores and compares when it looks for shared shortcuts.
QKeySequence MenuItemSpec::shortcut() const {
    const QList<QKeySequence> all = shortcuts();
    return all.isEmpty() ? QKeySequence() : all.front();
}

QList<QKeySequence> MenuItemSpec::shortcuts() const {
    QList<QKeySequence> all;
    if (!command)
        return all;
    const auto& keys = CommandTable::row(*command).keys;
    // Walks from firstKey towards firstKey + keyCount but stops at the end of the row's key list,
    // so a count past that end does no harm. Empty sequences are skipped. Example: firstKey 1 with
    // keyCount 3 on a row of two keys visits only index 1.
    for (int i = firstKey; i < firstKey + keyCount && i < int(keys.size()); ++i)
        if (const QKeySequence sequence = keys[std::size_t(i)].sequence(); !sequence.isEmpty())
            all.append(sequence);
    return all;
}

// Built on the first call and kept for the rest of the program; menus and items appear in the
// order listed here.
const std::vector<MenuSpec>& mainMenuTable() {
    using enum CommandId;
    // clang-format off
    static const std::vector<MenuSpec> table{
        {QStringLiteral("Quorvel+"), {
            item(About),
            separator(),
            item(ShowPreferences),
            separator(),
            item(Hide),
            item(Quit),
        }},
        {QStringLiteral("File"), {
            item(NewDocument),
            item(OpenDocument),
            item(Close),
            separator(),
            item(Save),
            item(SaveAs),
            item(Revert),
            separator(),
            item(ReopenWithEncoding),
            item(ConvertLineEndings),
            separator(),
            item(ExportAsPdf),
            item(Print),
        }},
        {QStringLiteral("Edit"), {
            item(Undo),
            item(Redo),
            separator(),
            item(Cut),
            item(Copy),
            item(Paste),
            item(PasteAsPlainText),
            item(SelectAll),
            separator(),
            item(ShowFind),
            item(ShowFindAndReplace),
            item(FindNext),
            item(FindPrevious),
            separator(),
            item(ToggleComment),
            item(DuplicateLine),
            item(DeleteLine),
            item(MoveLineUp),
            item(MoveLineDown),
            item(ShiftRight),
            item(ShiftLeft),
            separator(),
            item(GoToLine),
            item(JumpToMatchingBracket),
        }},
        {QStringLiteral("Format"), {
            item(Bold),
            item(Italic),
            item(Underline),
        }},
        {QStringLiteral("Run"), {
            item(RunFile),
            item(RunProject),
            item(RunTests),
            item(RunCustom),
            separator(),
            item(StopCode),
            item(ShowConsole),
        }},
        {QStringLiteral("View"), {
            // Both keys zoom in while only one item shows.
            withFirstKeyOnly(ZoomIn),
            hiddenItem(ZoomIn, 1),
            item(ZoomOut),
            item(ResetZoom),
            separator(),
            item(ToggleProjectSidebar),
        }},
        {QStringLiteral("Theme"), {}},
        {QStringLiteral("Window"), {
            item(Minimize),
            item(Zoom),
            item(BringAllToFront),
            // Tab commands of the frames; their keys work on the frames.
            separator(),
            withoutKeys(SelectPreviousTab),
            withoutKeys(SelectNextTab),
            item(MoveTabToNewWindow),
            item(MergeAllWindows),
        }},
    };
    // clang-format on
    return table;
}

MainMenu::MainMenu(QObject* parent)
    : QObject(parent) {
    for (const MenuSpec& spec : mainMenuTable()) {
        // Menus get no parent: menus_ holds them and the destructor deletes them, because one set
        // is shared by every frame's menu bar.
        auto* menu = new QMenu(spec.title);
        menu->setObjectName(spec.title);
        menus_.append(menu);
        for (const MenuItemSpec& entry : spec.items) {
            if (entry.isSeparator()) {
                menu->addSeparator();
                continue;
            }
            const QString title = entry.title();
            // Each action is a child of this object, so it lives as long as the MainMenu.
            auto* action = new QAction(title, this);
            action->setProperty(TitleProperty, title);
            action->setProperty(CommandProperty, int(*entry.command));
            action->setProperty(ShortcutProperty, entry.shortcut());
            // Every key the item holds is installed, while ShortcutProperty keeps only the first.
            // WindowShortcut lets a key fire only in a window that holds the action.
            action->setShortcuts(entry.shortcuts());
            action->setShortcutContext(Qt::WindowShortcut);
            // The command is captured by value when the menu is built. validate() runs after the
            // send because performing a command can change what the responders are able to do.
            connect(action, &QAction::triggered, this, [this, action, command = *entry.command] {
                ResponderChain::send(command, action);
                validate();
            });
            actions_.append(action);
            if (entry.hidden) {
                // Hidden menu items keep their key equivalent: the action lives
                // on each frame instead of in the menu.
                hiddenActions_.append(action);
            } else {
                menu->addAction(action);
            }
        }
        // Opening a menu refreshes enabled states; for the Window menu the list of frames is
        // rebuilt first.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (menu == windowMenu())
                rebuildWindowList();
            validate();
        });
    }
    // The items whose key another item has too, in table order.
    for (QAction* a : actions_) {
        // Only each item's first key is compared, so two items count as sharing only when their
        // first keys are equal, and an item with no key is never listed. Each sharing item is
        // appended once, in actions_ order, and validate() relies on that order to pick which item
        // gets the key.
        const auto sequence = a->property(ShortcutProperty).value<QKeySequence>();
        if (sequence.isEmpty())
            continue;
        for (QAction* other : actions_)
            if (other != a && other->property(ShortcutProperty).value<QKeySequence>() == sequence) {
                sharedShortcutActions_.append(a);
                break;
            }
    }
    // Filtering every event of the application lets eventFilter see ShortcutOverride before Qt
    // matches a key.
    qApp->installEventFilter(this);
    // Moving focus can change which responder answers canPerform, so states are refreshed.
    connect(qApp, &QApplication::focusChanged, this, [this] { validate(); });
    validate();
}

MainMenu::~MainMenu() {
    // A QPointer becomes null once its menu has been deleted elsewhere, and deleting null does
    // nothing.
    for (const QPointer<QMenu>& menu : menus_)
        delete menu.data();
}

void MainMenu::installInto(QMainWindow* frame) {
    // Each frame gets its own menu bar holding the same QMenu objects. Hidden actions are added to
    // the frame itself so their WindowShortcut keys work in that window.
    auto* bar = new QMenuBar(frame);
    for (const QPointer<QMenu>& menu : menus_)
        bar->addMenu(menu.data());
    frame->setMenuBar(bar);
    frame->addActions(hiddenActions_);
}

// Matches on the menu title and returns the first live match; returns null if no menu has that
// title.
QMenu* MainMenu::menu(const QString& title) const {
    for (const QPointer<QMenu>& menu : menus_)
        if (menu && menu->title() == title)
            return menu.data();
    return nullptr;
}

QList<QAction*> MainMenu::actionsFor(CommandId command) const {
    QList<QAction*> out;
    // Scans every table action, hidden ones included, so the result keeps table order.
    for (QAction* a : actions_)
        if (commandOf(a) == command)
            out.append(a);
    return out;
}

QList<QAction*> MainMenu::actionsFor(const QString& action) const {
    QList<QAction*> out;
    // Compares the stable name of each action's command, so a name that no command has gives an
    // empty list.
    for (QAction* a : actions_)
        if (CommandTable::name(commandOf(a)) == action)
            out.append(a);
    return out;
}

void MainMenu::validate() {
    // Each action asks the responder chain whether its command can run now, and passes itself as
    // the sender.
    for (QAction* a : actions_)
        a->setEnabled(ResponderChain::canPerform(commandOf(a), a));

    // Two enabled items with one shortcut would make Qt's shortcut ambiguous and
    // swallow the key: the first enabled item in table order takes the key; the
    // others show it in their title only.
    QList<QKeySequence> taken;
    // Example: items A then B, in table order, share Ctrl+K. If both are enabled, A keeps the key
    // and B's text becomes its title, a tab and Ctrl+K. If only B is enabled, B takes the key and
    // A shows it in its text. Texts are rebuilt from TitleProperty on each pass, so the suffix
    // never piles up.
    for (QAction* a : sharedShortcutActions_) {
        const auto sequence = a->property(ShortcutProperty).value<QKeySequence>();
        const QString title = a->property(TitleProperty).toString();
        if (a->isEnabled() && !taken.contains(sequence)) {
            taken.append(sequence);
            a->setShortcut(sequence);
            a->setText(title);
        } else {
            a->setShortcut({});
            a->setText(title + u'\t' + sequence.toString(QKeySequence::NativeText));
        }
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks the focus widget before it matches a shortcut: a good moment to
    // bring the items' enabled states up to date.
    // The event travels up from the focus widget; validate once, at its start.
    QObject* first = QApplication::focusWidget();
    // With no focus widget, the event starts at the active window.
    if (!first)
        first = QApplication::activeWindow();
    // The application-wide filter sees the event once for each object it passes up through, so
    // matching only the starting object validates once per key press. Keys without Control or Alt
    // are skipped, so plain typing never triggers a full validation.
    if (event->type() == QEvent::ShortcutOverride && watched == first) {
        const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            validate();
    }
    // The base filter returns false, so the event is never consumed here.
    return QObject::eventFilter(watched, event);
}

void MainMenu::rebuildWindowList() {
    QMenu* menu = windowMenu();
    // Removes the separator and frame items added last time; deleteLater defers their deletion to
    // the event loop.
    for (QAction* a : windowListActions_) {
        menu->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    const QList<Frame*> frames = Frame::frames();
    // With no frames, the menu ends at its table items and has no trailing separator.
    if (frames.isEmpty())
        return;
    windowListActions_.append(menu->addSeparator());
    QWidget* active = QApplication::activeWindow();
    for (Frame* frame : frames) {
        QAction* a =
            menu->addAction(frame->windowTitle().replace(QStringLiteral("[*]"), QString()));
        a->setCheckable(true);
        // Only the frame that is the active window is shown checked.
        a->setChecked(frame == active);
        // Using the frame as context object ends the connection if that frame is destroyed. A
        // minimized frame is restored before it is raised and activated.
        connect(a, &QAction::triggered, frame, [frame] {
            if (frame->isMinimized())
                frame->showNormal();
            frame->raise();
            frame->activateWindow();
        });
        windowListActions_.append(a);
    }
}
