#include "documents/DocumentReading.h"

#include "documents/DocumentTypes.h"
#include "documents/HexText.h"
#include "documents/PropertyListText.h"

#include "documents/RtfReader.h"
#include "documents/SourceFont.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>

namespace {

// Block property: the line break that precedes the block in the file. Absent
// means a line feed; new blocks made by pressing Return copy their neighbour's.
// The first block, which no break precedes, carries the file's most frequent
// kind, so that a Return on the first line adds a break of that kind too.
constexpr int precedingLineBreakProperty = QTextFormat::UserProperty + 0x5100;
// The two frame markers of QTextDocument also end a block when inserted, so
// they are kept the same way as line breaks.
enum LineBreak {
    lineFeed = 0,
    carriageReturnLineFeed = 1,
    carriageReturn = 2,
    paragraphSeparator = 3,
    frameStart = 4,
    frameEnd = 5
};

QStringView lineBreakText(int kind) {
    switch (kind) {
    case carriageReturnLineFeed:
        return u"\r\n";
    case carriageReturn:
        return u"\r";
    case paragraphSeparator:
        return u"\u2029";
    case frameStart:
        return u"\uFDD0";
    case frameEnd:
        return u"\uFDD1";
    default:
        return u"\n";
    }
}

} // namespace

const QTextCharFormat& defaultTextAttributes() {
    static const QTextCharFormat format = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(14.0);
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        QTextCharFormat f;
        f.setFont(font);
        return f;
    }();
    return format;
}

const QStringList& readableDocumentTypes() {
    static const QStringList types{DocumentTypes::RichText, DocumentTypes::PlainText,
                                   DocumentTypes::PropertyList};
    return types;
}

void setDocumentPlainText(QTextDocument& document, QStringView text) {
    const QTextCharFormat format = SourceFont::attributes();
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(format);
    cursor.setCharFormat(format);
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    qsizetype counts[3] = {0, 0, 0}; // line feed, CR LF, CR
    int firstKind = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c != u'\n' && c != u'\r' && c != u'\u2029' && c != u'\uFDD0' && c != u'\uFDD1')
            continue;
        int kind = lineFeed;
        qsizetype next = i + 1;
        if (c == u'\r') {
            kind = carriageReturn;
            if (next < size && units[next] == u'\n') {
                kind = carriageReturnLineFeed;
                ++next;
            }
        } else if (c == u'\u2029') {
            kind = paragraphSeparator;
        } else if (c == u'\uFDD0') {
            kind = frameStart;
        } else if (c == u'\uFDD1') {
            kind = frameEnd;
        }
        if (kind <= carriageReturn) {
            ++counts[kind];
            if (firstKind < 0)
                firstKind = kind;
        }
        if (i > lineStart)
            cursor.insertText(text.sliced(lineStart, i - lineStart).toString(), format);
        QTextBlockFormat blockFormat;
        if (kind != lineFeed)
            blockFormat.setProperty(precedingLineBreakProperty, kind);
        cursor.insertBlock(blockFormat, format);
        lineStart = next;
        i = next - 1;
    }
    if (lineStart < size)
        cursor.insertText(text.sliced(lineStart).toString(), format);
    if (firstKind >= 0) {
        int dominant = firstKind; // the first break's kind wins a tie
        for (int kind : {lineFeed, carriageReturnLineFeed, carriageReturn})
            if (counts[kind] > counts[dominant])
                dominant = kind;
        if (dominant != lineFeed) {
            QTextBlockFormat first = document.begin().blockFormat();
            first.setProperty(precedingLineBreakProperty, dominant);
            QTextCursor(document.begin()).setBlockFormat(first);
        }
    }
    cursor.endEditBlock();
}

QString documentPlainText(const QTextDocument& document) {
    QString text;
    text.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += lineBreakText(block.blockFormat().intProperty(precedingLineBreakProperty));
        text += block.text();
    }
    return text;
}

