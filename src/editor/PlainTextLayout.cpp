#include "PlainTextLayout.h"

#include "ImageObjectHandler.h"
#include "TextPaintDevice.h"

#include "documents/DocumentTailLoader.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace {
// The width lines are laid out at without wrapping (Qt's fixed-point
// coordinates end a little above 33 million pixels).
constexpr double UnwrappedLineWidth = 16e6;
// Laying out a block that is not, the blocks above it are laid out too up to
// this height, so that what is shown around it stays where it is put.
constexpr double LayoutAboveHeight = 1600;

// Qt lays a tab out by measuring the rest of its block again whenever the tab
// reaches one of the block's tab stops: a block of 3,000 tabs took 14 s. The
// tabs of a block with more are laid out at the default stops.
constexpr int TabsWithStops = 256;

bool manyTabs(QStringView text) {
    return text.count(u'\t') > TabsWithStops;
}

// Whether Qt's own layout could take too long for `document`: it stops making
// progress once its text is taller than its fixed-point page (some 8.4 million
// pixels; a thousand lines of a 1584-point line height are most of that), a
// tab costs it as much as a few dozen letters, and the tabs of a block with
// tab stops their number squared (see above). Each block is counted at most
// one line per character, each line as tall as the block's tallest font or
// picture and its line-height rule make it.
bool beyondQtLayout(const QTextDocument* document) {
    constexpr double HeightLimit = 4e6;
    constexpr double TabWorkLimit = 5e4;
    std::unordered_map<int, double> formatHeights;
    const auto heightOfFormat = [&](int index, const QTextCharFormat& format) {
        const auto [it, inserted] = formatHeights.try_emplace(index, 0.0);
        if (inserted) {
            it->second = QFontMetricsF(format.font(), TextPaintDevice::pointsAsPixels()).height();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                it->second = std::max(
                    it->second,
                    image.hasProperty(QTextFormat::ImageHeight)
                        ? image.height()
                        : document->resource(QTextDocument::ImageResource, QUrl(image.name()))
                              .value<QImage>()
                              .height());
            }
        }
        return it->second;
    };
    double height = 0;
    double tabWork = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        double tallest = heightOfFormat(block.charFormatIndex(), block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            tallest = std::max(tallest,
                               heightOfFormat(fragment.charFormatIndex(), fragment.charFormat()));
        }
        const QTextBlockFormat format = block.blockFormat();
        switch (format.lineHeightType()) {
        case QTextBlockFormat::FixedHeight:
            tallest = format.lineHeight();
            break;
        case QTextBlockFormat::MinimumHeight:
            tallest = std::max(tallest, format.lineHeight());
            break;
        case QTextBlockFormat::ProportionalHeight:
            tallest *= std::max(format.lineHeight(), 100.0) / 100;
            break;
        case QTextBlockFormat::LineDistanceHeight:
            tallest += std::max(format.lineHeight(), 0.0);
            break;
        default:
            break;
        }
        height += block.length() * tallest + std::max(format.topMargin(), 0.0) +
                  std::max(format.bottomMargin(), 0.0);
        const double tabs = double(block.text().count(u'\t'));
        tabWork += format.hasProperty(QTextFormat::TabPositions) ? tabs * tabs : tabs;
        if (height > HeightLimit || tabWork > TabWorkLimit)
            return true;
    }
    return false;
}

int heightOf(double height) {
    return std::max(1, int(std::ceil(height - 1e-3)));
}

// The height a line takes under the paragraph's line-height rule, and how far
// up it is drawn from there (as Qt's own layout of rich text places it).
std::pair<double, double> lineHeightRule(const QTextBlockFormat& format, const QTextLine& line,
                                         double scaling) {
    const double height = format.lineHeight(line.height(), scaling);
    switch (format.lineHeightType()) {
    case QTextBlockFormat::FixedHeight:
        return {height, line.ascent() + std::max(line.leading(), 0.0) - height * 4 / 5};
    case QTextBlockFormat::MinimumHeight:
        return {height, line.height() - height};
    default:
        return {height, 0.0};
    }
}
} // namespace

PlainTextLayout::PlainTextLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document) {
    // The text edit leaves lines unwrapped (a page width of 0) only for a
    // layout that says its content has no alignment.
    setProperty("contentHasAlignment", false);
    registerHandler(QTextFormat::ImageObject, new ImageObjectHandler(this));
    connect(document, &QTextDocument::contentsChange, this, [this] { editPending_ = true; });
}

