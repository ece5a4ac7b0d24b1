#include "HighlightScheduler.h"

#include "EditorSession.h"
#include "HighlightText.h"
#include "TemporaryColors.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "syntax/IncrementalHighlight.h"
#include "syntax/LanguageCatalog.h"
#include "syntax/LanguageDetection.h"
#include "syntax/RegexHighlighter.h"
#include "syntax/SyntaxBridge.h"

#include <QCoreApplication>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {
// The capacity for `size` elements of what the main thread edits in place
// from the next key on (a long text's runs, its pass text): growing millions
// of them at the first key would copy them all there.
qsizetype withRoomToGrow(qsizetype size) {
    return size + size / 16 + 256;
}

// Built-in passes over long stretches of text, one after the other.
SerialQueue& highlightQueue() {
    static SerialQueue& queue = []() -> SerialQueue& {
        // The queue ends while the application still exists: a pass in
        // progress finishes (its answer is dropped) before anything it uses
        // is torn down, and the passes waiting never start.
        qAddPostRoutine([] { highlightQueue().shutDown(); });
        return SerialQueue::named(QStringLiteral("ved.evorodazevi.Quorvel.highlight"));
    }();
    return queue;
}
} // namespace

HighlightScheduler::HighlightScheduler(EditorSession& session)
    : QObject(&session)
    , session_(session)
    , engine_([](const QString& text, const QString& id) {
        std::vector<HighlightSpan> spans;
        for (const ExtendedSpan& span : extendedHighlightSpans(text, id))
            spans.push_back({span.location, span.length, span.role});
        return spans;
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

bool HighlightScheduler::isLive() const {
    return !session_.isClosed();
}

QTextDocument& HighlightScheduler::textDocument() const {
    return *session_.text();
}

TemporaryColors& HighlightScheduler::colors() const {
    return session_.temporaryColors();
}

int HighlightScheduler::textLength() const {
    return std::max(textDocument().characterCount() - 1, 0);
}

QString HighlightScheduler::currentText() const {
    return isLive() ? HighlightText::passText(textDocument().toRawText()) : QString();
}

void HighlightScheduler::textDidChange() {
    if (highlightJob_) {
        highlightJob_->cancel();
        highlightJob_.reset();
    }
    if (!isLive())
        return;
    // A pass of a long text is still being made: the edits since it began
    // are coloured from it once it is done, not from nothing now.
    if (builtInJob_) {
        passAfterJob_ = true;
        return;
    }
    if (textLength() <= HighlightText::immediateLimit) {
        session_.highlight();
        return;
    }
    QPointer<EditorSession> session(&session_);
    highlightJob_ = WorkItem::create([session] {
        if (session)
            session->highlight();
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
    if (!isLive())
        return;
    const qint64 revision = ++syntaxRevision_;
    // A long text still coming in is coloured as soon as all of it is in.
    DocumentTailLoader* loader = DocumentTailLoader::of(textDocument());
    if (loader)
        connect(loader, &DocumentTailLoader::finished, this, &HighlightScheduler::textCameIn,
                Qt::UniqueConnection);
    else
        cancelAheadJob(); // a pass of the whole text now supersedes it

    // The language, and what is said about it.
    const QString selection = session_.languageSelection();
    const std::optional<DocumentLanguageFacts> facts = session_.languageFacts();
    if (!loader && staysUncoloured(selection, facts)) {
        cancelBuiltInJob();
        lastPassWasIncremental_ = true;
        Q_EMIT coloured();
        return;
    }
    // A pass still running was of the text before the edits read now.
    cancelBuiltInJob();
    const std::optional<TextChange> edit = updatePassText();
    const QString& text = passText_;
    language_ = resolveLanguage(selection, facts, text, &detectionCache_);
    Q_EMIT languageDecided(selection, language_);

    lastPassWasIncremental_ = false;
    if (text.isEmpty()) {
        lastBuiltInPass_.reset();
        return;
    }
    if (const std::optional<QString> id = extendedLanguageID(language_)) {
        lastBuiltInPass_.reset();
        // The colours on screen stay until the script answers, and are then
        // replaced all at once: clearing them now would make every keystroke
        // flash the text in the default colour.
        auto job = std::make_shared<BackgroundJob>();
        extendedSyntaxJob_ = job;
        QPointer<HighlightScheduler> self(this);
        auto completion = [self, revision, text](std::vector<HighlightSpan> spans) {
            if (self)
                self->finishScriptJob(revision, text, spans);
        };
        syntaxQueue().async([job, snapshot = HighlightText::scriptSnapshot(text), id = *id,
                             engine = engine_, completion = std::move(completion)]() mutable {
            if (job->cancelled)
                return;
            std::vector<HighlightSpan> spans = engine(snapshot, id);
            MainQueue::post([completion = std::move(completion),
                             spans = std::move(spans)]() mutable { completion(std::move(spans)); });
        });
        return;
    }
    // Only a plain text can be coloured ahead of its coming in (a rich one
    // has no text() to colour).
    if (loader && !loader->text().isEmpty())
        colourTextAhead(*loader, colors().defaultRole());
    builtInPass(text, edit);
}

bool HighlightScheduler::staysUncoloured(const QString& selection,
                                         const std::optional<DocumentLanguageFacts>& facts) {
    // The last pass found a long text in a language without colours, and
    // nothing that gives it colours has changed since...
    const int length = textLength();
    if (!lastBuiltInPass_ || lastBuiltInPass_->language != language_ ||
        hasRegexHighlighter(language_) || lastBuiltInPass_->base != colors().defaultRole() ||
        length <= backgroundPassLength)
        return false;
    // ...nor has its language, which its start decides.
    constexpr int headLength = 64 * 1024;
    const QString start =
        HighlightText::passText(documentRawText(textDocument(), 0, std::min(length, headLength)));
    if (start.size() < length && !holdsDetectionHead(start))
        return false;
    return resolveLanguage(selection, facts, start, &detectionCache_) == language_;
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
    ++textGeneration_;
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

std::optional<TextChange> HighlightScheduler::updatePassText() {
    followDocument(&textDocument());
    passTextUntouched_ = passTextValid_ && !followedChange_;
    if (passTextValid_ && followedChange_) {
        // Only what the edits since the last pass touched is read again.
        const TextChange change = *followedChange_;
        followedChange_.reset();
        const qsizetype length = passText_.size() - change.removed + change.added;
        // A long stretch (a long text coming in) is read faster with the rest.
        if (change.position + change.removed <= passText_.size() && length == textLength() &&
            change.added <= backgroundPassLength) {
            // A document's raw text has no line feeds, so its pass text
            // (paragraph breaks as line feeds) stands for it one to one.
            const QString added = HighlightText::passText(documentRawText(
                textDocument(), int(change.position), int(change.position + change.added)));
            // The edit proper: the replaced text less what it shares at its ends.
            const QStringView before =
                QStringView(passText_).sliced(change.position, change.removed);
            const TextChange inside = differingRange(before, added);
            const TextChange edit{change.position + inside.position, inside.removed, inside.added};
            passText_.replace(edit.position, edit.removed,
                              added.sliced(inside.position, edit.added));
            return edit;
        }
        passTextValid_ = false; // out of step: read the whole text again
    }
    if (passTextValid_)
        return TextChange{passText_.size(), 0, 0};
    followedChange_.reset();
    passText_ = HighlightText::passText(textDocument().toRawText());
    passTextValid_ = true;
    return std::nullopt;
}

HighlightScheduler::BuiltInPass HighlightScheduler::computeBuiltInPass(
    std::optional<BuiltInPass> previous, const std::optional<TextChange>& edit, const QString& text,
    const QString& language, const std::optional<Role>& base, bool* incremental) {
    std::vector<HighlightSpan> spans;
    std::optional<std::vector<TemporaryColors::Run>> runs;
    *incremental = false;
    if (previous && edit) {
        IncrementalScanReport report;
        spans = incrementalHighlightSpans(previous->textLength, previous->spans, *edit, text,
                                          language, &report);
        *incremental = !report.wholeScan;
        // Outside the rescanned range the spans, and so the colours, are the
        // previous pass's.
        if (!report.wholeScan && previous->base == base)
            runs = HighlightText::splicedColorRuns(previous->runs, text.size(), report.rescanFrom,
                                                   report.rescanTo, edit->added - edit->removed,
                                                   base, spans);
    } else {
        spans = regexHighlightSpans(text, language);
    }
    if (!runs)
        runs = HighlightText::colorRunList(text.size(), base, spans);
    return BuiltInPass{text.size(), language, base, std::move(spans), std::move(*runs)};
}

void HighlightScheduler::builtInPass(const QString& text, const std::optional<TextChange>& edit) {
    cancelBuiltInJob();
    const std::optional<Role> base = colors().defaultRole();
    // A built-in pass that is still remembered was the previous pass, so `edit`
    // turns its text into this one.
    const bool follows = lastBuiltInPass_ && edit && lastBuiltInPass_->language == language_;
    // Nothing changed since that pass (a new window asks twice): its colours
    // are on the text.
    if (follows && passTextUntouched_ && lastBuiltInPass_->base == base &&
        lastBuiltInPass_->textLength == text.size()) {
        lastPassWasIncremental_ = true;
        Q_EMIT coloured();
        return;
    }
    std::optional<BuiltInPass> previous;
    if (follows)
        previous = std::move(lastBuiltInPass_);
    lastBuiltInPass_.reset();
    // What the pass scans: around the edit, or the whole text.
    const bool aroundEdit =
        previous && rescansAroundEdits(language_, previous->textLength, text.size());
    const qsizetype work = aroundEdit ? edit->removed + edit->added : text.size();
    if (work <= backgroundPassLength && text.size() <= backgroundPassLength) {
        bool incremental = false;
        BuiltInPass pass =
            computeBuiltInPass(std::move(previous), edit, text, language_, base, &incremental);
        finishBuiltInPass(std::move(pass), incremental);
        return;
    }
    // A long stretch to scan (a long text coming in, a large paste), or any
    // pass over a long text (its spans and colour runs are copied whatever the
    // edit), is made on a worker thread, with the copy of the runs the view
    // takes; the text keeps the colours it has until then, and the answer is
    // dropped if the text changes meanwhile.
    auto job = std::make_shared<BackgroundJob>();
    builtInJob_ = job;
    QPointer<HighlightScheduler> self(this);
    highlightQueue().async([self, job, previous = std::move(previous), edit, text = QString(text),
                            language = language_, base, generation = textGeneration_]() mutable {
        if (job->cancelled)
            return;
        bool incremental = false;
        BuiltInPass pass =
            computeBuiltInPass(std::move(previous), edit, text, language, base, &incremental);
        text = QString(); // the main thread's copy is edited next without copying it
        std::vector<TemporaryColors::Run> shown = runsToShow(pass.runs);
        MainQueue::post([self, job, generation, incremental, pass = std::move(pass),
                         shown = std::move(shown)]() mutable {
            if (!self || job->cancelled || self->builtInJob_ != job)
                return;
            self->builtInJob_.reset();
            if (self->textGeneration_ == generation) {
                self->finishBuiltInPass(std::move(pass), incremental, std::move(shown));
            } else {
                // Edited meanwhile: its colours are not the text's, but the
                // next pass follows the edits since from it rather than
                // scanning the whole text again.
                self->lastBuiltInPass_ = std::move(pass);
            }
            if (std::exchange(self->passAfterJob_, false))
                self->textDidChange();
        });
    });
}

std::vector<TemporaryColors::Run>
HighlightScheduler::runsToShow(const std::vector<TemporaryColors::Run>& runs) {
    std::vector<TemporaryColors::Run> shown;
    shown.reserve(withRoomToGrow(runs.size()));
    shown.assign(runs.begin(), runs.end());
    return shown;
}

void HighlightScheduler::finishBuiltInPass(BuiltInPass pass, bool incremental,
                                           std::optional<std::vector<TemporaryColors::Run>> shown) {
    if (!isLive())
        return;
    lastPassWasIncremental_ = incremental;
    // A long text without colours is not kept a second time here: its next
    // pass is skipped, or reads it again.
    if (!hasRegexHighlighter(pass.language) && pass.textLength > backgroundPassLength) {
        passText_ = QString();
        passTextValid_ = false;
    }
    std::vector<TemporaryColors::Run> runs = shown ? std::move(*shown) : runsToShow(pass.runs);
    lastBuiltInPass_ = std::move(pass);
    colors().setRuns(std::move(runs));
    Q_EMIT coloured();
}

void HighlightScheduler::cancelBuiltInJob() {
    passAfterJob_ = false;
    if (builtInJob_) {
        builtInJob_->cancelled = true;
        builtInJob_.reset();
    }
}

void HighlightScheduler::textCameIn() {
    // Coloured now rather than after the pause that waits for typing to end.
    if (highlightJob_) {
        highlightJob_->cancel();
        highlightJob_.reset();
    }
    if (aheadJob_) {
        loadedGeneration_ = textGeneration_;
        applyAheadPass();
        return;
    }
    session_.highlight();
}

void HighlightScheduler::colourTextAhead(const DocumentTailLoader& loader,
                                         const std::optional<Role>& base) {
    AheadKey key{language_, base};
    if (aheadJob_ && aheadKey_ == key)
        return;
    cancelAheadJob();
    auto job = std::make_shared<BackgroundJob>();
    aheadJob_ = job;
    aheadKey_ = key;
    QPointer<HighlightScheduler> self(this);
    highlightQueue().async([self, job, text = loader.text(), key = std::move(key)]() mutable {
        if (job->cancelled)
            return;
        QString passText = HighlightText::passText(documentRawText(text));
        text = QString();
        // Edited in place from the first key on.
        passText.reserve(withRoomToGrow(passText.size()));
        bool incremental = false;
        BuiltInPass pass = computeBuiltInPass(std::nullopt, std::nullopt, passText, key.language,
                                              key.base, &incremental);
        MainQueue::post(
            [self, job, passText = std::move(passText), pass = std::move(pass)]() mutable {
                if (!self || job->cancelled || self->aheadJob_ != job)
                    return;
                self->aheadPass_ = AheadPass{std::move(passText), std::move(pass)};
                self->applyAheadPass();
                self->colourLoadingText();
            });
    });
}

void HighlightScheduler::applyAheadPass() {
    // Only once the whole text is in.
    if (!aheadPass_ || !loadedGeneration_)
        return;
    AheadPass ahead = std::move(*aheadPass_);
    const bool unchanged = *loadedGeneration_ == textGeneration_;
    cancelAheadJob();
    if (!isLive())
        return;
    // The text it coloured is the text now, in the same language and colours:
    // its colours go on as a pass of this text; otherwise a pass starts now.
    if (!unchanged || ahead.text.size() != textLength() || ahead.pass.language != language_ ||
        ahead.pass.base != colors().defaultRole()) {
        session_.highlight();
        return;
    }
    cancelBuiltInJob();
    ++syntaxRevision_;
    followDocument(&textDocument());
    followedChange_.reset();
    passText_ = std::move(ahead.text);
    passTextValid_ = true;
    finishBuiltInPass(std::move(ahead.pass), false);
}

void HighlightScheduler::colourLoadingText() {
    // While the rest is still coming in, what is in takes its colours now and
    // the rest as it comes.
    if (!aheadPass_ || loadedGeneration_ || !isLive() ||
        !DocumentTailLoader::isLoading(textDocument()))
        return;
    const BuiltInPass& pass = aheadPass_->pass;
    if (pass.language == language_ && pass.base == colors().defaultRole())
        colors().setRunsAhead(pass.runs);
}

void HighlightScheduler::cancelAheadJob() {
    if (aheadPass_ && isLive())
        colors().clearRunsAhead();
    if (aheadJob_)
        aheadJob_->cancelled = true;
    aheadJob_.reset();
    aheadPass_.reset();
    loadedGeneration_.reset();
}

void HighlightScheduler::apply(qsizetype textLength, const std::vector<HighlightSpan>& spans) {
    if (!isLive())
        return;
    colors().setForegrounds(HighlightText::colorRuns(textLength, colors().defaultRole(), spans));
}

void HighlightScheduler::finishScriptJob(qint64 revision, const QString& text,
                                         const std::vector<HighlightSpan>& spans) {
    // A newer pass has started: its own job brings its colours.
    if (revision != syntaxRevision_)
        return;
    extendedSyntaxJob_.reset();
    if (!isLive())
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
