#include "EditorTextView.h"

#include "LineRuler.h"
#include "PlainTextLayout.h"
#include "TemporaryColors.h"

#include "documents/DocumentReading.h"
#include "platform/Alerts.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// Paints under the (transparent) viewport: the background, the active-line
// band and the match marks, across the whole text area including the insets.
class EditorTextView::Underlay : public QWidget {
public:
    explicit Underlay(EditorTextView* view)
        : QWidget(view)
        , view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        view_->paintUnderlay(p, event->rect());
    }

private:
    EditorTextView* view_;
};

EditorTextView::EditorTextView(QTextDocument* document, QWidget* parent)
    : QTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    if (document)
        setDocument(document);
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // wrapping: no horizontal scroller
    colors_ = new TemporaryColors(this->document(), this);
    // Colour changes over long texts reach the shown lines (and half a screen
    // around them) at once, the rest in the background.
    colors_->setPriorityRange([this] { return colourPriorityRange(); });
    connect(this->document(), &QTextDocument::contentsChange, this, [this] { rawDirty_ = true; });

    underlay_ = new Underlay(this);
    underlay_->lower();
    viewport()->setAutoFillBackground(false);

    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextView::refreshDecorations);
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextView::refreshDecorations);
    connect(this->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            &EditorTextView::layoutUpdated);
    // The text control sizes the scroll bars for unmagnified text; magnified
    // text needs its own ranges and its own way of keeping the caret in view.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::rangeChanged, this, [this] { adjustMagnifiedScrollBars(); });
    connect(this->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] { adjustMagnifiedScrollBars(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (magnification_ != 1.0)
            QMetaObject::invokeMethod(this, &EditorTextView::revealMagnifiedCursor,
                                      Qt::QueuedConnection);
    });
    updateMargins();
}

EditorTextView::~EditorTextView() = default;

const QString& EditorTextView::rawText() const {
    if (rawDirty_) {
        rawText_ = document()->toRawText();
        rawDirty_ = false;
    }
    return rawText_;
}

int EditorTextView::textLength() const {
    return std::max(document()->characterCount() - 1, 0);
}

void EditorTextView::setRuler(LineRuler* ruler) {
    ruler_ = ruler;
    if (ruler)
        connect(ruler, &LineRuler::thicknessChanged, this, &EditorTextView::updateMargins);
    updateMargins();
}

void EditorTextView::setActiveLineColor(const QColor& color) {
    activeLineColor_ = color;
    underlay_->update();
}

void EditorTextView::setFindMatches(std::vector<int> positions, int length) {
    matches_ = std::move(positions);
    matchLength_ = length;
    underlay_->update();
}

void EditorTextView::updateMargins() {
    const int gutter = ruler_ ? ruler_->ruleThickness() : 0;
    setViewportMargins(gutter + HorizontalInset, VerticalInset, HorizontalInset, VerticalInset);
    const QRect cr = contentsRect();
    const QRect vp = viewport()->geometry();
    if (ruler_)
        ruler_->setGeometry(cr.left(), cr.top(), gutter, vp.height() + 2 * VerticalInset);
    underlay_->setGeometry(textAreaRect().toRect());
}

void EditorTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    updateMargins();
    fitTextWidth();
    adjustMagnifiedScrollBars();
}

std::pair<int, int> EditorTextView::colourPriorityRange() const {
    const int first = firstVisiblePosition();
    const int last = lastVisiblePosition();
    const int margin = (last - first) / 2 + 256;
    return {first - margin, last + margin};
}

void EditorTextView::scrollContentsBy(int dx, int dy) {
    QScrollBar* bar = verticalScrollBar();
    PlainTextLayout* lazy = PlainTextLayout::of(document());
    if (lazy && dy != 0 && bar->value() == bar->maximum() && !revealingEnd_) {
        // Heights below the view are estimates until their lines are laid
        // out: at the end of the bar, the last screen is laid out and the
        // bar's end moved to where the text really ends.
        revealingEnd_ = true;
        lazy->layOutUpwards(document()->lastBlock(), viewport()->height() / magnification_);
        const int value = bar->value();
        bar->setValue(bar->maximum());
        revealingEnd_ = false;
        if (bar->value() != value) {
            // The nested scroll moved the view; the pixels moved here are stale.
            viewport()->update();
            return;
        }
    }
    if (colors_->hasPending()) {
        const auto [from, to] = colourPriorityRange();
        colors_->applyPendingIn(from, to);
    }
    QTextEdit::scrollContentsBy(dx, dy);
    lastBand_ = activeLineBand();
    lastBandKnown_ = true;
    underlay_->update();
    if (ruler_)
        ruler_->update();
}