PlainTextLayout* PlainTextLayout::install(QTextDocument* document) {
    if (PlainTextLayout* existing = of(document))
        return existing;
    auto* layout = new PlainTextLayout(document);
    // The device first: installing the layout already measures the font.
    layout->setPaintDevice(TextPaintDevice::pointsAsPixels());
    layout->measureSmallestLine();
    document->setDocumentLayout(layout);
    layout->width_ = std::max(document->pageSize().width(), 0.0);
    layout->measureFont();
    layout->settings_ = layout->settings();
    layout->invalidateBlocks(document->firstBlock(), document->lastBlock());
    layout->lastSize_ = layout->documentSize();
    return layout;
}

PlainTextLayout* PlainTextLayout::of(const QTextDocument* document) {
    return document ? qobject_cast<PlainTextLayout*>(document->documentLayout()) : nullptr;
}

bool PlainTextLayout::suitsRichText(const QTextDocument* document) {
    if (!document)
        return false;
    // A text still coming in is long, and the RTF reader makes no frames or
    // lists.
    if (DocumentTailLoader::isLoading(*document))
        return true;
    if (document->blockCount() < RichTextMinimumBlocks &&
        document->characterCount() < RichTextMinimumCharacters && !beyondQtLayout(document))
        return false;
    if (!document->rootFrame()->childFrames().isEmpty())
        return false;
    const QList<QTextFormat> formats = document->allFormats();
    return std::none_of(formats.begin(), formats.end(),
                        [](const QTextFormat& format) { return format.isListFormat(); });
}

void PlainTextLayout::setBlockPreparer(std::function<bool(const QTextBlock&)> preparer) {
    preparer_ = std::move(preparer);
    Q_EMIT update();
}

PlainTextLayout::Settings PlainTextLayout::settings() const {
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    return {int(option.wrapMode()),   int(option.alignment()), int(option.flags()),
            option.tabStopDistance(), doc->documentMargin(),   doc->indentWidth()};
}

double PlainTextLayout::margin() const {
    return document()->documentMargin();
}

double PlainTextLayout::availableWidth() const {
    return width_ > 0 ? std::max(width_ - 2 * margin(), 1.0) : UnwrappedLineWidth;
}

void PlainTextLayout::measureFont() {
    const QTextDocument* doc = document();
    QFont font = doc->firstBlock().charFormat().font().resolve(doc->defaultFont());
    if (measured_ && font == measuredFont_)
        return;
    measured_ = true;
    measuredFont_ = font;
    // A one-line layout gives the height the blocks get, leading included.
    QTextLayout sample(QStringLiteral("x"), font, paintDevice());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(UnwrappedLineWidth);
    sample.endLayout();
    lineHeight_ = std::max(line.height(), 1.0);
    lineUnit_ = std::min(heightOf(lineHeight_), heightOf(smallestLine_));
    charWidth_ = std::max(QFontMetricsF(font, paintDevice()).averageCharWidth(), 1.0);
}

void PlainTextLayout::measureSmallestLine() {
    // A block's height is stored less the height of a new block, and cannot
    // be stored lower than that: the smallest type of the text sets it, or
    // rich text that opens with a large title would space every smaller line
    // as far apart.
    const QTextDocument* doc = document();
    smallestLine_ = std::numeric_limits<double>::max();
    QList<QTextFormat> formats = doc->allFormats();
    // The formats of a text still coming in that are not in yet as well.
    if (const DocumentTailLoader* loader = DocumentTailLoader::of(*doc))
        for (const QTextCharFormat& format : loader->formatsToCome())
            formats.append(format);
    for (const QTextFormat& format : formats) {
        // Formats that name no font (a document's initial ones) are left out:
        // the text this editor reads or types always names its font.
        if (!format.isCharFormat() || !(format.hasProperty(QTextFormat::FontFamilies) ||
                                        format.hasProperty(QTextFormat::FontPointSize) ||
                                        format.hasProperty(QTextFormat::FontPixelSize)))
            continue;
        const QFont font = format.toCharFormat().font().resolve(doc->defaultFont());
        smallestLine_ = std::min(smallestLine_, QFontMetricsF(font, paintDevice()).lineSpacing());
    }
    smallestLine_ = std::max(
        smallestLine_ == std::numeric_limits<double>::max() ? lineHeight_ : smallestLine_, 1.0);
}

