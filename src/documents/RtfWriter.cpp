/*
 * Turns a QTextDocument into RTF bytes. A Writer walks the document's blocks from the first and
 * appends each paragraph's properties, list marker, hyperlink fields, pictures and text runs to
 * its body buffer. While doing so it numbers every font family and colour the body uses. finish()
 * then builds the font and colour tables from those numbers and puts them before the body, so the
 * body has to be complete before finish() runs. writeRtf does this in one call. RtfSliceWriter
 * spreads it over calls that each write some characters, and take() writes the rest and returns
 * the result.
 */
#include "documents/RtfWriter.h"

#include "documents/DocumentTailLoader.h"
#include "documents/RtfCodePages.h"
#include "documents/RtfReader.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The writer keeps track of the character formatting that the RTF in force has
// and writes only the control words that change it, so a run that differs
// from the one before by its colour costs one \cfN.

namespace {

// Upper bounds for font sizes (in half points) and for lengths (in twips); sizes and lengths are
// clamped to them before being written.
constexpr int maximumHalfPoints = 3276;
constexpr int maximumTwips = 31680;

// The character formatting that the RTF in force has at the write point. Its defaults are what the
// first run is compared against, so a first run in font 0 at 12 pt writes no \f or \fs.
struct RunProps {
    int font = 0;
    // Size as \fs takes it, in half points: 11.5 pt is 23.
    int halfPoints = 24;
    int foreground = 0; // colour-table index; 0: automatic
    int background = 0;
    // A QTextCharFormat::UnderlineStyle value.
    int underline = QTextCharFormat::NoUnderline;
    int vertical = 0; // 0 normal, 1 superscript, 2 subscript
    bool bold = false;
    bool italic = false;
    bool strike = false;
    // Lets switchTo skip a run whose formatting equals the one in force.
    bool operator==(const RunProps&) const = default;
};

// Points times 20, rounded and clamped; non-finite input gives 0. 1.5 pt gives 30, and 2000 pt
// gives 40000, clamped to 31680.
int toTwips(qreal points) {
    if (!std::isfinite(points))
        return 0;
    return int(std::lround(std::clamp<qreal>(points * 20.0, -maximumTwips, maximumTwips)));
}

class Writer {
public:
    // A text still coming in is completed first: the RTF is of all of it.
    explicit Writer(const QTextDocument& document)
        : document_((DocumentTailLoader::finish(document), document)) {
        // The default size is the font's point size, else its pixel size taken as points, else 12.
        const QFont font = document.defaultFont();
        defaultFamily_ = font.family();
        defaultSize_ = font.pointSizeF() > 0  ? font.pointSizeF()
                       : font.pixelSize() > 0 ? qreal(font.pixelSize())
                                              : 12.0;
    }

    // Writes the paragraphs that follow the ones written so far until about
    // `characters` characters are written; true once every one is.
    bool writeParagraphs(qsizetype characters);
    // The RTF of the paragraphs written: the tables, then the body.
    QByteArray finish();

private:
    int fontIndex(const QString& family);
    int colorIndex(const QBrush& brush);
    RunProps propsFor(const QTextCharFormat& format);
    const RunProps& propsForIndex(int formatIndex, const QTextCharFormat& format);

    // A control word ends at the first character that cannot belong to it, so needsDelimiter_
    // makes text() put a space before the next printable character; without it "\b" followed by
    // "old" would read as "\bold".
    void word(const char* w) {
        out_.append('\\').append(w);
        needsDelimiter_ = true;
    }
    // word("fs", 24) writes \fs24.
    void word(const char* w, int value) {
        out_.append('\\').append(w).append(QByteArray::number(value));
        needsDelimiter_ = true;
    }
    void switchTo(const RunProps& props);
    void paragraphProperties(const QTextBlock& block);
    void listMarker(const QTextBlock& block);
    void text(QStringView text);
    void escapedName(const QString& name);
    void openLink(const QString& href);
    void closeLink();
    void picture(const QTextImageFormat& format);

    const QTextDocument& document_;
    // The block the next writeParagraphs call starts from.
    QTextBlock next_;
    bool begun_ = false;
    QString defaultFamily_;
    qreal defaultSize_ = 12.0;

    // The body while paragraphs are written; finish() moves it out and reuses the buffer for the
    // font table.
    QByteArray out_;
    bool needsDelimiter_ = false;
    // Kept equal to what an RTF reader would have in force, including after a link group closes.
    RunProps current_;
    // The hyperlink whose field is open, and the formatting in force where
    // its group began, which closing the group brings back.
    QString openLink_;
    RunProps beforeLink_;

