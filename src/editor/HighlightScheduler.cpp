#include "HighlightScheduler.h"

#include "EditorController.h"
#include "EditorTextView.h"
#include "HighlightText.h"
#include "SyntaxSelection.h"
#include "TemporaryColors.h"

#include "documents/QuorvelDocument.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "syntax/IncrementalHighlight.h"
#include "syntax/LanguageCatalog.h"
#include "syntax/LanguageDetection.h"
#include "syntax/RegexHighlighter.h"
#include "syntax/SyntaxBridge.h"

#include <QComboBox>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

HighlightScheduler::HighlightScheduler(EditorController& controller)
    : QObject(&controller)
    , controller_(controller)
    , engine_([](const QString& text, const QString& id, const EditorPalette& palette) {
        return extendedHighlightSpans(text, id, palette);
    })
    , delayedStart_(
          [](const std::shared_ptr<WorkItem>& item, int ms) { item->scheduleAfter(ms); }) {
}

HighlightScheduler::~HighlightScheduler() {
    if (highlightJob_)
        highlightJob_->cancel();
    cancelScriptJob();
}

void HighlightScheduler::setExtendedEngine(ExtendedEngine engine) {
    engine_ = std::move(engine);
}

void HighlightScheduler::setDelayedStart(DelayedStart start) {
    delayedStart_ = std::move(start);
}

bool HighlightScheduler::hasDeferredPass() const {
    return highlightJob_ && !highlightJob_->isCancelled() && !highlightJob_->hasRun();
}

EditorTextView* HighlightScheduler::liveTextView() const {
    // A closed window is gone even while its controller still exists.
    if (!controller_.window())
        return nullptr;
    return controller_.textView();
}

QString HighlightScheduler::currentText() const {
    EditorTextView* view = liveTextView();
    return view ? HighlightText::passText(view->rawText()) : QString();
}

void HighlightScheduler::textDidChange() {
    if (highlightJob_) {
        highlightJob_->cancel();
        highlightJob_.reset();
    }
    EditorTextView* view = liveTextView();
    if (!view)
        return;
    if (view->textLength() <= HighlightText::immediateLimit) {
        controller_.highlight();
        return;
    }
    QPointer<EditorController> controller(&controller_);
    highlightJob_ = WorkItem::create([controller] {
        if (controller)
            controller->highlight();
    });
    delayedStart_(highlightJob_, HighlightText::deferredHighlightDelay);
}

void HighlightScheduler::cancelScriptJob() {
    if (extendedSyntaxJob_) {
        extendedSyntaxJob_->cancelled = true;
        extendedSyntaxJob_.reset();
    }
}

void HighlightScheduler::highlight() {
    cancelScriptJob();
    EditorTextView* view = liveTextView();
    if (!view)
        return;
    const qint64 revision = ++syntaxRevision_;
    const std::optional<TextChange> edit = updatePassText(*view);
    const QString& text = passText_;

    // The language, and what the window says about it.
    QComboBox* popUp = controller_.language();
    const QString selection =
        popUp && popUp->currentIndex() >= 0 ? popUp->currentText() : automaticSelection;
    std::optional<DocumentLanguageFacts> facts;
    if (auto* document = qobject_cast<QuorvelDocument*>(controller_.document()))
        facts = DocumentLanguageFacts{document->fileURL(), document->readingMode().isHex()};
    language_ = resolveLanguage(selection, facts, text, &detectionCache_);
    if (popUp)
        popUp->setToolTip(SyntaxSelection::tooltip(selection, language_));
    if (QLabel* status = controller_.syntaxStatus())
        status->setText(SyntaxSelection::statusText(selection, language_));

    lastPassWasIncremental_ = false;
    if (text.isEmpty()) {
        lastBuiltInPass_.reset();
        return;
    }
    const EditorPalette palette = controller_.theme().palette;

    if (const std::optional<QString> id = extendedLanguageID(language_)) {
        lastBuiltInPass_.reset();
        // The colours on screen stay until the script answers, and are then
        // replaced all at once: clearing them now would make every keystroke
        // flash the text in the default colour.
        auto job = std::make_shared<ScriptJob>();
        extendedSyntaxJob_ = job;
        QPointer<HighlightScheduler> self(this);
        auto completion = [self, revision, text](std::vector<HighlightSpan> spans) {
            if (self)
                self->finishScriptJob(revision, text, spans);
        };
        syntaxQueue().async([job, snapshot = HighlightText::scriptSnapshot(text), id = *id, palette,
                             engine = engine_, completion = std::move(completion)]() mutable {
            if (job->cancelled)
                return;
            std::vector<HighlightSpan> spans = engine(snapshot, id, palette);
            MainQueue::post([completion = std::move(completion),
                             spans = std::move(spans)]() mutable { completion(std::move(spans)); });
        });
        return;
    }
    builtInPass(*view, text, edit, palette);
}

void HighlightScheduler::followDocument(QTextDocument* document) {
    if (followed_ == document)
        return;
    disconnect(followConnection_);
    followed_ = document;
    followedChange_.reset();
    passTextValid_ = false;
    if (document)
        followConnection_ = connect(
            document, &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { noteChange(position, removed, added); });
}