int PlainTextLayout::estimatedHeight(const QTextBlock& block) const {
    const int length = block.length() - 1;
    double lines = 1;
    if (width_ > 0 && length > 0)
        lines = std::max(1.0, std::ceil(length * charWidth_ / availableWidth()));
    return heightOf(lines * lineHeight_);
}

int PlainTextLayout::blockHeight(const QTextBlock& block) const {
    return block.lineCount() + lineUnit_ - 1;
}

void PlainTextLayout::setBlockHeight(const QTextBlock& block, int height) const {
    // A block lower than one line of the text's first font takes that much
    // less one pixel: the count cannot go below 0.
    const int count = std::max(height - lineUnit_ + 1, 0);
    if (block.lineCount() != count)
        QTextBlock(block).setLineCount(count);
}

double PlainTextLayout::blockTop(const QTextBlock& block) const {
    return margin() + block.firstLineNumber() + double(lineUnit_ - 1) * block.blockNumber();
}

double PlainTextLayout::textHeight() const {
    const QTextDocument* doc = document();
    return doc->lineCount() + double(lineUnit_ - 1) * doc->blockCount();
}

bool PlainTextLayout::isLaidOut(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    return layout && layout->lineCount() > 0;
}

QTextBlock PlainTextLayout::blockAt(double y) const {
    const QTextDocument* doc = document();
    const double offset = std::floor(y - margin());
    if (offset < 0)
        return doc->firstBlock();
    if (offset >= textHeight())
        return doc->lastBlock();
    // The last block whose top is at or above the offset.
    int low = 0;
    int high = doc->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (blockTop(doc->findBlockByNumber(middle)) - margin() <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return doc->findBlockByNumber(low);
}

void PlainTextLayout::invalidateBlocks(QTextBlock block, const QTextBlock& last) {
    for (; block.isValid(); block = block.next()) {
        block.clearLayout();
        // Written only where it differs: a new block already counts one line.
        setBlockHeight(block, estimatedHeight(block));
        if (block == last)
            break;
    }
}

void PlainTextLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    // A block's formats changed while it is laid out; it is laid out next.
    if (preparing_)
        return;
    QTextDocument* doc = document();
    const bool edit = editPending_;
    editPending_ = false;
    const double width = std::max(doc->pageSize().width(), 0.0);
    const bool widthChanged = std::abs(width - width_) > 0.01 && (width_ > 0 || width > 0);
    width_ = width;
    const QFont before = measuredFont_;
    measureFont();
    const bool fontChanged = measuredFont_ != before;
    const bool whole = from == 0 && charsAdded >= doc->characterCount() - 1;
    std::optional<double> changedTop;
    if (widthChanged || fontChanged) {
        // Every estimate depends on the width and the font.
        widest_ = 0;
        invalidateBlocks(doc->firstBlock(), doc->lastBlock());
    } else if (edit || !whole) {
        QTextBlock last = doc->findBlock(from + std::max(charsAdded, 0));
        // The block after the change too: the space above it depends on the
        // one before.
        if (last.isValid() && last.next().isValid())
            last = last.next();
        if (!last.isValid())
            last = doc->lastBlock();
        const QTextBlock first = doc->findBlock(from);
        invalidateBlocks(first, last);
        // Only the edited lines and the ones below them move: lines appended
        // far below the view cost no repaint.
        if (first.isValid())
            changedTop = blockTop(first);
    } else if (charsRemoved == charsAdded && settings() != settings_) {
        // The text option or the margins changed: the blocks laid out are laid
        // out again when they are next looked at. (The same call comes with
        // nothing changed whenever the view is resized.)
        for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next())
            block.clearLayout();
    }
    settings_ = settings();
    sizeMayHaveChanged();
    if (changedTop)
        Q_EMIT update(QRectF(0, *changedTop, 1e9, 1e9));
    else
        Q_EMIT update();
}

