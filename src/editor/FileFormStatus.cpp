/*
 * Builds two status-bar buttons, one for the document's text encoding and one for its kind of line
 * break, each with a popup menu. It places them in the controller's status bar before the syntax
 * item and attaches itself as the workspace's responder for the file-form commands.
 * refreshEncoding and refreshLineEndings read the document and the controller's QTextDocument to
 * set each button's text, visibility and checked item. They run at construction, on reload, and on
 * encoding or display-name changes; line endings are also recounted through a 250 ms single-shot
 * timer that textChanged starts. Menu actions call reopenWithEncoding on the document, or convert,
 * which rewrites the line breaks and recounts at once.
 */
#include "FileFormStatus.h"

#include "documents/DocumentTailLoader.h"

#include "EditorController.h"
#include "EditorWorkspaceView.h"
#include "ViewPosition.h"

#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "themes/ThemeAppliers.h"

#include <QActionGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Makes a flat, text-only button that opens its menu on press and never takes focus, so a click
// leaves the keyboard focus in the text.
QToolButton* statusButton(const QString& accessibleName) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    QFont font = button->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    // The text alone, like the labels beside it; underlined under the pointer.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px 4px; }"
                                         "QToolButton:hover { text-decoration: underline; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

// This array sets the order of the line-ending menu. Each item stores the enum's int value, which
// refreshLineEndings compares with the summary's dominant ending.
constexpr LineEnding allEndings[] = {LineEnding::LF, LineEnding::CRLF, LineEnding::CR};

} // namespace

FileFormStatus::FileFormStatus(EditorController* controller, QuorvelDocument* document)
    : QObject(controller)
    , controller_(controller)
    , document_(document)
    , recount_(new QTimer(this)) {
    encodingButton_ = statusButton(QStringLiteral("Text encoding"));
    lineEndingButton_ = statusButton(QStringLiteral("Line endings"));
    encodingMenu_ = new QMenu(encodingButton_);
    lineEndingMenu_ = new QMenu(lineEndingButton_);
    encodingButton_->setMenu(encodingMenu_);
    lineEndingButton_->setMenu(lineEndingMenu_);
    // A popup takes the pointer's events: the hover look is brought up to
    // date once it closes.
    for (QToolButton* button : {encodingButton_.data(), lineEndingButton_.data()})
        connect(button->menu(), &QMenu::aboutToHide, button, [button] {
            // Deferred one event-loop turn so the popup has closed before the pointer is checked.
            // WA_UnderMouse is then set from where the cursor really is, and the :hover underline
            // follows it.
            QTimer::singleShot(0, button, [button] {
                button->setAttribute(Qt::WA_UnderMouse, button->rect().contains(
                                                            button->mapFromGlobal(QCursor::pos())));
                button->update();
            });
        });
    fillEncodingMenu();
    fillLineEndingMenu();

    // The buttons sit in the status bar before the language.
    if (QWidget* bar = controller->statusBar())
        if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) {
            // `at` is the syntax item's index, or -1 when the row has no syntax item.
            const int at = row->indexOf(controller->syntaxStatus());
            // Example: with the syntax item at index 3, the encoding button goes in at 3, the
            // line-ending button at 4 and the spacing at 5, which pushes the syntax item to 6.
            // With no syntax item, all three are appended in the same order.
            row->insertWidget(at < 0 ? row->count() : at, encodingButton_, 0, Qt::AlignVCenter);
            row->insertWidget(at < 0 ? row->count() : at + 1, lineEndingButton_, 0,
                              Qt::AlignVCenter);
            row->insertSpacing(at < 0 ? row->count() : at + 2, 12);
        }
    // Attaching this object lets respondsTo, validate and perform receive the file-form menu
    // commands for this workspace.
    if (QWidget* workspace = controller->workspaceView())
        ResponderChain::attach(workspace, this);
    // The status line's colour, in every theme.
    auto colour = [this](const EditorTheme& theme) {
        // The buttons are QPointers and may already be deleted when a later theme is applied.
        for (QToolButton* button : {encodingButton_.data(), lineEndingButton_.data()}) {
            if (!button)
                continue;
            QPalette p = button->palette();
            p.setColor(QPalette::ButtonText, secondaryTextColor(theme.palette));
            button->setPalette(p);
        }
    };
    // Applied once now for the current theme, then registered to run again on each theme change.
    colour(controller->theme());
    ThemeAppliers::add(this, colour);

    // The line breaks are recounted a moment after lines come or go, or
    // after block formats change (a conversion and its undo); never per keystroke.
    recount_->setSingleShot(true);
    recount_->setInterval(250);
    connect(recount_, &QTimer::timeout, this, &FileFormStatus::refreshLineEndings);
    if (QTextDocument* text = controller->text()) {
        // The starting count for textChanged, which compares block counts before and after each
        // change.
        blockCount_ = text->blockCount();
        connect(text, &QTextDocument::contentsChange, this, &FileFormStatus::textChanged);
    }
    connect(document, &QuorvelDocument::textEncodingChanged, this,
            &FileFormStatus::refreshEncoding);
    connect(document, &QuorvelDocument::contentsReloaded, this, &FileFormStatus::refresh);
    // Saving under another format (rich text) changes what applies.
    connect(document, &Document::displayNameChanged, this, &FileFormStatus::refresh);
    refresh();
}

