/*
 * Drives ThemeController through its theme menu and the ThemeEditor dialog it opens. Each test
 * checks the menu items, the stored defaults, the application's light or dark appearance and the
 * themes handed to registered appliers. Every test starts from a menu filled by rebuildThemeMenu
 * and a window object whose applier records each theme it receives in applied. Triggering an item
 * selects a theme or opens the editor, and a selection is stored, rebuilds the menu with new
 * actions and reaches the appliers. Dialog tests open the editor from the menu, answer it with a
 * button and wait until it is deleted.
 */
#include "support/TestEnvironment.h"

#include "app/ThemeController.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "support/ScriptedAlerts.h"
#include "themes/BuiltInThemes.h"
#include "themes/ColorWell.h"
#include "themes/ThemeAppliers.h"
#include "themes/ThemeEditor.h"
#include "themes/ThemeNames.h"
#include "themes/ThemeStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolTip>

#include <memory>

namespace {

// titles() reports each separator as this string, so expected lists can mark where one sits.
const QString Separator = QStringLiteral("-");

class ThemeControllerTest : public QuorvelTest {
protected:
    // Resets the application appearance before anything is built, so an earlier test's selection
    // cannot leak in.
    void SetUp() override {
        QuorvelTest::SetUp();
        Appearance::applyToApplication(true);
        menu = std::make_unique<QMenu>();
        controller = std::make_unique<ThemeController>();
        // The controller needs its menu before rebuildThemeMenu can fill it.
        controller->setThemeMenu(menu.get());
        controller->rebuildThemeMenu();
        window = std::make_unique<QObject>();
        // The applier is registered against window, so resetting window stops further calls, as
        // the Dracula test checks.
        ThemeAppliers::add(window.get(), [this](const EditorTheme& t) { applied.push_back(t); });
    }
    // The controller is released before the window and menu, and events are then processed so
    // deferred deletions of old actions and dialogs finish before the next test.
    void TearDown() override {
        // Close whatever dialog a test left open.
        if (ThemeEditor* editor = controller->openEditor())
            editor->dialog()->reject();
        controller.reset();
        window.reset();
        menu.reset();
        QCoreApplication::processEvents();
        Appearance::applyToApplication(true);
        QuorvelTest::TearDown();
    }

    // The menu's titles, "-" for a separator.
    QStringList titles() const {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? Separator : a->text());
        return out;
    }
    QStringList checkedTitles() const {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->isChecked())
                out << a->text();
        return out;
    }
    // Menu text escapes an ampersand as "&&", so callers pass titles in that form, such as "Salt
    // && Pepper".
    QAction* item(const QString& title) const {
        for (QAction* a : menu->actions())
            if (a->text() == title)
                return a;
        return nullptr;
    }
    // Fails the test if no item has this title, otherwise triggers it as a click would.
    void choose(const QString& title) {
        QAction* a = item(title);
        ASSERT_NE(a, nullptr) << title.toStdString();
        a->trigger();
    }
    // Opens the theme editor from the menu and returns it.
    ThemeEditor* openFromMenu(const QString& title) {
        // Returns null if the item is missing or the dialog never becomes visible, so callers can
        // assert on the result.
        QAction* a = item(title);
        if (!a)
            return nullptr;
        a->trigger();
        ThemeEditor* editor = controller->openEditor();
        if (editor && !waitUntil([&] { return editor->dialog()->isVisible(); }))
            return nullptr;
        return editor;
    }
    // Answers the open dialog with one of its buttons and waits until it is gone.
    void answer(QPushButton* button) {
        // The QPointer turns null once the dialog is deleted, which tells the wait the answer is
        // fully handled. After that the controller must report no open editor.
        QPointer<QDialog> dialog = controller->openEditor()->dialog();
        button->click();
        ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
        EXPECT_EQ(controller->openEditor(), nullptr);
    }
    static QPushButton* cancelButton(ThemeEditor* editor) {
        for (QPushButton* b : editor->dialog()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Cancel"))
                return b;
        return nullptr;
    }
    // Reads the selected theme id straight from the defaults, not from the controller.
    static QString storedSelection() {
        return Defaults::standard().stringForKey(ThemeStore::SelectedThemeKey);
    }

    // Tests check alerts.shown() to confirm that no alert appeared.
    ScriptedAlerts alerts;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<ThemeController> controller;
    std::unique_ptr<QObject> window;
    // Every theme passed to the window's applier, in call order.
    std::vector<EditorTheme> applied;
};

