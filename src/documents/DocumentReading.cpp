#include "documents/DocumentReading.h"

#include "documents/DocumentTailLoader.h"
#include "documents/DocumentTypes.h"
#include "documents/HexText.h"
#include "documents/PropertyListText.h"
#include "documents/UndoRecordingPause.h"

#include "documents/RtfReader.h"
#include "documents/SourceFont.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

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

// The length of the longest line of `text`, counted up to its breaks (the
// characters that end a block of the document).
qsizetype longestLine(QStringView text) {
    qsizetype longest = 0;
    qsizetype start = 0;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c == u'\n' || c == u'\r' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return std::max(longest, size - start);
}

} // namespace

std::optional<Error> refuseOverlongLines(QStringView text) {
    const qsizetype longest = longestLine(text);
    if (longest <= longestLineLimit)
        return std::nullopt;
    return Error(
        Error::CocoaDomain, CocoaError::ReadTooLarge,
        QStringLiteral("The text has a line of %L1 characters, too long to show.").arg(longest),
        QStringLiteral("Quorvel+ shows lines of up to %L1 characters.").arg(longestLineLimit));
}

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

namespace {

// Nothing but white space, after a UTF-8 byte-order mark if there is one (an
// RTF file holding nothing else has no header either).
bool isBlank(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
}

// Gives the blocks after `block`, one per line break of `text` (which went into
// the document right after `block`'s text), the kind of their break; a run of
// blocks with the same kind other than a line feed gets it in one change.
void recordLineBreaks(QTextBlock block, QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    QTextBlock runFirst;
    QTextBlock runLast;
    int runKind = lineFeed;
    auto flushRun = [&] {
        if (runKind == lineFeed || !runFirst.isValid())
            return;
        QTextCursor run(runFirst);
        run.setPosition(runLast.position(), QTextCursor::KeepAnchor);
        QTextBlockFormat blockFormat;
        blockFormat.setProperty(precedingLineBreakProperty, runKind);
        run.setBlockFormat(blockFormat);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (!isLineBreak(c))
            continue;
        int kind = lineFeed;
        if (c == u'\r') {
            kind = carriageReturn;
            if (i + 1 < size && units[i + 1] == u'\n') {
                kind = carriageReturnLineFeed;
                ++i;
            }
        } else if (c == u'\u2029') {
            kind = paragraphSeparator;
        } else if (c == u'\uFDD0') {
            kind = frameStart;
        } else if (c == u'\uFDD1') {
            kind = frameEnd;
        }
        block = block.next();
        if (kind == runKind && runKind != lineFeed) {
            runLast = block;
            continue;
        }
        flushRun();
        runKind = kind;
        runFirst = runLast = block;
    }
    flushRun();
}

// The kind of break most frequent in `text` among LF, CR LF and CR (the first
// one found wins a tie), or a line feed when it has none.
int dominantLineBreak(QStringView text) {
    qsizetype counts[3] = {0, 0, 0}; // line feed, CR LF, CR
    int firstKind = -1;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        int kind;
        if (units[i] == u'\n') {
            kind = lineFeed;
        } else if (units[i] == u'\r') {
            kind = carriageReturn;
            if (i + 1 < size && units[i + 1] == u'\n') {
                kind = carriageReturnLineFeed;
                ++i;
            }
        } else {
            continue;
        }
        ++counts[kind];
        if (firstKind < 0)
            firstKind = kind;
    }
    if (firstKind < 0)
        return lineFeed;
    int dominant = firstKind;
    for (int kind : {lineFeed, carriageReturnLineFeed, carriageReturn})
        if (counts[kind] > counts[dominant])
            dominant = kind;
    return dominant;
}

// Replaces the content of `document` with text[0, end), recording the breaks
// as setDocumentPlainText says, the first block's kind being the one most
// frequent in the whole of `text`.
void fillDocument(QTextDocument& document, QStringView text, qsizetype end) {
    DocumentTailLoader::cancel(document);
    const QTextCharFormat format = SourceFont::attributes();
    // A read is not an edit: recording it for undo would cost a command per
    // line, and its stack is emptied after a read anyway.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(format);
    cursor.setCharFormat(format);
    // One insertion: the cursor starts a block at LF, CR LF, CR, U+2029 and
    // the two frame markers, exactly the breaks recorded below.
    const QStringView head = text.first(end);
    cursor.insertText(head.toString(), format);
    recordLineBreaks(document.firstBlock(), head);
    if (const int dominant = dominantLineBreak(text); dominant != lineFeed) {
        QTextBlockFormat first = document.begin().blockFormat();
        first.setProperty(precedingLineBreakProperty, dominant);
        QTextCursor(document.begin()).setBlockFormat(first);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

} // namespace

void setDocumentPlainText(QTextDocument& document, QStringView text) {
    fillDocument(document, text, text.size());
}

void startDocumentPlainText(QTextDocument& document, QString text) {
    // Long in characters or in lines (each line costs a block); the head ends
    // at whichever of its two limits comes first.
    bool isLong = text.size() > slicedTextLength;
    qsizetype headLinesEnd = text.size();
    qsizetype lines = 0;
    const char16_t* units = QStringView(text).utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(units[i]))
            continue;
        if (++lines == slicedTextHeadLines)
            headLinesEnd = i;
        if (units[i] == u'\r' && i + 1 < text.size() && units[i + 1] == u'\n')
            ++i;
        isLong = isLong || lines > slicedTextLines;
        if (isLong && headLinesEnd < text.size())
            break;
    }
    const qsizetype head =
        isLong ? lineBreakAtOrAfter(text, -1, std::min(slicedTextHeadLength, headLinesEnd))
               : text.size();
    fillDocument(document, text, head);
    if (head < text.size())
        DocumentTailLoader::start(document, std::move(text), head, SourceFont::attributes());
}

