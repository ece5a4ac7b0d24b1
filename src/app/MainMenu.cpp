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

constexpr unsigned Cmd = MenuModifier::Command;
constexpr unsigned Opt = MenuModifier::Option;
constexpr unsigned CmdShift = MenuModifier::Command | MenuModifier::Shift;
constexpr unsigned CmdOpt = MenuModifier::Command | MenuModifier::Option;
constexpr unsigned CmdOptShift = MenuModifier::Command | MenuModifier::Option | MenuModifier::Shift;

MenuItemSpec item(const char* title, const char* action, const char* key, unsigned modifiers = Cmd,
                  int tag = 0, bool hidden = false) {
    return MenuItemSpec{QString::fromUtf8(title),
                        QString::fromUtf8(action),
                        QString::fromUtf8(key),
                        modifiers,
                        tag,
                        hidden,
                        {}};
}

// An item that also answers Ctrl+`alternateKey`.
MenuItemSpec withAlternateKey(MenuItemSpec spec, const char* alternateKey) {
    spec.alternateKey = QString::fromUtf8(alternateKey);
    return spec;
}

MenuItemSpec separator() {
    return MenuItemSpec{{}, {}, {}, 0, 0, false, {}};
}

const char* const TitleProperty = "quorvelTitle";
const char* const ShortcutProperty = "quorvelShortcut";
const char* const ActionProperty = "quorvelAction";

} // namespace

QKeySequence MenuItemSpec::shortcut() const {
    if (key.isEmpty())
        return {};
    int combination = 0;
    if (modifiers & MenuModifier::Command)
        combination |= Qt::CTRL;
    if (modifiers & MenuModifier::Option)
        combination |= Qt::ALT;
    if (modifiers & MenuModifier::Shift)
        combination |= Qt::SHIFT;
    const QKeySequence keyOnly(key.toUpper());
    if (keyOnly.isEmpty())
        return {};
    return QKeySequence(keyOnly[0].key() | combination);
}

QList<QKeySequence> MenuItemSpec::shortcuts() const {
    QList<QKeySequence> all;
    if (const QKeySequence first = shortcut(); !first.isEmpty())
        all.append(first);
    if (const QKeySequence alternate(alternateKey.toUpper()); !alternate.isEmpty())
        all.append(QKeySequence(alternate[0].key() | Qt::CTRL));
    return all;
}

const std::vector<MenuSpec>& mainMenuTable() {
    // clang-format off
    static const std::vector<MenuSpec> table{
        {QStringLiteral("Quorvel+"), {
            item("About Quorvel+", "orderFrontStandardAboutPanel:", ""),
            separator(),
            item("Settings…", "showPreferences", ","),
            separator(),
            // Ctrl+H is Replace on Linux desktops, and nothing would bring
            // the hidden windows back: the item has no key.
            item("Hide Quorvel+", "hide:", ""),
            item("Quit Quorvel+", "terminate:", "q"),
        }},
        {QStringLiteral("File"), {
            item("New", "newDocument:", "n"),
            item("Open…", "openDocument:", "o"),
            item("Close", "performClose:", "w"),
            separator(),
            item("Save", "saveDocument:", "s"),
            item("Save As…", "saveDocumentAs:", "s", CmdOptShift),
            item("Revert to Saved", "revertDocumentToSaved:", ""),
            separator(),
            item("Reopen with Encoding…", "reopenWithEncoding", ""),
            item("Line Endings…", "convertLineEndings", ""),
            separator(),
            item("Export as PDF…", "exportAsPDF:", ""),
            item("Print…", "printDocument:", "p"),
        }},
        {QStringLiteral("Edit"), {
            item("Undo", "undo:", "z"),
            item("Redo", "redo:", "z", CmdShift),
            separator(),
            item("Cut", "cut:", "x"),
            item("Copy", "copy:", "c"),
            item("Paste", "paste:", "v"),
            item("Paste and Match Style", "pasteAsPlainText:", "v", CmdOptShift),
            item("Select All", "selectAll:", "a"),
            separator(),
            item("Find…", "performTextFinderAction:", "f", Cmd, 1),
            withAlternateKey(item("Find and Replace…", "performTextFinderAction:", "f", CmdOpt, 12), "h"),
            item("Find Next", "performTextFinderAction:", "g", Cmd, 2),
            item("Find Previous", "performTextFinderAction:", "g", CmdShift, 3),
            separator(),
            item("Toggle Comment", "toggleComment", "/"),
            item("Duplicate Line", "duplicateLine", "d", CmdShift),
            item("Delete Line", "deleteLine", "k", CmdShift),
            item("Move Line Up", "moveLineUp", "Up", Opt),
            item("Move Line Down", "moveLineDown", "Down", Opt),
            item("Shift Right", "shiftRight", "]"),
            item("Shift Left", "shiftLeft", "["),
            separator(),
            item("Go to Line…", "goToLine", "l"),
            item("Jump to Matching Bracket", "jumpToMatchingBracket", "m", CmdShift),
        }},
        {QStringLiteral("Format"), {
            item("Bold", "bold", "b"),
            item("Italic", "italic", "i"),
            item("Underline", "underline", "u"),
        }},
        {QStringLiteral("Run"), {
            item("Run File", "runFile", "r"),
            item("Run Project", "runProject", "r", CmdShift),
            item("Run Tests", "runTests", "u"),
            item("Custom Command…", "runCustom", ""),
            separator(),
            item("Stop", "stopCode", "."),
            item("Show Console", "showConsole", ""),
        }},
        {QStringLiteral("View"), {
            item("Zoom In", "zoomIn", "+"),
            item("Zoom In", "zoomIn", "=", Cmd, 0, true),
            item("Zoom Out", "zoomOut", "-"),
            item("Actual Size", "resetZoom", "0"),
            separator(),
            item("Hide Project Sidebar", "toggleProjectSidebar", "s", CmdOpt),
        }},
        {QStringLiteral("Theme"), {}},
        {QStringLiteral("Window"), {
            item("Minimize", "performMiniaturize:", "m"),
            item("Zoom", "performZoom:", ""),
            item("Bring All to Front", "arrangeInFront:", ""),
            // Tab commands of the frames; their keys (Ctrl+PgUp/PgDn) live on the frames.
            separator(),
            item("Show Previous Tab", "selectPreviousTab:", ""),
            item("Show Next Tab", "selectNextTab:", ""),
            item("Move Tab to New Window", "moveTabToNewWindow:", ""),
            item("Merge All Windows", "mergeAllWindows:", ""),
        }},
    };
    // clang-format on
    return table;
}

