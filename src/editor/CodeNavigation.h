#pragma once

#include "BracketMatching.h"

#include "platform/CommandTable.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class EditorController;

// Moving around code in an editor window: Edit › Go to Line… asks for "line"
// or "line:column" (a line past the end goes to the last line; anything else
// is asked for again with the text kept and what is expected), and the
// brackets: the bracket at the caret and its partner are marked, and Jump to
// Matching Bracket moves the caret to the partner. Brackets in comments and
// strings of the window's colouring do not count.
class CodeNavigation : public QObject {
    Q_OBJECT
public:
    explicit CodeNavigation(EditorController& controller);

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

private:
    std::optional<BracketMatching::Pair> findPair() const;

    EditorController& controller_;
    QTimer markTimer_;
    std::optional<BracketMatching::Pair> marked_;
};