void PlainTextLayout::layoutBlock(const QTextBlock& block) {
    QTextDocument* doc = document();
    if (preparer_) {
        QScopedValueRollback<bool> guard(preparing_, true);
        // New formats queue a change in the document: report it at once,
        // while this layout ignores it, so that it does not come with the
        // next edit.
        if (preparer_(block))
            doc->markContentsDirty(block.position(), block.length());
    }
    QTextLayout* layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = doc->defaultTextOption();
    const Qt::Alignment horizontal = format.alignment() & Qt::AlignHorizontal_Mask;
    option.setAlignment(width_ > 0 && horizontal ? horizontal : Qt::AlignLeft);
    if (format.hasProperty(QTextFormat::LayoutDirection))
        option.setTextDirection(format.layoutDirection());
    const QString text = block.text();
    if (format.hasProperty(QTextFormat::TabPositions) && !manyTabs(text))
        option.setTabs(format.tabPositions());
    layout->setTextOption(option);
    const bool lineHeightRuled = format.hasProperty(QTextFormat::LineHeightType) &&
                                 format.lineHeightType() != QTextBlockFormat::SingleHeight;
    const QPaintDevice* device = paintDevice();
    const double scaling = device ? device->logicalDpiY() / 96.0 : 1.0;

    const double left = format.leftMargin() + format.indent() * doc->indentWidth();
    const double available = width_ > 0
                                 ? std::max(availableWidth() - left - format.rightMargin(), 1.0)
                                 : UnwrappedLineWidth;
    // Space above and below a paragraph is in points, as Qt's own layout takes
    // it; the space between two paragraphs is the larger of the two.
    const QTextBlock previous = block.previous();
    const double above = previous.isValid() ? previous.blockFormat().bottomMargin() : 0.0;
    double y = std::max(format.topMargin() - above, 0.0) * scaling;
    double widest = 0;
    // A wrapped line continues at its own indentation (at most half the width).
    int leading = 0;
    while (leading < text.size() && (text[leading] == u' ' || text[leading] == u'\t'))
        ++leading;
    double continuation = 0;
    // Drawing any line of a block shapes all of its text again unless the
    // glyphs are kept: a blink of the caret in a line of 64 Ki characters
    // would cost a tenth of a second. Long blocks keep them.
    const bool keep = block.length() > LongBlockLength;
    layout->setCacheEnabled(keep);
    if (keep)
        keepGlyphs(block);
    layout->beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const double indent = first ? format.textIndent() : continuation;
        line.setLineWidth(std::max(available - indent, 1.0));
        auto [height, raise] = std::pair(line.height(), 0.0);
        if (lineHeightRuled)
            std::tie(height, raise) = lineHeightRule(format, line, scaling);
        line.setPosition(QPointF(left + indent, y - raise));
        if (first && width_ > 0 && leading > 0 && leading < line.textStart() + line.textLength())
            continuation =
                std::min(line.cursorToX(leading) - line.cursorToX(line.textStart()), available / 2);
        y += height;
        widest = std::max(widest, left + indent + line.naturalTextWidth());
    }
    layout->endLayout();

    const int count = block.lineCount();
    setBlockHeight(block, heightOf(y + format.bottomMargin() * scaling));
    bool changed = block.lineCount() != count;
    const double total = widest + 2 * margin() + format.rightMargin();
    if (width_ <= 0 && total > widest_) {
        widest_ = total;
        changed = true;
    }
    if (changed)
        sizeMayHaveChanged();
}

void PlainTextLayout::keepGlyphs(const QTextBlock& block) {
    glyphsKept_.erase(std::remove(glyphsKept_.begin(), glyphsKept_.end(), block),
                      glyphsKept_.end());
    glyphsKept_.push_back(block);
    if (glyphsKept_.size() <= GlyphsKeptBlocks)
        return;
    const QTextBlock oldest = glyphsKept_.front();
    glyphsKept_.pop_front();
    // Laid out again, with its glyphs, if it is looked at again.
    if (oldest.isValid() && oldest.layout()) {
        oldest.layout()->setCacheEnabled(false);
        oldest.layout()->clearLayout();
    }
}

void PlainTextLayout::ensureLaidOut(const QTextBlock& block) const {
    if (!block.isValid() || isLaidOut(block))
        return;
    // The blocks above it too, so that showing it does not move it.
    const_cast<PlainTextLayout*>(this)->layOutUpwards(block, LayoutAboveHeight);
}

void PlainTextLayout::layOutUpwards(const QTextBlock& block, double height) {
    double covered = 0;
    for (QTextBlock b = block; b.isValid() && covered < height; b = b.previous()) {
        if (!isLaidOut(b))
            layoutBlock(b);
        if (b != block)
            covered += blockHeight(b);
    }
}