// Built-in names in table order, which is also their order at the top of the menu.
QStringList builtInTitles() {
    QStringList out;
    for (const EditorTheme& t : builtInThemes())
        out << t.name;
    return out;
}

// A fresh menu holds the ten built-ins, a separator and the new-theme item, with only the default
// light theme checked and no shortcuts. Every item except the separator and the last is checkable
// and carries its theme id as data, which for a built-in equals its name.
TEST_F(ThemeControllerTest, MenuListsEveryThemeWithTheCurrentOneChecked) {
    EXPECT_EQ(titles(),
              builtInTitles() + QStringList({Separator, QStringLiteral("New Custom Theme…")}));
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("GitHub Theme (Light)")});
    for (QAction* a : menu->actions()) {
        EXPECT_TRUE(a->shortcut().isEmpty());
        if (!a->isSeparator() && a != menu->actions().last()) {
            EXPECT_TRUE(a->isCheckable());
            EXPECT_EQ(a->data().toString(), a->text());
        }
    }
}

// A selection rebuilds the menu. Its 12 actions (ten built-ins, a separator and the new-theme
// item) are all new objects, and the old ones are deleted only once events are processed.
TEST_F(ThemeControllerTest, SelectingDraculaChecksOnlyItStoresItAndGoesDark) {
    QTabBar tabs;
    tabs.addTab(QStringLiteral("a"));
    QScrollBar scroll;
    QPointer<QAction> oldItem = item(QStringLiteral("Dracula"));
    choose(QStringLiteral("Dracula"));
    // The rebuilt menu holds new items; the old ones go once control returns.
    EXPECT_EQ(menu->actions().size(), 12);
    EXPECT_NE(item(QStringLiteral("Dracula")), oldItem.data());
    EXPECT_TRUE(waitUntil([&] { return oldItem.isNull(); }));

    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("Dracula")});
    EXPECT_EQ(storedSelection(), QStringLiteral("Dracula"));
    EXPECT_FALSE(Appearance::applicationIsLight());
    // The application palette is the dark one, and widgets without a palette
    // of their own (tab bars, scroll bars, menus) follow it once the change
    // has been delivered.
    const QColor darkWindow = Appearance::darkPalette().color(QPalette::Window);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), darkWindow);
    // Widgets without their own palette pick up the change only after event delivery, hence the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return tabs.palette().color(QPalette::Window) == darkWindow; }));
    EXPECT_EQ(tabs.palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(scroll.palette().color(QPalette::Button),
              Appearance::darkPalette().color(QPalette::Button));
    EXPECT_EQ(menu->palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase),
              Appearance::darkPalette().color(QPalette::ToolTipBase));
    // One selection gives one applier call, with Dracula's table entry at index 2.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], builtInThemes()[2]);
    EXPECT_EQ(ThemeStore::currentTheme().id, QStringLiteral("Dracula"));

    // Choosing the checked item again keeps it checked.
    choose(QStringLiteral("Dracula"));
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("Dracula")});

    choose(QStringLiteral("GitHub Theme (Light)"));
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("GitHub Theme (Light)")});
    EXPECT_TRUE(Appearance::applicationIsLight());
    EXPECT_TRUE(waitUntil([&] {
        return tabs.palette().color(QPalette::Window) ==
               Appearance::lightPalette().color(QPalette::Window);
    }));
    // Choosing Dracula again also called the applier, so three selections give three calls.
    EXPECT_EQ(applied.size(), 3u);
    // A window that has closed is not asked any more.
    window.reset();
    // With the window gone its applier is not called, and the count stays at 3.
    choose(QStringLiteral("Night Owl"));
    EXPECT_EQ(applied.size(), 3u);
}

// Selects Matcha and clears the record so any later applier call would show up.
TEST_F(ThemeControllerTest, SelectionWithoutAThemeDoesNothing) {
    choose(QStringLiteral("Matcha"));
    applied.clear();
    QAction stray(QStringLiteral("stray"));
    // None of these resolve to a theme: no data, a number, an unknown id, and an id differing from
    // Matcha only in case. A null action is passed as well, and the selection, appliers and check
    // marks must all stay unchanged.
    for (const QVariant& data :
         {QVariant(), QVariant(42), QVariant(QStringLiteral("No Such Theme")),
          QVariant(QStringLiteral("matcha"))}) {
        stray.setData(data);
        controller->selectTheme(&stray);
        controller->selectTheme(nullptr);
    }
    EXPECT_EQ(storedSelection(), QStringLiteral("Matcha"));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("Matcha")});
}

