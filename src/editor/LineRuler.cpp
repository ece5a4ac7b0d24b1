#include "LineRuler.h"

#include "EditorSession.h"
#include "EditorTextView.h"
#include "LineTable.h"
#include "PlainTextLayout.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

LineRuler::LineRuler(EditorTextView* editor, const EditorSession& session)
    : QWidget(editor)
    , editor_(editor)
    , session_(session) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = QFont();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    updateThickness();
    connect(&session, &EditorSession::lineStartsChanged, this, &LineRuler::linesChanged);
}

void LineRuler::linesChanged(int position, bool countChanged, bool appended) {
    updateThickness();
    // Line numbers below move only when the line count changed; the edited
    // lines themselves are repainted through the layout's update. Lines
    // appended below the view (a long file coming in) change no number shown.
    if (countChanged && !(appended && editor_ && isBelowView(position)))
        update();
}

bool LineRuler::isBelowView(int position) const {
    // Only the lazy layout answers without laying out everything above.
    const PlainTextLayout* layout = PlainTextLayout::of(editor_->document());
    if (!layout)
        return false;
    const QTextBlock block = editor_->document()->findBlock(position);
    const double top =
        layout->blockTop(block) * editor_->magnification() - editor_->verticalScrollBar()->value();
    return top > editor_->viewport()->height();
}

void LineRuler::updateThickness() {
    const int thickness = LineTable::rulerThickness(session_.lineStarts().size());
    if (thickness != thickness_) {
        thickness_ = thickness;
        Q_EMIT thicknessChanged(thickness_);
    }
}

std::pair<int, int> LineRuler::lineNumber(int offset) const {
    return session_.lineNumber(offset);
}

int LineRuler::lineCount() const {
    return session_.lineCount();
}

void LineRuler::setEditorPalette(const EditorPalette& palette) {
    palette_ = palette;
    update();
}

void LineRuler::paintEvent(QPaintEvent* event) {
    const QRectF bounds = rect();
    const QRectF area = bounds.intersected(event->rect());
    if (area.isEmpty())
        return;
    QPainter p(this);
    p.setClipRect(bounds);
    p.fillRect(area, colorForRole(palette_, Role::gutter));
    // The divider is the last point column inside the ruler (a QRectF's
    // right edge is x + width).
    p.fillRect(QRectF(bounds.right() - 1, area.top(), 1, area.height()),
               colorForRole(palette_, Role::divider));
    drawn_.clear();
    if (!editor_)
        return;

    const int textLength = editor_->textLength();
    const int firstChar = editor_->firstVisiblePosition();
    const int current = lineNumber(editor_->textCursor().selectionStart()).first;
    p.setFont(font());
    const QFontMetricsF metrics(font());
    const QColor currentColor = colorForRole(palette_, Role::foreground);
    const QColor otherColor = colorForRole(palette_, Role::comment);
    // Ruler and text area share their y axis; only x differs.
    const double yShift = editor_->textAreaRect().top() - geometry().top();
    double lastTop = -1e300;
    for (int n = lineNumber(std::min(firstChar, textLength)).first; n <= lineCount(); ++n) {
        const int start = session_.lineStarts()[std::size_t(n - 1)];
        const QRectF line = editor_->lineRect(start).translated(0, yShift);
        if (line.top() > area.bottom())
            break;
        if (line.top() + std::max(line.height(), 14.0) < area.top())
            continue;
        // Two breaks inside one visual line (U+0085 is not a visual break):
        // the line's first number stays.
        if (line.top() <= lastTop)
            continue;
        lastTop = line.top();
        const QString text = QString::number(n);
        const double w = metrics.horizontalAdvance(text);
        const double h = metrics.height();
        const QRectF box(bounds.right() - w - 10,
                         line.top() + std::max((line.height() - h) / 2, 0.0), w, h);
        const QColor color = n == current ? currentColor : otherColor;
        p.setPen(color);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        drawn_.push_back({n, box, color});
    }
}
