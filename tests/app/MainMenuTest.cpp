/*
 * Tests the main menu: the shape of its spec table, the menus each window gets, how a shortcut
 * held by two commands goes to whichever one the focused responders can run, and whether each
 * command reaches the owner the command table names. A test builds the menu through an
 * AppDelegate, then creates Frame or TabFrame windows, which pick up the shared menus and keys. It
 * attaches CommandRecorder responders to a window or its focused text view, and then either calls
 * validate() or sends real key clicks. The fixture deletes every tab frame between tests so no
 * window carries over.
 */
#include "support/TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/MainMenu.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWorkspaceView.h"
#include "platform/Frame.h"
#include "support/ScriptedAlerts.h"
#include "platform/TabFrame.h"

#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QTextEdit>

namespace {

class MainMenuTest : public QuorvelTest {
protected:
    // Deletes every tab frame and then flushes deferred deletes, so objects released with
    // deleteLater are gone before the base fixture tears down the environment.
    void TearDown() override {
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuorvelTest::TearDown();
    }
    // Shows `frame` as the active window with a text view that has the focus.
    QTextEdit* focusedTextIn(Frame* frame) {
        // The text view is parented to the frame, so deleting the frame also deletes it.
        auto* text = new QTextEdit(frame);
        frame->setCentralWidget(text);
        frame->show();
        QApplication::setActiveWindow(frame);
        text->setFocus();
        // Focus changes arrive through the event loop, so this polls until the text view really
        // has focus. This matters because key clicks go to the focused widget. It uses EXPECT
        // rather than ASSERT, so the view is returned even on a timeout.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));
        return text;
    }
};

// Each row lists one non-separator item of the table in menu order. Its shortcut is written as
// PortableText, with several keys joined by "; ".
TEST_F(MainMenuTest, TableTitlesAndShortcuts) {
    struct Row {
        const char* title;
        const char* shortcut;
    };
    const Row rows[] = {
        {"About Quorvel+", ""},
        {"Settings…", "Ctrl+,"},
        {"Hide Quorvel+", ""},
        {"Quit Quorvel+", "Ctrl+Q"},
        {"New", "Ctrl+N"},
        {"Open…", "Ctrl+O"},
        {"Close", "Ctrl+W"},
        {"Save", "Ctrl+S"},
        {"Save As…", "Ctrl+Alt+Shift+S"},
        {"Revert to Saved", ""},
        {"Reopen with Encoding…", ""},
        {"Line Endings…", ""},
        {"Export as PDF…", ""},
        {"Print…", "Ctrl+P"},
        {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Shift+Z"},
        {"Cut", "Ctrl+X"},
        {"Copy", "Ctrl+C"},
        {"Paste", "Ctrl+V"},
        {"Paste and Match Style", "Ctrl+Alt+Shift+V"},
        {"Select All", "Ctrl+A"},
        {"Find…", "Ctrl+F"},
        {"Find and Replace…", "Ctrl+Alt+F; Ctrl+H"},
        {"Find Next", "Ctrl+G"},
        {"Find Previous", "Ctrl+Shift+G"},
        {"Toggle Comment", "Ctrl+/"},
        {"Duplicate Line", "Ctrl+Shift+D"},
        {"Delete Line", "Ctrl+Shift+K"},
        {"Move Line Up", "Alt+Up"},
        {"Move Line Down", "Alt+Down"},
        {"Shift Right", "Ctrl+]"},
        {"Shift Left", "Ctrl+["},
        {"Go to Line…", "Ctrl+L"},
        {"Jump to Matching Bracket", "Ctrl+Shift+M"},
        {"Bold", "Ctrl+B"},
        {"Italic", "Ctrl+I"},
        {"Underline", "Ctrl+U"},
        {"Run File", "Ctrl+R"},
        {"Run Project", "Ctrl+Shift+R"},
        {"Run Tests", "Ctrl+U"},
        {"Custom Command…", ""},
        {"Stop", "Ctrl+."},
        {"Show Console", ""},
        {"Zoom In", "Ctrl++"},
        {"Zoom In", "Ctrl+="},
        {"Zoom Out", "Ctrl+-"},
        {"Actual Size", "Ctrl+0"},
        {"Hide Project Sidebar", "Ctrl+Alt+S"},
        {"Minimize", "Ctrl+M"},
        {"Zoom", ""},
        {"Bring All to Front", ""},
        {"Show Previous Tab", ""},
        {"Show Next Tab", ""},
        {"Move Tab to New Window", ""},
        {"Merge All Windows", ""},
    };
    // Pointers into the table's own item lists, so the loop below compares the real specs and not
    // copies.
    std::vector<const MenuItemSpec*> items;
    QStringList menus;
    for (const MenuSpec& menu : mainMenuTable()) {
        menus.append(menu.title);
        for (const MenuItemSpec& item : menu.items)
            if (!item.isSeparator())
                items.push_back(&item);
    }
    EXPECT_EQ(menus, (QStringList{"Quorvel+", "File", "Edit", "Format", "Run", "View", "Theme",
                                  "Window"}));
    // ASSERT and not EXPECT, so the indexed loop below never reads past the end of rows.
    ASSERT_EQ(items.size(), std::size(rows));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->title(), QString::fromUtf8(rows[i].title));
        // listToString joins an item's keys, so an item holding Ctrl+Alt+F and Ctrl+H gives
        // "Ctrl+Alt+F; Ctrl+H", which matches the Find and Replace row.
        EXPECT_EQ(QKeySequence::listToString(items[i]->shortcuts(), QKeySequence::PortableText),
                  QString::fromUtf8(rows[i].shortcut))
            << rows[i].title;
    }
    // Ellipses are the single character, and the find items carry their codes.
    for (const MenuItemSpec* item : items)
        EXPECT_FALSE(item->title().contains(QStringLiteral("...")));
    // These indices run over the raw item list of the Edit menu (mainMenuTable()[2]), separators
    // included, unlike the filtered items vector above.
    const auto& edit = mainMenuTable()[2].items;
    EXPECT_EQ(CommandTable::row(*edit[9].command).tag, 1);
    EXPECT_EQ(CommandTable::row(*edit[10].command).tag, 12);
    EXPECT_EQ(CommandTable::row(*edit[11].command).tag, 2);
    EXPECT_EQ(CommandTable::row(*edit[12].command).tag, 3);
    // The View menu is mainMenuTable()[5]. Its second entry is the hidden one, which the next test
    // treats as the second Zoom In.
    EXPECT_TRUE(mainMenuTable()[5].items[1].hidden);