    // Font number is the position in fonts_, in order of first use.
    QStringList fonts_;
    QHash<QString, int> fontIndexes_;
    // A colour's number is its position in colors_ plus one, because table entry 0 stands for
    // automatic.
    std::vector<QRgb> colors_;
    QHash<QRgb, int> colorIndexes_;
    // Converted runs keyed by the document's format index, so each distinct format is converted
    // once.
    QHash<int, RunProps> propsByFormatIndex_;
};

// A family seen before gets its earlier number; a new one gets the next, so the first family used
// is 0.
int Writer::fontIndex(const QString& family) {
    const auto found = fontIndexes_.constFind(family);
    if (found != fontIndexes_.constEnd())
        return found.value();
    const int index = int(fonts_.size());
    fonts_.append(family);
    fontIndexes_.insert(family, index);
    return index;
}

// NoBrush means automatic (0). Alpha is masked off, so colours that differ only in transparency
// share one entry. The first colour met, say red, becomes 1.
int Writer::colorIndex(const QBrush& brush) {
    if (brush.style() == Qt::NoBrush)
        return 0;
    const QRgb rgb = brush.color().toRgb().rgb() & 0xFFFFFFu;
    const auto found = colorIndexes_.constFind(rgb);
    if (found != colorIndexes_.constEnd())
        return found.value();
    colors_.push_back(rgb);
    const int index = int(colors_.size()); // index 0 is "automatic"
    colorIndexes_.insert(rgb, index);
    return index;
}

// Family is the first non-empty name in FontFamilies, else the document's default. Size is the
// point size, else the pixel size counted as points, else the default. 10.3 pt doubles to 20.6,
// rounds to 21 and is clamped to 1..3276. Colours are looked up only when set, so an unset colour
// stays automatic.
RunProps Writer::propsFor(const QTextCharFormat& format) {
    RunProps props;
    QString family;
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    for (const QString& f : families) {
        if (!f.isEmpty()) {
            family = f;
            break;
        }
    }
    if (family.isEmpty())
        family = defaultFamily_;
    props.font = fontIndex(family);

    qreal size = defaultSize_;
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        size = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize) &&
             format.intProperty(QTextFormat::FontPixelSize) > 0)
        size = format.intProperty(QTextFormat::FontPixelSize);
    const double halfPoints = std::isfinite(size) ? std::round(size * 2.0) : 24.0;
    props.halfPoints = int(std::clamp(halfPoints, 1.0, double(maximumHalfPoints)));

    // DemiBold and anything heavier are written as bold.
    props.bold = format.fontWeight() >= QFont::DemiBold;
    props.italic = format.fontItalic();
    props.strike = format.fontStrikeOut();
    props.underline = format.underlineStyle();
    // A format that says underlined but has no underline style is written as a single underline.
    if (props.underline == QTextCharFormat::NoUnderline && format.fontUnderline())
        props.underline = QTextCharFormat::SingleUnderline;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        props.foreground = colorIndex(format.foreground());
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        props.background = colorIndex(format.background());
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        props.vertical = 1;
        break;
    case QTextCharFormat::AlignSubScript:
        props.vertical = 2;
        break;
    default:
        break;
    }
    return props;
}

// The reference points into the cache and holds only until the next insertion, so callers use it
// at once.
const RunProps& Writer::propsForIndex(int formatIndex, const QTextCharFormat& format) {
    auto found = propsByFormatIndex_.find(formatIndex);
    if (found == propsByFormatIndex_.end())
        found = propsByFormatIndex_.insert(formatIndex, propsFor(format));
    return found.value();
}