FileFormStatus::~FileFormStatus() {
    // Detaches only if the workspace still has this object attached, so a responder attached since
    // then is left alone.
    if (controller_)
        if (QWidget* workspace = controller_->workspaceView())
            if (ResponderChain::attached(workspace) == this)
                ResponderChain::detach(workspace);
}

void FileFormStatus::refresh() {
    refreshEncoding();
    refreshLineEndings();
}

void FileFormStatus::refreshEncoding() {
    if (!document_ || !encodingButton_)
        return;
    // Hex mode shows the button as Hexadecimal even when the document uses no text encoding; rich
    // text outside hex mode hides the button.
    const bool hex = document_->readingMode().isHex();
    const bool shown = hex || document_->usesTextEncoding();
    encodingButton_->setVisible(shown);
    if (!shown)
        return;
    QString title = QStringLiteral("Hexadecimal");
    if (!hex) {
        const DocumentTextEncoding& encoding = document_->textEncoding();
        const StringEncoding* known = StringEncoding::forId(encoding.encoding);
        // An encoding id with no known StringEncoding is shown as its number.
        title = known ? known->displayName() : QString::number(encoding.encoding);
        if (!encoding.bom.isEmpty())
            title += QStringLiteral(" with BOM");
    }
    encodingButton_->setText(title);
    // Only checkable items are touched, because the section header is an action too. In hex mode
    // nothing is checked; otherwise the item whose stored id equals the document's encoding is
    // checked.
    for (QAction* item : encodingMenu_->actions())
        if (item->isCheckable())
            item->setChecked(!hex &&
                             item->data().toULongLong() == document_->textEncoding().encoding);
}

void FileFormStatus::refreshLineEndings() {

    if (!document_ || !lineEndingButton_ || !controller_ || !controller_->text())
        return;
    const bool shown = document_->usesTextEncoding();
    lineEndingButton_->setVisible(shown);
    if (!shown)
        return;
    // Walks every line of the text, which is why edits reach this only through the timer.
    const LineEndingSummary summary = summarizeLineEndings(*controller_->text());
    const QString name = lineEndingName(summary.dominant);
    // For example, a text mostly in LF with some CRLF shows "Mixed (" plus the dominant ending's
    // name and ")", and no menu item is checked.
    lineEndingButton_->setText(summary.mixed ? QStringLiteral("Mixed (%1)").arg(name) : name);
    for (QAction* item : lineEndingMenu_->actions())
        item->setChecked(!summary.mixed && item->data().toInt() == int(summary.dominant));
}

