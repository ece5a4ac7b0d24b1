#pragma once

#include "EditorTheme.h"
#include "Role.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ColorWell;
class QCheckBox;
#include <QDialog>
class QLineEdit;
#include <QPushButton>
class QWidget;

// The controls of the theme editor dialog and what they make: a name, the
// light-appearance switch and one colour well per role, started from a base
// theme. It either makes a new custom theme or edits the base (a custom theme).
class ThemeEditor : public QObject {
    Q_OBJECT
public:
    // Answer codes of the dialog.
    static constexpr int SaveAnswer = 1000;
    static constexpr int CancelAnswer = 1001;

    ThemeEditor(EditorTheme base, bool editing);
    ~ThemeEditor() override;

    const EditorTheme& base() const { return base_; }
    bool editing() const { return editing_; }

    QLineEdit* nameField() const { return name_; }
    QCheckBox* lightCheckBox() const { return light_; }
    const std::vector<std::pair<Role, ColorWell*>>& wells() const { return wells_; }
    ColorWell* wellForRole(Role role) const;
    // Set when the dialog is shown.
    QPushButton* saveButton() const { return saveButton_; }
    // The dialog while it is shown.
    QDialog* dialog() const { return dialog_; }

    // The trimmed name is not empty and names no other theme, in any letter case.
    bool isValidThemeName() const;
    // The theme the controls describe (a new id unless editing).
    EditorTheme makeTheme() const;
    // The name changed: "Save Theme" is enabled exactly for a valid name.
    void controlTextDidChange();

private:
    friend void presentThemeEditor(QWidget*, std::unique_ptr<ThemeEditor>,
                                   std::function<void(const EditorTheme&)>);
    // Hands the controls to `dialog`, which from then on owns them.
    QWidget* takeControls();

    EditorTheme base_;
    bool editing_;
    std::unique_ptr<QWidget> controls_; // owns the controls until they are shown
    QLineEdit* name_ = nullptr;
    QCheckBox* light_ = nullptr;
    std::vector<std::pair<Role, ColorWell*>> wells_;
    QPointer<QPushButton> saveButton_;
    QPointer<QDialog> dialog_;
};

// Shows the editor's dialog: window-modal on `window`, or application-modal
// when there is none; it does not block. On "Save Theme" with a valid name the
// theme is stored with ThemeStore::saveCustomTheme and passed to `completion`;
// a storage error is shown instead and `completion` is not called. The dialog
// owns the editor and deletes it once the answer has been handled.
void presentThemeEditor(QWidget* window, std::unique_ptr<ThemeEditor> editor,
                        std::function<void(const EditorTheme&)> completion);
