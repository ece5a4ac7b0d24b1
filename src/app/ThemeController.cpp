#include "ThemeController.h"

#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "themes/ThemeAppliers.h"
#include "themes/ThemeEditor.h"
#include "themes/ThemeNames.h"
#include "themes/ThemeStore.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

namespace {

// Theme names are shown as they are: '&' is not a mnemonic marker here.
QString menuTitle(const QString& name) {
    QString title = name;
    return title.replace(u'&', QStringLiteral("&&"));
}

} // namespace

ThemeController::ThemeController(QObject* parent)
    : QObject(parent) {
}

ThemeController::~ThemeController() = default;

void ThemeController::setThemeMenu(QMenu* menu) {
    menu_ = menu;
}

void ThemeController::rebuildThemeMenu() {
    if (!menu_)
        return;
    const EditorTheme current = ThemeStore::currentTheme();
    // The old items go later: this may run inside one of their own triggers.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        if (old->parent() == menu_)
            old->deleteLater();
    }

    // Plain checkable items (a check mark, not radio buttons). Triggering one
    // toggles it, but every activation rebuilds the menu with the check mark
    // on the current theme.
    for (const EditorTheme& theme : ThemeStore::allThemes()) {
        QAction* item = menu_->addAction(menuTitle(theme.name));
        item->setData(theme.id);
        item->setCheckable(true);
        item->setChecked(theme.id == current.id);
        connect(item, &QAction::triggered, this, [this, item] { selectTheme(item); });
    }
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("New Custom Theme…")), &QAction::triggered, this,
            &ThemeController::newCustomTheme);
    if (ThemeNames::isUuidText(current.id))
        connect(menu_->addAction(QStringLiteral("Edit Current Theme…")), &QAction::triggered, this,
                &ThemeController::editCustomTheme);
}

void ThemeController::selectTheme(QAction* sender) {
    if (!sender)
        return;
    const QVariant data = sender->data();
    if (data.typeId() != QMetaType::QString)
        return;
    if (std::optional<EditorTheme> theme = ThemeStore::themeWithId(data.toString())) {
        activateTheme(*theme);
    } else {
        // The list changed since the menu was built: show it as it is now,
        // with the check mark back on the current theme.
        rebuildThemeMenu();
    }
}

void ThemeController::newCustomTheme() {
    openThemeEditor(false);
}

void ThemeController::editCustomTheme() {
    // Built-in themes cannot be edited; saving one "in place" would make a
    // custom theme with a built-in id that no lookup could ever reach.
    if (!ThemeNames::isUuidText(ThemeStore::currentTheme().id))
        return;
    openThemeEditor(true);
}

void ThemeController::openThemeEditor(bool editing) {
    if (editor_ && editor_->dialog()) {
        editor_->dialog()->raise();
        editor_->dialog()->activateWindow();
        return;
    }
    auto editor = std::make_unique<ThemeEditor>(ThemeStore::currentTheme(), editing);
    editor_ = editor.get();
    QPointer<ThemeController> self(this);
    presentThemeEditor(QApplication::activeWindow(), std::move(editor),
                       [self](const EditorTheme& theme) {
                           if (self)
                               self->activateTheme(theme);
                       });
}

void ThemeController::activateTheme(const EditorTheme& theme) {
    Defaults::standard().setObject(ThemeStore::SelectedThemeKey, theme.id);
    Appearance::applyToApplication(theme.isLight);
    rebuildThemeMenu();
    ThemeAppliers::applyToAll(theme);
}
