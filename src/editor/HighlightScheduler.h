#pragma once

#include "TemporaryColors.h"

#include "syntax/HighlightSpan.h"
#include "syntax/IncrementalHighlight.h"
#include "syntax/LanguageDetection.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentTailLoader;
class EditorSession;
class QTextDocument;
class WorkItem;

// When an editor session re-colours its text, with which highlighter, and how
// the colours reach the text.
//
// Every pass reads the session's whole text, decides its language (the
// session's language selection, else the document's file name and extension,
// else the text's signature), says so (languageDecided), and lays the roles of
// the colours over the text as display-only colours (the session's
// TemporaryColors): never into the document, its undo stack or what is saved.
// Built-in languages are coloured on the main thread; the script highlighter
// runs on the syntax queue over the first 160,000 units and its answer is
// applied only when no newer pass has started and the text is still the one it
// coloured. Until then the text keeps the colours it has. Once the session is
// closed no pass runs and no answer is applied.
//
// The scheduler belongs to its session (a child object) and lives on the main
// thread.
class HighlightScheduler : public QObject {
    Q_OBJECT
public:
    explicit HighlightScheduler(EditorSession& session);
    ~HighlightScheduler() override;

    // After an edit: a text of at most 65,536 units is re-coloured now; a
    // longer one 140 ms after the last edit, by a deferred pass that holds the
    // session weakly. Each pass is the session's (EditorSession::highlight).
    void textDidChange();
    // One complete pass.
    void highlight();

    // Increased by one at the start of every pass.
    qint64 syntaxRevision() const { return syntaxRevision_; }
    // The language the latest pass decided.
    const QString& language() const { return language_; }
    // A deferred pass waits for editing to pause.
    bool hasDeferredPass() const;
    // A script job of the newest pass is queued or running.
    bool hasScriptJob() const { return extendedSyntaxJob_ != nullptr; }
    // A built-in pass over a long stretch (or over a long text still coming
    // in) is running on the highlight queue, or waits to be applied.
    bool hasBuiltInJob() const { return builtInJob_ != nullptr || aheadJob_ != nullptr; }
    // Built-in passes that scan more characters than this run on the
    // highlight queue instead of the main thread.
    static constexpr qsizetype backgroundPassLength = 1024 * 1024;
    // The spans of the latest script colouring while the session's language is
    // still the one it coloured; empty otherwise.
    std::vector<HighlightSpan> lastScriptSpans() const {
        return scriptSpansLanguage_ == language_ ? scriptSpans_ : std::vector<HighlightSpan>{};
    }
    // How the latest built-in pass found its spans: by rescanning around the edit
    // since the pass before (incrementalHighlightSpans), or over the whole text.
    bool lastPassWasIncremental() const { return lastPassWasIncremental_; }
    // Whether the character at `position` was coloured as a comment or a
    // string by the latest colouring; false before any.
    bool isInCommentOrString(qint64 position) const;

    // The script highlighter: extendedHighlightSpans unless replaced. It is
    // called on the syntax queue.
    using ExtendedEngine =
        std::function<std::vector<HighlightSpan>(const QString& text, const QString& id)>;
    void setExtendedEngine(ExtendedEngine engine);
    // Starts a deferred pass after a delay: WorkItem::scheduleAfter unless
    // replaced (tests drive the time themselves).
    using DelayedStart = std::function<void(const std::shared_ptr<WorkItem>& item, int ms)>;
    void setDelayedStart(DelayedStart start);

Q_SIGNALS:
    // New colours are on the text (isInCommentOrString may answer otherwise).
    void coloured();
    // A pass decided `language`, with `selection` chosen.
    void languageDecided(const QString& selection, const QString& language);

private:
    struct BackgroundJob {
        std::atomic<bool> cancelled{false};
    };
    // Whether passes still run (the session is open).
    bool isLive() const;
    QTextDocument& textDocument() const;
    TemporaryColors& colors() const;
    int textLength() const;
    QString currentText() const;
    void cancelScriptJob();
    void apply(qsizetype textLength, const std::vector<HighlightSpan>& spans);
    void finishScriptJob(qint64 revision, const QString& text,
                         const std::vector<HighlightSpan>& spans);
    // Colours `text` with the built-in highlighter: its spans and colour runs
    // from those of the previous pass when it coloured a text in the same
    // language and base role (only around the edit), else whole.
    void builtInPass(const QString& text, const std::optional<TextChange>& edit);
    void cancelBuiltInJob();
    // The rest of a long text came in: its colours are wanted now.
    void textCameIn();
    // While a long text comes in, its whole text is coloured on the highlight
    // queue, to be applied the moment it is all in.
    void colourTextAhead(const DocumentTailLoader& loader, const std::optional<Role>& base);
    void colourLoadingText();
    void applyAheadPass();
    void cancelAheadJob();
    // Brings passText_ up to the session's text; the edit from the previous
    // pass's text, or nothing when the whole text was read.
    std::optional<TextChange> updatePassText();
    // Whether the text needs no pass: it is long, the last pass gave it no
    // colours, and its language is still one without them (its start is read,
    // not the whole text).
    bool staysUncoloured(const QString& selection,
                         const std::optional<DocumentLanguageFacts>& facts);
    // The document whose changes are gathered between passes.
    void followDocument(QTextDocument* document);
    void noteChange(qsizetype position, qsizetype removed, qsizetype added);

