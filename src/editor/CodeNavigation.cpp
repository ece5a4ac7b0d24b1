/*
 * Marks the bracket at the caret and its partner, and answers Go to Line and Jump to Matching
 * Bracket for one text view. Caret moves, text edits and each finished colouring pass all restart
 * one single-shot timer, so markBrackets runs once per turn of the event loop. markBrackets stores
 * the pair it found in marked_, and currentPair reuses that pair unless the timer is still
 * pending. Go to Line runs as an asynchronous alert with a line field. An answer that does not
 * parse opens the alert again, with the text kept and the problem named.
 */
#include "CodeNavigation.h"

#include "AlertPresenter.h"
#include "EditorSession.h"
#include "EditorTextView.h"
#include "HighlightScheduler.h"
#include "LineCommands.h"

#include "platform/Alerts.h"

#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// Shown alone on the first question, and after the problem's sentence when the question is asked
// again.
const QString ExpectedText = QStringLiteral(
    "Type a line number, or a line and a column as line:column (such as 12 or 12:5).");

} // namespace

CodeNavigation::CodeNavigation(EditorSession& session, EditorTextView* view,
                               const AlertPresenter& window, QObject* parent)
    : QObject(parent)
    , session_(session)
    , view_(view)
    , window_(window) {
    // Starting an active single-shot timer restarts it, so any number of changes before the event
    // loop runs give one timeout.
    markTimer_.setSingleShot(true);
    markTimer_.setInterval(0);
    connect(&markTimer_, &QTimer::timeout, this, &CodeNavigation::markBrackets);
    if (view) {
        // One search per turn of the event loop, however many changes came.
        const auto later = [this] { markTimer_.start(); };
        connect(view, &QTextEdit::cursorPositionChanged, this, later);
        connect(view, &QTextEdit::textChanged, this, later);
        // The script highlighter's strings and comments come later.
        connect(&session.highlightScheduler(), &HighlightScheduler::coloured, this, later);
    }
}

// Marks again at once, so the pair already on screen takes the new theme's colour without waiting
// for the caret to move.
void CodeNavigation::setTheme(const EditorTheme& theme) {
    theme_ = theme;
    markBrackets();
}

// Go to Line is offered whenever a view exists; Jump to Matching Bracket only while the caret has
// a pair.
bool CodeNavigation::validate(CommandId command) const {
    if (!view_)
        return false;
    if (command == CommandId::JumpToMatchingBracket)
        return currentPair().has_value();
    return true;
}

void CodeNavigation::perform(CommandId command) {
    if (!validate(command))
        return;
    if (command == CommandId::GoToLine)
        askForLine();
    else if (command == CommandId::JumpToMatchingBracket)
        jumpToMatchingBracket();
}

// The placeholder shows the caret's place with both numbers counted from 1. A caret at the start
// of the third line reads "3:1", since blockNumber 2 and positionInBlock 0 each get one added.
void CodeNavigation::askForLine(const QString& typed, const QString& problem) {
    EditorTextView* view = view_;
    if (!view)
        return;
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("goToLineField"));
    const QTextCursor caret = view->textCursor();
    field->setPlaceholderText(
        QStringLiteral("%1:%2").arg(caret.blockNumber() + 1).arg(caret.positionInBlock() + 1));
    field->setText(typed);
    // Selecting the kept answer lets the next keystroke replace it instead of adding to it.
    field->selectAll();
    field->setMinimumWidth(220);
    AlertRequest request;
    request.messageText = QStringLiteral("Go to Line");
    request.informativeText = problem.isEmpty() ? ExpectedText : problem + u' ' + ExpectedText;
    request.buttons = {QStringLiteral("Go"), QStringLiteral("Cancel")};
    // A question that repeats after a bad answer uses the warning style, and its text begins with
    // the problem.
    request.style = problem.isEmpty() ? AlertStyle::Informational : AlertStyle::Warning;
    request.accessoryView = field;
    // The alert answers later, so the field and this object are both held through QPointer; either
    // may be gone by then, and the callback then does nothing.
    QPointer<QLineEdit> answer(field);
    QPointer<CodeNavigation> self(this);
    window_.runAlert(request, [self, answer](int button) {
        // Button 0 is "Go", the first of the request's buttons. Cancel or any other index leaves
        // the caret where it is.
        if (!self || !answer || button != 0)
            return;
        const QString text = answer->text();
        // A failed answer asks again with the same text. Blank or space-only input gets its own
        // message instead of quoting empty quotation marks.
        if (!self->goToLine(text))
            self->askForLine(text, text.trimmed().isEmpty()
                                       ? QStringLiteral("No line was given.")
                                       : QStringLiteral("“%1” is not a line number.").arg(text));
    });
}