QString documentRawText(QStringView text) {
    QString raw(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(raw.data());
    qsizetype length = 0;
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        if (!isLineBreak(c)) {
            out[length++] = c;
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && units[i + 1] == u'\n')
            ++i;
        out[length++] = u'\u2029';
    }
    raw.truncate(length);
    return raw;
}

QString documentRawText(const QTextDocument& document, int from, int to) {
    QString raw;
    raw.reserve(std::max(to - from, 0));
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = block.position();
        const QString text = block.text();
        const int end = start + int(text.size()); // where its paragraph separator is
        if (std::min(end, to) > std::max(start, from))
            raw += QStringView(text).sliced(std::max(start, from) - start,
                                            std::min(end, to) - std::max(start, from));
        if (end >= from && end < to)
            raw += QChar::ParagraphSeparator;
    }
    return raw;
}

qsizetype lineBreakAtOrAfter(QStringView text, qsizetype previous, qsizetype at) {
    const qsizetype size = text.size();
    const bool crlf = previous >= 0 && previous + 1 < size && text[previous] == u'\r' &&
                      text[previous + 1] == u'\n';
    // The break at `previous` (one or two characters) is not a candidate.
    for (qsizetype i = std::max(at, previous + (crlf ? 2 : 1)); i < size; ++i) {
        if (!isLineBreak(text[i].unicode()))
            continue;
        // A CR LF starts at its CR.
        if (text[i] == u'\n' && i > 0 && text[i - 1] == u'\r')
            return i - 1;
        return i;
    }
    return size;
}

void appendUnrecorded(QTextDocument& document, const std::function<void(QTextCursor&)>& append) {
    // Not an edit: no undo step, the steps recorded so far kept, and the
    // edited state as it was (worked out when the edit block ends, with
    // recording back on).
    QTextCursor cursor(&document);
    // Inside the edit block the cursor moves without asking the layout where
    // it is on the screen.
    cursor.beginEditBlock();
    {
        UndoRecordingPause unrecorded(document);
        cursor.movePosition(QTextCursor::End);
        append(cursor);
    }
    cursor.endEditBlock();
}

void appendPlainTextLines(QTextDocument& document, QStringView lines,
                          const QTextCharFormat& format) {
    if (lines.isEmpty())
        return;
    appendUnrecorded(document, [&](QTextCursor& cursor) {
        const QTextBlock last = cursor.block();
        // The first break by itself, so that the new blocks start from a
        // plain block format rather than the last block's.
        const qsizetype lead = lines.size() > 1 && lines[0] == u'\r' && lines[1] == u'\n' ? 2 : 1;
        cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(lines.sliced(lead).toString(), format);
        recordLineBreaks(last, lines);
    });
}

QString documentPlainText(const QTextDocument& document) {
    DocumentTailLoader::finish(document);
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
    : document_((DocumentTailLoader::finish(document), document))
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
        copy_.raw += documentRawText(document_, from, to);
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
                                    const DocumentOpeningMode& readingMode, QTextDocument& into,
                                    TextInsertion insertion) {
    // A text still coming in from an earlier read is completed first, so that
    // a read that fails leaves the whole of it.
    DocumentTailLoader::finish(into);
    auto place = [&into, insertion](QString text) {
        if (insertion == TextInsertion::InSlices)
            startDocumentPlainText(into, std::move(text));
        else
            setDocumentPlainText(into, text);
    };
    DocumentFields fields;
    fields.readingMode = readingMode;

    if (readingMode.isHex()) {
        auto hex = renderHex(bytes);
        if (!hex)
            return hex.error();
        place(std::move(hex).value());
        return fields;
    }

    if (typeName == DocumentTypes::RichText) {
        // A file with nothing in it is an empty document, as a new one is.
        if (isBlank(bytes)) {
            place(QString());
            return fields;
        }
        // readRtf leaves `into` as it was when it refuses the data.
        if (auto error = readRtf(bytes, into, &fields.richTextLosses, insertion))
            return *error;
        return fields;
    }

    if (typeName == DocumentTypes::PropertyList && hasBinaryPropertyListMarker(bytes)) {
        auto xml = binaryPropertyListToText(bytes);
        if (!xml)
            return xml.error();
        if (auto refusal = refuseOverlongLines(xml.value()))
            return *refusal;
        place(std::move(xml).value());
        fields.binaryPropertyList = true;
        return fields;
    }

    auto decoded = decodeDocumentText(bytes, readingMode.requestedEncoding());
    if (!decoded)
        return decoded.error();
    if (auto refusal = refuseOverlongLines(decoded->text))
        return *refusal;
    place(std::move(decoded->text));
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
