#pragma once

#include "BracketMatching.h"

#include "platform/CommandTable.h"
#include "themes/EditorTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class AlertPresenter;
class EditorSession;
class EditorTextView;

// Moving around code in an editor view: Edit › Go to Line… asks for "line"
// or "line:column" (a line past the end goes to the last line; anything else
// is asked for again with the text kept and what is expected), and the
// brackets: the bracket at the caret and its partner are marked, and Jump to
// Matching Bracket moves the caret to the partner. Brackets in comments and
// strings of the session's colouring do not count.
class CodeNavigation : public QObject {
    Q_OBJECT
public:
    // `view` shows `session`; the question of Go to Line… is asked in
    // `window`. The session and the window must outlive the object.
    CodeNavigation(EditorSession& session, EditorTextView* view, const AlertPresenter& window,
                   QObject* parent = nullptr);

    // GoToLine and JumpToMatchingBracket.
    bool validate(CommandId command) const;
    void perform(CommandId command);

    // The prompt of Go to Line…; `typed` is the text its field starts with
    // and `problem` what was wrong with the last answer (empty at first).
    void askForLine(const QString& typed = {}, const QString& problem = {});
    // Goes to the place `text` names; false (nothing moves) when it names none.
    bool goToLine(const QString& text);

    // The bracket pair at the caret (the marked one, unless the caret or the
    // text changed since the marks were made).
    std::optional<BracketMatching::Pair> currentPair() const;
    // Marks the pair at the caret now (otherwise done once the caret or the
    // text stops changing in the current turn of the event loop).
    void markBrackets();
    // Moves the caret to the partner of the bracket at the caret, on the same
    // side of it as the caret is of the bracket; false without a pair.
    bool jumpToMatchingBracket();

    // The theme the marks take their colour from (its selection colour, a
    // little deeper); the pair is marked again in it.
    void setTheme(const EditorTheme& theme);

private:
    std::optional<BracketMatching::Pair> findPair() const;

    EditorSession& session_;
    QPointer<EditorTextView> view_; // gone with its window
    const AlertPresenter& window_;
    EditorTheme theme_;
    QTimer markTimer_;
    std::optional<BracketMatching::Pair> marked_;
};
