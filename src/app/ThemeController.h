#pragma once

#include "themes/EditorTheme.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
#include "themes/ThemeEditor.h"

// The application's theme commands: it fills the Theme menu, activates the
// chosen theme everywhere and opens the theme editor. The menu's items target
// it directly.
class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(QObject* parent = nullptr);
    ~ThemeController() override;

    // The Theme menu of the menu bar (held weakly).
    void setThemeMenu(QMenu* menu);
    QMenu* themeMenu() const { return menu_; }

    // Refills the Theme menu: every theme with the current one checked, a
    // separator, "New Custom Theme…" and, for a custom current theme,
    // "Edit Current Theme…".
    void rebuildThemeMenu();
    // Activates the theme whose id is the item's data.
    void selectTheme(QAction* sender);
    // Open the theme editor for a new theme made from the current one, or for
    // the current custom theme.
    void newCustomTheme();
    void editCustomTheme();
    // Makes `theme` the current one: stores its id, switches the application's
    // appearance, rebuilds the menu and recolours every themed window.
    void activateTheme(const EditorTheme& theme);

    // The theme editor while its dialog is open.
    ThemeEditor* openEditor() const { return editor_; }

private:
    void openThemeEditor(bool editing);

    QPointer<QMenu> menu_;
    QPointer<ThemeEditor> editor_;
};
