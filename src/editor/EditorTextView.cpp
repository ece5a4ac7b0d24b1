#include "EditorTextView.h"

#include "EditorSession.h"
#include "LineRuler.h"
#include "PlainTextLayout.h"
#include "TailLoadingInput.h"
#include "TemporaryColors.h"
#include "TextPaintDevice.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "platform/Alerts.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QKeyEvent>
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

EditorTextView::EditorTextView(EditorSession& session, QWidget* parent)
    : QTextEdit(parent) {
    TailLoadingInput::install();
    setFrameShape(QFrame::NoFrame);
    if (QTextDocument* document = session.text())
        setDocument(document);
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // wrapping: no horizontal scroller
    TextPaintDevice::use(this->document());
    connect(this->document(), &QTextDocument::documentLayoutChanged, this,
            [this] { TextPaintDevice::use(this->document()); });
    colors_ = &session.temporaryColors();
    // Colour changes over long texts reach the shown lines (and half a screen
    // around them) at once, the rest in the background.
    colors_->setPriorityRange([this] { return colourPriorityRange(); });

    underlay_ = new Underlay(this);
    underlay_->lower();
    viewport()->setAutoFillBackground(false);

    // First, so that the others see the caret where it stays.
    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextView::holdCaretOffTail);
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextView::holdCaretOffTail);
    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextView::refreshDecorations);
    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextView::followTypingAttributes);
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

TemporaryColors& EditorTextView::temporaryColors() const {
    return *colors_;
}

EditorTextView::~EditorTextView() {
    // The colours outlive the view.
    if (colors_)
        colors_->setPriorityRange({});
}

void EditorTextView::holdCaretOffTail() {
    QTextCursor caret = textCursor();
    if (!DocumentTailLoader::isAppending(*document())) {
        heldAnchor_ = caret.anchor();
        heldPosition_ = caret.position();
        return;
    }
    // The rest of a long text coming in after a caret at the end of what was
    // in takes the caret along to the new end; it stays where the user put
    // it, and so does the view.
    const int end = textLength();
    if ((caret.anchor() != end && caret.position() != end) ||
        (caret.anchor() == heldAnchor_ && caret.position() == heldPosition_) ||
        std::max(heldAnchor_, heldPosition_) > end)
        return;
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    caret.setPosition(heldAnchor_);
    caret.setPosition(heldPosition_, QTextCursor::KeepAnchor);
    setTextCursor(caret);
    horizontalScrollBar()->setValue(scrolled.x());
    verticalScrollBar()->setValue(scrolled.y());
}

QString EditorTextView::rawText() const {
    return document()->toRawText();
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

namespace {

bool hasFont(const QTextCharFormat& format) {
    return format.hasProperty(QTextFormat::FontFamilies) ||
           format.hasProperty(QTextFormat::FontPointSize) ||
           format.hasProperty(QTextFormat::FontPixelSize);
}

// The format of the text nearest to `cursor` that names a font: before the
// caret in its line, the line's own character format, the end of the line
// before, then after the caret; the default text attributes when none does.
QTextCharFormat formatAround(const QTextCursor& cursor) {
    const QTextBlock block = cursor.block();
    const int offset = cursor.position() - block.position();
    auto fragmentFormat = [](const QTextBlock& b, bool last, int limit) -> QTextCharFormat {
        QTextCharFormat found;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (limit >= 0 && fragment.position() - b.position() >= limit)
                break;
            if (hasFont(fragment.charFormat())) {
                found = fragment.charFormat();
                if (!last)
                    break;
            }
        }
        return found;
    };
    const QTextCharFormat before = fragmentFormat(block, true, offset);
    if (hasFont(before))
        return before;
    if (hasFont(block.charFormat()))
        return block.charFormat();
    const QTextCharFormat previous = fragmentFormat(block.previous(), true, -1);
    if (hasFont(previous))
        return previous;
    if (block.previous().isValid() && hasFont(block.previous().charFormat()))
        return block.previous().charFormat();
    const QTextCharFormat after = fragmentFormat(block, false, -1);
    if (hasFont(after))
        return after;
    return defaultTextAttributes();
}

// `format` over the font of the text nearest to `cursor`.
QTextCharFormat withFontAround(const QTextCursor& cursor, const QTextCharFormat& format) {
    QTextCharFormat around = formatAround(cursor);
    around.merge(format);
    return around;
}

} // namespace

