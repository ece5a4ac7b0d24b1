/*
 * Builds the theme editor's controls from a base theme. presentThemeEditor then places them in a
 * dialog and hands the editor to that dialog; when the user saves, it checks the name again,
 * builds the theme from the controls, stores it and passes it to the completion. The controls
 * belong to a holder widget until takeControls hands that widget over. saveButton_ and dialog_ are
 * set only once the dialog exists, so until then controlTextDidChange does nothing.
 */
#include "ThemeEditor.h"

#include "ColorWell.h"
#include "ThemeNames.h"
#include "ThemeStore.h"

#include "platform/Alerts.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int minimumNameWidth = 180;
} // namespace

ThemeEditor::ThemeEditor(EditorTheme base, bool editing)
    : base_(std::move(base))
    , editing_(editing)
    , controls_(std::make_unique<QWidget>()) {
    // Controls are parented to the holder widget, so they are deleted with the editor if the
    // dialog is never shown.
    light_ = new QCheckBox(QStringLiteral("Use light window appearance"), controls_.get());
    light_->setChecked(base_.isLight);

    name_ = new QLineEdit(ThemeNames::proposedName(base_, editing_), controls_.get());
    name_->setAccessibleName(QStringLiteral("Name"));
    connect(name_, &QLineEdit::textChanged, this, &ThemeEditor::controlTextDidChange);

    // One well per role, in allRoles order, which is also the order of the dialog rows and of
    // makeTheme's writes.
    for (Role role : allRoles) {
        auto* well = new ColorWell(colorForRole(base_.palette, role), controls_.get());
        well->setAccessibleName(roleLabel(role));
        wells_.emplace_back(role, well);
    }
}

ThemeEditor::~ThemeEditor() = default;

ColorWell* ThemeEditor::wellForRole(Role role) const {
    for (const auto& [r, well] : wells_)
        if (r == role)
            return well;
    return nullptr;
}

bool ThemeEditor::isValidThemeName() const {
    return ThemeNames::isValidThemeName(name_->text(), editing_, base_.id);
}

EditorTheme ThemeEditor::makeTheme() const {
    EditorTheme theme;
    theme.id = editing_ ? base_.id : ThemeNames::newThemeId();
    theme.palette = base_.palette;
    // Starts from the base palette, so a role whose well colour has no packed form keeps the base
    // value instead of disappearing.
    for (const auto& [role, well] : wells_)
        if (std::optional<std::uint32_t> packed = packedColor(well->color()))
            theme.palette.colors[role] = *packed;
    theme.name = name_->text().trimmed();
    theme.isLight = light_->isChecked();
    return theme;
}

void ThemeEditor::controlTextDidChange() {
    if (saveButton_)
        saveButton_->setEnabled(isValidThemeName());
}

QWidget* ThemeEditor::takeControls() {
    // Releases ownership: the caller must give the returned widget a parent, as presentThemeEditor
    // does with the dialog.
    QWidget* grid = controls_.release();
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(6);
    layout->setHorizontalSpacing(14);
    name_->setMinimumWidth(minimumNameWidth);

    int row = 0;
    // Each row puts a right-aligned label in column 0, as the control's buddy, and the control in
    // column 1, the only column that stretches.
    auto addRow = [&](const QString& label, QWidget* control) {
        auto* text = new QLabel(label, grid);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setBuddy(control);
        layout->addWidget(text, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };
    addRow(QStringLiteral("Name"), name_);
    addRow(QStringLiteral("Window"), light_);
    for (const auto& [role, well] : wells_)
        addRow(roleLabel(role), well);
    layout->setColumnStretch(1, 1);
    return grid;
}

void presentThemeEditor(QWidget* window, std::unique_ptr<ThemeEditor> editor,
                        std::function<void(const EditorTheme&)> completion) {
    // With no editor, nothing is shown and completion is never called.
    if (!editor)
        return;
    const QString title = editor->editing() ? QStringLiteral("Edit Custom Theme")
                                            : QStringLiteral("New Custom Theme");
    auto* dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);

    auto* message = new QLabel(title, dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);

    auto* buttons = new QDialogButtonBox(dialog);
    auto* save = buttons->addButton(QStringLiteral("Save Theme"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    save->setAutoDefault(true);
    cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(14);
    layout->addWidget(message);
    QWidget* controls = editor->takeControls();
    controls->setParent(dialog);
    layout->addWidget(controls);
    layout->addWidget(buttons);

    // From here the dialog owns the editor as its child; the dialog is deleted on close because of
    // WA_DeleteOnClose, and the editor goes with it.
    ThemeEditor* e = editor.release();
    e->setParent(dialog); // lives until the answer has been handled
    e->saveButton_ = save;
    e->dialog_ = dialog;
    // Called once here so that the save button starts enabled or disabled to match the proposed
    // name, before any text has changed.
    e->controlTextDidChange();

    // Escape or closing the window ends the dialog with a code other than SaveAnswer, so the
    // finished handler treats it like Cancel.
    QObject::connect(save, &QPushButton::clicked, dialog,
                     [dialog] { dialog->done(ThemeEditor::SaveAnswer); });
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->done(ThemeEditor::CancelAnswer); });
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [e, completion = std::move(completion)](int answer) {
                         // The name is checked again: the list of themes may have changed
                         // while the dialog was open.
                         if (answer != ThemeEditor::SaveAnswer || !e->isValidThemeName())
                             return;
                         // makeTheme runs only after the name has passed validation, so a new
                         // theme gets its fresh id only when it is about to be stored.
                         const EditorTheme theme = e->makeTheme();
                         if (std::optional<Error> error = ThemeStore::saveCustomTheme(theme)) {
                             Alerts::current().presentError(*error, nullptr);
                             return;
                         }
                         if (completion)
                             completion(theme);
                     });

    // Not open(): it would make the dialog window-modal even without a window.
    e->nameField()->setFocus();
    // Focus is set before showing and the text is selected after, so typing replaces the whole
    // proposed name.
    dialog->show();
    e->nameField()->selectAll();
}
