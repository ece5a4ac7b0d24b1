#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QTextCharFormat>

#include <optional>

class CodeEditing;
class EditorSession;
class EditorTextView;

// Brings the source settings (SourceSettings) to one editor view whose
// document is not rich text, at once whenever they change: the chosen font
// over the whole text and the typing attributes, the chosen wrapping (the
// window applies it: wrappingChosen), and the tab width of the indentation
// the view uses (CodeEditing: the file's own when it shows one) times the
// advance of a space. Rich text keeps its own fonts, wrapping and tab stops.
//
// The font is display only for such documents (saving writes characters):
// it does not make the document edited, and a document without undo history
// gets none from it. One with a history gets the change as one more undo step
// (Qt keeps no format change out of a history it records).
class SourceWindowSettings : public QObject {
    Q_OBJECT
public:
    // `view` shows `session` and keys in it follow `editing`; the session and
    // `editing` must outlive the object.
    SourceWindowSettings(EditorSession& session, EditorTextView* view, const CodeEditing& editing,
                         QObject* parent = nullptr);

    // Applies what changed since the window last applied it.
    void apply();
    // After a read replaced the text (in the default font): all again.
    void textReplaced();
    // The tab width for the window's current language and file.
    void applyTabWidth();
    // After a colouring pass (every edit of a short text): the tab width
    // again only when the language or the font where the text starts is not
    // the one it was last set for.
    void followTabWidth();

Q_SIGNALS:
    // The settings ask for lines wrapped at the view's width, or not.
    void wrappingChosen(bool wrapping);
    // The chosen font went over the text and the typing attributes.
    void fontApplied();

private:
    bool isSource() const;
    void applyFont();
    // The font's family and size over the whole text, without an edit.
    void changeWholeText(const QTextCharFormat& change);
    // The font of the text's first character.
    QFont startFont() const;
    // Whether the text's first character has the family and size of `font`.
    bool startsInFont(const QFont& font) const;
    void applyWrapping();

    EditorSession& session_;
    QPointer<EditorTextView> view_; // gone with its window
    const CodeEditing& editing_;
    std::optional<QFont> appliedFont_;
    std::optional<bool> appliedWrapping_;
    // The language and the starting font the tab width was last set for.
    struct TabWidthInputs {
        QString language;
        QFont font;
        bool operator==(const TabWidthInputs&) const = default;
    };
    TabWidthInputs tabWidthInputs() const;
    std::optional<TabWidthInputs> tabWidthSetFor_;
};
