#pragma once

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

#include <deque>
#include <functional>
#include <limits>

// A document layout that lays out only the blocks that are looked at (drawn,
// hit, or asked for their rectangle), for texts that are not rich: plain text,
// source, hexadecimal bytes, property lists. An edit costs the edited blocks,
// not the blocks after them, and opening a text of a million lines lays out
// the lines in view.
//
// Every block's height is kept in the document's own block tree (in the
// per-block line count Qt keeps sums of: the pixels above one line of the
// text's first font, plus one), so the top of a block is found in logarithmic
// time and the block at a height by a binary search over them. A new block
// counts one line at no cost; a longer one that wraps counts an estimate (its
// characters at the average width of its font, wrapped at the page width).
// Laying a block out puts its true height in place; what follows moves.
//
// Character formats (fonts, sizes, styles, colours), pictures, alignment,
// margins, first-line indents, tab stops (but in a block of hundreds of tabs)
// and line-height rules are honoured; tables, frames and list markers are not.
// Lines are stacked by their own heights, leading included. Rich text keeps
// Qt's own layout unless it is too long for it (see suitsRichText).
class PlainTextLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit PlainTextLayout(QTextDocument* document);

    // Puts a PlainTextLayout on `document` in place of its layout; to be done
    // before a view shows it. Returns the layout (the document owns it).
    static PlainTextLayout* install(QTextDocument* document);
    // The document's layout when it is a PlainTextLayout.
    static PlainTextLayout* of(const QTextDocument* document);
    // Whether rich text is better laid out here than by Qt's own layout: text
    // too long for that one to answer a keystroke in time (it lays out every
    // paragraph above what is asked for, and moves every paragraph below an
    // edit), or that could be too tall for it or hold too many tabs for it,
    // with nothing this layout leaves out (tables, frames, lists).
    static bool suitsRichText(const QTextDocument* document);
    static constexpr int RichTextMinimumBlocks = 10000;
    // Blocks longer than this keep their glyphs while laid out, up to this
    // many of them.
    static constexpr int LongBlockLength = 2048;
    static constexpr std::size_t GlyphsKeptBlocks = 64;
    static constexpr int RichTextMinimumCharacters = 400000;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    // Lays the block out first when it is not.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Called with a block before it is laid out or drawn; it may change the
    // block's layout formats (display colours), and returns true when it did
    // (the block is then laid out again).
    void setBlockPreparer(std::function<bool(const QTextBlock&)> preparer);
    // Has the blocks shown be prepared again at the next paint.
    void requestRepaint() { Q_EMIT update(); }

    // The block whose vertical extent holds `y` (document coordinates): the
    // first block above the text, the last one below it.
    QTextBlock blockAt(double y) const;
    // The top of a block in document coordinates, without laying it out.
    double blockTop(const QTextBlock& block) const;
    // Whether the block is laid out with its current text and formats.
    static bool isLaidOut(const QTextBlock& block);
    // Lays out `block` and the blocks above it up to `height` pixels.
    void layOutUpwards(const QTextBlock& block, double height);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays `block` out at the page width and records its height.
    void layoutBlock(const QTextBlock& block);
    void ensureLaidOut(const QTextBlock& block) const;
    // Clears the layouts of [first, last] and gives the blocks estimated heights.
    void invalidateBlocks(QTextBlock first, const QTextBlock& last);
    int estimatedHeight(const QTextBlock& block) const;
    int blockHeight(const QTextBlock& block) const;
    void setBlockHeight(const QTextBlock& block, int height) const;
    // The height of all blocks, without the margins.
    double textHeight() const;
    void measureFont();
    // The line height of the smallest type the text holds, once.
    void measureSmallestLine();
    // Tells the views of a new size.
    void sizeMayHaveChanged();
    double margin() const;
    double availableWidth() const;

    // What the layout of every block depends on besides the width and the font.
    struct Settings {
        int wrapMode = 0;
        int alignment = 0;
        int flags = 0;
        double tabStop = 0;
        double margin = 0;
        double indentWidth = 0;
        bool operator==(const Settings&) const = default;
    };
    Settings settings() const;

    // Keeps the glyphs of a long block laid out, for the last few such
    // blocks (the oldest one drops its layout).
    void keepGlyphs(const QTextBlock& block);

    std::function<bool(const QTextBlock&)> preparer_;
    Settings settings_;
    std::deque<QTextBlock> glyphsKept_;
    double width_ = 0;       // the page width; 0 or less: no wrapping
    double lineHeight_ = 17; // of the text's first font, for estimates
    int lineUnit_ = 17;      // that (or smallestLine_) in whole pixels: a new block's height
    double smallestLine_ = std::numeric_limits<double>::max();
    double charWidth_ = 8; // average character width of that font
    double widest_ = 0;    // the widest line laid out, margins included
    QFont measuredFont_;
    bool measured_ = false;
    bool editPending_ = false; // the document reported an edit not yet laid out
    bool preparing_ = false;
    bool drawing_ = false;
    bool sizeSignalQueued_ = false;
    QSizeF lastSize_;
};
