/*
 * Builds a two-row search bar: a find row, and a replace row that stays hidden unless showFind
 * asks for it. Every search goes through recomputeMatches. It gives the field text and the case
 * setting to the session, has the session find all matches, and passes the match start offsets
 * with the query length to the view for marking. Navigation and replacing read the session's match
 * list and the view's cursor through TextSearch. Text edits schedule a recompute for the next
 * event-loop turn, and findNext and findPrevious run it early if one is still pending.
 */
#include "FindBar.h"

#include "EditorSession.h"
#include "EditorTextView.h"
#include "TextSearch.h"

#include "platform/CommandTable.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A fixed-size, auto-raised arrow button whose tip is also its accessible name.
QToolButton* arrowButton(Qt::ArrowType arrow, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFixedSize(24, 22);
    return b;
}
} // namespace

FindBar::FindBar(EditorSession& session, EditorTextView* view, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , view_(view) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(4);

    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(6);
    findField_ = new QLineEdit(this);
    findField_->setPlaceholderText(QStringLiteral("Find"));
    findField_->setAccessibleName(QStringLiteral("Find"));
    findField_->setClearButtonEnabled(true);
    previous_ = arrowButton(Qt::LeftArrow, QStringLiteral("Find Previous"), this);
    next_ = arrowButton(Qt::RightArrow, QStringLiteral("Find Next"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match Case"), this);
    wrapAround_ = new QCheckBox(QStringLiteral("Wrap Around"), this);
    // Wrap Around starts on.
    wrapAround_->setChecked(true);
    count_ = new QLabel(this);
    count_->setMinimumWidth(90);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    findRow->addWidget(findField_, 1);
    findRow->addWidget(count_);
    findRow->addWidget(previous_);
    findRow->addWidget(next_);
    findRow->addWidget(matchCase_);
    findRow->addWidget(wrapAround_);
    findRow->addWidget(done_);
    column->addLayout(findRow);

    replaceRow_ = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(replaceRow_);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(6);
    replaceField_ = new QLineEdit(replaceRow_);
    replaceField_->setPlaceholderText(QStringLiteral("Replace"));
    replaceField_->setAccessibleName(QStringLiteral("Replace"));
    replaceButton_ = new QPushButton(QStringLiteral("Replace"), replaceRow_);
    replaceAllButton_ = new QPushButton(QStringLiteral("All"), replaceRow_);
    replaceAllButton_->setToolTip(QStringLiteral("Replace All"));
    replaceRow->addWidget(replaceField_, 1);
    replaceRow->addWidget(replaceButton_);
    replaceRow->addWidget(replaceAllButton_);
    column->addWidget(replaceRow_);
    // Hidden until showFind(true).
    replaceRow_->hide();

    connect(findField_, &QLineEdit::textEdited, this, &FindBar::searchTextEdited);
    connect(findField_, &QLineEdit::returnPressed, this, [this] {
        // Shift+Return searches backwards.
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
    });
    connect(replaceField_, &QLineEdit::returnPressed, this, &FindBar::replace);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(replaceButton_, &QPushButton::clicked, this, &FindBar::replace);
    connect(replaceAllButton_, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(done_, &QPushButton::clicked, this, &FindBar::closeBar);
    // Changing the case setting changes which matches exist, so they are recomputed at once. Wrap
    // Around has no connection because it only affects navigation.
    connect(matchCase_, &QCheckBox::toggled, this, [this] { recomputeMatches(); });
    auto* escape = new QShortcut(CommandTable::shortcut(CommandId::CloseFindBar), this);
    // Escape works wherever the focus is inside the bar, not only in the find field.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::closeBar);
    // Any change to the text can move or remove matches; scheduleRecompute merges many changes
    // into one search.
    if (view_)
        connect(view_->document(), &QTextDocument::contentsChanged, this,
                &FindBar::scheduleRecompute);
    hide();
}

void FindBar::showFind(bool replace) {
    if (view_) {
        const QTextCursor c = view_->textCursor();
        const QString selected = c.selectedText();
        // A selection that spans lines is not taken, because the field holds one line; QTextCursor
        // reports line breaks as U+2029 or U+2028.
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator) &&
            !selected.contains(QChar::LineSeparator))
            findField_->setText(selected);
    }
    replaceRow_->setVisible(replace);
    show();
    findField_->setFocus(Qt::ShortcutFocusReason);
    findField_->selectAll();
    // Runs after show(), so isVisible() is true and the view receives the matches to mark.
    recomputeMatches();
}

const std::vector<int>& FindBar::matches() const {
    return session_.findMatches();
}

void FindBar::closeBar() {
    hide();
    session_.clearFindMatches();
    if (view_) {
        // An empty match list removes the marks from the text.
        view_->setFindMatches({}, 0);
        view_->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT closed();
}

bool FindBar::isReplaceShown() const {
    return isVisible() && replaceRow_->isVisible();
}

void FindBar::scheduleRecompute() {
    // A hidden bar marks nothing, so edits need no recompute; a pending recompute already covers
    // this change.
    if (!isVisible() || recomputePending_)
        return;
    recomputePending_ = true;
    // Deferred to the next event-loop turn, so a burst of contentsChanged signals from one edit
    // runs a single search.
    QTimer::singleShot(0, this, [this] {
        recomputePending_ = false;
        recomputeMatches();
    });
}

void FindBar::recomputeMatches() {
    if (!view_)
        return;
    session_.setFindQuery(findField_->text(), matchCase_->isChecked());
    session_.findAll();
    // When the bar is hidden, the view gets no matches, though the session still holds them.
    view_->setFindMatches(isVisible() ? session_.findMatches() : std::vector<int>{},
                          int(findField_->text().size()));
    updateCount();
}

void FindBar::updateCount(bool notFound) {
    if (findField_->text().isEmpty()) {
        count_->clear();
    } else if (matches().empty() || notFound) {
        count_->setText(QStringLiteral("Not found"));
    } else {
        count_->setText(matches().size() == 1
                            ? QStringLiteral("1 match")
                            : QString::number(qulonglong(matches().size())) % u" matches");
    }
}

void FindBar::searchTextEdited() {
    recomputeMatches();
    if (!view_ || matches().empty())
        return;
    const QTextCursor c = view_->textCursor();
    // The selection follows the typing. The fourth argument is true here and false in findNext;
    // that is the only difference between the two calls.
    if (const auto at = TextSearch::nextMatch(matches(), c.selectionStart(), c.selectionEnd(), true,
                                              wrapAround_->isChecked()))
        selectMatch(*at);
}

void FindBar::findNext() {
    if (!view_)
        return;
    // A pending recompute means the list is out of date after an edit, and an empty list may mean
    // no search has run yet, so the matches are refreshed first.
    if (recomputePending_ || matches().empty())
        recomputeMatches();
    const QTextCursor c = view_->textCursor();
    const auto at = TextSearch::nextMatch(matches(), c.selectionStart(), c.selectionEnd(), false,
                                          wrapAround_->isChecked());
    if (at)
        selectMatch(*at);
    updateCount(!at);
}

void FindBar::findPrevious() {
    if (!view_)
        return;
    if (recomputePending_ || matches().empty())
        recomputeMatches();
    const QTextCursor c = view_->textCursor();
    // previousMatch needs only the selection start.
    const auto at =
        TextSearch::previousMatch(matches(), c.selectionStart(), wrapAround_->isChecked());
    if (at)
        selectMatch(*at);
    updateCount(!at);
}

void FindBar::selectMatch(int position) {
    QTextCursor c = view_->textCursor();
    c.setPosition(position);
    // Selects the query's length from the match start: a match at 120 for "foo" selects 120 to
    // 123.
    c.setPosition(position + int(findField_->text().size()), QTextCursor::KeepAnchor);
    view_->setTextCursor(c);
    view_->ensureCursorVisible();
}

bool FindBar::selectionIsMatch() const {
    const QTextCursor c = view_->textCursor();
    if (!c.hasSelection() || findField_->text().isEmpty())
        return false;
    const Qt::CaseSensitivity cs =
        matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replace acts only when the selection equals the query under the current case setting, so an
    // unrelated selection is never overwritten.
    return QString::compare(c.selectedText(), findField_->text(), cs) == 0;
}

void FindBar::replace() {
    if (!view_ || view_->isReadOnly())
        return;
    if (selectionIsMatch()) {
        QTextCursor c = view_->textCursor();
        // Without a matching selection, replace only moves to the next match: the first press
        // selects a match and the second replaces it.
        c.insertText(replaceField_->text());
        view_->setTextCursor(c);
        recomputeMatches();
    }
    // Always moves on, so repeated presses walk through the text.
    findNext();
}

int FindBar::replaceAll() {
    if (!view_ || view_->isReadOnly())
        return 0;
    recomputeMatches();
    // Copied: the replacements change the text the session's matches are of.
    const std::vector<int> matches = this->matches();
    if (matches.empty())
        return 0;
    const int length = int(findField_->text().size());
    const QString replacement = replaceField_->text();
    QTextCursor c(view_->document());
    // One edit block makes the whole replace-all a single undo step.
    c.beginEditBlock();
    // Replaces from the last match back so earlier offsets stay valid. Example: with matches at 5
    // and 20, replacing "ab" with "xyz" at 5 first would move the second match to 21.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        c.setPosition(*it);
        c.setPosition(*it + length, QTextCursor::KeepAnchor);
        c.insertText(replacement);
    }
    c.endEditBlock();
    const int count = int(matches.size());
    // Recomputed on the new text; the label then shows the number replaced instead of the match
    // count.
    recomputeMatches();
    count_->setText(count == 1 ? QStringLiteral("1 replaced")
                               : QString::number(count) % u" replaced");
    return count;
}

void FindBar::setDividerColor(const QColor& color) {
    dividerColor_ = color;
    update();
}

void FindBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    // Drawn after the normal painting, across the bottom pixel row.
    p.fillRect(QRect(0, height() - 1, width(), 1), dividerColor_);
}