DocumentTextCopy copyDocumentText(const QTextDocument& document) {
    DocumentTextCopier copier(document);
    copier.copyMore(std::numeric_limits<int>::max());
    return copier.take();
}

DocumentTextCopier::DocumentTextCopier(const QTextDocument& document)
    : document_(document)
    , end_(qMax(0, document.characterCount() - 1)) {
    // Most texts have line feeds only: then no block needs looking at.
    const QList<QTextFormat> formats = document.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const int kind = formats[i].intProperty(precedingLineBreakProperty);
        if (formats[i].isBlockFormat() && kind != lineFeed)
            kindOfFormat_.emplace_back(int(i), kind);
    }
    copy_.raw.reserve(end_);
}

bool DocumentTextCopier::copyMore(int characters) {
    if (isComplete())
        return true;
    const int from = position_;
    const int to = int(qMin<qint64>(end_, qint64(from) + qMax(1, characters)));
    if (from == 0 && to == end_) {
        copy_.raw = document_.toRawText(); // all at once: the faster way
    } else {
        QTextCursor cursor(const_cast<QTextDocument*>(&document_));
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        copy_.raw += cursor.selectedText();
    }
    // The blocks that begin after a break inside this slice.
    if (!kindOfFormat_.empty()) {
        QTextBlock block = document_.findBlock(from);
        if (block.position() <= from)
            block = block.next();
        for (int number = block.isValid() ? block.blockNumber() : 0;
             block.isValid() && block.position() <= to; block = block.next(), ++number) {
            const int format = block.blockFormatIndex();
            for (const auto& [index, kind] : kindOfFormat_)
                if (index == format)
                    copy_.breaks.emplace_back(number, kind);
        }
    }
    position_ = to;
    return isComplete();
}

QString DocumentTextCopy::plainText() const {
    QString text;
    text.reserve(raw.size());
    auto exception = breaks.cbegin();
    int nextBlock = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QChar::ParagraphSeparator)
            continue;
        text += QStringView(raw).sliced(start, i - start);
        start = i + 1;
        int kind = lineFeed;
        if (exception != breaks.cend() && exception->first == nextBlock)
            kind = (exception++)->second;
        text += lineBreakText(kind);
        ++nextBlock;
    }
    text += QStringView(raw).sliced(start);
    return text;
}

Result<DocumentFields> readDocument(QByteArrayView bytes, const QString& typeName,
                                    const DocumentOpeningMode& readingMode, QTextDocument& into) {
    DocumentFields fields;
    fields.readingMode = readingMode;

    if (readingMode.isHex()) {
        auto hex = renderHex(bytes);
        if (!hex)
            return hex.error();
        setDocumentPlainText(into, hex.value());
        return fields;
    }

    if (typeName == DocumentTypes::RichText) {
        // readRtf leaves `into` as it was when it refuses the data.
        if (auto error = readRtf(bytes.toByteArray(), into, &fields.richTextLosses))
            return *error;
        return fields;
    }

    if (typeName == DocumentTypes::PropertyList && hasBinaryPropertyListMarker(bytes)) {
        auto xml = binaryPropertyListToText(bytes);
        if (!xml)
            return xml.error();
        setDocumentPlainText(into, xml.value());
        fields.binaryPropertyList = true;
        return fields;
    }

    auto decoded = decodeDocumentText(bytes, readingMode.requestedEncoding());
    if (!decoded)
        return decoded.error();
    setDocumentPlainText(into, decoded->text);
    fields.textEncoding = decoded->encoding;
    return fields;
}

int precedingLineBreakKind(const QTextBlock& block) {
    return block.blockFormat().intProperty(precedingLineBreakProperty);
}

void setPrecedingLineBreakKind(QTextBlockFormat& format, int kind) {
    if (kind == lineFeed)
        format.clearProperty(precedingLineBreakProperty);
    else
        format.setProperty(precedingLineBreakProperty, kind);
}
