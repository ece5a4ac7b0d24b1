/*
 * Keeps an editor's per-document state around a caller-owned QTextDocument. It creates the colour
 * overlay and highlight scheduler as children, updates the line-start table on each contents
 * change, and turns the scheduler's language decision into status and tooltip text. Every pass
 * goes through highlight(), which a closed session ignores and an installed highlighter replaces.
 * A find query is only stored until findAll searches the raw text.
 */
#include "EditorSession.h"

#include "HighlightScheduler.h"
#include "LineTable.h"
#include "SyntaxSelection.h"
#include "TemporaryColors.h"
#include "TextSearch.h"

#include "documents/DocumentReading.h"
#include "documents/QuorvelDocument.h"
#include "syntax/LanguageCatalog.h"

#include <QTextDocument>

#include <algorithm>

EditorSession::EditorSession(QTextDocument* text, QObject* parent)
    : QObject(parent)
    , text_(text)
    , languageSelection_(automaticSelection) {
    // Both objects are created before the null check, so temporaryColors() and
    // highlightScheduler() can dereference them even without text.
    colors_ = new TemporaryColors(text, this);
    scheduler_ = new HighlightScheduler(*this);
    connect(scheduler_, &HighlightScheduler::languageDecided, this, &EditorSession::noteLanguage);
    if (!text)
        return;
    lineStarts_ = LineTable::lineStarts(text->toRawText());
    // contentsChange reports position, removed and added counts for the line table, before
    // contentsChanged fires.
    connect(text, &QTextDocument::contentsChange, this, &EditorSession::followLines);
    // After the change is complete (and reported to the layout): the pass
    // the scheduler decides on.
    connect(text, &QTextDocument::contentsChanged, scheduler_, &HighlightScheduler::textDidChange);
}

EditorSession::~EditorSession() = default;

void EditorSession::setDocument(Document* document) {
    if (document_ == document)
        return;
    // Dropping the old connection stops a previously set document's renames from running passes
    // here.
    disconnect(fileURLConnection_);
    document_ = document;
    // A rename or a save under another name can change the language.
    if (document)
        fileURLConnection_ =
            connect(document, &Document::fileURLChanged, this, &EditorSession::highlight);
}

std::optional<DocumentLanguageFacts> EditorSession::languageFacts() const {
    // Only a QuorvelDocument yields facts; any other Document, or none, gives nullopt.
    if (auto* document = qobject_cast<QuorvelDocument*>(document_.data()))
        return DocumentLanguageFacts{document->fileURL(), document->readingMode().isHex()};
    return std::nullopt;
}

void EditorSession::setLanguageSelection(const QString& selection) {
    if (selection == languageSelection_)
        return;
    languageSelection_ = selection;
    Q_EMIT languageSelectionChanged(selection);
}

const QString& EditorSession::language() const {
    return scheduler_->language();
}

void EditorSession::noteLanguage(const QString& selection, const QString& language) {
    syntaxStatus_ = SyntaxSelection::statusText(selection, language);
    syntaxTooltip_ = SyntaxSelection::tooltip(selection, language);
    Q_EMIT languageDecided();
}

void EditorSession::highlight() {
    if (closed_)
        return;
    if (highlighter_)
        highlighter_(*this);
    else
        scheduler_->highlight();
    // Emitted after either path, including a custom highlighter.
    Q_EMIT highlighted();
}

void EditorSession::setHighlighter(std::function<void(EditorSession&)> highlighter) {
    highlighter_ = std::move(highlighter);
}

qint64 EditorSession::syntaxRevision() const {
    return scheduler_->syntaxRevision();
}

int EditorSession::textLength() const {
    // characterCount counts the final paragraph separator, hence the minus one; no text gives 0.
    return text_ ? std::max(text_->characterCount() - 1, 0) : 0;
}

std::pair<int, int> EditorSession::lineNumber(int offset) const {
    return LineTable::lineNumber(lineStarts_, offset);
}

void EditorSession::rebuildLineStarts() {
    lineStarts_ = LineTable::lineStarts(text_ ? text_->toRawText() : QString());
    Q_EMIT lineStartsChanged(0, true, false);
}

void EditorSession::followLines(int position, int removed, int added) {
    const int length = textLength();
    // Large changes (a read, a paste of a whole file) rescan everything, but
    // lines appended at the end (a long file coming in) are only added.
    const bool appended = removed == 0 && position + added == length;
    // Example: pasting 70000 characters mid-text rebuilds, while appending 70000 at the end edits
    // incrementally. A change reaching past the current length also rebuilds instead of reading
    // beyond the text.
    if ((!appended && (added > 65536 || removed > 65536)) || position + added > length) {
        rebuildLineStarts();
        return;
    }
    const std::size_t before = lineStarts_.size();
    // Only the inserted characters are read, not the whole text.
    LineTable::applyEdit(lineStarts_, position, removed,
                         documentRawText(*text_, position, position + added));
    // The count flag compares the table's size before and after the edit.
    Q_EMIT lineStartsChanged(position, lineStarts_.size() != before, appended);
}

void EditorSession::setFindQuery(const QString& text, bool matchCase) {
    findText_ = text;
    findMatchCase_ = matchCase;
}

void EditorSession::findAll() {
    // With no text the matches become empty, and the signal still fires.
    findMatches_ = text_ ? TextSearch::findAll(text_->toRawText(), findText_, findMatchCase_)
                         : std::vector<int>{};
    Q_EMIT findMatchesChanged();
}

void EditorSession::clearFindMatches() {
    findMatches_.clear();
    Q_EMIT findMatchesChanged();
}

void EditorSession::close() {
    // Only a flag: highlight() checks it, and nothing is disconnected here.
    closed_ = true;
}