void HighlightScheduler::noteChange(qsizetype position, qsizetype removed, qsizetype added) {
    if (!followedChange_) {
        followedChange_ = TextChange{position, removed, added};
        return;
    }
    // One span, in the text of the last pass and in the text now, that holds
    // both changes.
    TextChange& change = *followedChange_;
    const qsizetype start = std::min(change.position, position);
    const qsizetype oldEnd = change.position + change.removed;
    const qsizetype newEnd = change.position + change.added;
    // Where the span ends now, and where that was in the text of the pass.
    const qsizetype combinedOldEnd = oldEnd + std::max<qsizetype>(0, position + removed - newEnd);
    const qsizetype combinedNewEnd = std::max(newEnd, position + removed) + added - removed;
    change = TextChange{start, combinedOldEnd - start, combinedNewEnd - start};
}

std::optional<TextChange> HighlightScheduler::updatePassText(const EditorTextView& view) {
    followDocument(view.document());
    if (passTextValid_ && followedChange_) {
        // Only what the edits since the last pass touched is read again.
        const TextChange change = *followedChange_;
        followedChange_.reset();
        const qsizetype length = passRawText_.size() - change.removed + change.added;
        if (change.position + change.removed <= passRawText_.size() &&
            length == view.textLength()) {
            QTextCursor range(view.document());
            range.setPosition(int(change.position));
            range.setPosition(int(change.position + change.added), QTextCursor::KeepAnchor);
            const QString added = range.selectedText();
            // The edit proper: the replaced text less what it shares at its ends.
            const QStringView before =
                QStringView(passRawText_).sliced(change.position, change.removed);
            const TextChange inside = differingRange(before, added);
            const TextChange edit{change.position + inside.position, inside.removed, inside.added};
            const QString inserted = added.sliced(inside.position, edit.added);
            passRawText_.replace(edit.position, edit.removed, inserted);
            passText_.replace(edit.position, edit.removed, HighlightText::passText(inserted));
            return edit;
        }
        passTextValid_ = false; // out of step: read the whole text again
    }
    if (passTextValid_)
        return TextChange{passRawText_.size(), 0, 0};
    followedChange_.reset();
    passRawText_ = view.rawText();
    passText_ = HighlightText::passText(passRawText_);
    passTextValid_ = true;
    return std::nullopt;
}

void HighlightScheduler::builtInPass(EditorTextView& view, const QString& text,
                                     const std::optional<TextChange>& edit,
                                     const EditorPalette& palette) {
    TemporaryColors& colors = view.temporaryColors();
    const std::optional<QColor> base = colors.defaultForeground();
    std::vector<HighlightSpan> spans;
    std::optional<std::vector<TemporaryColors::Run>> runs;
    // A built-in pass that is still remembered was the previous pass, so `edit`
    // turns its text into this one.
    if (lastBuiltInPass_ && edit && lastBuiltInPass_->language == language_ &&
        lastBuiltInPass_->palette == palette) {
        IncrementalScanReport report;
        spans = incrementalHighlightSpans(lastBuiltInPass_->textLength, lastBuiltInPass_->spans,
                                          *edit, text, language_, palette, &report);
        lastPassWasIncremental_ = !report.wholeScan;
        // Outside the rescanned range the spans, and so the colours, are the
        // previous pass's.
        if (!report.wholeScan && lastBuiltInPass_->base == base)
            runs = HighlightText::splicedColorRuns(lastBuiltInPass_->runs, text.size(),
                                                   report.rescanFrom, report.rescanTo,
                                                   edit->added - edit->removed, base, spans);
    } else {
        spans = regexHighlightSpans(text, language_, palette);
    }
    if (!runs)
        runs = HighlightText::colorRunList(text.size(), base, spans);
    lastBuiltInPass_ = BuiltInPass{text.size(), language_, palette, base, std::move(spans), *runs};
    colors.setRuns(std::move(*runs));
    Q_EMIT coloured();
}

void HighlightScheduler::apply(qsizetype textLength, const std::vector<HighlightSpan>& spans) {
    EditorTextView* view = liveTextView();
    if (!view)
        return;
    TemporaryColors& colors = view->temporaryColors();
    colors.setForegrounds(HighlightText::colorRuns(textLength, colors.defaultForeground(), spans));
}

void HighlightScheduler::finishScriptJob(qint64 revision, const QString& text,
                                         const std::vector<HighlightSpan>& spans) {
    // A newer pass has started: its own job brings its colours.
    if (revision != syntaxRevision_)
        return;
    extendedSyntaxJob_.reset();
    if (!liveTextView())
        return;
    // The text changed since (a long text's next pass waits for editing to
    // pause): these colours would land on the wrong characters.
    const QString current = currentText();
    if (current != text)
        return;
    // Base colour and spans replace whatever colours the text still has.
    apply(current.size(), spans);
    scriptSpans_ = spans;
    scriptSpansLanguage_ = language_;
    scriptQuietSpans_.clear();
    for (const HighlightSpan& span : spans)
        if (span.role == Role::comment || span.role == Role::string)
            scriptQuietSpans_.push_back(span);
    Q_EMIT coloured();
}

bool HighlightScheduler::isInCommentOrString(qint64 position) const {
    // Both highlighters give their spans in order and without overlaps.
    const std::vector<HighlightSpan>& spans =
        lastBuiltInPass_ ? lastBuiltInPass_->spans : scriptQuietSpans_;
    auto it = std::upper_bound(
        spans.begin(), spans.end(), position,
        [](qint64 value, const HighlightSpan& span) { return value < span.location; });
    if (it == spans.begin())
        return false;
    --it;
    return position < it->end() && (it->role == Role::comment || it->role == Role::string);
}