bool CodeNavigation::goToLine(const QString& text) {
    EditorTextView* view = view_;
    // The parser returns a (line, column) pair or nothing. Nothing, or a vanished view, gives
    // false and the caret does not move.
    const auto place = LineCommands::parseLineColumn(text);
    if (!view || !place)
        return false;
    QTextCursor cursor = view->textCursor();
    LineCommands::goToLine(cursor, place->first, place->second);
    view->setTextCursor(cursor);
    view->scrollCaretIntoView();
    // Focus goes back to the text, which the alert's field held while it was open.
    view->setFocus(Qt::OtherFocusReason);
    return true;
}

std::optional<BracketMatching::Pair> CodeNavigation::currentPair() const {
    // The menu asks at every shortcut: the marks' search is not run again.
    return markTimer_.isActive() ? findPair() : marked_;
}

// Searches the document afresh. A selection never has a pair, and the quiet predicate lets the
// matcher skip brackets that the session's colouring puts in comments or strings.
std::optional<BracketMatching::Pair> CodeNavigation::findPair() const {
    EditorTextView* view = view_;
    if (!view)
        return std::nullopt;
    const QTextCursor cursor = view->textCursor();
    if (cursor.hasSelection())
        return std::nullopt;
    const HighlightScheduler* scheduler = &session_.highlightScheduler();
    const BracketMatching::Quiet quiet = [scheduler](int position) {
        return scheduler->isInCommentOrString(position);
    };
    return BracketMatching::matchAt(*view->document(), cursor.position(), quiet);
}

// Stopping the timer first matters because this also runs directly, from setTheme or from outside.
// A pending timeout would otherwise search a second time for nothing.
void CodeNavigation::markBrackets() {
    markTimer_.stop();
    // marked_ is set before the view check, so currentPair's cached answer is never older than the
    // last marking.
    marked_ = findPair();
    EditorTextView* view = view_;
    if (!view)
        return;
    QList<QTextEdit::ExtraSelection> marks;
    if (const auto& pair = marked_) {
        // The theme's selection colour, a little deeper: two marked
        // characters stand out from the band of the caret's line.
        const QColor selection = colorForRole(theme_.palette, Role::selection);
        // Light themes deepen the selection colour by 15 percent and dark themes lighten it by 25
        // percent, so the marks differ from the selection band in both.
        const QColor tint = theme_.isLight ? selection.darker(115) : selection.lighter(125);
        for (const int position : {pair->bracket, pair->partner}) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(view->document());
            // Each mark covers exactly one character, the bracket from position to position + 1.
            mark.cursor.setPosition(position);
            mark.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
            mark.format.setBackground(tint);
            marks.append(mark);
        }
    }
    // setExtraSelections replaces the view's whole list. When there was nothing and still is
    // nothing, the call and its repaint are skipped.
    if (marks.isEmpty() && view->extraSelections().isEmpty())
        return;
    view->setExtraSelections(marks);
}

// Example with "(a)": the bracket is at 0 and its partner at 2. A caret at 1 is right after the
// bracket, so it goes to 3, right after the partner; any other caret goes to 2, before the
// partner.
bool CodeNavigation::jumpToMatchingBracket() {
    EditorTextView* view = view_;
    const auto pair = currentPair();
    if (!view || !pair)
        return false;
    // A caret after the bracket lands after the partner, one before it
    // before the partner: jumping again comes back.
    const bool after = view->textCursor().position() == pair->bracket + 1;
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(pair->partner + (after ? 1 : 0));
    view->setTextCursor(cursor);
    view->scrollCaretIntoView();
    return true;
}
