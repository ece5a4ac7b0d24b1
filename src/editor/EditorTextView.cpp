#include "EditorTextView.h"

#include "LineRuler.h"
#include "TemporaryColors.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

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
    colors_ = new TemporaryColors(this->document(), this);
    connect(this->document(), &QTextDocument::contentsChange, this, [this] { rawDirty_ = true; });

    underlay_ = new Underlay(this);
    underlay_->lower();
    viewport()->setAutoFillBackground(false);

    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextView::refreshDecorations);
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextView::refreshDecorations);
    connect(this->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            &EditorTextView::layoutUpdated);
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
}

void EditorTextView::scrollContentsBy(int dx, int dy) {
    QTextEdit::scrollContentsBy(dx, dy);
    lastBand_ = activeLineBand();
    underlay_->update();
    if (ruler_)
        ruler_->update();
}

void EditorTextView::refreshDecorations() {
    // Only the old and the new band need painting; the gutter only when the
    // caret moved to another line (its number changes colour).
    const std::optional<QRectF> band = activeLineBand();
    QRectF dirty = band.value_or(QRectF());
    if (lastBand_)
        dirty = dirty.isNull() ? *lastBand_ : dirty.united(*lastBand_);
    lastBand_ = band;
    if (!dirty.isNull())
        underlay_->update(dirty.translated(-underlay_->geometry().topLeft()).toAlignedRect());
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
        rect = QRectF(area.left(), documentRect.top() + top, area.width(), documentRect.height())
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
    const QPointF offset(viewport()->geometry().left() - horizontalScrollBar()->value(),
                         viewport()->geometry().top() - verticalScrollBar()->value());
    const QTextLayout* textLayout = block.layout();
    QTextLine line;
    if (textLayout)
        line = textLayout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return QRectF(blockRect.left(), blockRect.top(), blockRect.width(), blockRect.height())
            .translated(offset);
    return QRectF(blockRect.left() + line.x(), blockRect.top() + line.y(), line.width(),
                  line.height())
        .translated(offset);
}

int EditorTextView::firstVisiblePosition() const {
    const QTextCursor c = cursorForPosition(QPoint(0, 0));
    const QTextLayout* l = c.block().layout();
    const QTextLine line = l ? l->lineForTextPosition(c.positionInBlock()) : QTextLine();
    return c.block().position() + (line.isValid() ? line.textStart() : 0);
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
    const QRect vp = viewport()->rect();
    const int last = cursorForPosition(QPoint(vp.right(), vp.bottom())).position();
    auto it = std::lower_bound(matches_.begin(), matches_.end(), first - matchLength_);
    const QColor mark(0xFF, 0xC8, 0x0A, 0x70);
    const QTextDocument* doc = document();
    const QPointF viewportOffset(viewport()->geometry().left() - horizontalScrollBar()->value(),
                                 viewport()->geometry().top() - verticalScrollBar()->value());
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
                path.addRoundedRect(r.translated(viewportOffset + origin).adjusted(-1, 0, 1, 0), 3,
                                    3);
                p.fillPath(path, mark);
            }
            block = block.next();
        }
    }
}