void PlainTextLayout::sizeMayHaveChanged() {
    const QSizeF size = documentSize();
    if (size == lastSize_)
        return;
    lastSize_ = size;
    // The views hear at once, so that a scroll to what was just laid out
    // finds the range to reach it; from the event loop when this happens
    // while they paint.
    if (!drawing_) {
        Q_EMIT documentSizeChanged(size);
        return;
    }
    if (sizeSignalQueued_)
        return;
    sizeSignalQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sizeSignalQueued_ = false;
            Q_EMIT documentSizeChanged(documentSize());
        },
        Qt::QueuedConnection);
}

QSizeF PlainTextLayout::documentSize() const {
    const double width = width_ > 0 ? width_ : std::max(widest_, 2 * margin());
    return QSizeF(width, textHeight() + 2 * margin());
}

QRectF PlainTextLayout::frameBoundingRect(QTextFrame*) const {
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF PlainTextLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid())
        return {};
    ensureLaidOut(block);
    const double width = width_ > 0 ? availableWidth() : std::max(widest_ - 2 * margin(), 0.0);
    return QRectF(margin(), blockTop(block), width, blockHeight(block));
}

int PlainTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const bool exact = accuracy == Qt::ExactHit;
    const double top = margin();
    if (point.y() < top)
        return exact ? -1 : 0;
    if (point.y() >= top + textHeight() && exact)
        return -1;
    const QTextBlock block = blockAt(point.y());
    ensureLaidOut(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return exact ? -1 : block.position();
    const QPointF local = point - QPointF(top, blockTop(block));
    QTextLine line = layout->lineAt(layout->lineCount() - 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine candidate = layout->lineAt(i);
        if (local.y() < candidate.y() + candidate.height()) {
            line = candidate;
            break;
        }
    }
    if (exact && (local.y() < line.y() || local.y() >= line.y() + line.height() ||
                  local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(local.x());
}

void PlainTextLayout::draw(QPainter* painter, const PaintContext& context) {
    QScopedValueRollback<bool> drawing(drawing_, true);
    const QRectF clip = context.clip.isValid()
                            ? context.clip
                            : QRectF(0, 0, documentSize().width() + 1e6, documentSize().height());
    const QVariant cursorWidthProperty = property("cursorWidth");
    const int cursorWidth = cursorWidthProperty.isValid() ? cursorWidthProperty.toInt() : 1;
    painter->setPen(context.palette.color(QPalette::Text));
    const double left = margin();
    for (QTextBlock block = blockAt(clip.top()); block.isValid(); block = block.next()) {
        if (blockTop(block) > clip.bottom())
            break;
        // Laying a block out prepares it; one laid out already is prepared
        // here, and laid out again when that changed its formats.
        if (isLaidOut(block) && preparer_) {
            QScopedValueRollback<bool> preparing(preparing_, true);
            if (preparer_(block)) {
                document()->markContentsDirty(block.position(), block.length());
                block.clearLayout();
            }
        }
        if (!isLaidOut(block))
            layoutBlock(block);
        const double top = blockTop(block);
        if (top > clip.bottom())
            break;
        const int position = block.position();
        const int length = block.length();
        QTextLayout* layout = block.layout();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            const int from = selection.cursor.selectionStart() - position;
            const int to = selection.cursor.selectionEnd() - position;
            if (from < length && to > 0 && to > from) {
                QTextLayout::FormatRange range;
                range.start = from;
                range.length = to - from;
                range.format = selection.format;
                selections.append(range);
            } else if (!selection.cursor.hasSelection() &&
                       selection.format.hasProperty(QTextFormat::FullWidthSelection) &&
                       block.contains(selection.cursor.position())) {
                const QTextLine line =
                    layout->lineForTextPosition(selection.cursor.position() - position);
                QTextLayout::FormatRange range;
                range.start = line.textStart();
                range.length = line.textLength();
                if (range.start + range.length == length - 1)
                    ++range.length; // the line break
                range.format = selection.format;
                selections.append(range);
            }
        }
        const QPointF origin(left, top);
        layout->draw(painter, origin, selections, clip);
        if (context.cursorPosition >= position && context.cursorPosition < position + length)
            layout->drawCursor(painter, origin, context.cursorPosition - position, cursorWidth);
    }
}