void EditorTextView::refreshDecorations() {
    // Only the old and the new band need painting; the gutter only when the
    // caret moved to another line (its number changes colour).
    const std::optional<QRectF> band = activeLineBand();
    if (!lastBandKnown_) {
        // Where the band was painted before (the first paint, a relayout) is
        // not known: repaint the whole area once.
        lastBandKnown_ = true;
        lastBand_ = band;
        underlay_->update();
    } else {
        QRectF dirty = band.value_or(QRectF());
        if (lastBand_)
            dirty = dirty.isNull() ? *lastBand_ : dirty.united(*lastBand_);
        lastBand_ = band;
        if (!dirty.isNull())
            underlay_->update(dirty.translated(-underlay_->geometry().topLeft()).toAlignedRect());
    }
    if (ruler_) {
        const int line = ruler_->lineNumber(textCursor().selectionStart()).first;
        if (line != lastCaretLine_) {
            lastCaretLine_ = line;
            ruler_->update();
        }
    }
}

void EditorTextView::layoutUpdated(const QRectF& documentRect) {
    // What changed in the document's layout, across the whole width of the
    // text area and the gutter.
    const QRectF area = textAreaRect();
    QRectF rect;
    if (documentRect.isNull() || documentRect.height() > 1e8) {
        rect = area;
    } else {
        const double top = viewport()->geometry().top() - verticalScrollBar()->value();
        rect = QRectF(area.left(), documentRect.top() * magnification_ + top, area.width(),
                      documentRect.height() * magnification_)
                   .intersected(area);
    }
    if (rect.isEmpty())
        return;
    underlay_->update(rect.translated(-underlay_->geometry().topLeft()).toAlignedRect());
    if (ruler_)
        ruler_->update(
            QRectF(0, rect.top() - ruler_->geometry().top(), ruler_->width(), rect.height())
                .toAlignedRect());
}

QRectF EditorTextView::textAreaRect() const {
    const QRect vp = viewport()->geometry();
    return QRectF(vp.adjusted(-HorizontalInset, -VerticalInset, HorizontalInset, VerticalInset));
}

QRectF EditorTextView::lineRect(int position) const {
    QTextDocument* doc = document();
    const int length = textLength();
    position = std::clamp(position, 0, length);
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return {};
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextLayout* textLayout = block.layout();
    QTextLine line;
    if (textLayout)
        line = textLayout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return documentToView(blockRect);
    return documentToView(QRectF(blockRect.left() + line.x(), blockRect.top() + line.y(),
                                 line.width(), line.height()));
}

int EditorTextView::firstVisiblePosition() const {
    const QTextCursor c = cursorForPosition(toTextViewport(QPointF(0, 0)).toPoint());
    const QTextLayout* l = c.block().layout();
    const QTextLine line = l ? l->lineForTextPosition(c.positionInBlock()) : QTextLine();
    return c.block().position() + (line.isValid() ? line.textStart() : 0);
}

int EditorTextView::lastVisiblePosition() const {
    const QRect vp = viewport()->rect();
    return cursorForPosition(toTextViewport(QPointF(vp.right(), vp.bottom())).toPoint()).position();
}

std::optional<QRectF> EditorTextView::activeLineBand() const {
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return std::nullopt;
    const int length = textLength();
    const int location = cursor.position();
    if (location > length)
        return std::nullopt;
    const QRectF line = lineRect(location);
    if (line.height() <= 0)
        return std::nullopt;
    const QRectF visible = textAreaRect();
    const QRectF band(visible.left() + BandInset, line.top(),
                      std::max(visible.width() - 2 * BandInset, 0.0), line.height());
    if (!band.intersects(visible))
        return std::nullopt;
    return band;
}