MainMenu::MainMenu(QObject* parent)
    : QObject(parent) {
    for (const MenuSpec& spec : mainMenuTable()) {
        auto* menu = new QMenu(spec.title);
        menu->setObjectName(spec.title);
        menus_.append(menu);
        for (const MenuItemSpec& entry : spec.items) {
            if (entry.isSeparator()) {
                menu->addSeparator();
                continue;
            }
            auto* action = new QAction(entry.title, this);
            action->setProperty(TitleProperty, entry.title);
            action->setProperty(ActionProperty, entry.action);
            action->setProperty(ShortcutProperty, entry.shortcut());
            action->setShortcuts(entry.shortcuts());
            action->setShortcutContext(Qt::WindowShortcut);
            action->setData(entry.tag);
            connect(action, &QAction::triggered, this, [this, action, name = entry.action] {
                ResponderChain::send(name, action);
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
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (menu == windowMenu())
                rebuildWindowList();
            validate();
        });
    }
    // The items whose key another item has too, in table order.
    for (QAction* a : actions_) {
        const auto sequence = a->property(ShortcutProperty).value<QKeySequence>();
        if (sequence.isEmpty())
            continue;
        for (QAction* other : actions_)
            if (other != a && other->property(ShortcutProperty).value<QKeySequence>() == sequence) {
                sharedShortcutActions_.append(a);
                break;
            }
    }
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { validate(); });
    validate();
}

MainMenu::~MainMenu() {
    for (const QPointer<QMenu>& menu : menus_)
        delete menu.data();
}

void MainMenu::installInto(QMainWindow* frame) {
    auto* bar = new QMenuBar(frame);
    for (const QPointer<QMenu>& menu : menus_)
        bar->addMenu(menu.data());
    frame->setMenuBar(bar);
    frame->addActions(hiddenActions_);
}

QMenu* MainMenu::menu(const QString& title) const {
    for (const QPointer<QMenu>& menu : menus_)
        if (menu && menu->title() == title)
            return menu.data();
    return nullptr;
}

QList<QAction*> MainMenu::actionsFor(const QString& action) const {
    QList<QAction*> out;
    for (QAction* a : actions_)
        if (a->property(ActionProperty).toString() == action)
            out.append(a);
    return out;
}

void MainMenu::validate() {
    for (QAction* a : actions_)
        a->setEnabled(ResponderChain::canPerform(a->property(ActionProperty).toString(), a));

    // Two enabled items with one shortcut would make Qt's shortcut ambiguous and
    // swallow the key: the first enabled item in table order takes the key; the
    // others show it in their title only.
    QList<QKeySequence> taken;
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
    if (!first)
        first = QApplication::activeWindow();
    if (event->type() == QEvent::ShortcutOverride && watched == first) {
        const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            validate();
    }
    return QObject::eventFilter(watched, event);
}

void MainMenu::rebuildWindowList() {
    QMenu* menu = windowMenu();
    for (QAction* a : windowListActions_) {
        menu->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    const QList<Frame*> frames = Frame::frames();
    if (frames.isEmpty())
        return;
    windowListActions_.append(menu->addSeparator());
    QWidget* active = QApplication::activeWindow();
    for (Frame* frame : frames) {
        QAction* a =
            menu->addAction(frame->windowTitle().replace(QStringLiteral("[*]"), QString()));
        a->setCheckable(true);
        a->setChecked(frame == active);
        connect(a, &QAction::triggered, frame, [frame] {
            if (frame->isMinimized())
                frame->showNormal();
            frame->raise();
            frame->activateWindow();
        });
        windowListActions_.append(a);
    }
}
