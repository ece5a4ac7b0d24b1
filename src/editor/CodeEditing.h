#pragma once

#include "syntax/LanguageEditing.h"

#include "platform/CommandTable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class EditorSession;
class EditorTextView;
class QKeyEvent;

// The code-editing habits of a view whose document is not rich text: Return
// keeps the line's indentation (one level more after a line that opens a
// block), Tab and Shift+Tab indent and outdent, and the line commands of the
// Edit menu (comment, duplicate, move, delete, shift lines). The indentation
// follows the file when it shows one, else the one chosen for the language
// (SourceSettings, the language's default unless the user chose another).
class CodeEditing : public QObject {
    Q_OBJECT
public:
    // Keys typed into `view` (the session's) follow the habits. The session
    // must outlive the object.
    CodeEditing(EditorSession& session, EditorTextView* view, QObject* parent = nullptr);

    // Whether the habits apply: the session's document is plain text, source,
    // hexadecimal or a property list (rich text keeps the text view's own
    // behaviour, and so does a session without a document).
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

    EditorSession& session_;
    QPointer<EditorTextView> view_; // gone with its window
    std::optional<Indentation> detected_;
};