void EditorTextView::paintUnderlay(QPainter& p, const QRect& clip) {
    p.fillRect(clip, palette().color(QPalette::Base));
    const QPointF origin = -underlay_->geometry().topLeft();
    p.setRenderHint(QPainter::Antialiasing);
    if (activeLineColor_.alpha() > 0) {
        if (const auto band = activeLineBand()) {
            QPainterPath path;
            path.addRoundedRect(band->translated(origin), BandRadius, BandRadius);
            p.fillPath(path, activeLineColor_);
        }
    }
    if (matches_.empty() || matchLength_ <= 0)
        return;
    // Only the matches between the first and last visible characters.
    const int first = firstVisiblePosition();
    const int last = lastVisiblePosition();
    auto it = std::lower_bound(matches_.begin(), matches_.end(), first - matchLength_);
    const QColor mark(0xFF, 0xC8, 0x0A, 0x70);
    const QTextDocument* doc = document();
    for (; it != matches_.end() && *it <= last; ++it) {
        const int start = *it;
        const int end = start + matchLength_;
        QTextBlock block = doc->findBlock(start);
        while (block.isValid() && block.position() < end) {
            const QTextLayout* layout = block.layout();
            const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
            const int from = std::max(start, block.position()) - block.position();
            const int to = std::min(end, block.position() + block.length() - 1) - block.position();
            for (int i = 0; layout && i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int ls = line.textStart();
                const int le = ls + line.textLength();
                const int a = std::max(from, ls);
                const int b = std::min(to, le);
                if (a >= b)
                    continue;
                const double x1 = line.cursorToX(a);
                const double x2 = line.cursorToX(b);
                const QRectF r(blockRect.left() + std::min(x1, x2), blockRect.top() + line.y(),
                               std::abs(x2 - x1), line.height());
                QPainterPath path;
                path.addRoundedRect(documentToView(r).translated(origin).adjusted(-1, 0, 1, 0), 3,
                                    3);
                p.fillPath(path, mark);
            }
            block = block.next();
        }
    }
}

QRectF EditorTextView::documentToView(const QRectF& rect) const {
    const double z = magnification_;
    const QPointF offset(viewport()->geometry().left() - horizontalScrollBar()->value(),
                         viewport()->geometry().top() - verticalScrollBar()->value());
    return QRectF(rect.left() * z, rect.top() * z, rect.width() * z, rect.height() * z)
        .translated(offset);
}

QPointF EditorTextView::toTextViewport(const QPointF& viewportPoint) const {
    if (magnification_ == 1.0)
        return viewportPoint;
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return (viewportPoint + offset) / magnification_ - offset;
}

double EditorTextView::visibleTextWidth() const {
    return viewport()->width() / magnification_;
}

void EditorTextView::setMagnification(double magnification) {
    magnification = std::clamp(magnification, MinimumMagnification, MaximumMagnification);
    if (magnification == magnification_)
        return;
    // Keep the middle of the visible text in the middle.
    const QPointF centre = toTextViewport(QPointF(viewport()->rect().center())) +
                           QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    magnification_ = magnification;
    applyWrapMode();
    adjustMagnifiedScrollBars();
    horizontalScrollBar()->setValue(int(centre.x() * magnification_ - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(int(centre.y() * magnification_ - viewport()->height() / 2.0));
    viewport()->update();
    underlay_->update();
    if (ruler_)
        ruler_->update();
}

void EditorTextView::setWrapping(bool wrapping) {
    if (wrapping_ == wrapping)
        return;
    wrapping_ = wrapping;
    applyWrapMode();
}

void EditorTextView::applyWrapMode() {
    setHorizontalScrollBarPolicy(wrapping_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (!wrapping_) {
        setLineWrapMode(QTextEdit::NoWrap);
    } else if (magnification_ == 1.0) {
        setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(std::max(1, int(visibleTextWidth())));
    }
    adjustMagnifiedScrollBars();
    if (ruler_)
        ruler_->update();
}

void EditorTextView::fitTextWidth() {
    if (!wrapping_ || magnification_ == 1.0)
        return; // at 1.0 the text control follows the viewport's width itself
    const double w = visibleTextWidth();
    if (w > 0 && std::abs(w - lineWrapColumnOrWidth()) > 0.5)
        setLineWrapColumnOrWidth(std::max(1, int(w)));
}

void EditorTextView::adjustMagnifiedScrollBars() {
    if (magnification_ == 1.0)
        return;
    if (adjustingScrollBars_) {
        // The size changed while the bars were set (a layout of what is
        // looked at learns heights as it goes): set them again after.
        readjustScrollBars_ = true;
        return;
    }
    adjustingScrollBars_ = true;
    do {
        readjustScrollBars_ = false;
        const QSizeF size = document()->documentLayout()->documentSize() * magnification_;
        const QSize vp = viewport()->size();
        verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.height())) - vp.height()));
        verticalScrollBar()->setPageStep(vp.height());
        horizontalScrollBar()->setRange(
            0, wrapping_ ? 0 : std::max(0, int(std::ceil(size.width())) - vp.width()));
        horizontalScrollBar()->setPageStep(vp.width());
    } while (readjustScrollBars_);
    adjustingScrollBars_ = false;
}

