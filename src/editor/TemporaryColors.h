#pragma once

#include "themes/EditorPalette.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class PlainTextLayout;
class QTextBlock;
class QTextDocument;
class QTimer;

// The role whose colour a range of the text is drawn in (UTF-16 units of the
// whole text).
struct TemporaryColorSpan {
    int location = 0;
    int length = 0;
    Role role = Role::foreground;
};

// Display-only foreground colours over a QTextDocument: syntax colours and
// the default colour of freshly edited text. They live here and in each
// block's QTextLayout formats, never in the document's character formats, so
// they reach neither the undo stack nor anything saved or copied. Like the
// text system's temporary attributes they follow edits: text after an edit
// keeps its colour, and inserted or replaced text takes the default role
// (when set) until the next call of setForegrounds.
//
// The runs hold roles; a role's colour is the palette's, looked up when a
// block's formats are written. Another palette rewrites the formats from the
// same runs (setPalette): a theme change needs no highlight pass.
//
// Over a PlainTextLayout (texts that are not rich) the runs reach a block only
// when that layout lays it out or draws it: a new colouring costs the lines in
// view, and nothing waits in the background.
class TemporaryColors : public QObject {
    Q_OBJECT
public:
    explicit TemporaryColors(QTextDocument* document, QObject* parent = nullptr);

    // The palette the roles are drawn in (black for every role until one is
    // set, as colorForRole reads a palette without them). A different palette
    // rewrites the colours of every block from the runs it has, the blocks in
    // view at once (see setPriorityRange).
    void setPalette(const EditorPalette& palette);
    const EditorPalette& palette() const { return palette_; }
    // The colour `role` is drawn in.
    QColor colorOf(Role role) const { return QColor::fromRgb(rgbOf(role)); }

    // The role of freshly inserted text; none: it takes no colour of its own.
    void setDefaultRole(std::optional<Role> role);
    std::optional<Role> defaultRole() const { return defaultRole_; }
    // The colour of the default role, if there is one.
    std::optional<QColor> defaultForeground() const;

    // Replaces every temporary colour by `spans` (later spans win where they
    // overlap; ranges are clipped to the text).
    void setForegrounds(const std::vector<TemporaryColorSpan>& spans);
    void clear() { setForegrounds({}); }

    // The temporary colour at a character, if any.
    std::optional<QColor> foregroundAt(int position) const;

    struct Run {
        int start;
        int end;
        Role role;
        bool operator==(const Run&) const = default;
    };
    const std::vector<Run>& runs() const { return runs_; }
    // setForegrounds for runs that are already sorted, apart, non-empty and
    // inside the text (runs that break this are dropped or clipped).
    void setRuns(std::vector<Run> runs);
    // Runs over a whole text of which the document holds the beginning while
    // the rest is still being appended at its end (a long text being read):
    // the runs over what is in go on now, and the others reach the text as it
    // is appended. Any other change drops those still waiting, and so do
    // setForegrounds and clearRunsAhead.
    void setRunsAhead(const std::vector<Run>& runs);
    void clearRunsAhead() { ahead_.clear(); }

    // The characters [from, to] the view shows (with a margin). When set, a
    // change of colour over a long stretch rewrites the blocks touching them
    // at once and the others in the background, a few milliseconds at a time:
    // Qt lays every block out again when its display formats change. While Qt
    // still lays a long text out in steps, every block waits for it.
    void setPriorityRange(std::function<std::pair<int, int>()> range);
    // Brings the blocks touching [from, to] up to date now (the view scrolled there).
    void applyPendingIn(int from, int to);
    // Brings every block up to date now.
    void flushPending();
    bool hasPending() const;

private:
    void contentsChange(int position, int removed, int added);
    // Colours what was just appended at [from, end of the document) from
    // the runs waiting for it.
    void colourAppended(int from);
    void processPending();
    void schedulePending();
    // Writes the runs over `block` (at [start, end)) into its layout; true
    // when they changed.
    bool applyToBlock(const QTextBlock& block, int start, int end);
    void applyToRange(int from, int to);
    // Writes the runs into the waiting blocks touching [from, to].
    void applyStaleIn(int from, int to);
    // Has the document's layout redo the blocks over [from, to).
    void markDirty(int from, int to);
    // Whether Qt is still laying the whole text out in steps.
    bool documentLayoutInProgress() const;
    void finishDocumentLayout();
    // Whether blocks may be laid out again now: a short text's layout is
    // finished at once, a long one's is waited for.
    bool documentLayoutReady();
    // The characters [from, to) outside which two run lists agree; empty when
    // the lists are equal.
    static std::pair<int, int> differingSpan(const std::vector<Run>& before,
                                             const std::vector<Run>& after);

    QRgb rgbOf(Role role) const { return rgb_[std::size_t(role)]; }

    std::function<std::pair<int, int>()> priorityRange_;
    QTimer* pendingTimer_ = nullptr;
    int pendingResumeBlock_ = 0;
    qint64 layoutCost_ = 0;    // milliseconds Qt's layout took after the last slice
    QElapsedTimer layoutWait_; // since when a long text's colours wait for Qt's layout
    QPointer<QTextDocument> document_;
    // The document's layout when it lays out only what is looked at: colours
    // then go into the blocks it lays out or draws, and nowhere else.
    QPointer<PlainTextLayout> lazyLayout_;
    EditorPalette palette_;
    std::array<QRgb, allRoles.size()> rgb_{}; // each role's colour in palette_
    std::optional<Role> defaultRole_;
    std::vector<Run> runs_; // sorted, non-overlapping, non-empty
    // Runs waiting for the text still to be appended: every one ends after
    // the end of the document.
    std::vector<Run> ahead_;
};