// Writes only the control words whose values differ from current_, then makes props the state in
// force.
void Writer::switchTo(const RunProps& props) {
    if (props == current_)
        return;
    // A reference to current_, which changes only after all comparisons.
    const RunProps& was = current_;
    if (props.font != was.font)
        word("f", props.font);
    if (props.halfPoints != was.halfPoints)
        word("fs", props.halfPoints);
    if (props.bold != was.bold)
        props.bold ? word("b") : word("b", 0);
    if (props.italic != was.italic)
        props.italic ? word("i") : word("i", 0);
    if (props.underline != was.underline) {
        switch (props.underline) {
        case QTextCharFormat::NoUnderline:
            word("ulnone");
            break;
        case QTextCharFormat::DashUnderline:
            word("uldash");
            break;
        case QTextCharFormat::DotLine:
            word("uld");
            break;
        case QTextCharFormat::DashDotLine:
            word("uldashd");
            break;
        case QTextCharFormat::DashDotDotLine:
            word("uldashdd");
            break;
        case QTextCharFormat::WaveUnderline:
        case QTextCharFormat::SpellCheckUnderline:
            word("ulwave");
            break;
        default:
            word("ul");
            break;
        }
    }
    if (props.strike != was.strike)
        props.strike ? word("strike") : word("strike", 0);
    if (props.foreground != was.foreground)
        word("cf", props.foreground);
    if (props.background != was.background) {
        // Programs disagree on the background: Cocoa reads \cb, Word ignores
        // it and shows character shading (\chcbpat, with no shading pattern)
        // in any colour and \highlight in its own few colours, WordPad reads
        // \highlight. All three are written.
        if (props.background) {
            word("chshdng", 0);
            word("chcbpat", props.background);
        } else {
            word("chcbpat", 0);
        }
        word("cb", props.background);
        word("highlight", props.background);
    }
    if (props.vertical != was.vertical)
        word(props.vertical == 1 ? "super" : props.vertical == 2 ? "sub" : "nosupersub");
    current_ = props;
}

// \pard resets paragraph formatting, so each paragraph writes all its own properties and leaves
// out those that are zero.
void Writer::paragraphProperties(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    word("pard");
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        // Alignments are tested in this order, so centring wins over any other bit that is also
        // set.
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            word("qc");
        else if (alignment & Qt::AlignJustify)
            word("qj");
        else if (alignment & Qt::AlignRight)
            word("qr");
        else if (alignment & Qt::AlignLeft)
            word("ql");
    }
    // Indentation levels (of HTML block quotes and lists) become part of the
    // left indent, which is how RTF expresses them.
    int levels = format.indent();
    if (const QTextList* list = block.textList())
        levels += list->format().indent();
    // Levels are clamped to 0..100. A left margin of 10 pt plus 2 levels at an indent width of 40
    // gives 90 pt, written as \li1800.
    const qreal left = format.leftMargin() + std::clamp(levels, 0, 100) * document_.indentWidth();
    if (const int li = toTwips(left))
        word("li", li);
    if (const int ri = toTwips(format.rightMargin()))
        word("ri", ri);
    if (const int fi = toTwips(format.textIndent()))
        word("fi", fi);
    // Negative spacing before or after becomes 0 and is left out.
    if (const int sb = std::max(toTwips(format.topMargin()), 0))
        word("sb", sb);
    if (const int sa = std::max(toTwips(format.bottomMargin()), 0))
        word("sa", sa);
    const qreal height = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        if (height > 0 && height != 100) {
            // With \slmult1, \sl counts 240ths of a single line, so a 150 percent height gives
            // 360. Heights above 10000 percent are capped first.
            word("sl", std::clamp(int(std::lround(std::min<qreal>(height, 10000) * 2.4)), 1,
                                  maximumTwips));
            word("slmult", 1);
        }
        break;
    case QTextBlockFormat::FixedHeight:
        if (const int sl = toTwips(height); sl > 0) {
            // A negative \sl means exactly that height; a positive one (as in the minimum case
            // below) means at least that height.
            word("sl", -sl);
            word("slmult", 0);
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        if (const int sl = toTwips(height); sl > 0) {
            word("sl", sl);
            word("slmult", 0);
        }
        break;
    default:
        break;
    }
    if (format.layoutDirection() == Qt::RightToLeft)
        word("rtlpar");
    for (const QTextOption::Tab& tab : format.tabPositions()) {
        switch (tab.type) {
        case QTextOption::RightTab:
            word("tqr");
            break;
        case QTextOption::CenterTab:
            word("tqc");
            break;
        case QTextOption::DelimiterTab:
            word("tqdec");
            break;
        default:
            break;
        }
        // The type word comes before the \tx it applies to; left tabs have no type word.
        word("tx", std::max(toTwips(tab.position), 0));
    }
}

// A hyperlink is a field: its instruction names the address and its result
// is the text that shows it.
void Writer::openLink(const QString& href) {
    // Quotes in the address become %22 so they cannot end the quoted instruction; text() escapes
    // the rest.
    out_.append("{\\field{\\*\\fldinst{HYPERLINK \"");
    needsDelimiter_ = false;
    QString address = href;
    address.replace(u'"', QStringLiteral("%22"));
    text(address);
    out_.append("\"}}{\\fldrslt ");
    needsDelimiter_ = false;
    openLink_ = href;
    // Closing the field's groups brings back the formatting in force here, so it is saved for
    // closeLink.
    beforeLink_ = current_;
}

