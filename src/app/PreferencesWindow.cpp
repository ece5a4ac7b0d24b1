/*
 * Builds a Settings window whose controls mirror SourceSettings: font family and size, line
 * wrapping, and indentation per language. Each control's change signal writes straight into
 * SourceSettings, while refresh() and showIndentation() load stored values into the controls. The
 * refreshing_ flag is held true while values load, so those programmatic changes are not written
 * back. Choosing a language only loads that language's indentation; editing the kind or width
 * stores it for the language shown.
 */
#include "PreferencesWindow.h"

#include "documents/SourceFont.h"
#include "editor/FormattingCommands.h"
#include "editor/SourceSettings.h"
#include "syntax/LanguageCatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("preferencesWindow"));
    // Closing the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose);

    family_ = new QComboBox;
    // Index 0 is the system monospace entry and stands for an empty stored family. The system
    // fixed font's own family is removed from the sorted list so it is not offered twice.
    family_->addItem(FormattingCommands::SystemMonospace);
    const QString monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QStringList families = QFontDatabase::families();
    families.removeAll(monospace);
    families.removeDuplicates();
    families.sort();
    family_->addItems(families);
    family_->setAccessibleName(QStringLiteral("Font family"));
    size_ = new QSpinBox;
    size_->setRange(int(SourceFont::MinimumSize), int(SourceFont::MaximumSize));
    size_->setAccessibleName(QStringLiteral("Font size"));
    // A typed size is applied once it is confirmed, not at every digit.
    size_->setKeyboardTracking(false);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(family_, 1);
    fontRow->addWidget(size_);

    wrap_ = new QCheckBox(QStringLiteral("Wrap long lines"));

    language_ = new QComboBox;
    language_->addItems(selectableLanguages());
    language_->setAccessibleName(QStringLiteral("Language"));
    kind_ = new QComboBox;
    kind_->addItems({QStringLiteral("Spaces"), QStringLiteral("Tabs")});
    kind_->setAccessibleName(QStringLiteral("Indent with"));
    width_ = new QSpinBox;
    width_->setRange(1, SourceSettings::MaximumIndentationWidth);
    width_->setAccessibleName(QStringLiteral("Indentation width"));
    auto* indentRow = new QHBoxLayout;
    indentRow->addWidget(kind_);
    indentRow->addWidget(new QLabel(QStringLiteral("Width:")));
    indentRow->addWidget(width_);
    indentRow->addStretch(1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Font:"), fontRow);
    form->addRow(QString(), wrap_);
    form->addRow(QStringLiteral("Indentation of:"), language_);
    form->addRow(QString(), indentRow);
    auto* note = new QLabel(
        QStringLiteral("For plain-text and source files. A file that already indents in its "
                       "own way keeps it."));
    note->setWordWrap(true);
    QFont small = note->font();
    // The note is drawn at 90% of the default size; for example, 13 pt becomes 11.7 pt.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(note);
    column->addStretch(1);
    setMinimumWidth(420);

    // activated fires only on a user's choice, so refresh's setCurrentIndex never stores a family.
    // Choosing index 0 stores an empty family.
    connect(family_, &QComboBox::activated, this, [this](int index) {
        if (!refreshing_)
            SourceSettings::setFontFamily(index <= 0 ? QString() : family_->itemText(index));
    });
    connect(size_, &QSpinBox::valueChanged, this, [this](int size) {
        if (!refreshing_)
            SourceSettings::setFontSize(size);
    });
    connect(wrap_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            SourceSettings::setWrapping(on);
    });
    // Changing the language only loads that language's values; the guard in showIndentation stops
    // the kind and width signals from storing them back.
    connect(language_, &QComboBox::currentIndexChanged, this, [this] { showIndentation(); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { storeIndentation(); });
    connect(width_, &QSpinBox::valueChanged, this, [this] { storeIndentation(); });

    // Python is selected if the list has it, otherwise the first language. The signal connected
    // above runs showIndentation before refresh is called.
    const int python = language_->findText(QStringLiteral("Python"));
    language_->setCurrentIndex(python >= 0 ? python : 0);
    refresh();
}

void PreferencesWindow::showEvent(QShowEvent* event) {
    // Reloads on every show, so settings changed while the window was hidden appear.
    refresh();
    QWidget::showEvent(event);
}

void PreferencesWindow::refresh() {
    // QScopedValueRollback restores the earlier value on exit, so the nested guard in
    // showIndentation leaves refreshing_ true until refresh itself ends.
    QScopedValueRollback<bool> guard(refreshing_, true);
    const QString family = SourceSettings::fontFamily();
    // An empty family, or one missing from the list (findText gives -1), selects the system
    // monospace entry at index 0.
    const int index = family.isEmpty() ? 0 : family_->findText(family, Qt::MatchExactly);
    family_->setCurrentIndex(index > 0 ? index : 0);
    const QFont font = SourceSettings::font();
    // Without a stored size, the current font's size is used: its pixel size if it is set in
    // pixels, otherwise its point size. std::lround then rounds half away from zero, so 12.5
    // becomes 13.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    size_->setValue(int(std::lround(SourceSettings::fontSize().value_or(size))));
    // Wrapping is on unless a stored value turns it off.
    wrap_->setChecked(SourceSettings::wrapping().value_or(true));
    showIndentation();
}

void PreferencesWindow::showLanguage(const QString& language) {
    // An unknown name leaves the selection as it was.
    const int index = language_->findText(language, Qt::MatchExactly);
    if (index >= 0)
        language_->setCurrentIndex(index);
}

void PreferencesWindow::showIndentation() {
    QScopedValueRollback<bool> guard(refreshing_, true);
    const Indentation indentation = SourceSettings::indentation(language_->currentText());
    kind_->setCurrentIndex(indentation.tabs ? 1 : 0);
    width_->setValue(indentation.width);
}

void PreferencesWindow::storeIndentation() {
    if (refreshing_)
        return;
    // Index 1 of kind_ is Tabs, following the order in which the items were added.
    SourceSettings::setIndentation(language_->currentText(),
                                   Indentation{kind_->currentIndex() == 1, width_->value()});
}
