#pragma once

#include "documents/DocumentText.h"
#include "documents/TextInsertion.h"
#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

// What a read decides about a document besides its text, and what the writer
// needs to write it back the same way.
struct DocumentFields {
    DocumentTextEncoding textEncoding = defaultTextEncoding();
    bool binaryPropertyList = false;
    DocumentOpeningMode readingMode;
    // What the file held that saving as RTF will not keep (headers, footnotes,
    // ...), named for the user; empty for everything but rich text.
    QStringList richTextLosses = {};

    bool operator==(const DocumentFields&) const = default;
};

// The attributes of text built from plain characters: the system monospaced
// font at 14 points, regular weight. The foreground is left unset so the view
// paints the palette's text colour, which follows the light or dark appearance.
// Built once on first use (needs the GUI application).
const QTextCharFormat& defaultTextAttributes();

// The type names documents are read as, in order: rich text, plain text,
// property list.
const QStringList& readableDocumentTypes();

// The longest line a text read as plain characters may have: laying out one
// line takes Qt time in proportion to its length (some 60 ms here at this
// length), and every keystroke in it lays it out again.
inline constexpr qsizetype longestLineLimit = 512 * 1024;
// The error (code 263) for text with a line longer than that, if it has one.
std::optional<Error> refuseOverlongLines(QStringView text);

// Reads `bytes` of type `typeName` in `readingMode` into `into`, replacing its
// whole content, and returns the fields of the read. Hex mode shows the bytes
// as hexadecimal text; the rich-text type is parsed as RTF (an empty or blank
// file is an empty document, with the text of a new one); a property list
// beginning "bplist00" is shown as XML; everything else is decoded as text.
// Text (or XML) with a line longer than longestLineLimit is refused (code 263).
// On failure `into` is left as it was.
// With TextInsertion::InSlices a long text enters as startDocumentPlainText
// says, and a long rich text as readRtf says.
Result<DocumentFields> readDocument(QByteArrayView bytes, const QString& typeName,
                                    const DocumentOpeningMode& readingMode, QTextDocument& into,
                                    TextInsertion insertion = TextInsertion::AllAtOnce);

// Replaces the content of `document` with plain `text` in the default text
// attributes with the font chosen for such text (SourceFont). Each line break (LF, CR LF, CR or
// U+2029, and the characters U+FDD0 and U+FDD1, which QTextDocument also turns into breaks) is kept
// with the line after it so that documentPlainText gives the same characters back. The replacement
// is not recorded for undo, and the undo stacks are emptied.
void setDocumentPlainText(QTextDocument& document, QStringView text);

// A text longer than this many characters, or of more lines, goes in by
// startDocumentPlainText in two steps: its first lines at once (up to about
// slicedTextHeadLength characters and slicedTextHeadLines lines), the rest by
// a DocumentTailLoader.
inline constexpr qsizetype slicedTextLength = 1024 * 1024;
inline constexpr qsizetype slicedTextLines = 50000;
inline constexpr qsizetype slicedTextHeadLength = 128 * 1024;
inline constexpr qsizetype slicedTextHeadLines = 4000;
// The raw text (QTextDocument::toRawText) of a document that
// setDocumentPlainText filled with `text`: every line break a U+2029.
QString documentRawText(QStringView text);
// The raw text of `document` (as QTextDocument::toRawText gives it) between
// the positions `from` and `to`, read block by block: a QTextCursor selecting
// it would have the layout lay out the block it ends in.
QString documentRawText(const QTextDocument& document, int from, int to);
// setDocumentPlainText, for a long text in two steps as said above.
void startDocumentPlainText(QTextDocument& document, QString text);
// The start of the first line break of `text` at or after `at` (a CR LF
// starts at its CR) other than the one starting at `previous` (-1 for none),
// or the text's length when there is none.
qsizetype lineBreakAtOrAfter(QStringView text, qsizetype previous, qsizetype at);
// Lets `append` insert at the end of `document` (its cursor starts there,
// inside an edit block), not recorded for undo and leaving the document's
// modified state as it was: text still coming in, not an edit.
void appendUnrecorded(QTextDocument& document, const std::function<void(QTextCursor&)>& append);
// Appends `lines`, which begin with a line break, to the end of `document` as
// setDocumentPlainText would have read them, with `format`; not recorded for
// undo, and the document's modified state stays.
void appendPlainTextLines(QTextDocument& document, QStringView lines,
                          const QTextCharFormat& format);

// The plain characters of `document`: the text of its blocks joined by the line
// break each block was read with (a line feed for new lines).
QString documentPlainText(const QTextDocument& document);

// documentPlainText in two steps, so that a long text is copied on the main
// thread without walking its lines there: the copy holds the document's raw
// characters (U+2029 between blocks) and the blocks whose preceding break is
// not a line feed; plainText() joins them as documentPlainText does, on any
// thread.
struct DocumentTextCopy {
    QString raw;
    std::vector<std::pair<int, int>> breaks; // (block number, break kind), ascending
    QString plainText() const;
};
DocumentTextCopy copyDocumentText(const QTextDocument& document);

// Takes the same copy a slice at a time (between the slices the event loop
// runs); the document must not change until the copy is complete.
class DocumentTextCopier {
public:
    explicit DocumentTextCopier(const QTextDocument& document);
    // Copies up to `characters` more; true once the whole text is copied.
    bool copyMore(int characters);
    bool isComplete() const { return position_ >= end_; }
    DocumentTextCopy take() { return std::move(copy_); }

private:
    const QTextDocument& document_;
    DocumentTextCopy copy_;
    std::vector<std::pair<int, int>> kindOfFormat_; // (format index, break kind)
    int position_ = 0;
    int end_ = 0;
};

// The kind of line break recorded for `block` (the break before it in the
// file): 0 line feed, 1 CR LF, 2 CR, 3 U+2029, 4 and 5 the frame markers.
int precedingLineBreakKind(const QTextBlock& block);
// Records `kind` in `format` (a line feed is recorded as no property).
void setPrecedingLineBreakKind(QTextBlockFormat& format, int kind);