// Does nothing when no link is open. The two braces close the result and field groups.
void Writer::closeLink() {
    if (openLink_.isEmpty())
        return;
    out_.append("}}");
    needsDelimiter_ = false;
    openLink_.clear();
    current_ = beforeLink_;
}

// A picture as PNG or JPEG data: the bytes it was read from, or else the
// image the document shows, as PNG. Its size is given in twips and pixels.
void Writer::picture(const QTextImageFormat& format) {
    // Bytes kept from reading RTF are written again unchanged, with their JPEG flag.
    QByteArray data = format.property(rtfPictureDataProperty).toByteArray();
    bool jpeg = format.boolProperty(rtfPictureJpegProperty);
    QImage image;
    // The document resource named by the format gives the image shown, when there is one.
    const QVariant resource = document_.resource(QTextDocument::ImageResource, QUrl(format.name()));
    if (resource.canConvert<QImage>())
        image = resource.value<QImage>();
    // Without kept bytes, the image (from the resource, or else loaded by the format's name) is
    // encoded as PNG; if neither gives an image, nothing is written.
    if (data.isEmpty()) {
        if (image.isNull())
            image = QImage(format.name());
        if (image.isNull())
            return;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        jpeg = false;
    }
    // Decoding the kept bytes serves only to learn the picture's pixel size.
    if (image.isNull())
        image.loadFromData(data, jpeg ? "JPEG" : "PNG");
    // Without a size in the format, the image's pixel size is used as its size in points.
    const qreal width = format.width() > 0 ? format.width() : image.width();
    const qreal height = format.height() > 0 ? format.height() : image.height();
    out_.append(jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip");
    word("picw", image.width());
    word("pich", image.height());
    word("picwgoal", std::max(toTwips(width), 1));
    word("pichgoal", std::max(toTwips(height), 1));
    out_.append('\n');
    const QByteArray hex = data.toHex();
    // Hex digits in lines of 128 (64 bytes of data).
    for (qsizetype at = 0; at < hex.size(); at += 128)
        out_.append(hex.mid(at, 128)).append('\n');
    out_.append('}');
    needsDelimiter_ = false;
}

// Lists made by QTextList (from pasted HTML, say) show a marker that is not
// part of the text; it is written as list text, which readers show as text.
void Writer::listMarker(const QTextBlock& block) {
    // Disc, circle and square lists get fixed characters; other styles use the list's own item
    // text, such as a number.
    const QTextList* list = block.textList();
    if (!list)
        return;
    QString marker;
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        marker = QStringLiteral("\u2022");
        break;
    case QTextListFormat::ListCircle:
        marker = QStringLiteral("\u25e6");
        break;
    case QTextListFormat::ListSquare:
        marker = QStringLiteral("\u25aa");
        break;
    default:
        marker = list->itemText(block);
        break;
    }
    out_.append("{\\listtext");
    // Makes text() put a space between \listtext and the marker.
    needsDelimiter_ = true;
    text(marker);
    word("tab");
    out_.append('}');
    needsDelimiter_ = false;
}

// Printable ASCII is written as it is, with backslash and braces escaped; tab, form feed and the
// line separator become \tab, \page and \line.
void Writer::text(QStringView text) {
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x20 && c < 0x7F) {
            if (needsDelimiter_) {
                out_.append(' ');
                needsDelimiter_ = false;
            }
            if (c == u'\\' || c == u'{' || c == u'}')
                out_.append('\\');
            out_.append(char(c));
            continue;
        }
        switch (c) {
        case u'\t':
            word("tab");
            continue;
        case u'\f':
            word("page");
            continue;
        case QChar::LineSeparator:
            word("line");
            continue;
        default:
            break;
        }
        // \uN takes a signed 16-bit number, then one fallback character for
        // readers that do not know \u.
        out_.append("\\u").append(QByteArray::number(int(std::int16_t(c))));
        needsDelimiter_ = false;
        const char fallback = RtfCodePages::windows1252Byte(c);
        if (fallback && static_cast<unsigned char>(fallback) >= 0x80) {
            static const char hex[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(fallback);
            out_.append("\\'").append(hex[b >> 4]).append(hex[b & 15]);
        } else {
            out_.append('?');
        }
    }
}

