/*
 * Keeps console output in a QTextDocument bounded in length. begin first finishes any earlier
 * batch with applyAll, then cuts or clears the document and queues the new text. applySome inserts
 * the queued runs a slice at a time, turns soft-break offsets into continuation blocks and trims
 * from the front once the limit is passed. Every fragment carries its AnsiStyle in user
 * properties, so setPalette and setFont can rebuild colours through format, which caches styled
 * formats, and restyle.
 */
#include "ConsoleOutput.h"

#include "AnsiColors.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Block user state for a block started by a soft break rather than a line feed; plainText joins
// such blocks without a newline.
constexpr int ContinuationState = 1;
constexpr size_t MaximumCachedFormats = 64;

// Each piece of output keeps its ANSI style in its format, so the colours can
// be worked out again for another palette.
constexpr int ForegroundProperty = QTextFormat::UserProperty + 1;
constexpr int BackgroundProperty = QTextFormat::UserProperty + 2;
constexpr int AttributesProperty = QTextFormat::UserProperty + 3;

// Kind goes in bits 32–39, index in bits 24–31 and RGB in the low 24, so indexed 208 packs as 1 <<
// 32 | 208 << 24.
qulonglong packed(const AnsiColor& color) {
    return qulonglong(color.kind) << 32 | qulonglong(color.index) << 24 | color.rgb;
}

// A format with no stored property reads as 0, which unpacks to the default colour.
AnsiColor unpacked(qulonglong value) {
    AnsiColor color;
    const auto kind = std::uint8_t(value >> 32 & 0xFF);
    if (kind == std::uint8_t(AnsiColor::Kind::Indexed))
        color = AnsiColor::indexed(int(value >> 24 & 0xFF));
    else if (kind == std::uint8_t(AnsiColor::Kind::Rgb))
        color = AnsiColor::fromRgb(std::uint32_t(value & 0xFFFFFF));
    return color;
}

enum Attribute { Bold = 1, Faint = 2, Italic = 4, Underline = 8, Inverse = 16 };

void storeStyle(QTextCharFormat& format, const AnsiStyle& style) {
    format.setProperty(ForegroundProperty, packed(style.foreground));
    format.setProperty(BackgroundProperty, packed(style.background));
    format.setProperty(AttributesProperty, (style.bold ? Bold : 0) | (style.faint ? Faint : 0) |
                                               (style.italic ? Italic : 0) |
                                               (style.underline ? Underline : 0) |
                                               (style.inverse ? Inverse : 0));
}

AnsiStyle storedStyle(const QTextCharFormat& format) {
    AnsiStyle style;
    style.foreground = unpacked(format.property(ForegroundProperty).toULongLong());
    style.background = unpacked(format.property(BackgroundProperty).toULongLong());
    const int attributes = format.intProperty(AttributesProperty);
    style.bold = attributes & Bold;
    style.faint = attributes & Faint;
    style.italic = attributes & Italic;
    style.underline = attributes & Underline;
    style.inverse = attributes & Inverse;
    return style;
}

} // namespace

ConsoleOutput::ConsoleOutput(QTextDocument* document, int limit, int trimmedLength)
    : document_(document)
    , limit_(limit)
    , trimmedLength_(trimmedLength) {
    document_->setUndoRedoEnabled(false);
}

void ConsoleOutput::setPalette(const EditorPalette& palette) {
    palette_ = palette;
    // Cached formats hold colours from the old palette, so they are dropped before restyling.
    formats_.clear();
    restyle();
}

void ConsoleOutput::restyle() {
    // The ranges first: changing formats merges fragments under an iterator.
    struct Range {
        int start;
        int end;
        QTextCharFormat format;
    };
    std::vector<Range> ranges;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat shown = fragment.charFormat();
            const QTextCharFormat wanted = format(storedStyle(shown));
            // Fragments already showing the wanted format are skipped, so restyling with nothing
            // changed edits nothing.
            if (shown == wanted)
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A row's end joins the next row's start when both change alike.
            if (!ranges.empty() && ranges.back().end + 1 >= start && ranges.back().format == wanted)
                ranges.back().end = end;
            else
                ranges.push_back({start, end, wanted});
        }
    }
    if (ranges.empty())
        return;
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    for (const Range& range : ranges) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
    cursor.endEditBlock();
}

void ConsoleOutput::setFont(const QFont& font) {
    font_ = font;
    formats_.clear();
    restyle();
}

bool ConsoleOutput::isContinuation(const QTextBlock& block) {
    return block.userState() == ContinuationState;
}

QTextCharFormat ConsoleOutput::format(const AnsiStyle& style) {
    for (const auto& [cached, format] : formats_)
        if (cached == style)
            return format;
    const AnsiColors::Resolved colors = AnsiColors::resolve(style, palette_);
    QTextCharFormat format;
    storeStyle(format, style);
    format.setFont(font_);
    format.setForeground(colors.foreground);
    // Without a background of its own, the format sets none, so the view's background shows.
    if (colors.background.isValid())
        format.setBackground(colors.background);
    if (style.bold)
        format.setFontWeight(QFont::Bold);
    if (style.italic)
        format.setFontItalic(true);
    if (style.underline)
        format.setFontUnderline(true);
    // Once the cache holds 64 formats, it is emptied completely rather than losing one entry.
    if (formats_.size() >= MaximumCachedFormats)
        formats_.clear();
    formats_.emplace_back(style, format);
    return format;
}