    EditorSession& session_;
    std::shared_ptr<WorkItem> highlightJob_;
    std::shared_ptr<BackgroundJob> extendedSyntaxJob_;
    // The built-in pass running on the highlight queue, if any. Typing
    // meanwhile waits for it (passAfterJob_): its pass is the one the next
    // follows, even when the text changed before it was done.
    std::shared_ptr<BackgroundJob> builtInJob_;
    bool passAfterJob_ = false;
    // Counts the document's changes: a background pass applies only to the
    // text it coloured.
    quint64 textGeneration_ = 0;
    qint64 syntaxRevision_ = 0;
    QString language_;
    ExtendedEngine engine_;
    DelayedStart delayedStart_;

    // The text of the latest pass (HighlightText::passText of the raw text),
    // kept up to date by replacing only what an edit changed.
    QString passText_;
    bool passTextValid_ = false;
    // The latest updatePassText found the text as the pass before left it
    // (not even a format changed).
    bool passTextUntouched_ = false;
    // The span the document's changes since the latest pass cover (in its
    // text and in the text now); a pass reads only that part again.
    QPointer<QTextDocument> followed_;
    QMetaObject::Connection followConnection_;
    std::optional<TextChange> followedChange_;

    // The latest pass, when it was a built-in one: the length of the text it
    // coloured, in which language, and its spans. Cleared by any other kind of
    // pass.
    struct BuiltInPass {
        qsizetype textLength = 0;
        QString language;
        std::optional<Role> base; // the role between spans
        std::vector<HighlightSpan> spans;
        std::vector<TemporaryColors::Run> runs; // HighlightText::colorRunList of them
    };
    std::optional<BuiltInPass> lastBuiltInPass_;
    // The pass over `text` (on any thread): from `previous` around `edit`
    // when there is one, else over the whole text.
    static BuiltInPass computeBuiltInPass(std::optional<BuiltInPass> previous,
                                          const std::optional<TextChange>& edit,
                                          const QString& text, const QString& language,
                                          const std::optional<Role>& base, bool* incremental);
    // A copy of `runs` for the view, with room for what typing adds.
    static std::vector<TemporaryColors::Run>
    runsToShow(const std::vector<TemporaryColors::Run>& runs);
    // Puts the colours of `pass` on the text; `shown`, when given, is a copy
    // of its runs made beforehand (on the worker).
    void finishBuiltInPass(BuiltInPass pass, bool incremental,
                           std::optional<std::vector<TemporaryColors::Run>> shown = {});

    struct AheadKey {
        QString language;
        std::optional<Role> base;
        bool operator==(const AheadKey&) const = default;
    };
    struct AheadPass {
        QString text; // the pass text it coloured
        BuiltInPass pass;
    };
    std::shared_ptr<BackgroundJob> aheadJob_;
    AheadKey aheadKey_;
    std::optional<AheadPass> aheadPass_;
    // The text's change count when the whole of it was in.
    std::optional<quint64> loadedGeneration_;
    // Content detection of the previous passes, for a text left to detection.
    ContentDetectionCache detectionCache_;
    bool lastPassWasIncremental_ = false;
    // The comments and strings of the latest script colouring, in order; they
    // stay, as its colours do, until the next script colouring arrives.
    std::vector<HighlightSpan> scriptQuietSpans_;
    // Every span of the latest script colouring (printing recolours them).
    std::vector<HighlightSpan> scriptSpans_;
    QString scriptSpansLanguage_;
};