// A semicolon ends a font table entry, so it is removed from the name. The delimiter flag
// separates the name from \fcharset0.
void Writer::escapedName(const QString& name) {
    needsDelimiter_ = true;
    QString cleaned = name;
    cleaned.remove(u';');
    text(cleaned);
}

// Each block counts with its length, paragraph separator included. The loop stops after the block
// that reaches `characters`, so a call with at least 1 writes at least one paragraph.
bool Writer::writeParagraphs(qsizetype characters) {
    // The body first, so the tables list exactly what it uses.
    if (!begun_) {
        begun_ = true;
        next_ = document_.begin();
        out_.reserve(1 << 16);
    }
    qsizetype written = 0;
    for (; next_.isValid() && written < characters; next_ = next_.next()) {
        const QTextBlock block = next_;
        written += block.length();
        // \par goes between paragraphs, never after the last one.
        if (block != document_.begin()) {
            out_.append("\\par\n");
            needsDelimiter_ = false;
        }
        paragraphProperties(block);
        bool empty = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // A link field opens and closes wherever the fragments' anchor address changes.
            if (href != openLink_) {
                closeLink();
                if (!href.isEmpty())
                    openLink(href);
            }
            if (format.isImageFormat()) {
                switchTo(propsForIndex(fragment.charFormatIndex(), format));
                if (empty)
                    listMarker(block);
                // Each character of an image fragment is one image, so a fragment of length 2
                // writes the picture twice.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    picture(format.toImageFormat());
                empty = false;
                continue;
            }
            // Other objects are not written.
            if (format.objectType() != QTextFormat::NoObject)
                continue;
            switchTo(propsForIndex(fragment.charFormatIndex(), format));
            // The marker comes after switchTo, so it takes the formatting of the paragraph's first
            // run.
            if (empty)
                listMarker(block);
            text(fragment.text());
            empty = false;
        }
        // Links are closed at the end of a paragraph, so a field never spans \par.
        closeLink();
        // An empty paragraph still takes its block's character format, so its marker and paragraph
        // mark carry that size and font.
        if (empty) {
            switchTo(propsFor(block.charFormat()));
            listMarker(block);
        }
    }
    return !next_.isValid();
}

QByteArray Writer::finish() {
    // The first family used gets number 0, the default font (\deff0) that the
    // RTF in force starts with.
    QByteArray header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    // Closes the group that the header's opening brace starts.
    out_.append("}\n");

    header.append("\n{\\fonttbl");
    QByteArray body;
    body.swap(out_);
    // Names are written through escapedName into the emptied out_, which then becomes the font
    // table.
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        out_.append("{\\f").append(QByteArray::number(i)).append("\\fnil\\fcharset0");
        escapedName(fonts_[i]);
        out_.append(";}");
    }
    header.append(out_);
    // The empty entry before the first semicolon is colour 0, automatic.
    header.append("}\n{\\colortbl;");
    for (const QRgb rgb : colors_) {
        header.append("\\red").append(QByteArray::number(qRed(rgb)));
        header.append("\\green").append(QByteArray::number(qGreen(rgb)));
        header.append("\\blue").append(QByteArray::number(qBlue(rgb)));
        header.append(';');
    }
    header.append("}\n");
    return header + body;
}

} // namespace

// One call writes every paragraph, then builds the tables.
QByteArray writeRtf(const QTextDocument& document) {
    Writer writer(document);
    writer.writeParagraphs(std::numeric_limits<qsizetype>::max());
    return writer.finish();
}

// Holds the writer and whether it has written every paragraph.
struct RtfSliceWriter::State {
    explicit State(const QTextDocument& document)
        : writer(document) {}
    Writer writer;
    bool done = false;
};

RtfSliceWriter::RtfSliceWriter(const QTextDocument& document)
    : state_(std::make_unique<State>(document)) {
}

RtfSliceWriter::~RtfSliceWriter() = default;

// At least one character is asked for, so each call writes a paragraph; once done, later calls
// write nothing more.
bool RtfSliceWriter::writeMore(qsizetype characters) {
    if (!state_->done)
        state_->done = state_->writer.writeParagraphs(std::max<qsizetype>(characters, 1));
    return state_->done;
}

// Writes whatever paragraphs remain, then builds the tables and returns the whole RTF.
QByteArray RtfSliceWriter::take() {
    while (!writeMore(std::numeric_limits<qsizetype>::max())) {
    }
    return state_->writer.finish();
}