void ConsoleOutput::clear() {
    pending_.clear();
    softBreaks_.clear();
    position_ = 0;
    run_ = 0;
    runOffset_ = 0;
    nextSoftBreak_ = 0;
    document_->clear();
}

int ConsoleOutput::length() const {
    // characterCount includes the document's final paragraph separator, hence the minus one; an
    // empty document has length 0.
    return document_->characterCount() - 1;
}

int ConsoleOutput::lastLineLength() const {
    return document_->lastBlock().length() - 1;
}

QString ConsoleOutput::plainText() const {
    QString text;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        // Continuation blocks join their predecessor directly, so soft breaks leave no newline in
        // the text.
        if (block != document_->begin() && !isContinuation(block))
            text.append(u'\n');
        text.append(block.text());
    }
    return text;
}

void ConsoleOutput::begin(OutputBatch batch) {
    // Any earlier batch is inserted completely first, so its text counts in length().
    applyAll();
    StyledText append = std::move(batch.append);
    std::vector<int> softBreaks = std::move(batch.softBreaks);
    // What the bound would cut at once is never shown. A reset batch is one
    // whose start the feed already dropped: the output went past the limit.
    const int kept = batch.reset ? 0 : length() - std::max(lastLineLength() - batch.keep, 0);
    const bool overflows = batch.reset || kept + append.size() > limit_;
    // Only a batch at least trimmedLength_ long is shortened, by drop characters from its front.
    // Soft breaks before the cut are discarded and the rest shifted down, so they still index the
    // shortened text. The document is then cleared.
    if (overflows && append.size() >= trimmedLength_) {
        const int drop = append.size() - trimmedLength_;
        append.removeFirst(drop);
        std::erase_if(softBreaks, [drop](int at) { return at < drop; });
        for (int& at : softBreaks)
            at -= drop;
        batch.reset = true;
    }
    if (batch.reset) {
        document_->clear();
    } else if (batch.keep < lastLineLength()) {
        QTextCursor cursor(document_);
        cursor.movePosition(QTextCursor::End);
        cursor.setPosition(document_->lastBlock().position() + std::max(batch.keep, 0),
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    pending_ = std::move(append);
    softBreaks_ = std::move(softBreaks);
    nextSoftBreak_ = 0;
    position_ = 0;
    run_ = 0;
    runOffset_ = 0;
}

void ConsoleOutput::insert(QStringView text, const QTextCharFormat& format, int at) {
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    // Soft breaks become blocks marked as continuations.
    while (!text.isEmpty()) {
        // Soft breaks are offsets into the whole pending text, and at is the offset of text's
        // first character, so the difference is relative to text. With no break left, or one past
        // the end, everything goes in at once.
        const int softBreak =
            nextSoftBreak_ < softBreaks_.size() ? softBreaks_[nextSoftBreak_] - at : -1;
        if (softBreak < 0 || softBreak >= text.size()) {
            cursor.insertText(text.toString(), format);
            return;
        }
        if (softBreak > 0)
            cursor.insertText(text.first(softBreak).toString(), format);
        // The character at the break is not inserted; the new block takes its place. For "abcdef"
        // at 10 with a break at 13, "abc" is inserted, a block opens, and "ef" continues at 14.
        cursor.insertBlock();
        cursor.block().setUserState(ContinuationState);
        ++nextSoftBreak_;
        text = text.sliced(softBreak + 1);
        at += softBreak + 1;
    }
}

bool ConsoleOutput::applySome(int units) {
    if (!isApplying())
        return false;
    QTextCursor edit(document_);
    edit.beginEditBlock();
    // At least one character goes in per call, and a run is split across calls when the budget
    // ends inside it.
    int budget = std::max(units, 1);
    while (budget > 0 && run_ < pending_.runs.size()) {
        const StyledRun& run = pending_.runs[run_];
        const int count = std::min(run.length - runOffset_, budget);
        insert(QStringView(pending_.text).sliced(position_, count), format(run.style), position_);
        position_ += count;
        runOffset_ += count;
        budget -= count;
        if (runOffset_ == run.length) {
            ++run_;
            runOffset_ = 0;
        }
    }
    edit.endEditBlock();
    // Trimming after each slice keeps the document near the limit while a long batch goes in.
    trim();
    // Once the last run is in, the queued text and offsets are released, and false tells the
    // caller that nothing is left.
    if (!isApplying()) {
        pending_.clear();
        softBreaks_.clear();
        position_ = 0;
        run_ = 0;
        runOffset_ = 0;
        return false;
    }
    return true;
}

void ConsoleOutput::applyAll() {
    // Inserts slices of 1 << 20 characters until applySome reports nothing left.
    while (applySome(1 << 20)) {
    }
}

void ConsoleOutput::trim() {
    const int length = this->length();
    if (length <= limit_)
        return;
    // Removes from the start until trimmedLength_ characters remain: a length of 10500 with
    // trimmedLength_ 8000 removes the first 2500.
    int remove = length - trimmedLength_;
    // Never leave half of a surrogate pair.
    if (remove < length && QChar::isLowSurrogate(document_->characterAt(remove).unicode()))
        ++remove;
    QTextCursor cursor(document_);
    // A new cursor sits at position 0, so this selects everything before remove.
    cursor.setPosition(remove, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