void EditorTextView::scrollCaretIntoView() {
    if (magnification_ == 1.0)
        ensureCursorVisible();
    else
        revealMagnifiedCursor();
}

void EditorTextView::revealMagnifiedCursor() {
    if (magnification_ == 1.0)
        return;
    // cursorRect is in unmagnified viewport coordinates.
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF text = QRectF(cursorRect()).translated(offset);
    const QRectF shown(text.topLeft() * magnification_, text.size() * magnification_);
    const QRect vp = viewport()->rect();
    QScrollBar* v = verticalScrollBar();
    if (shown.top() < v->value())
        v->setValue(int(shown.top()));
    else if (shown.bottom() > v->value() + vp.height())
        v->setValue(int(std::ceil(shown.bottom() - vp.height())));
    QScrollBar* h = horizontalScrollBar();
    if (shown.left() < h->value())
        h->setValue(int(shown.left()));
    else if (shown.right() > h->value() + vp.width())
        h->setValue(int(std::ceil(shown.right() - vp.width())));
}

bool EditorTextView::viewportEvent(QEvent* event) {
    // The text control asks for repaints of unmagnified rectangles; magnified
    // text is repainted whole.
    if (magnification_ != 1.0 && event->type() == QEvent::Paint &&
        static_cast<QPaintEvent*>(event)->rect() != viewport()->rect()) {
        viewport()->update();
        return true;
    }
    return QTextEdit::viewportEvent(event);
}

void EditorTextView::paintEvent(QPaintEvent* event) {
    if (magnification_ == 1.0) {
        QTextEdit::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    p.translate(-offset);
    p.scale(magnification_, magnification_);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    const QRectF exposed = QRectF(event->rect()).translated(offset);
    context.clip = QRectF(exposed.topLeft() / magnification_, exposed.size() / magnification_);
    const QTextCursor cursor = textCursor();
    if (hasFocus() && !isReadOnly())
        context.cursorPosition = cursor.position();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    p.setClipRect(context.clip);
    document()->documentLayout()->draw(&p, context);
}

void EditorTextView::forwardMouseEvent(QMouseEvent* event,
                                       const std::function<void(QMouseEvent*)>& handle) {
    if (magnification_ == 1.0)
        return handle(event);
    // The text control works in unmagnified viewport coordinates.
    QMouseEvent mapped(event->type(), toTextViewport(event->position()), event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers());
    handle(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void EditorTextView::mousePressEvent(QMouseEvent* event) {
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mousePressEvent(e); });
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event) {
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mouseMoveEvent(e); });
}

void EditorTextView::mouseReleaseEvent(QMouseEvent* event) {
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mouseReleaseEvent(e); });
}

void EditorTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mouseDoubleClickEvent(e); });
}

void EditorTextView::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) {
        if (const std::optional<Error> refusal = refuseOverlongLines(source->text())) {
            Alerts::current().presentError(*refusal, window());
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}