    // No two items share a key, except Underline and Run Tests, which the
    // focused widget decides between.
    QMap<QString, QString> owners;
    // Maps each primary key to the action name of the first item that holds it. A later item with
    // the same key must make the pair exactly (underline, runTests).
    for (const MenuItemSpec* item : items) {
        const QString key = item->shortcut().toString(QKeySequence::PortableText);
        // Items with no key, and hidden items, are left out of the clash check.
        if (key.isEmpty() || item->hidden)
            continue;
        const auto it = owners.constFind(key);
        if (it != owners.constEnd()) {
            // Underline sits in Format, which comes before Run, so it is always recorded first.
            // Only that order makes the list compare equal.
            EXPECT_TRUE((QStringList{*it, item->action()} ==
                         QStringList{QStringLiteral("underline"), QStringLiteral("runTests")}))
                << key.toStdString() << ": " << it->toStdString() << " and "
                << item->action().toStdString();
        }
        owners.insert(key, item->action());
    }
}

// A responder that answers only the command names it was given and records the name of each
// command performed on it, so a test can see which responder a key reached.
class CommandRecorder : public Responder {
public:
    explicit CommandRecorder(QStringList actions)
        : actions_(std::move(actions)) {}
    bool respondsTo(CommandId c) const override { return actions_.contains(CommandTable::name(c)); }
    void perform(CommandId c, QAction*) override { performed.append(CommandTable::name(c)); }
    QStringList performed;
    QStringList actions_;
};

