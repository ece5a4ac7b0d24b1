#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;

// The Settings window: the font, indentation and wrapping of source files
// (documents that are not rich text). Every change is stored at once
// (SourceSettings) and reaches the open windows at once.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);

    QComboBox* fontFamily() const { return family_; }
    QSpinBox* fontSize() const { return size_; }
    QCheckBox* wrapping() const { return wrap_; }
    QComboBox* language() const { return language_; }
    QComboBox* indentKind() const { return kind_; }
    QSpinBox* indentWidth() const { return width_; }

    // Shows the stored values (also done when the window is shown).
    void refresh();
    // Shows the indentation of `language` (a name of the language list).
    void showLanguage(const QString& language);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showIndentation();
    void storeIndentation();

    QComboBox* family_ = nullptr;
    QSpinBox* size_ = nullptr;
    QCheckBox* wrap_ = nullptr;
    QComboBox* language_ = nullptr;
    QComboBox* kind_ = nullptr;
    QSpinBox* width_ = nullptr;
    bool refreshing_ = false;
};