void EditorTextView::keyPressEvent(QKeyEvent* event) {
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers others =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (lineBreak && others == Qt::NoModifier && !acceptRichText() && !isReadOnly()) {
        // A plain line break, also for Shift+Return (which would insert a line
        // separator, U+2028). The new line continues the caret's line: its
        // kind of line break and the font of the text around the caret.
        QTextCursor cursor = textCursor();
        QTextCharFormat format = cursor.charFormat();
        if (!hasFont(format))
            format = withFontAround(cursor, format);
        cursor.insertBlock(cursor.blockFormat(), format);
        setTextCursor(cursor);
        scrollCaretIntoView();
        event->accept();
        return;
    }
    if (magnification_ != 1.0 && pageUpDown(event))
        return;
    const int blocks = document()->blockCount();
    QTextEdit::keyPressEvent(event);
    // Return in an empty rich-text line starts the new line without a font:
    // it takes the font of the text around it, in the same undo step.
    if (lineBreak && document()->blockCount() > blocks) {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection() && !hasFont(cursor.block().charFormat())) {
            cursor.joinPreviousEditBlock();
            cursor.setBlockCharFormat(withFontAround(cursor, cursor.charFormat()));
            cursor.endEditBlock();
        }
    }
    followTypingAttributes();
}

bool EditorTextView::pageUpDown(QKeyEvent* event) {
    // The text control pages by the viewport's height in text coordinates:
    // magnified text has to page by what is visible.
    QTextCursor::MoveOperation op = QTextCursor::Down;
    QTextCursor::MoveMode mode = QTextCursor::MoveAnchor;
    if (event == QKeySequence::MoveToNextPage) {
    } else if (event == QKeySequence::SelectNextPage) {
        mode = QTextCursor::KeepAnchor;
    } else if (event == QKeySequence::MoveToPreviousPage) {
        op = QTextCursor::Up;
    } else if (event == QKeySequence::SelectPreviousPage) {
        op = QTextCursor::Up;
        mode = QTextCursor::KeepAnchor;
    } else {
        return false;
    }
    const double page = viewport()->height() / magnification_;
    auto top = [this](const QTextCursor& c) {
        const QTextBlock block = c.block();
        const QTextLayout* layout = block.layout();
        const QTextLine line =
            layout ? layout->lineForTextPosition(c.positionInBlock()) : QTextLine();
        return document()->documentLayout()->blockBoundingRect(block).top() +
               (line.isValid() ? line.y() : 0.0);
    };
    // As the text control does: move line by line until a page lies between
    // the caret's old and new lines, then scroll by one page.
    QTextCursor cursor = textCursor();
    double lastTop = top(cursor);
    double distance = 0;
    bool moved = false;
    do {
        const double y = top(cursor);
        distance += std::abs(y - lastTop);
        lastTop = y;
        moved = cursor.movePosition(op, mode);
    } while (moved && distance < page);
    QScrollBar* bar = verticalScrollBar();
    int scrollTo = bar->value();
    if (moved) {
        cursor.movePosition(op == QTextCursor::Down ? QTextCursor::Up : QTextCursor::Down, mode);
        scrollTo += op == QTextCursor::Down ? bar->pageStep() : -bar->pageStep();
    }
    setTextCursor(cursor);
    bar->setValue(scrollTo);
    revealMagnifiedCursor();
    event->accept();
    return true;
}

void EditorTextView::followTypingAttributes() {
    // Typing attributes without a font would type in the widget's font.
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || hasFont(cursor.charFormat()))
        return;
    setCurrentCharFormat(withFontAround(cursor, cursor.charFormat()));
}

void EditorTextView::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) {
        if (const std::optional<Error> refusal = refuseOverlongLines(source->text())) {
            Alerts::current().presentError(*refusal, window());
            return;
        }
    }
    if (acceptRichText() || !source) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    if (!source->hasText())
        return;
    QString text = source->text();
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.remove(QChar::ObjectReplacementCharacter);
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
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
    if (documentRect.isNull()) {
        rect = area;
    } else {
        const double top = viewport()->geometry().top() - verticalScrollBar()->value();
        const double y = documentRect.top() * magnification_ + top;
        // A rectangle without end: from its top down (an edit moves
        // everything below it).
        const double height = documentRect.height() > 1e8 ? std::max(area.bottom() - y, 0.0) + 1
                                                          : documentRect.height() * magnification_;
        rect = QRectF(area.left(), y, area.width(), height).intersected(area);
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
    forwardMouseEvent(event, [this](QMouseEvent* e) {
        // Ctrl+click follows a link.
        if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
            const QString href = anchorAt(e->position().toPoint());
            if (!href.isEmpty()) {
                QDesktopServices::openUrl(QUrl(href));
                e->accept();
                return;
            }
        }
        QTextEdit::mousePressEvent(e);
    });
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event) {
    // Hovering over text laid out where it is looked at does nothing: the
    // text control would only look through every paragraph of the text for
    // a list's check box under the pointer (which such texts do not have) at
    // every move, a twentieth of a second in a million paragraphs.
    if (event->buttons() == Qt::NoButton && PlainTextLayout::of(document()) &&
        !(textInteractionFlags() & Qt::LinksAccessibleByMouse)) {
        event->accept();
        return;
    }
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mouseMoveEvent(e); });
}

void EditorTextView::mouseReleaseEvent(QMouseEvent* event) {
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mouseReleaseEvent(e); });
}

void EditorTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    forwardMouseEvent(event, [this](QMouseEvent* e) { QTextEdit::mouseDoubleClickEvent(e); });
}