void FileFormStatus::textChanged(int position, int removed, int added) {
    QTextDocument* text = controller_ ? controller_->text() : nullptr;
    if (!text)
        return;
    // A long text coming in is counted once, when all of it is in.
    if (DocumentTailLoader* loader = DocumentTailLoader::of(*text)) {
        blockCount_ = text->blockCount();
        recount_->stop();
        connect(loader, &DocumentTailLoader::finished, this, &FileFormStatus::refreshLineEndings,
                Qt::UniqueConnection);
        return;
    }
    const int blocks = text->blockCount();
    // `previous` is the block count before this change; blockCount_ now holds the new count.
    const int previous = std::exchange(blockCount_, blocks);
    // A small text is recounted after any change of lines or of their
    // formats (a conversion and its undo change as much as they cover). A
    // large one only after a change across several lines, so that typing,
    // Return included, never costs a walk over every line.
    constexpr int smallText = 20000;
    // The last character the insertion reached, clamped into the document; when nothing was added
    // it is `position` itself.
    const int last = std::clamp(position + added - 1, position, text->characterCount() - 1);
    // The number of block boundaries the inserted text crosses: inserting "a\nb\nc" gives a span
    // of 2.
    const int span = text->findBlock(last).blockNumber() - text->findBlock(position).blockNumber();
    // Removing as many characters as are added, as a format change over a range does, counts as
    // touching lines even when the block count stays the same.
    const bool lines = blocks != previous || (removed == added && removed > 0);
    // Example: in a 30000-block text, Return changes the count by 1 with a span of 0, so there is
    // no recount. The same Return in a 100-block text recounts. Pasting five lines into the large
    // text changes the count by 5 and recounts.
    if ((blocks < smallText && lines) || span > 1 || std::abs(blocks - previous) > 1)
        recount_->start();
}

void FileFormStatus::fillEncodingMenu() {
    encodingMenu_->addSection(QStringLiteral("Reopen with Encoding"));
    auto* group = new QActionGroup(encodingMenu_);
    // Only modes that request an encoding become menu items.
    for (const DocumentModeChoice& choice : QuorvelDocumentController::documentModes()) {
        const auto encoding = choice.mode.requestedEncoding();
        if (!encoding)
            continue;
        QAction* item = encodingMenu_->addAction(choice.title);
        item->setCheckable(true);
        // Stored as qulonglong so refreshEncoding can compare it with the document's encoding id
        // through toULongLong.
        item->setData(QVariant::fromValue<qulonglong>(*encoding));
        group->addAction(item);
        const StringEncoding::Id id = *encoding;
        connect(item, &QAction::triggered, this, [this, id] {
            if (!document_)
                return;
            // The caret and the scroll position stay where they were.
            const ViewPosition position(controller_ ? controller_->textView() : nullptr);
            document_->reopenWithEncoding(id, [this, position](bool reopened) {
                if (reopened)
                    position.restore();
                // Runs even on failure, so the check mark returns to the document's real encoding
                // after the triggered item checked itself.
                refreshEncoding();
            });
        });
    }
    encodingMenu_->setToolTipsVisible(true);
}

void FileFormStatus::fillLineEndingMenu() {
    auto* group = new QActionGroup(lineEndingMenu_);
    for (LineEnding ending : allEndings) {
        QAction* item = lineEndingMenu_->addAction(lineEndingTitle(ending));
        item->setCheckable(true);
        item->setData(int(ending));
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, ending] { convert(ending); });
    }
}

void FileFormStatus::convert(LineEnding ending) {
    // Rich text and any other document without a text encoding are left unconverted.
    if (!controller_ || !controller_->text() || !document_ || !document_->usesTextEncoding())
        return;
    convertLineEndings(*controller_->text(), ending);
    // Recounted at once, not through the timer, so the button shows the new ending straight away.
    refreshLineEndings();
}

bool FileFormStatus::respondsTo(CommandId command) const {
    // Claims every command whose table row names FileForm as its owner.
    return CommandTable::row(command).owner == CommandOwner::FileForm;
}

bool FileFormStatus::validate(CommandId command, QAction*) const {
    if (!document_)
        return false;
    // Reopening needs a local file to read again, and it is offered in hex mode too.
    if (command == CommandId::ReopenWithEncoding)
        return document_->fileURL().isLocalFile() &&
               (document_->usesTextEncoding() || document_->readingMode().isHex());
    return document_->usesTextEncoding();
}

void FileFormStatus::perform(CommandId command, QAction*) {
    // Every FileForm command other than ReopenWithEncoding opens the line-ending menu. A hidden
    // button opens nothing.
    QToolButton* button =
        command == CommandId::ReopenWithEncoding ? encodingButton_ : lineEndingButton_;
    if (button && button->isVisible())
        button->showMenu();
}
