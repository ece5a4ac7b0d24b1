#pragma once

#include <QColor>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class EditorSession;
class LineRuler;
class TemporaryColors;

// The editing view: a QTextEdit over the text of an editor session (which it
// does not own), with text insets of 18 × 16, a line-number gutter beside its
// viewport, the active-line band and the find bar's match marks painted under
// the text. The session's display-only colours reach the lines it shows first.
//
// Coordinates named "view" below are this widget's; the *text area* is the
// part right of the gutter and left of the scroll bar, insets included (what
// the text system calls the text view's visible rectangle).
class EditorTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int HorizontalInset = 18;
    static constexpr int VerticalInset = 16;
    static constexpr double BandInset = 8;
    static constexpr double BandRadius = 4;

    static constexpr double MinimumMagnification = 0.5;
    static constexpr double MaximumMagnification = 3.0;

    // The session must outlive the view.
    explicit EditorTextView(EditorSession& session, QWidget* parent = nullptr);
    ~EditorTextView() override;

    // The text as the document stores it (paragraph breaks as U+2029); its
    // offsets are document positions. A copy made on each call: a long text
    // is not kept twice.
    QString rawText() const;
    int textLength() const;

    // The gutter; the view places it and follows its thickness.
    void setRuler(LineRuler* ruler);
    LineRuler* ruler() const { return ruler_; }

    // The session's colours.
    TemporaryColors& temporaryColors() const;

    QColor activeLineColor() const { return activeLineColor_; }
    void setActiveLineColor(const QColor& color);

    // Marks painted under the text for the find bar's matches.
    void setFindMatches(std::vector<int> positions, int length);
    const std::vector<int>& findMatches() const { return matches_; }

    QRectF textAreaRect() const;
    // The visual line holding `position` (its first fragment for a line
    // start), in view coordinates.
    QRectF lineRect(int position) const;
    // The first character of the first visible line fragment.
    int firstVisiblePosition() const;
    // The character at the bottom right of the view.
    int lastVisiblePosition() const;
    // The characters shown, with a margin of half a screen either way.
    std::pair<int, int> colourPriorityRange() const;
    // The band behind the caret's line, in view coordinates: none for a
    // non-empty selection or when the line is scrolled out of sight.
    std::optional<QRectF> activeLineBand() const;

    // Display-only magnification of the text: the document's fonts stay as
    // they are; the text is drawn scaled, and wraps at the visible width in
    // text coordinates (the viewport's width divided by the magnification).
    double magnification() const { return magnification_; }
    void setMagnification(double magnification);
    // Wrapping at the visible width, or lines as long as they are with a
    // horizontal scroller.
    bool wrapping() const { return wrapping_; }
    void setWrapping(bool wrapping);
    // Wraps at the current visible width (when wrapping).
    void fitTextWidth();
    // A viewport point in the unmagnified viewport coordinates the text
    // control works in.
    QPointF toTextViewport(const QPointF& viewportPoint) const;
    // Scrolls the caret (the selection's moving end) into view, magnified or not.
    void scrollCaretIntoView();
    // The text width the lines wrap at (when wrapping).
    double visibleTextWidth() const;

    // The viewport's margins are protected in Qt; the view sets them itself.
    void updateMargins();

protected:
    // Without rich text (acceptRichText() false) the view adds no characters
    // a plain file would not show: Return and Shift+Return insert a plain
    // line break that continues the caret's line (its kind of line break,
    // its font), and pasting inserts the clipboard's plain text, line
    // separators as line breaks and object replacement characters left out,
    // in the caret's format. A paste or drop with a line too long to lay out
    // in time is refused with an alert.
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // Typing attributes without a font take the format of the text around
    // the caret, so that typed text never falls back to the widget's font.
    void followTypingAttributes();
    // Page Up / Page Down (with Shift: selecting) in magnified text: the
    // caret moves by one visible page and the text scrolls by one. False for
    // other keys.
    bool pageUpDown(QKeyEvent* event);
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Hands a mouse event to `handle`, moved into the text control's
    // coordinates when the text is magnified.
    void forwardMouseEvent(QMouseEvent* event, const std::function<void(QMouseEvent*)>& handle);
    class Underlay;
    friend class Underlay;
    void paintUnderlay(QPainter& painter, const QRect& clip);
    void refreshDecorations();
    void holdCaretOffTail();
    void layoutUpdated(const QRectF& documentRect);
    void applyWrapMode();
    void adjustMagnifiedScrollBars();
    void revealMagnifiedCursor();
    // A rectangle of the document's layout in view coordinates.
    QRectF documentToView(const QRectF& rect) const;

    Underlay* underlay_ = nullptr;
    LineRuler* ruler_ = nullptr; // a child of this view
    QPointer<TemporaryColors> colors_;
    QColor activeLineColor_ = Qt::transparent;
    std::vector<int> matches_;
    int matchLength_ = 0;
    std::optional<QRectF> lastBand_;
    bool lastBandKnown_ = false;
    int lastCaretLine_ = 0;
    // Where the caret was before the text last changed other than by coming in.
    int heldAnchor_ = 0;
    int heldPosition_ = 0;
    double magnification_ = 1.0;
    bool wrapping_ = true;
    bool adjustingScrollBars_ = false;
    bool readjustScrollBars_ = false;
    bool revealingEnd_ = false;
};