TEST_F(ThemeControllerTest, CustomThemesFollowTheBuiltInsAndOfferEditing) {
    QStringList ids;
    // Mixed case, an ampersand and embedded numbers test the ordering and escaping of custom
    // items.
    for (const char* name : {"Zeta", "alpha", "Salt & Pepper", "Theme 10", "Theme 2"}) {
        EditorTheme t = builtInThemes()[0];
        t.id = ThemeNames::newThemeId();
        t.name = QString::fromUtf8(name);
        ASSERT_FALSE(ThemeStore::saveCustomTheme(t).has_value());
        ids << t.id;
    }
    // Saving alone does not rebuild the menu; activation does.
    EXPECT_EQ(menu->actions().size(), 12);
    choose(QStringLiteral("Tokyo Night"));
    // Custom themes follow the built-ins, ordered without regard to case and with "Theme 2" before
    // "Theme 10".
    const QStringList custom{QStringLiteral("alpha"), QStringLiteral("Salt && Pepper"),
                             QStringLiteral("Theme 2"), QStringLiteral("Theme 10"),
                             QStringLiteral("Zeta")};
    EXPECT_EQ(titles(), builtInTitles() + custom +
                            QStringList({Separator, QStringLiteral("New Custom Theme…")}));

    choose(QStringLiteral("Salt && Pepper"));
    // ids[2] belongs to "Salt & Pepper", so the stored selection is its generated id rather than
    // its name.
    EXPECT_EQ(storedSelection(), ids[2]);
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("Salt && Pepper")});
    // Ten built-ins and five custom items fill indexes 0 to 14. With a custom theme current, an
    // edit item follows the new-theme item.
    EXPECT_EQ(titles().mid(15), (QStringList{Separator, QStringLiteral("New Custom Theme…"),
                                             QStringLiteral("Edit Current Theme…")}));
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().name, QStringLiteral("Salt & Pepper"));

    // Going back to a built-in removes the edit item.
    choose(QStringLiteral("Houston"));
    EXPECT_EQ(titles().last(), QStringLiteral("New Custom Theme…"));
}

// garbage is cut-off JSON and lostId names no theme, and both are written straight into the
// defaults.
TEST_F(ThemeControllerTest, UnreadableCustomThemesShowOnlyTheBuiltIns) {
    Defaults& d = Defaults::standard();
    const QByteArray garbage = "[{\"id\": 7}";
    const QString lostId = ThemeNames::newThemeId();
    d.setObject(ThemeStore::CustomThemesKey, garbage);
    d.setObject(ThemeStore::SelectedThemeKey, lostId);
    controller->rebuildThemeMenu();

    // An unreadable custom list leaves only the built-ins and moves the check to the default
    // theme, but neither stored value is rewritten.
    EXPECT_EQ(titles(),
              builtInTitles() + QStringList({Separator, QStringLiteral("New Custom Theme…")}));
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("GitHub Theme (Light)")});
    EXPECT_EQ(storedSelection(), lostId);
    EXPECT_EQ(d.dataForKey(ThemeStore::CustomThemesKey), garbage);

    // Saving a new theme keeps the unreadable list aside before replacing it.
    ThemeEditor* editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    answer(editor->saveButton());
    // Saving moves the unreadable bytes under UnreadableCustomThemesKey, then writes a list
    // holding just the new theme, which becomes the selection.
    EXPECT_EQ(d.dataForKey(ThemeStore::UnreadableCustomThemesKey), garbage);
    ASSERT_EQ(ThemeStore::customThemes().size(), 1u);
    // The proposed name is the current theme's name plus " Custom".
    EXPECT_EQ(ThemeStore::customThemes()[0].name, QStringLiteral("GitHub Theme (Light) Custom"));
    EXPECT_EQ(storedSelection(), ThemeStore::customThemes()[0].id);
}