// A frame created after buildMainMenu gets a menu bar holding all eight menus of the table, in the
// table's order, so Theme sits at index 6.
TEST_F(MainMenuTest, FramesShareTheMenusAndUnansweredItemsAreDisabled) {
    AppDelegate delegate;
    delegate.buildMainMenu();
    MainMenu* menu = delegate.mainMenu();
    auto* frame = new Frame;
    ASSERT_NE(frame->menuBar(), nullptr);
    const auto barMenus = frame->menuBar()->actions();
    ASSERT_EQ(barMenus.size(), 8);
    EXPECT_EQ(barMenus[6]->text(), QStringLiteral("Theme"));
    EXPECT_EQ(delegate.themeMenu(), menu->themeMenu());
    // The delegate fills the Theme menu once it exists: the ten themes, a
    // separator and "New Custom Theme…".
    EXPECT_EQ(menu->themeMenu()->actions().size(), 12);

    // The hidden Zoom In is not in the View menu but its key works on the frame.
    const QList<QAction*> zoomIns = menu->actionsFor(QStringLiteral("zoomIn"));
    // Zoom In has two actions, one for each table row. The second one is kept off the View menu
    // but is added to the frame, so its Ctrl+= still fires.
    ASSERT_EQ(zoomIns.size(), 2);
    EXPECT_FALSE(menu->menu(QStringLiteral("View"))->actions().contains(zoomIns[1]));
    EXPECT_TRUE(frame->actions().contains(zoomIns[1]));

    // No responder is attached here, so the format and document commands have no target and are
    // disabled. The quit command ("terminate:") stays enabled.
    menu->validate();
    EXPECT_FALSE(menu->actionsFor(QStringLiteral("bold")).front()->isEnabled());
    EXPECT_FALSE(menu->actionsFor(QStringLiteral("saveDocument:")).front()->isEnabled());
    EXPECT_TRUE(menu->actionsFor(QStringLiteral("terminate:")).front()->isEnabled());
    delete frame;
}

