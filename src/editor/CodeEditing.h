#pragma once

#include "syntax/LanguageEditing.h"

#include "platform/CommandTable.h"

#include <QObject>
#include <QString>

#include <optional>

class EditorController;
class QKeyEvent;

// The code-editing habits of a window whose document is not rich text: Return
// keeps the line's indentation (one level more after a line that opens a
// block), Tab and Shift+Tab indent and outdent, and the line commands of the
// Edit menu (comment, duplicate, move, delete, shift lines). The indentation
// follows the file when it shows one, else the one chosen for the language
// (SourceSettings, the language's default unless the user chose another).
class CodeEditing : public QObject {
    Q_OBJECT
public:
    explicit CodeEditing(EditorController& controller);

    // Whether the habits apply: the window's document is plain text, source,
    // hexadecimal or a property list (rich text keeps the text view's own
    // behaviour, and so does a window without a document).
    bool isActive() const;
    Indentation indentation() const;
    // Reads the indentation the text uses; after the text was replaced.
    void detectIndentation();

    // The line commands (ToggleComment … ShiftLeft).
    bool validate(CommandId command) const;
    void perform(CommandId command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QKeyEvent* event);
    QString language() const;

    EditorController& controller_;
    std::optional<Indentation> detected_;
};