TEST_F(ThemeControllerTest, NewCustomThemeFromDracula) {
    choose(QStringLiteral("Dracula"));
    applied.clear();
    ThemeEditor* editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    QDialog* dialog = editor->dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New Custom Theme"));
    // No window is active here, so the dialog blocks the whole application.
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal); // no key window
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Dracula Custom"));
    EXPECT_GE(editor->nameField()->width(), 180);
    EXPECT_EQ(dialog->focusWidget(), editor->nameField());
    EXPECT_FALSE(editor->lightCheckBox()->isChecked());
    EXPECT_EQ(editor->lightCheckBox()->text(), QStringLiteral("Use light window appearance"));
    // There is one well per role, in allRoles order. Each is labelled with roleLabel and starts
    // from Dracula's colour.
    ASSERT_EQ(editor->wells().size(), allRoles.size());
    for (std::size_t i = 0; i < allRoles.size(); ++i) {
        const auto& [role, well] = editor->wells()[i];
        EXPECT_EQ(role, allRoles[i]);
        EXPECT_EQ(well->accessibleName(), roleLabel(role));
        EXPECT_EQ(well->color(), colorForRole(builtInThemes()[2].palette, role));
    }
    ASSERT_NE(editor->saveButton(), nullptr);
    EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("Save Theme"));
    EXPECT_TRUE(editor->saveButton()->isDefault());
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // Pick a keyword colour through the well's colour dialog.
    ColorWell* keywords = editor->wellForRole(Role::keyword);
    // Clicking a well opens a non-native QColorDialog, and accepting the dialog copies its colour
    // into the well.
    keywords->click();
    ASSERT_NE(keywords->colorDialog(), nullptr);
    EXPECT_TRUE(keywords->colorDialog()->testOption(QColorDialog::DontUseNativeDialog));
    keywords->colorDialog()->setCurrentColor(QColor(0x12, 0x34, 0x56));
    keywords->colorDialog()->accept();
    EXPECT_EQ(keywords->color(), QColor(0x12, 0x34, 0x56));
    editor->lightCheckBox()->setChecked(true);

    answer(editor->saveButton());
    const auto custom = ThemeStore::customThemes();
    ASSERT_EQ(custom.size(), 1u);
    const EditorTheme& saved = custom[0];
    // A new theme gets an upper-case UUID id, and its name and light flag come from the field and
    // the check box.
    EXPECT_TRUE(ThemeNames::isUuidText(saved.id));
    EXPECT_EQ(saved.id, saved.id.toUpper());
    EXPECT_EQ(saved.name, QStringLiteral("Dracula Custom"));
    EXPECT_TRUE(saved.isLight);
    EditorPalette expected = builtInThemes()[2].palette;
    expected.colors[Role::keyword] = 0x123456;
    EXPECT_EQ(saved.palette, expected);
    EXPECT_EQ(storedSelection(), saved.id);
    // The saved theme is light, so saving switches the application to light and calls the applier
    // once with that theme.
    EXPECT_TRUE(Appearance::applicationIsLight());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], saved);
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("Dracula Custom")});
    EXPECT_EQ(titles().last(), QStringLiteral("Edit Current Theme…"));

    // From Dracula again: the proposed name is taken now.
    choose(QStringLiteral("Dracula"));
    editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Dracula Custom"));
    // "Dracula Custom" now belongs to the saved theme, so Save starts disabled.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // Names are trimmed and compared without regard to case against built-in and custom names.
    // "dRACULA" and "night owl" hit built-ins, "dracula custom" hits the saved theme, blank text
    // is refused and "  Midnight  " is free.
    const std::pair<const char*, bool> typed[] = {
        {"Dracula Custom 2", true}, {"dRACULA", false},   {"   ", false},
        {"dracula custom", false},  {"night owl", false}, {"  Midnight  ", true},
    };
    for (const auto& [text, enabled] : typed) {
        editor->nameField()->setText(QString::fromUtf8(text));
        EXPECT_EQ(editor->saveButton()->isEnabled(), enabled) << text;
    }
    // The name is saved trimmed. The theme stays dark because the editor started from Dracula and
    // the check box was left alone.
    answer(editor->saveButton());
    ASSERT_EQ(ThemeStore::customThemes().size(), 2u);
    EXPECT_EQ(ThemeStore::currentTheme().name, QStringLiteral("Midnight"));
    EXPECT_FALSE(ThemeStore::currentTheme().isLight);
    EXPECT_TRUE(alerts.shown().isEmpty());
}