// Ctrl+U belongs to both Underline and Run Tests. This test checks that the key reaches the runner
// when only the frame answers, and the formatter once the focused text view answers underline.
TEST_F(MainMenuTest, ControlUReachesUnderlineOrRunTestsNeverNeither) {
    AppDelegate delegate;
    delegate.buildMainMenu();
    auto* frame = new Frame;
    QTextEdit* text = focusedTextIn(frame);

    CommandRecorder runner({QStringLiteral("runTests")});
    // Only the frame's responder is attached, so Run Tests is the one command behind Ctrl+U that
    // can run.
    ResponderChain::attach(frame, &runner);
    QTest::keyClick(text, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(runner.performed, QStringList{QStringLiteral("runTests")});

    CommandRecorder formatter({QStringLiteral("underline")});
    // The formatter is attached to the text view, closer to focus than the frame, so the next
    // Ctrl+U must go to underline. The runner's count has to stay at 1.
    ResponderChain::attach(text, &formatter);
    QTest::keyClick(text, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(formatter.performed, QStringList{QStringLiteral("underline")});
    EXPECT_EQ(runner.performed.size(), 1);

    // The item that lost the key still shows it.
    QAction* runTests = delegate.mainMenu()->actionsFor(QStringLiteral("runTests")).front();
    // The action's shortcut was cleared, so Qt does not see two holders of Ctrl+U. Its text still
    // carries the key after a tab.
    EXPECT_TRUE(runTests->shortcut().isEmpty());
    EXPECT_TRUE(runTests->text().startsWith(QStringLiteral("Run Tests\t")));
    ResponderChain::detach(text);
    ResponderChain::detach(frame);
    delete frame;
}

// Ctrl+H is the second key of Find and Replace, so it must run the find command and never the Hide
// item.
TEST_F(MainMenuTest, ControlHShowsReplaceAndNeverHides) {
    AppDelegate delegate;
    delegate.buildMainMenu();
    auto* frame = new Frame;
    QTextEdit* text = focusedTextIn(frame);

    struct Finder : CommandRecorder {
        using CommandRecorder::CommandRecorder;
        // The command's stable name and tag.
        void perform(CommandId c, QAction* sender) override {
            // Records the tag of the command only when the call came with a sending action, so -1
            // would show a call made without one.
            performed.append(CommandTable::name(c) + u' ' +
                             QString::number(sender ? CommandTable::row(c).tag : -1));
        }
    } finder({QStringLiteral("performTextFinderAction:"), QStringLiteral("hide:")});
    ResponderChain::attach(text, &finder);
    // Both keys of Find and Replace must produce the same command with tag 12. The finder also
    // answers hide:, so Ctrl+H reaching Hide would show up in performed.
    QTest::keyClick(text, Qt::Key_H, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(finder.performed, (QStringList{QStringLiteral("performTextFinderAction: 12"),
                                             QStringLiteral("performTextFinderAction: 12")}));
    // The Hide item is still there, without a key.
    QAction* hide = delegate.mainMenu()->actionsFor(QStringLiteral("hide:")).front();
    EXPECT_TRUE(hide->shortcuts().isEmpty());
    EXPECT_TRUE(delegate.mainMenu()->menu(QStringLiteral("Quorvel+"))->actions().contains(hide));
    ResponderChain::detach(text);
    delete frame;
}

// Every command name in the table, converted from Latin-1. Given to a CommandRecorder, it makes
// that responder answer every command at once.
QStringList everyCommandName() {
    QStringList names;
    for (const CommandRow& row : CommandTable::rows())
        names.append(QString::fromLatin1(row.name));
    return names;
}

// Every key of the table works in a frame while its command can run: the
// menu items hold the keys they show, and the frame the keys of its tab
// commands; no item holds a key its command does not have.
TEST_F(MainMenuTest, FramesHoldEveryKeyOfTheTable) {
    AppDelegate delegate;
    delegate.buildMainMenu();
    MainMenu* menu = delegate.mainMenu();
    // The tab frame stays unfocused while another frame's text view has focus. So the keys checked
    // on it are those the frame holds itself, not ones the focused window enables.
    auto* frame = new TabFrame;
    auto* other = new Frame;
    QTextEdit* text = focusedTextIn(other);
    CommandRecorder all(everyCommandName());
    ResponderChain::attach(text, &all);
    menu->validate();

    QSet<QString> held;
    // Joins the menu's table actions with the tab frame's own actions, skipping duplicates, then
    // collects every key any of them holds.
    QList<QAction*> actions = menu->tableActions();
    for (QAction* a : frame->actions())
        if (!actions.contains(a))
            actions.append(a);
    for (QAction* a : actions)
        for (const QKeySequence& key : a->shortcuts())
            held.insert(key.toString(QKeySequence::PortableText));
    for (const CommandRow& row : CommandTable::rows()) {
        // Only commands whose keys work across the whole window are checked. Other contexts are
        // left out.
        if (row.context != KeyContext::Window)
            continue;
        for (const QKeySequence& key : CommandTable::shortcuts(row.id))
            EXPECT_TRUE(held.contains(key.toString(QKeySequence::PortableText)))
                << row.name << " " << key.toString().toStdString();
    }
    // The reverse check: each action holds only keys the table gives its own command.
    for (const CommandRow& row : CommandTable::rows())
        for (QAction* a : menu->actionsFor(row.id))
            for (const QKeySequence& key : a->shortcuts())
                EXPECT_TRUE(CommandTable::shortcuts(row.id).contains(key)) << row.name;
    // The Window menu's tab items show no key: the frame holds them.
    ASSERT_EQ(menu->actionsFor(CommandId::SelectNextTab).size(), 1);
    EXPECT_TRUE(menu->actionsFor(CommandId::SelectNextTab).front()->shortcuts().isEmpty());
    ResponderChain::detach(text);
    delete other;
    delete frame;
}

// Qt would swallow a key two enabled actions of one window hold: even with
// every command of the table enabled at once, each key has one holder.
TEST_F(MainMenuTest, NoTwoEnabledItemsHoldOneKeyWhenEveryCommandCanRun) {
    AppDelegate delegate;
    delegate.buildMainMenu();
    auto* frame = new Frame;
    QTextEdit* text = focusedTextIn(frame);
    CommandRecorder all(everyCommandName());
    ResponderChain::attach(text, &all);
    auto* tabs = new TabFrame;

    MainMenu* menu = delegate.mainMenu();
    menu->validate();
    QList<QAction*> actions = menu->tableActions();
    // The actions of the plain frame and of the tab frame are joined with the table actions,
    // without duplicates, so each window's keys are checked together.
    for (QAction* a : frame->actions() + tabs->actions())
        if (!actions.contains(a))
            actions.append(a);
    QMap<QString, QString> holders;
    for (QAction* a : actions) {
        // Disabled actions do not take keys in Qt, so only enabled holders count.
        if (!a->isEnabled())
            continue;
        for (const QKeySequence& key : a->shortcuts()) {
            const QString name = key.toString(QKeySequence::PortableText);
            EXPECT_FALSE(holders.contains(name))
                << name.toStdString() << ": " << holders.value(name).toStdString() << " and "
                << a->text().toStdString();
            holders.insert(name, a->text());
        }
    }
    // With both Underline and Run Tests able to run, Ctrl+U lands on Underline, and Run Tests
    // gives up the key.
    EXPECT_EQ(holders.value(QStringLiteral("Ctrl+U")), QStringLiteral("Underline"));
    ResponderChain::detach(text);
    delete tabs;
    delete frame;
}

// The owner the table names for a command is the responder the chain finds
// for it in an editor window whose text has the focus.
TEST_F(MainMenuTest, EveryCommandReachesTheResponderTheTableNames) {
    ScriptedAlerts alerts;
    const QString path = writeFile(QStringLiteral("commands/notes.txt"), "hello\n");
    AppDelegate delegate;
    // Launching with one file opens it as the first document, with one editor controller whose
    // window sits in a tab frame.
    delegate.applicationDidFinishLaunching({path});
    auto* document = qobject_cast<QuorvelDocument*>(delegate.documents()->documents().value(0));
    ASSERT_TRUE(document);
    auto* controller = qobject_cast<EditorController*>(document->windowControllers().value(0));
    ASSERT_TRUE(controller);
    TabFrame* frame = TabFrame::frameOf(controller->window());
    ASSERT_TRUE(frame);
    frame->show();
    QApplication::setActiveWindow(frame);
    controller->textView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == controller->textView(); }));

    // For each command, works out which responder its table owner means in this window, then
    // compares that with the target the chain resolves from the focused text view.
    for (const CommandRow& row : CommandTable::rows()) {
        Responder* expected = nullptr;
        switch (row.owner) {
        case CommandOwner::Application:
            expected = &delegate;
            break;
        case CommandOwner::Document: // the frame answers for its page
        case CommandOwner::Frame:
            expected = ResponderChain::attached(frame);
            break;
        case CommandOwner::Text:
            expected = ResponderChain::textResponderFor(controller->textView());
            break;
        case CommandOwner::FileForm:
            expected = ResponderChain::attached(controller->workspaceView());
            break;
        case CommandOwner::Editor:
            expected = controller;
            break;
        case CommandOwner::FindBar: // the find bar's own key, not the chain's
            // Find-bar commands run from the find bar's own key, so the chain must find no target
            // for them.
            expected = nullptr;
            break;
        }
        EXPECT_EQ(ResponderChain::target(row.id), expected) << row.name << " " << row.tag;
    }
    // Makes sure the workspace view has a responder attached, so a FileForm row cannot pass just
    // because both sides are null.
    EXPECT_NE(ResponderChain::attached(controller->workspaceView()), nullptr);
}

} // namespace