TEST_F(ThemeControllerTest, EditingKeepsTheIdAndReplacesTheTheme) {
    for (const char* name : {"Beta", "Delta"}) {
        EditorTheme t = builtInThemes()[7];
        t.id = ThemeNames::newThemeId();
        t.name = QString::fromUtf8(name);
        ASSERT_FALSE(ThemeStore::saveCustomTheme(t).has_value());
    }
    // Saving alone leaves the menu as it was, so it is rebuilt before the new themes can be
    // chosen.
    controller->rebuildThemeMenu();
    choose(QStringLiteral("Delta"));
    const EditorTheme before = ThemeStore::currentTheme();
    ASSERT_EQ(before.name, QStringLiteral("Delta"));

    ThemeEditor* editor = openFromMenu(QStringLiteral("Edit Current Theme…"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->dialog()->windowTitle(), QStringLiteral("Edit Custom Theme"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Delta"));
    EXPECT_TRUE(editor->saveButton()->isEnabled()); // its own name is allowed
    // "beta" collides with the other custom theme in a different case, and " Alpha " is free once
    // trimmed.
    editor->nameField()->setText(QStringLiteral("beta"));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->nameField()->setText(QStringLiteral(" Alpha "));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    editor->wellForRole(Role::background)->setColor(QColor(0xAB, 0xCD, 0xEF));
    answer(editor->saveButton());

    const auto custom = ThemeStore::customThemes();
    ASSERT_EQ(custom.size(), 2u);
    // The edited theme keeps its id and now comes before Beta, with its new name and background,
    // and the selection still points at that id.
    EXPECT_EQ(custom[0].id, before.id);
    EXPECT_EQ(custom[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(custom[0].palette.colors.at(Role::background), 0xABCDEFu);
    EXPECT_EQ(custom[1].name, QStringLiteral("Beta"));
    EXPECT_EQ(storedSelection(), before.id);
    EXPECT_EQ(checkedTitles(), QStringList{QStringLiteral("Alpha")});
}

// Dracula is built in, so asking to edit the current theme opens no editor.
TEST_F(ThemeControllerTest, EditingIsOnlyForCustomThemes) {
    choose(QStringLiteral("Dracula"));
    controller->editCustomTheme();
    EXPECT_EQ(controller->openEditor(), nullptr);
}

TEST_F(ThemeControllerTest, CancelStoresNothing) {
    choose(QStringLiteral("Dracula"));
    applied.clear();
    ThemeEditor* editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    editor->nameField()->setText(QStringLiteral("Unsaved"));
    answer(cancelButton(editor));
    EXPECT_TRUE(ThemeStore::customThemes().empty());
    // Not even an empty custom list is written.
    EXPECT_FALSE(Defaults::standard().hasKey(ThemeStore::CustomThemesKey));
    EXPECT_EQ(storedSelection(), QStringLiteral("Dracula"));
    EXPECT_TRUE(applied.empty());

    // Escape answers like Cancel.
    editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    QPointer<QDialog> dialog = editor->dialog();
    // reject() is the path Escape takes, and it must leave the custom list empty just as Cancel
    // did.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_TRUE(ThemeStore::customThemes().empty());
}

// Another save takes "TWIN" while the field shows "Twin", and the two collide because names match
// without regard to case.
TEST_F(ThemeControllerTest, NameTakenWhileTheDialogWasOpenSavesNothing) {
    ThemeEditor* editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    editor->nameField()->setText(QStringLiteral("Twin"));
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    EditorTheme twin = builtInThemes()[3];
    twin.id = ThemeNames::newThemeId();
    twin.name = QStringLiteral("TWIN");
    ASSERT_FALSE(ThemeStore::saveCustomTheme(twin).has_value());

    // Save closes the dialog but keeps only the other theme. It stores no selection, applies
    // nothing and shows no alert.
    answer(editor->saveButton());
    ASSERT_EQ(ThemeStore::customThemes().size(), 1u);
    EXPECT_EQ(ThemeStore::customThemes()[0], twin);
    EXPECT_FALSE(Defaults::standard().hasKey(ThemeStore::SelectedThemeKey));
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(alerts.shown().isEmpty());
}

// An active window becomes the dialog's parent, and the dialog is then modal to that window only.
TEST_F(ThemeControllerTest, DialogIsWindowModalOnTheKeyWindow) {
    QWidget frame;
    frame.resize(600, 400);
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }));

    ThemeEditor* editor = openFromMenu(QStringLiteral("New Custom Theme…"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->dialog()->parentWidget(), &frame);
    EXPECT_EQ(editor->dialog()->windowModality(), Qt::WindowModal);
    // A second request while the dialog is open does not stack another one.
    controller->newCustomTheme();
    // A new-theme request while the editor is open returns the same editor instead of opening a
    // second.
    EXPECT_EQ(controller->openEditor(), editor);
    answer(editor->saveButton());
    // The proposed name comes from the current GitHub light theme.
    EXPECT_EQ(ThemeStore::currentTheme().name, QStringLiteral("GitHub Theme (Light) Custom"));
}

} // namespace
