/*
 * Reads an RTF file into a QTextDocument. A Parser walks the bytes once, keeping a Group per open
 * brace; control words are looked up in a static keyword table and change the top group's
 * character or paragraph properties or its destination, or fill the font, colour, hyperlink, tab
 * and picture tables. Text is decoded by code page and stored as runs of interned CharProps ids
 * inside paragraphs of interned ParaProps ids. takeParagraphs turns those ids into Qt formats, and
 * readRtf puts the result into the document through RtfParagraphs and DocumentTailLoader and names
 * what the file held that was dropped.
 */
#include "documents/RtfReader.h"

#include "documents/DocumentTailLoader.h"
#include "documents/RtfCodePages.h"
#include "documents/RtfParagraphs.h"

#include <QImage>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

// The reader is one loop over the bytes with an explicit stack of group
// states, so no input can drive it into deep recursion. It first builds a flat
// model (all text in one string, runs of equal formatting, paragraphs: an
// RtfParagraphs) and only when the whole file has been read replaces the
// document's contents with it, so a refused file leaves the document as it was.

namespace {

// Longer control words are still consumed with their parameter but are not looked up, so they act
// as unknown words.
constexpr int maximumControlWordLength = 32;
constexpr int maximumHalfPoints = 3276; // 1638 points, the largest size word processors offer
constexpr int maximumTwips = 31680;     // 22 inches, the widest page RTF describes
constexpr char16_t replacementCharacter = 0xFFFD;

// Every refusal has the same corrupt-file code and message; only `reason` differs.
Error readError(const QString& reason) {
    return Error(Error::CocoaDomain, CocoaError::ReadCorruptFile,
                 QStringLiteral("Quorvel+ could not read this file as rich text."), reason);
}

// Where the characters of the current group go; each group inherits its parent's destination until
// a control word changes it.
enum class Destination : std::uint8_t {
    Text,
    Skip,
    FontTable,
    ColorTable,
    ExpandedColorTable,
    FieldInstruction,
    Picture,
    // A shape, drawing object or embedded object: nothing of its own is read,
    // but the groups it holds for readers that cannot show it (the text of a
    // text box, what an object shows) are read as text.
    Container
};

// What a file may hold that the document cannot keep, in the order they are
// named.
enum Loss : unsigned {
    LossHeadersFooters = 1,
    LossFootnotes = 2,
    LossComments = 4,
    LossHiddenText = 8,
    LossPictures = 16,
    LossTables = 32,
    LossShapes = 64,
    LossObjects = 128,
    LossBinaryOverrun = 256,
};

// Instructions longer than this many UTF-16 units keep only their first part.
constexpr int maximumFieldInstruction = 4096;

// What a table entry does; the parser switches on it in keyword().
enum class Keyword : std::uint8_t {
    Unknown,
    // Document
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    UnicodeSkip,
    Unicode,
    Binary,
    // Destinations
    FontTable,
    ColorTable,
    ExpandedColorTable,
    SkippedDestination,
    LossyDestination, // skipped; `character` holds its Loss
    FieldInstruction,
    Picture,
    PictureWrapper,
    PictureFormat, // `character`: 1 PNG, 2 JPEG, 0 any other format
    PictureWidthGoal,
    PictureHeightGoal,
    PictureScaleX,
    PictureScaleY,
    UnicodePair,
    UnicodeAlternative,
    // Shapes, drawing objects and embedded objects
    Shape,
    ShapeText,
    ShapeResult,
    Object,
    ObjectResult,
    // Font and colour tables
    Font,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    ColorSpaceGray,
    ColorSpaceRgb,
    ColorComponent,
    // Character formatting
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    UnderlineDotted,
    UnderlineDash,
    UnderlineDashDot,
    UnderlineDashDotDot,
    UnderlineWave,
    Strike,
    FontSize,
    Foreground,
    Background,
    Hidden,
    Superscript,
    Subscript,
    NoSuperSub,
    // Paragraph formatting
    ParagraphDefaults,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstLineIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineSpacingMultiple,
    RightToLeftParagraph,
    LeftToRightParagraph,
    TabStop,
    TabKind, // `character`: the QTextOption::TabType of the next \tx
    TableRow,
    // Breaks and special characters
    Paragraph,
    Line,
    Tab,
    Page,
    Cell,
    Row,
    Character,
};

// `character` carries the word's fixed argument: a code point, a Loss bit, a picture format or a
// tab type.
struct KeywordEntry {
    Keyword keyword;
    char16_t character = 0;
};

// Mixes each byte into the hash by an xor followed by a multiply.
struct StringViewHash {
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h;
    }
};

using KeywordTable = std::unordered_map<std::string_view, KeywordEntry, StringViewHash>;

// Built on the first call; the keys view string literals, which live for the whole program, so
// they never dangle.
const KeywordTable& keywords() {
    static const KeywordTable table = [] {
        KeywordTable t;
        auto add = [&](std::string_view word, Keyword k, char16_t c = 0) {
            t.emplace(word, KeywordEntry{k, c});
        };
        add("ansi", Keyword::Ansi);
        add("mac", Keyword::Mac);
        add("pc", Keyword::Pc);
        add("pca", Keyword::Pca);
        add("ansicpg", Keyword::AnsiCodePage);
        add("deff", Keyword::DefaultFont);
        add("uc", Keyword::UnicodeSkip);
        add("u", Keyword::Unicode);
        // \bin never reaches keyword(): controlWord handles it by its name before the lookup.
        add("bin", Keyword::Binary);

        add("fonttbl", Keyword::FontTable);
        add("colortbl", Keyword::ColorTable);
        add("expandedcolortbl", Keyword::ExpandedColorTable);
        // Destinations whose content is not part of the text that word
        // processors show in the body.
        for (const std::string_view skipped : {"stylesheet",
                                               "info",
                                               "atnid",
                                               "atnauthor",
                                               "atndate",
                                               "atnref",
                                               "objdata",
                                               "objclass",
                                               "objname",
                                               "pn",
                                               "pntxta",
                                               "pntxtb",
                                               "nonshppict",
                                               "xe",
                                               "tc",
                                               "tcn",
                                               "txe",
                                               "rxe",
                                               "revtbl",
                                               "listtable",
                                               "listoverridetable",
                                               "ftnsep",
                                               "ftnsepc",
                                               "ftncn",
                                               "aftnsep",
                                               "aftnsepc",
                                               "aftncn",
                                               "comment",
                                               "title",
                                               "subject",
                                               "author",
                                               "operator",
                                               "keywords",
                                               "doccomm",
                                               "company",
                                               "themedata",
                                               "colorschememapping",
                                               "datastore",
                                               "latentstyles",
                                               "rsidtbl",
                                               "generator",
                                               "mmathPr",
                                               "xmlnstbl",
                                               "bkmkstart",
                                               "bkmkend",
                                               "filetbl",
                                               "template",
                                               "userprops",
                                               "docvar",
                                               "pgdsctbl",
                                               "NeXTGraphic",
                                               "private",
                                               "blipuid",
                                               "fchars",
                                               "lchars",
                                               "falt",
                                               "panose",
                                               "listpicture",
                                               "passwordhash",
                                               "protusertbl",
                                               "wgrffmtfilter"})
            add(skipped, Keyword::SkippedDestination);
        // All eight header and footer words skip their group and set the same Loss bit.
        for (const std::string_view part :
             {"header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf"})
            add(part, Keyword::LossyDestination, LossHeadersFooters);
        add("footnote", Keyword::LossyDestination, LossFootnotes);
        add("annotation", Keyword::LossyDestination, LossComments);
        // Shapes (and the drawing objects of older writers) keep the text of
        // their text boxes; what they show for older readers (\shprslt) is
        // the same again. An embedded object keeps what it shows (\result).
        for (const std::string_view shape : {"shp", "shpgrp", "shpinst", "do"})
            add(shape, Keyword::Shape);
        add("shptxt", Keyword::ShapeText);
        add("dptxbxtext", Keyword::ShapeText);
        add("shprslt", Keyword::ShapeResult);
        add("object", Keyword::Object);
        add("result", Keyword::ObjectResult);
        add("fldinst", Keyword::FieldInstruction);
        add("pict", Keyword::Picture);
        add("shppict", Keyword::PictureWrapper);
        add("pngblip", Keyword::PictureFormat, 1);
        add("jpegblip", Keyword::PictureFormat, 2);
        // Format 0 makes finishPicture drop the picture and count it lost.
        for (const std::string_view other :
             {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap", "wbitmap"})
            add(other, Keyword::PictureFormat, 0);
        add("picwgoal", Keyword::PictureWidthGoal);
        add("pichgoal", Keyword::PictureHeightGoal);
        add("picscalex", Keyword::PictureScaleX);
        add("picscaley", Keyword::PictureScaleY);

        add("upr", Keyword::UnicodePair);
        add("ud", Keyword::UnicodeAlternative);

        add("f", Keyword::Font);
        add("fcharset", Keyword::FontCharset);
        add("cpg", Keyword::FontCodePage);
        add("red", Keyword::Red);
        add("green", Keyword::Green);
        add("blue", Keyword::Blue);
        add("csgray", Keyword::ColorSpaceGray);
        add("csgenericgray", Keyword::ColorSpaceGray);
        add("cssrgb", Keyword::ColorSpaceRgb);
        add("csgenericrgb", Keyword::ColorSpaceRgb);
        add("csdisplayp3", Keyword::ColorSpaceRgb);
        add("c", Keyword::ColorComponent);

        add("plain", Keyword::Plain);
        add("b", Keyword::Bold);
        add("i", Keyword::Italic);
        for (const std::string_view single : {"ul", "ulw", "uldb", "ulth"})
            add(single, Keyword::Underline);
        add("ulnone", Keyword::UnderlineNone);
        for (const std::string_view dotted : {"uld", "ulthd"})
            add(dotted, Keyword::UnderlineDotted);
        for (const std::string_view dash : {"uldash", "ulldash", "ulthdash", "ulthldash"})
            add(dash, Keyword::UnderlineDash);
        for (const std::string_view dashDot : {"uldashd", "ulthdashd"})
            add(dashDot, Keyword::UnderlineDashDot);
        for (const std::string_view dashDotDot : {"uldashdd", "ulthdashdd"})
            add(dashDotDot, Keyword::UnderlineDashDotDot);
        for (const std::string_view wave : {"ulwave", "ulhwave", "ululdbwave"})
            add(wave, Keyword::UnderlineWave);
        add("strike", Keyword::Strike);
        add("striked", Keyword::Strike);
        add("fs", Keyword::FontSize);
        add("cf", Keyword::Foreground);
        add("cb", Keyword::Background);
        add("highlight", Keyword::Background);
        add("chcbpat", Keyword::Background);
        add("v", Keyword::Hidden);
        add("super", Keyword::Superscript);
        add("sub", Keyword::Subscript);
        add("nosupersub", Keyword::NoSuperSub);

        add("pard", Keyword::ParagraphDefaults);
        add("ql", Keyword::AlignLeft);
        add("qc", Keyword::AlignCenter);
        add("qr", Keyword::AlignRight);
        add("qj", Keyword::AlignJustify);
        add("qd", Keyword::AlignJustify);
        add("li", Keyword::LeftIndent);
        add("ri", Keyword::RightIndent);
        add("fi", Keyword::FirstLineIndent);
        add("sb", Keyword::SpaceBefore);
        add("sa", Keyword::SpaceAfter);
        add("sl", Keyword::LineSpacing);
        add("slmult", Keyword::LineSpacingMultiple);
        add("rtlpar", Keyword::RightToLeftParagraph);
        add("ltrpar", Keyword::LeftToRightParagraph);
        add("tx", Keyword::TabStop);
        // The tab type is stored in `character` and applies to the next \tx only.
        add("tqr", Keyword::TabKind, QTextOption::RightTab);
        add("tqc", Keyword::TabKind, QTextOption::CenterTab);
        add("tqdec", Keyword::TabKind, QTextOption::DelimiterTab);
        add("trowd", Keyword::TableRow);

        add("par", Keyword::Paragraph);
        // A section break ends a paragraph like \par; no section formatting is kept.
        add("sect", Keyword::Paragraph);
        add("line", Keyword::Line);
        add("lbr", Keyword::Line);
        add("tab", Keyword::Tab);
        add("page", Keyword::Page);
        add("cell", Keyword::Cell);
        add("nestcell", Keyword::Cell);
        add("row", Keyword::Row);
        add("nestrow", Keyword::Row);

        add("emdash", Keyword::Character, 0x2014);
        add("endash", Keyword::Character, 0x2013);
        add("bullet", Keyword::Character, 0x2022);
        add("lquote", Keyword::Character, 0x2018);
        add("rquote", Keyword::Character, 0x2019);
        add("ldblquote", Keyword::Character, 0x201C);
        add("rdblquote", Keyword::Character, 0x201D);
        add("emspace", Keyword::Character, 0x2003);
        add("enspace", Keyword::Character, 0x2002);
        add("qmspace", Keyword::Character, 0x2005);
        add("zwj", Keyword::Character, 0x200D);
        add("zwnj", Keyword::Character, 0x200C);
        add("zwbo", Keyword::Character, 0x200B);
        add("zwnbo", Keyword::Character, 0xFEFF);
        add("ltrmark", Keyword::Character, 0x200E);
        add("rtlmark", Keyword::Character, 0x200F);
        return t;
    }();
    return table;
}

// The words that open or read the parts of a shape or an object.
bool isContainerWord(Keyword keyword) {
    return keyword == Keyword::Shape || keyword == Keyword::ShapeText ||
           keyword == Keyword::ShapeResult || keyword == Keyword::Object ||
           keyword == Keyword::ObjectResult;
}

// The character formatting of a group; charFormatId interns each distinct value, and runs store
// only the resulting id.
struct CharProps {
    int font = -1; // -1: the document's default font
    int halfPoints = 24;
    int foreground = -1; // colour-table index; -1: none
    int background = -1;
    int link = -1;    // index of the hyperlink's address
    int picture = -1; // index of the picture this run shows
    std::uint8_t underline = QTextCharFormat::NoUnderline;
    std::uint8_t vertical = 0; // 0 normal, 1 superscript, 2 subscript
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    bool operator==(const CharProps&) const = default;
};

// Equal props give equal hashes because every field is mixed in; unequal props that collide cost
// only speed, since the map compares with operator==.
struct CharPropsHash {
    std::size_t operator()(const CharProps& c) const noexcept {
        std::size_t h = std::size_t(c.font) * 31 + std::size_t(c.halfPoints);
        h = h * 131 + (std::size_t(c.foreground) + 1);
        h = h * 131 + (std::size_t(c.background) + 1);
        h = h * 131 + (std::size_t(c.link) + 1);
        h = h * 131 + (std::size_t(c.picture) + 1);
        h = h * 17 + c.underline;
        h = h * 7 + c.vertical;
        return h * 16 + (c.bold ? 1 : 0) + (c.italic ? 2 : 0) + (c.strike ? 4 : 0) +
               (c.hidden ? 8 : 0);
    }
};

// The paragraph formatting of a group, in twips where a length is meant; a paragraph takes the
// value in force when it ends.
struct ParaProps {
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstLineIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    int tabs = -1;              // index of the paragraph's tab stops
    std::int8_t alignment = -1; // -1 natural, else a Keyword of the Align group
    std::uint8_t nextTabKind = QTextOption::LeftTab;
    bool lineSpacingMultiple = false;
    bool rightToLeft = false;
    bool operator==(const ParaProps&) const = default;
};

struct ParaPropsHash {
    std::size_t operator()(const ParaProps& p) const noexcept {
        std::size_t h = std::size_t(p.leftIndent);
        for (const int v : {p.rightIndent, p.firstLineIndent, p.spaceBefore, p.spaceAfter,
                            p.lineSpacing, p.tabs, int(p.nextTabKind)})
            h = h * 1000003 + std::size_t(v);
        return h * 64 + std::size_t(p.alignment + 1) * 4 + (p.lineSpacingMultiple ? 2 : 0) +
               (p.rightToLeft ? 1 : 0);
    }
};

// A '{' pushes a copy of the parent's Group, so formatting set inside a group ends at its '}'.
struct Group {
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;
    Destination destination = Destination::Text;
    // After \upr: the next group is the ANSI half of the pair, left out for
    // the Unicode half ({\*\ud ...}) that follows it.
    bool ansiAlternativeNext = false;
    // The text of a text box: its own paragraphs.
    bool textBox = false;
};

// charset -1 means no \fcharset was read and codePage 0 no \cpg; nameComplete is set at the name's
// ';', after which further text is ignored.
struct FontEntry {
    QString name;
    int charset = -1;
    int codePage = 0;
    bool nameComplete = false;
};

// A component of -1 was not given; an entry made by a ';' alone is unset and gives no colour.
struct ColorEntry {
    int red = -1;
    int green = -1;
    int blue = -1;
    bool isSet() const { return red >= 0 || green >= 0 || blue >= 0; }
    // Components not given become 0, so an entry with only \red255 gives pure red.
    QColor color() const { return QColor(std::max(red, 0), std::max(green, 0), std::max(blue, 0)); }
};

using Run = RtfParagraphs::Run;
using Paragraph = RtfParagraphs::Paragraph;

// Word processors write PostScript names for Cocoa fonts ("Helvetica-Bold",
// "Menlo-Regular"); the family is the part before the style.
QString familyFromFontName(QString name) {
    // Examples: "Helvetica-Bold" gives "Helvetica", "Arial-BoldMT" gives "Arial", and
    // "Foo-Bold-Italic" loses "Italic" on one pass and "Bold" on the next, giving "Foo".
    static const char16_t* const styles[] = {
        u"Regular",  u"Roman",          u"Book",        u"Bold",        u"Italic", u"BoldItalic",
        u"Oblique",  u"BoldOblique",    u"Light",       u"LightItalic", u"Medium", u"MediumItalic",
        u"Semibold", u"SemiboldItalic", u"Heavy",       u"Black",       u"Thin",   u"UltraLight",
        u"BoldMT",   u"ItalicMT",       u"BoldItalicMT"};
    // Until nothing more comes off, so that the family read back from what
    // the writer wrote is the same.
    while (true) {
        name = name.trimmed();
        // A name with a space, such as "Times New Roman", is taken as a family name and returned
        // unchanged.
        if (name.contains(u' '))
            return name;
        const qsizetype dash = name.lastIndexOf(u'-');
        bool stripped = false;
        // dash > 0 ignores a dash at the very start, so the name never becomes empty this way.
        if (dash > 0) {
            const QStringView style = QStringView(name).mid(dash + 1);
            for (const char16_t* s : styles) {
                if (style == QStringView(s)) {
                    name.truncate(dash);
                    stripped = true;
                    break;
                }
            }
        }
        // "MT" is removed only after a lower-case letter, so "ArialMT" becomes "Arial" while an
        // all-capital name ending in "MT" stays whole.
        if (!stripped && name.size() > 2 && name.endsWith(u"MT") &&
            name.at(name.size() - 3).isLower()) {
            name.chop(2);
            stripped = true;
        }
        if (!stripped)
            return name;
    }
}

class Parser {
public:
    explicit Parser(QByteArrayView data)
        : p_(data.constData())
        , end_(data.constData() + data.size()) {}

    // Returns an error only for a file without the RTF header or with groups nested too deep;
    // anything else is read as far as it goes.
    std::optional<Error> parse();
    // What was read, with its formats made for a document; once.
    RtfParagraphs takeParagraphs();
    unsigned losses() const { return losses_; }

private:
    Group& top() { return stack_.back(); }

    void openGroup();
    bool closeGroup(); // true when the outermost group closed
    void controlWord();
    void controlSymbol(char c);
    void keyword(const KeywordEntry& entry, bool hasParameter, int parameter);
    void plainText();

    void addByte(unsigned char byte);
    void flushBytes();
    void emitCodePoint(char32_t c);
    void emitUnicode(int value);
    void emitText(QStringView text);
    void endParagraph(const Group& g);
    void appendRun(QStringView text);
    void emitAscii(QLatin1StringView text);
    int runFormat();
    void removeTrailingTab();

    int codePageForFont(int font) const;
    int currentCodePage() const;
    int charFormatId(const CharProps& props);
    int paraFormatId(const ParaProps& props);
    void finishFieldInstruction();
    void finishPicture();
    void pictureData();
    QString familyForFont(int font) const;

    const char* p_;
    const char* const end_;
    std::vector<Group> stack_;
    Group final_; // the state when the outermost group ended

    // Changed by \ansi, \mac, \pc, \pca and \ansicpg; used for fonts without their own \cpg or
    // known charset and for text in no known font.
    int documentCodePage_ = RtfCodePages::Windows1252;
    int defaultFont_ = 0;
    std::unordered_map<int, FontEntry> fonts_;
    // The number of the font entry whose name and charset the font table is currently giving; -1
    // when none.
    int fontBeingDefined_ = -1;
    std::vector<ColorEntry> colors_;
    // Components are gathered here until the ';' that appends the entry to colors_.
    ColorEntry colorBeingDefined_;
    std::vector<ColorEntry> expandedColors_;
    // \c values of the expanded colour entry being read, at most four; a ';' turns them into an
    // entry.
    std::vector<int> expandedComponents_;
    bool expandedGray_ = false;

    // Set by "\*" and cleared by the next control word or brace, so it marks only the word right
    // after it.
    bool ignorableDestination_ = false;
    int fallbackToSkip_ = 0;
    // Bytes of \'hh escapes and raw 8-bit characters in one code page, decoded together so that a
    // double-byte character written as two escapes stays one character.
    QByteArray pendingBytes_;
    int pendingCodePage_ = 0;
    // True when the last pending byte is the lead of a double-byte character, so the next byte is
    // its trail whatever it is.
    bool pendingLeadByte_ = false;
    char16_t pendingHighSurrogate_ = 0;
    RtfCodePages::Decoder decoder_;

    QString text_;
    std::vector<Run> runs_;
    std::vector<Paragraph> paragraphs_;
    // Runs from this index on belong to the paragraph being read; runs are never merged across
    // this boundary.
    std::size_t paragraphFirstRun_ = 0;
    qsizetype paragraphStart_ = 0;

    // charIds_ and charFormats_ intern CharProps: the first distinct value gets id 0, the next id
    // 1, and so on.
    std::unordered_map<CharProps, int, CharPropsHash> charIds_;
    std::vector<CharProps> charFormats_;
    // The last props looked up and their id; lastCharsId_ -1 forces the next runFormat to look up
    // again.
    CharProps lastChars_;
    int lastCharsId_ = -1;
    std::unordered_map<ParaProps, int, ParaPropsHash> paraIds_;
    std::vector<ParaProps> paraFormats_;

    unsigned losses_ = 0;
    QString fieldInstruction_;
    // Link addresses by id, with linkIds_ mapping each address to its id so a repeated address is
    // stored once.
    std::vector<QString> links_;
    std::map<QString, int> linkIds_;
    // Tab stops: (position in twips, QTextOption::TabType).
    using TabStops = std::vector<std::pair<int, int>>;
    // Interned tab-stop lists, so paragraphs with the same stops share one index.
    std::vector<TabStops> tabLists_;
    std::map<TabStops, int> tabListIds_;

    struct PictureBeingRead {
        int format = 0; // as the PictureFormat keyword
        int widthGoal = 0;
        int heightGoal = 0;
        int scaleX = 100;
        int scaleY = 100;
        // The first hex digit of a byte still waiting for its second, or -1.
        int highNibble = -1;
        QByteArray data;
    };
    PictureBeingRead picture_;
    using Picture = RtfParagraphs::Picture;
    std::vector<Picture> pictures_;
};

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// -1 for anything that is not a hexadecimal digit, which callers skip or refuse.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<Error> Parser::parse() {
    // Leading white space and a UTF-8 byte-order mark are tolerated.
    if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF")
        p_ += 3;
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
        ++p_;
    // The check is exact and case-sensitive; "{\rtf1" passes, and after the '{' is skipped below,
    // "\rtf1" is read as an unknown control word and ignored.
    if (end_ - p_ < 5 || std::string_view(p_, 5) != "{\\rtf")
        return readError(QStringLiteral("The file does not begin with the RTF header “{\\rtf”."));

    // The RTF spells every character of the text in at least one byte: room
    // for that many spares copying tens of megabytes as the text grows (the
    // room never written to costs no memory), and so does room for runs and
    // paragraphs as dense as in text with a few words of each format.
    text_.reserve(end_ - p_);
    runs_.reserve(std::size_t(end_ - p_) / 16);
    paragraphs_.reserve(std::size_t(end_ - p_) / 32);
    stack_.reserve(64);
    // The bottom entry is the state of the outermost group, whose '{' is skipped on the next line.
    stack_.emplace_back();
    ++p_;
    bool ended = false;
    while (p_ < end_) {
        const char c = *p_;
        if (c == '{') {
            ++p_;
            // The check comes before the push, so rtfMaximumGroupDepth counts the outermost group
            // too.
            if (int(stack_.size()) >= rtfMaximumGroupDepth) {
                return readError(QStringLiteral("Its groups are nested more than %1 levels deep.")
                                     .arg(rtfMaximumGroupDepth));
            }
            openGroup();
        } else if (c == '}') {
            ++p_;
            // Anything after the brace that closes the outermost group is not read.
            if (closeGroup()) {
                ended = true;
                break;
            }
        } else if (c == '\\') {
            ++p_;
            // A backslash that is the file's last byte is dropped.
            if (p_ >= end_)
                break;
            // A letter starts a control word; any other character is a control symbol and consumes
            // exactly that one character.
            if (isLetter(*p_))
                controlWord();
            else
                controlSymbol(*p_++);
        } else if (c == '\r' || c == '\n') {
            // Raw line breaks in RTF are formatting of the file, not text.
            ++p_;
        } else {
            plainText();
        }
    }
    // A truncated file ends the open groups where it stops.
    if (!ended) {
        flushBytes();
        if (pendingHighSurrogate_) {
            pendingHighSurrogate_ = 0;
            emitCodePoint(replacementCharacter);
        }
        // The innermost group of text decides, as a closing brace would have.
        final_ = stack_.front();
        for (auto g = stack_.rbegin(); g != stack_.rend(); ++g) {
            if (g->destination == Destination::Text) {
                final_ = *g;
                break;
            }
        }
    }
    // The last paragraph is always ended, even when empty, so text after the last \par is kept and
    // the model has at least one paragraph.
    endParagraph(final_);
    return std::nullopt;
}

void Parser::openGroup() {
    // Bytes collected in the outer group are decoded with its code page before the new group can
    // change the font.
    flushBytes();
    fallbackToSkip_ = 0;
    ignorableDestination_ = false;
    Group& parent = stack_.back();
    const bool ansiAlternative = parent.ansiAlternativeNext;
    parent.ansiAlternativeNext = false;
    stack_.push_back(stack_.back());
    if (ansiAlternative)
        stack_.back().destination = Destination::Skip;
}

bool Parser::closeGroup() {
    flushBytes();
    fallbackToSkip_ = 0;
    ignorableDestination_ = false;
    const Destination ending = top().destination;
    // The font being defined is forgotten only when the font table itself closes; an entry's inner
    // group closing into the table keeps it until the next \f.
    if (ending == Destination::FontTable && stack_.size() >= 2 &&
        stack_[stack_.size() - 2].destination != Destination::FontTable)
        fontBeingDefined_ = -1;
    // The outermost group's state becomes final_, whose paragraph and mark formats the last
    // paragraph takes.
    if (stack_.size() == 1) {
        if (pendingHighSurrogate_) {
            pendingHighSurrogate_ = 0;
            emitCodePoint(replacementCharacter);
        }
        final_ = stack_.front();
        stack_.pop_back();
        return true;
    }
    // True only for the group that set this destination; a nested group with the same destination
    // closing changes nothing.
    const bool leaving = stack_[stack_.size() - 2].destination != ending;
    // Closing a text box ends its last paragraph, so the box stays a block of its own.
    if (leaving && ending == Destination::Text && top().textBox &&
        runs_.size() > paragraphFirstRun_)
        endParagraph(top());
    // Popped before finishing, so the finishers see the enclosing group: a hyperlink address is
    // set on the field group, where the field's result text inherits it.
    stack_.pop_back();
    if (leaving && ending == Destination::FieldInstruction)
        finishFieldInstruction();
    else if (leaving && ending == Destination::Picture)
        finishPicture();
    return false;
}

// The instruction of a field has been read; a hyperlink's address applies to
// the rest of the field's group, its result.
void Parser::finishFieldInstruction() {
    const QString instruction = fieldInstruction_.trimmed();
    fieldInstruction_.clear();
    // Only HYPERLINK fields make links; the result of any other field is read as plain text.
    if (!instruction.startsWith(QLatin1StringView("HYPERLINK"), Qt::CaseInsensitive))
        return;
    // HYPERLINK "address" with switches: \l "bookmark" names a place in
    // the document, \o and \t take an argument, others none.
    QStringList tokens;
    // Scanning starts after the nine letters of "HYPERLINK".
    qsizetype i = 9;
    while (i < instruction.size()) {
        while (i < instruction.size() && instruction[i].isSpace())
            ++i;
        if (i >= instruction.size())
            break;
        QString token;
        // A quoted token runs to the next quote; without a closing quote it takes the rest of the
        // instruction.
        if (instruction[i] == u'"') {
            const qsizetype close = instruction.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? instruction.size() : close;
            token = instruction.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const qsizetype from = i;
            while (i < instruction.size() && !instruction[i].isSpace())
                ++i;
            token = instruction.mid(from, i - from);
        }
        tokens.append(token);
    }
    QString address;
    QString bookmark;
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        const QString& token = tokens[t];
        // Switches are two-character tokens starting with a backslash; for example, "HYPERLINK
        // "page.html" \l "top"" gives tokens "page.html", "\l", "top" and the address
        // "page.html#top".
        if (token.size() == 2 && token[0] == u'\\') {
            const QChar option = token[1].toLower();
            if (option == u'l' && t + 1 < tokens.size())
                bookmark = tokens[++t];
            else if ((option == u'o' || option == u't') && t + 1 < tokens.size())
                ++t;
            continue;
        }
        // The first token that is not a switch is the address; later ones are ignored.
        if (address.isEmpty())
            address = token;
    }
    if (!bookmark.isEmpty())
        address += u'#' + bookmark;
    // A field with no address and no bookmark leaves the text unlinked.
    if (address.isEmpty())
        return;
    const auto [it, inserted] = linkIds_.try_emplace(address, int(links_.size()));
    if (inserted)
        links_.push_back(address);
    // The link is set on the group the field instruction sat in, so it lasts until that group
    // closes or \plain resets it.
    top().chars.link = it->second;
    lastCharsId_ = -1;
}

// The hexadecimal digits of a picture's data.
void Parser::pictureData() {
    // Stops at braces and backslashes so the main loop handles groups, control words and \bin;
    // white space and other non-hex characters are skipped.
    while (p_ < end_ && *p_ != '{' && *p_ != '}' && *p_ != '\\') {
        const int v = hexValue(*p_++);
        if (v < 0)
            continue;
        // A half byte is kept in picture_ across calls, so a byte split by a line break or control
        // word still joins.
        if (picture_.highNibble < 0) {
            picture_.highNibble = v;
        } else {
            picture_.data.append(char(picture_.highNibble * 16 + v));
            picture_.highNibble = -1;
        }
    }
}

// A PNG or JPEG picture becomes an image in the text; other formats (and data
// that does not decode) are left out and counted as lost.
void Parser::finishPicture() {
    // Moved out and reset, so the next \pict starts with default scale and no data.
    PictureBeingRead picture = std::move(picture_);
    picture_ = {};
    // top() is the group around the picture; a picture outside text or in hidden text is dropped
    // without a Loss bit.
    if (top().destination != Destination::Text || top().chars.hidden)
        return;
    if (picture.format == 1 || picture.format == 2) {
        QImage image = QImage::fromData(picture.data, picture.format == 1 ? "PNG" : "JPEG");
        if (!image.isNull()) {
            // Goals are in twips, divided by 20 to get points, and the scale is a percentage:
            // \picwgoal2880 with \picscalex50 gives 144 × 0.5 = 72 points; without a goal the
            // image's pixel size is used.
            qreal width = (picture.widthGoal > 0 ? picture.widthGoal / 20.0 : image.width()) *
                          picture.scaleX / 100.0;
            qreal height = (picture.heightGoal > 0 ? picture.heightGoal / 20.0 : image.height()) *
                           picture.scaleY / 100.0;
            // No larger than the widest page, in its proportions.
            const qreal largest = std::max(width, height);
            // Both sides shrink by one factor, keeping the proportions: 3168 × 1000 points becomes
            // 1584 × 500, since the limit is 31680 / 20 = 1584.
            if (largest > maximumTwips / 20.0) {
                width *= maximumTwips / 20.0 / largest;
                height *= maximumTwips / 20.0 / largest;
            }
            pictures_.push_back(Picture{std::move(picture.data), std::move(image),
                                        picture.format == 2, width, height});
            CharProps props = top().chars;
            props.picture = int(pictures_.size() - 1);
            // Each picture is one run of one character with its own format id, because
            // props.picture differs for every picture.
            runs_.push_back(Run{text_.size(), 1, charFormatId(props)});
            text_.append(QChar(QChar::ObjectReplacementCharacter));
            return;
        }
    }
    // Reached for formats other than PNG and JPEG and for PNG or JPEG data that does not decode.
    losses_ |= LossPictures;
}

void Parser::controlWord() {
    const char* start = p_;
    while (p_ < end_ && isLetter(*p_))
        ++p_;
    const std::size_t length = std::size_t(p_ - start);
    bool negative = false;
    bool hasParameter = false;
    std::int64_t value = 0;
    // A '-' is a sign only when a digit follows; otherwise it is left for the main loop.
    if (p_ + 1 < end_ && *p_ == '-' && isDigit(p_[1])) {
        negative = true;
        ++p_;
    }
    while (p_ < end_ && isDigit(*p_)) {
        hasParameter = true;
        // Digits past the cap are still consumed without growing the value, which is then clamped
        // to INT32_MAX, so a huge \fs value ends at maximumHalfPoints.
        if (value < 100000000000ll)
            value = value * 10 + (*p_ - '0');
        ++p_;
    }
    // One space after a control word is its delimiter and not text.
    if (p_ < end_ && *p_ == ' ')
        ++p_;
    value = std::min<std::int64_t>(value, INT32_MAX);
    const int parameter = int(negative ? -value : value);

    // \bin is handled before the Skip check because its bytes must be jumped over even in skipped
    // groups; read as RTF, binary data could open or close groups.
    if (length == 3 && std::string_view(start, 3) == "bin") {
        flushBytes();
        // Binary data: a picture's, or skipped.
        const std::int64_t available = end_ - p_;
        // A missing, zero or negative length skips nothing.
        const std::int64_t length =
            hasParameter && parameter > 0 ? std::min<std::int64_t>(parameter, available) : 0;
        // A length beyond the end takes the rest of the file, as a file cut
        // short in binary data would; what it takes is named.
        if (hasParameter && parameter > available)
            losses_ |= LossBinaryOverrun;
        if (top().destination == Destination::Picture)
            picture_.data.append(p_, qsizetype(length));
        p_ += length;
        if (fallbackToSkip_ > 0)
            --fallbackToSkip_;
        return;
    }
    // In a skipped group every other control word is ignored, destinations included, so nested
    // groups inherit Skip.
    if (top().destination == Destination::Skip)
        return;
    if (fallbackToSkip_ > 0) {
        --fallbackToSkip_;
        return;
    }
    static const KeywordEntry unknown{Keyword::Unknown};
    const KeywordTable& table = keywords();
    const KeywordEntry* entry = &unknown;
    if (length <= std::size_t(maximumControlWordLength)) {
        const auto found = table.find(std::string_view(start, length));
        if (found != table.end())
            entry = &found->second;
    }
    if (ignorableDestination_) {
        // "\*": a destination this reader does not know is skipped whole.
        ignorableDestination_ = false;
        flushBytes();
        if (entry->keyword == Keyword::ExpandedColorTable) {
            top().destination = Destination::ExpandedColorTable;
            expandedColors_.clear();
            expandedComponents_.clear();
        } else if (entry->keyword == Keyword::UnicodeAlternative ||
                   entry->keyword == Keyword::PictureWrapper) {
            // The Unicode half of a \upr pair, or the picture that Word
            // writes for readers that know pictures: read like its
            // surroundings.
        } else if (entry->keyword == Keyword::FieldInstruction) {
            top().destination = Destination::FieldInstruction;
            fieldInstruction_.clear();
        } else if (isContainerWord(entry->keyword)) {
            keyword(*entry, hasParameter, parameter);
        } else {
            // A lossy destination marked with "\*" still records its Loss bit.
            if (entry->keyword == Keyword::LossyDestination)
                losses_ |= entry->character;
            top().destination = Destination::Skip;
        }
        return;
    }
    // Inside a shape or an object only the groups of its text count.
    if (top().destination == Destination::Container && !isContainerWord(entry->keyword) &&
        entry->keyword != Keyword::SkippedDestination)
        return;
    if (entry->keyword == Keyword::Unicode) {
        flushBytes();
        emitUnicode(hasParameter ? parameter : 0);
        fallbackToSkip_ = top().unicodeSkip;
        return;
    }
    if (entry->keyword == Keyword::Unknown)
        return;
    flushBytes();
    keyword(*entry, hasParameter, parameter);
}

void Parser::keyword(const KeywordEntry& entry, bool hasParameter, int parameter) {
    Group& g = top();
    CharProps& chars = g.chars;
    ParaProps& para = g.para;
    // A word without a parameter, or with a non-zero one, turns a toggle on: "\b" and "\b1" set
    // bold, "\b0" clears it.
    const bool on = !hasParameter || parameter != 0;
    // Lengths are limited to ±31680 twips, so a huge indent cannot produce an unusable format.
    const int twips = std::clamp(parameter, -maximumTwips, maximumTwips);
    switch (entry.keyword) {
    case Keyword::Ansi:
        documentCodePage_ = RtfCodePages::Windows1252;
        break;
    case Keyword::Mac:
        documentCodePage_ = 10000;
        break;
    case Keyword::Pc:
        documentCodePage_ = 437;
        break;
    case Keyword::Pca:
        documentCodePage_ = 850;
        break;
    case Keyword::AnsiCodePage:
        // \ansicpg0 or a negative value leaves the document's code page as it was.
        if (parameter > 0)
            documentCodePage_ = parameter;
        break;
    case Keyword::DefaultFont:
        defaultFont_ = parameter;
        break;
    case Keyword::UnicodeSkip:
        g.unicodeSkip = std::clamp(parameter, 0, 255);
        break;

    case Keyword::FontTable:
        g.destination = Destination::FontTable;
        fontBeingDefined_ = -1;
        break;
    case Keyword::ColorTable:
        g.destination = Destination::ColorTable;
        // A second colour table replaces the first rather than adding to it.
        colors_.clear();
        colorBeingDefined_ = {};
        break;
    case Keyword::ExpandedColorTable:
        g.destination = Destination::ExpandedColorTable;
        expandedColors_.clear();
        expandedComponents_.clear();
        break;
    case Keyword::SkippedDestination:
        g.destination = Destination::Skip;
        break;
    case Keyword::LossyDestination:
        g.destination = Destination::Skip;
        losses_ |= entry.character;
        break;
    case Keyword::FieldInstruction:
        g.destination = Destination::FieldInstruction;
        fieldInstruction_.clear();
        break;
    case Keyword::Picture:
        g.destination = Destination::Picture;
        picture_ = {};
        break;
    case Keyword::PictureWrapper:
        break;
    case Keyword::PictureFormat:
        picture_.format = entry.character;
        break;
    case Keyword::PictureWidthGoal:
        picture_.widthGoal = std::max(twips, 0);
        break;
    case Keyword::PictureHeightGoal:
        picture_.heightGoal = std::max(twips, 0);
        break;
    case Keyword::PictureScaleX:
        picture_.scaleX = std::clamp(parameter, 1, 1000);
        break;
    case Keyword::PictureScaleY:
        picture_.scaleY = std::clamp(parameter, 1, 1000);
        break;
    case Keyword::UnicodePair:
        g.ansiAlternativeNext = true;
        break;
    case Keyword::UnicodeAlternative:
        break;

    case Keyword::Shape:
    case Keyword::Object:
        // Shapes and objects in text become containers and record their Loss; nested ones inside a
        // container stay containers, while one in any other destination is skipped.
        if (g.destination == Destination::Text || g.destination == Destination::Container) {
            losses_ |= entry.keyword == Keyword::Shape ? LossShapes : LossObjects;
            g.destination = Destination::Container;
            g.textBox = false;
        } else {
            g.destination = Destination::Skip;
        }
        break;
    case Keyword::ShapeText:
        if (g.destination == Destination::Container) {
            // A text box is a block of its own where it is anchored.
            g.textBox = !g.chars.hidden;
            if (g.textBox && runs_.size() > paragraphFirstRun_)
                endParagraph(g);
            g.destination = Destination::Text;
        }
        break;
    case Keyword::ShapeResult:
        // The result duplicates the text box text already read, so it is skipped.
        if (g.destination == Destination::Container)
            g.destination = Destination::Skip;
        break;
    case Keyword::ObjectResult:
        if (g.destination == Destination::Container)
            g.destination = Destination::Text;
        break;

    case Keyword::Font:
        // \f in the font table starts a fresh entry, replacing one with the same number; elsewhere
        // it selects the font for the text.
        if (g.destination == Destination::FontTable) {
            fontBeingDefined_ = parameter;
            fonts_[parameter] = FontEntry{};
        } else {
            chars.font = parameter;
        }
        break;
    case Keyword::FontCharset:
        // \fcharset needs a parameter; a bare \fcharset leaves the charset unset.
        if (g.destination == Destination::FontTable && fontBeingDefined_ != -1 && hasParameter)
            fonts_[fontBeingDefined_].charset = parameter;
        break;
    case Keyword::FontCodePage:
        if (g.destination == Destination::FontTable && fontBeingDefined_ != -1 && parameter > 0)
            fonts_[fontBeingDefined_].codePage = parameter;
        break;
    case Keyword::Red:
    case Keyword::Green:
    case Keyword::Blue:
        if (g.destination == Destination::ColorTable) {
            // Components are clamped to 0–255, so \red300 is stored as 255.
            const int v = std::clamp(parameter, 0, 255);
            (entry.keyword == Keyword::Red     ? colorBeingDefined_.red
             : entry.keyword == Keyword::Green ? colorBeingDefined_.green
                                               : colorBeingDefined_.blue) = v;
        }
        break;
    case Keyword::ColorSpaceGray:
    case Keyword::ColorSpaceRgb:
        if (g.destination == Destination::ExpandedColorTable) {
            // Changing colour space drops components already read for the entry.
            expandedGray_ = entry.keyword == Keyword::ColorSpaceGray;
            expandedComponents_.clear();
        }
        break;
    case Keyword::ColorComponent:
        if (g.destination == Destination::ExpandedColorTable && expandedComponents_.size() < 4)
            expandedComponents_.push_back(std::clamp(parameter, 0, 100000));
        break;

    case Keyword::Plain:
        // \plain restores every character default, 12 points and the default font among them, and
        // also drops a hyperlink set by a field.
        chars = CharProps{};
        break;
    case Keyword::Bold:
        chars.bold = on;
        break;
    case Keyword::Italic:
        chars.italic = on;
        break;
    case Keyword::Underline:
        chars.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        break;
    case Keyword::UnderlineNone:
        chars.underline = QTextCharFormat::NoUnderline;
        break;
    case Keyword::UnderlineDotted:
        chars.underline = on ? QTextCharFormat::DotLine : QTextCharFormat::NoUnderline;
        break;
    case Keyword::UnderlineDash:
        chars.underline = on ? QTextCharFormat::DashUnderline : QTextCharFormat::NoUnderline;
        break;
    case Keyword::UnderlineDashDot:
        chars.underline = on ? QTextCharFormat::DashDotLine : QTextCharFormat::NoUnderline;
        break;
    case Keyword::UnderlineDashDotDot:
        chars.underline = on ? QTextCharFormat::DashDotDotLine : QTextCharFormat::NoUnderline;
        break;
    case Keyword::UnderlineWave:
        chars.underline = on ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline;
        break;
    case Keyword::Strike:
        chars.strike = on;
        break;
    case Keyword::FontSize:
        // A bare \fs restores 24 half points; zero or negative values are ignored; larger values
        // are capped at maximumHalfPoints.
        if (!hasParameter)
            chars.halfPoints = 24;
        else if (parameter > 0)
            chars.halfPoints = std::min(parameter, maximumHalfPoints);
        break;
    case Keyword::Foreground:
        // \cf0 selects colour 0, while \cb0 means no background; a missing parameter gives none
        // for both.
        chars.foreground = hasParameter && parameter >= 0 ? parameter : -1;
        break;
    case Keyword::Background:
        chars.background = hasParameter && parameter > 0 ? parameter : -1;
        break;
    case Keyword::Hidden:
        chars.hidden = on;
        break;
    case Keyword::Superscript:
        chars.vertical = 1;
        break;
    case Keyword::Subscript:
        chars.vertical = 2;
        break;
    case Keyword::NoSuperSub:
        chars.vertical = 0;
        break;

    case Keyword::ParagraphDefaults:
        para = ParaProps{};
        break;
    case Keyword::AlignLeft:
    case Keyword::AlignCenter:
    case Keyword::AlignRight:
    case Keyword::AlignJustify:
        // The keyword's own number is stored; takeParagraphs casts it back to pick the alignment.
        para.alignment = std::int8_t(entry.keyword);
        break;
    case Keyword::LeftIndent:
        para.leftIndent = twips;
        break;
    case Keyword::RightIndent:
        para.rightIndent = twips;
        break;
    case Keyword::FirstLineIndent:
        para.firstLineIndent = twips;
        break;
    case Keyword::SpaceBefore:
        // Negative spacing before or after a paragraph is read as 0.
        para.spaceBefore = std::max(twips, 0);
        break;
    case Keyword::SpaceAfter:
        para.spaceAfter = std::max(twips, 0);
        break;
    case Keyword::LineSpacing:
        // The sign is kept: positive means at least or a multiple (with \slmult), negative means
        // exactly; takeParagraphs decides.
        para.lineSpacing = twips;
        break;
    case Keyword::LineSpacingMultiple:
        para.lineSpacingMultiple = on;
        break;
    case Keyword::RightToLeftParagraph:
        para.rightToLeft = true;
        break;
    case Keyword::LeftToRightParagraph:
        para.rightToLeft = false;
        break;
    case Keyword::TabStop: {
        // The paragraph's stops are copied, extended and interned again, so paragraphs with equal
        // stops share one list; at most 64 stops are kept.
        TabStops stops = para.tabs >= 0 ? tabLists_[std::size_t(para.tabs)] : TabStops();
        if (stops.size() < 64) {
            stops.emplace_back(std::max(twips, 0), int(para.nextTabKind));
            const auto [it, inserted] = tabListIds_.try_emplace(stops, int(tabLists_.size()));
            if (inserted)
                tabLists_.push_back(stops);
            para.tabs = it->second;
        }
        // The tab kind set by \tqr, \tqc or \tqdec applies only to the next stop.
        para.nextTabKind = QTextOption::LeftTab;
        break;
    }
    case Keyword::TabKind:
        para.nextTabKind = std::uint8_t(entry.character);
        break;
    case Keyword::TableRow:
        losses_ |= LossTables;
        break;

    case Keyword::Paragraph:
        if (g.destination == Destination::Text)
            endParagraph(g);
        break;
    case Keyword::Line:
        // A line break within the paragraph becomes U+2028, which Qt shows as a line break inside
        // the block.
        emitCodePoint(QChar::LineSeparator);
        break;
    case Keyword::Tab:
        emitCodePoint(u'\t');
        break;
    case Keyword::Cell:
        losses_ |= LossTables;
        // Table cells become tab-separated text.
        emitCodePoint(u'\t');
        break;
    case Keyword::Page:
        emitCodePoint(u'\f');
        break;
    case Keyword::Row:
        losses_ |= LossTables;
        if (g.destination == Destination::Text) {
            // The tab of the row's last cell is removed before the paragraph ends: "a\cell
            // b\cell\row" gives "a", a tab and "b".
            removeTrailingTab();
            endParagraph(g);
        }
        break;
    case Keyword::Character:
        emitCodePoint(entry.character);
        break;

    case Keyword::Unknown:
    case Keyword::Unicode:
    case Keyword::Binary:
        break;
    }
}

void Parser::controlSymbol(char c) {
    if (c == '\'') {
        // \'hh: one byte in the current code page.
        int byte = -1;
        // When fewer than two hex digits follow, nothing is consumed and the characters after "\'"
        // are read as ordinary text.
        if (end_ - p_ >= 2) {
            const int high = hexValue(p_[0]);
            const int low = hexValue(p_[1]);
            if (high >= 0 && low >= 0) {
                byte = high * 16 + low;
                p_ += 2;
            }
        }
        // Bytes in skipped groups and containers are dropped, and so is an escape without valid
        // digits.
        if (top().destination == Destination::Skip || top().destination == Destination::Container ||
            byte < 0)
            return;
        if (fallbackToSkip_ > 0) {
            --fallbackToSkip_;
            return;
        }
        addByte(static_cast<unsigned char>(byte));
        return;
    }
    if (top().destination == Destination::Skip)
        return;
    if (c == '*') {
        ignorableDestination_ = true;
        return;
    }
    if (fallbackToSkip_ > 0) {
        --fallbackToSkip_;
        return;
    }
    // Bytes collected before the symbol are decoded first, keeping the text in order.
    flushBytes();
    switch (c) {
    case '\\':
    case '{':
    case '}':
        emitCodePoint(char16_t(c));
        break;
    // \~ is a no-break space, \- a soft hyphen and \_ a non-breaking hyphen.
    case '~':
        emitCodePoint(0x00A0);
        break;
    case '-':
        emitCodePoint(0x00AD);
        break;
    case '_':
        emitCodePoint(0x2011);
        break;
    case '\t':
        emitCodePoint(u'\t');
        break;
    // A backslash followed by a line break ends the paragraph, as \par would.
    case '\r':
    case '\n':
        if (top().destination == Destination::Text)
            endParagraph(top());
        break;
    default:
        break;
    }
}

void Parser::plainText() {
    const Destination destination = top().destination;
    // Everything up to the next brace or backslash is jumped over in one step.
    if (destination == Destination::Skip || destination == Destination::Container) {
        while (p_ < end_ && *p_ != '{' && *p_ != '}' && *p_ != '\\')
            ++p_;
        return;
    }
    if (destination == Destination::Picture) {
        pictureData();
        return;
    }
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (fallbackToSkip_ > 0) {
        --fallbackToSkip_;
        ++p_;
        return;
    }
    if (destination == Destination::ColorTable || destination == Destination::ExpandedColorTable) {
        ++p_;
        // In colour tables only ';' matters; spaces and other characters between entries are
        // dropped.
        if (c != ';')
            return;
        if (destination == Destination::ColorTable) {
            colors_.push_back(colorBeingDefined_);
            colorBeingDefined_ = {};
        } else {
            ColorEntry entry;
            const auto& v = expandedComponents_;
            // Components run from 0 to 100000 and are rounded to 0–255: 50000 gives (12750000 +
            // 50000) / 100000 = 128.
            auto byte = [](int component) { return (component * 255 + 50000) / 100000; };
            // A grey entry needs one component and an RGB entry three; with fewer, the entry is
            // appended unset so later indices stay in place.
            if (expandedGray_ && !v.empty())
                entry.red = entry.green = entry.blue = byte(v[0]);
            else if (!expandedGray_ && v.size() >= 3)
                entry = ColorEntry{byte(v[0]), byte(v[1]), byte(v[2])};
            expandedColors_.push_back(entry);
            expandedComponents_.clear();
        }
        return;
    }
    // Raw 8-bit characters are bytes in the current code page, collected like \'hh escapes.
    if (c >= 0x80) {
        ++p_;
        addByte(c);
        return;
    }
    // An ASCII character after collected bytes is the trail of a pending lead byte; otherwise the
    // bytes are decoded first to keep the order.
    if (!pendingBytes_.isEmpty()) {
        // The trail byte of a double-byte character may be a plain ASCII letter.
        if (pendingLeadByte_) {
            ++p_;
            pendingBytes_.append(char(c));
            pendingLeadByte_ = false;
            return;
        }
        flushBytes();
    }
    if (c == '\t') {
        ++p_;
        emitCodePoint(u'\t');
        return;
    }
    // Other control characters in the text are dropped.
    if (c < 0x20) {
        ++p_;
        return;
    }
    // Only the Text destination takes the fast path; font names and field instructions go one
    // character at a time below.
    if (destination == Destination::Text) {
        // The common case: a stretch of ASCII text.
        const char* start = p_;
        while (p_ < end_) {
            const unsigned char d = static_cast<unsigned char>(*p_);
            if (d < 0x20 || d >= 0x80 || d == '{' || d == '}' || d == '\\')
                break;
            ++p_;
        }
        emitAscii(QLatin1StringView(start, p_ - start));
        return;
    }
    ++p_;
    emitCodePoint(c);
}

void Parser::addByte(unsigned char byte) {
    if (top().destination == Destination::Skip)
        return;
    const int cp = currentCodePage();
    // A code page change ends the batch, so each batch decodes with one page.
    if (!pendingBytes_.isEmpty() && cp != pendingCodePage_)
        flushBytes();
    if (pendingBytes_.isEmpty())
        pendingCodePage_ = cp;
    pendingBytes_.append(char(byte));
    // Whether the bytes end in the first half of a double-byte character.
    pendingLeadByte_ =
        !pendingLeadByte_ && RtfCodePages::isDoubleByte(cp) && RtfCodePages::isLeadByte(cp, byte);
}

void Parser::flushBytes() {
    if (pendingBytes_.isEmpty())
        return;
    const QString decoded = decoder_.decode(pendingBytes_, pendingCodePage_);
    pendingBytes_.clear();
    pendingLeadByte_ = false;
    emitText(decoded);
}

// A font's own \cpg wins, then its charset, then the document's code page; an unknown font number
// also gives the document's page.
int Parser::codePageForFont(int font) const {
    const auto found = fonts_.find(font);
    if (found == fonts_.end())
        return documentCodePage_;
    const FontEntry& entry = found->second;
    if (entry.codePage > 0)
        return entry.codePage;
    const int cp = RtfCodePages::codePageForCharset(entry.charset, documentCodePage_);
    // The symbol charset is refined by the font's trimmed name into Symbol, Wingdings or
    // Windows-1252.
    if (cp == RtfCodePages::Symbol)
        return RtfCodePages::symbolCodePageForFont(QStringView(entry.name).trimmed());
    return cp;
}

int Parser::currentCodePage() const {
    const Group& g = stack_.back();
    // Inside the font table the name's bytes are decoded with the code page of the font being
    // defined.
    if (g.destination == Destination::FontTable)
        return codePageForFont(fontBeingDefined_);
    return codePageForFont(g.chars.font >= 0 ? g.chars.font : defaultFont_);
}

void Parser::emitUnicode(int value) {
    std::int64_t v = value;
    // RTF writes values above 32767 as negative numbers, so -3913 becomes 61623.
    if (v < 0)
        v += 65536;
    if (v == 0)
        return;
    // Values still negative after the wrap, and values above 0x10FFFF, become U+FFFD.
    if (v < 0 || v > 0x10FFFF) {
        emitCodePoint(replacementCharacter);
        return;
    }
    // The private-use code point is mapped only when the current font reads as Symbol or Wingdings
    // and the table has a character; otherwise it is emitted unchanged.
    if (v >= 0xF020 && v <= 0xF0FF) {
        // Word writes symbol-font characters in the private use area.
        const int cp = currentCodePage();
        if (cp == RtfCodePages::Symbol || cp == RtfCodePages::Wingdings) {
            const char16_t c =
                RtfCodePages::symbolCharacter(cp, static_cast<unsigned char>(v - 0xF000));
            if (c) {
                emitCodePoint(c);
                return;
            }
        }
    }
    if (QChar::isHighSurrogate(char32_t(v))) {
        if (pendingHighSurrogate_)
            emitCodePoint(replacementCharacter); // clears the pending one
        pendingHighSurrogate_ = char16_t(v);
        return;
    }
    if (QChar::isLowSurrogate(char32_t(v))) {
        // A low surrogate without a held high surrogate becomes U+FFFD.
        if (!pendingHighSurrogate_) {
            emitCodePoint(replacementCharacter);
            return;
        }
        const char32_t full = QChar::surrogateToUcs4(pendingHighSurrogate_, char16_t(v));
        pendingHighSurrogate_ = 0;
        emitCodePoint(full);
        return;
    }
    emitCodePoint(char32_t(v));
}

void Parser::emitCodePoint(char32_t c) {
    // Characters above the BMP are passed on as a surrogate pair.
    if (c > 0xFFFF) {
        const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
        emitText(QStringView(pair, 2));
    } else {
        const char16_t one = char16_t(c);
        emitText(QStringView(&one, 1));
    }
}

void Parser::emitText(QStringView text) {
    if (text.isEmpty())
        return;
    const Destination destination = top().destination;
    // Text arriving while a high surrogate waits means its low half never came, so it is replaced
    // by U+FFFD before the text.
    if (pendingHighSurrogate_) {
        pendingHighSurrogate_ = 0;
        emitCodePoint(replacementCharacter);
    }
    if (destination == Destination::FontTable) {
        // Text in the font table before any \f belongs to no entry and is dropped.
        if (fontBeingDefined_ == -1)
            return;
        FontEntry& entry = fonts_[fontBeingDefined_];
        if (entry.nameComplete)
            return;
        // The name ends at a semicolon; control characters are no part of it.
        for (const QChar c : text) {
            if (c == u';') {
                entry.nameComplete = true;
                break;
            }
            // Names are cut at 1000 units, never inside a surrogate pair.
            const qsizetype limit = c.isHighSurrogate() ? 999 : 1000;
            const bool orphan = c.isLowSurrogate() &&
                                (entry.name.isEmpty() || !entry.name.back().isHighSurrogate());
            if (c.unicode() >= 0x20 && entry.name.size() < limit && !orphan)
                entry.name.append(c);
        }
        return;
    }
    if (destination == Destination::FieldInstruction) {
        // Only the first maximumFieldInstruction units of an instruction are kept; the rest is
        // dropped.
        if (fieldInstruction_.size() < maximumFieldInstruction)
            fieldInstruction_.append(text.left(maximumFieldInstruction - fieldInstruction_.size()));
        return;
    }
    // Text in colour tables, pictures and other destinations is not part of the document's text.
    if (destination != Destination::Text)
        return;
    // Hidden text is not kept, only recorded as lost.
    if (top().chars.hidden) {
        losses_ |= LossHiddenText;
        return;
    }

    // Characters that QTextDocument treats as structure.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2029 || c == 0 || c == 0xFDD0 || c == 0xFDD1 ||
            c == 0xFFFC) {
            // Line feeds, carriage returns and U+2029 end paragraphs, NUL is dropped, and the
            // other three become U+FFFD, so U+FFFC in text_ comes only from finishPicture.
            appendRun(text.mid(from, i - from));
            if (c == u'\n' || c == u'\r' || c == 0x2029)
                endParagraph(top());
            else if (c != 0)
                appendRun(QStringView(&replacementCharacter, 1));
            from = i + 1;
        }
    }
    appendRun(text.mid(from));
}

int Parser::runFormat() {
    const CharProps& chars = top().chars;
    // Consecutive text with the same formatting reuses the cached id without hashing the props
    // again.
    if (lastCharsId_ < 0 || !(chars == lastChars_)) {
        lastChars_ = chars;
        lastCharsId_ = charFormatId(chars);
    }
    return lastCharsId_;
}

void Parser::appendRun(QStringView text) {
    if (text.isEmpty())
        return;
    const int format = runFormat();
    // Text joins the last run only when that run is in the current paragraph and has the same
    // format, so runs never cross paragraph boundaries.
    if (runs_.size() > paragraphFirstRun_ && runs_.back().format == format)
        runs_.back().length += text.size();
    else
        runs_.push_back(Run{text_.size(), text.size(), format});
    text_.append(text);
}

// Plain printable ASCII in the text destination.
void Parser::emitAscii(QLatin1StringView text) {
    if (pendingHighSurrogate_) {
        pendingHighSurrogate_ = 0;
        emitCodePoint(replacementCharacter);
    }
    if (top().chars.hidden) {
        losses_ |= LossHiddenText;
        return;
    }
    const int format = runFormat();
    if (runs_.size() > paragraphFirstRun_ && runs_.back().format == format)
        runs_.back().length += text.size();
    else
        runs_.push_back(Run{text_.size(), text.size(), format});
    text_.append(text);
}

void Parser::removeTrailingTab() {
    // Only a tab inside the current paragraph is removed; the last character of text_ always
    // belongs to the last run, whose length drops by one and which disappears when empty.
    if (runs_.size() > paragraphFirstRun_ && text_.size() > paragraphStart_ &&
        text_.back() == u'\t') {
        text_.chop(1);
        if (--runs_.back().length == 0)
            runs_.pop_back();
    }
}

void Parser::endParagraph(const Group& g) {
    // The paragraph takes the runs read since the last break, the group's paragraph format and its
    // character format for the mark; an empty paragraph has firstRun equal to endRun.
    paragraphs_.push_back(
        Paragraph{paragraphFirstRun_, runs_.size(), paraFormatId(g.para), charFormatId(g.chars)});
    paragraphFirstRun_ = runs_.size();
    paragraphStart_ = text_.size();
}

int Parser::charFormatId(const CharProps& props) {
    // try_emplace keeps the id of an equal props value seen before, so ids are dense and in order
    // of first use.
    const auto [it, inserted] = charIds_.try_emplace(props, int(charFormats_.size()));
    if (inserted)
        charFormats_.push_back(props);
    return it->second;
}

int Parser::paraFormatId(const ParaProps& props) {
    const auto [it, inserted] = paraIds_.try_emplace(props, int(paraFormats_.size()));
    if (inserted)
        paraFormats_.push_back(props);
    return it->second;
}

QString Parser::familyForFont(int font) const {
    // A font number not in the table falls back to the default font; when that is missing too, the
    // family is empty and the format sets no font.
    auto found = fonts_.find(font >= 0 ? font : defaultFont_);
    if (found == fonts_.end())
        found = fonts_.find(defaultFont_);
    // A table cut short leaves the last name without its semicolon.
    return found == fonts_.end() ? QString() : familyFromFontName(found->second.name);
}

RtfParagraphs Parser::takeParagraphs() {
    RtfParagraphs read;
    // An index is looked up in the plain colour table first and in the expanded one only where the
    // plain table has no set entry there.
    auto colorAt = [&](int index) -> std::optional<QColor> {
        if (index < 0)
            return std::nullopt;
        if (std::size_t(index) < colors_.size() && colors_[std::size_t(index)].isSet())
            return colors_[std::size_t(index)].color();
        if (std::size_t(index) < expandedColors_.size() &&
            expandedColors_[std::size_t(index)].isSet())
            return expandedColors_[std::size_t(index)].color();
        return std::nullopt;
    };

    std::vector<QTextCharFormat>& charFormats = read.charFormats;
    charFormats.reserve(charFormats_.size());
    read.pictureOfFormat.reserve(charFormats_.size());
    for (const CharProps& c : charFormats_) {
        QTextCharFormat f;
        const QString family = familyForFont(c.font);
        if (!family.isEmpty())
            f.setFontFamilies(QStringList{family});
        // Half points are halved: the default 24 gives 12 points.
        f.setFontPointSize(c.halfPoints / 2.0);
        if (c.bold)
            f.setFontWeight(QFont::Bold);
        if (c.italic)
            f.setFontItalic(true);
        if (c.underline != QTextCharFormat::NoUnderline)
            f.setUnderlineStyle(QTextCharFormat::UnderlineStyle(c.underline));
        if (c.strike)
            f.setFontStrikeOut(true);
        if (const auto fg = colorAt(c.foreground))
            f.setForeground(*fg);
        if (const auto bg = colorAt(c.background))
            f.setBackground(*bg);
        if (c.link >= 0) {
            f.setAnchor(true);
            f.setAnchorHref(links_[std::size_t(c.link)]);
        }
        if (c.vertical == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (c.vertical == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        charFormats.push_back(f);
        read.pictureOfFormat.push_back(c.picture);
    }
    std::vector<QTextBlockFormat>& blockFormats = read.blockFormats;
    blockFormats.reserve(paraFormats_.size());
    for (const ParaProps& p : paraFormats_) {
        QTextBlockFormat f;
        // A value of -1, and any value that is not an alignment keyword, leaves the alignment
        // unset.
        switch (Keyword(p.alignment)) {
        case Keyword::AlignLeft:
            f.setAlignment(Qt::AlignLeft);
            break;
        case Keyword::AlignCenter:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case Keyword::AlignRight:
            f.setAlignment(Qt::AlignRight);
            break;
        case Keyword::AlignJustify:
            f.setAlignment(Qt::AlignJustify);
            break;
        default:
            break;
        }
        // Twips are divided by 20 to get points: \li720 gives a 36-point left margin.
        if (p.leftIndent)
            f.setLeftMargin(p.leftIndent / 20.0);
        if (p.rightIndent)
            f.setRightMargin(p.rightIndent / 20.0);
        if (p.firstLineIndent)
            f.setTextIndent(p.firstLineIndent / 20.0);
        if (p.spaceBefore)
            f.setTopMargin(p.spaceBefore / 20.0);
        if (p.spaceAfter)
            f.setBottomMargin(p.spaceAfter / 20.0);
        // \sl360\slmult1 gives a proportional height of 150%, \sl360 alone a minimum of 18 points,
        // and \sl-360 exactly 18 points.
        if (p.lineSpacing > 0 && p.lineSpacingMultiple)
            f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0)
            f.setLineHeight(p.lineSpacing / 20.0, QTextBlockFormat::MinimumHeight);
        else if (p.lineSpacing < 0)
            f.setLineHeight(-p.lineSpacing / 20.0, QTextBlockFormat::FixedHeight);
        if (p.rightToLeft)
            f.setLayoutDirection(Qt::RightToLeft);
        if (p.tabs >= 0) {
            QList<QTextOption::Tab> tabs;
            for (const auto& [position, kind] : tabLists_[std::size_t(p.tabs)])
                tabs.append(
                    QTextOption::Tab(position / 20.0, QTextOption::TabType(kind),
                                     kind == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
            f.setTabPositions(tabs);
        }
        blockFormats.push_back(f);
    }

    // The parser's text, runs, paragraphs and pictures are moved out, so this can be called only
    // once per parse.
    read.text = std::move(text_);
    read.runs = std::move(runs_);
    read.paragraphs = std::move(paragraphs_);
    read.pictures = std::move(pictures_);
    return read;
}

} // namespace

std::optional<Error> readRtf(QByteArrayView rtf, QTextDocument& into, QStringList* losses,
                             TextInsertion insertion) {
    Parser parser(rtf);
    // A refused file returns before anything touches the document.
    if (auto error = parser.parse())
        return error;
    auto read = std::make_unique<RtfParagraphs>(parser.takeParagraphs());
    // Any tail still being loaded into the document from an earlier read is cancelled before fill
    // clears it.
    DocumentTailLoader::cancel(into);
    // InSlices inserts only the head paragraphs now; any other insertion inserts every paragraph,
    // leaving isDone true.
    read->fill(into, insertion == TextInsertion::InSlices ? read->headParagraphs()
                                                          : read->paragraphs.size());
    // The loader receives the model in both cases; with every paragraph inserted there is nothing
    // left for it to append.
    DocumentTailLoader::start(into, std::move(read));
    if (losses) {
        // The list is cleared first, so it names only the losses of this read, in the order of the
        // Loss flags.
        losses->clear();
        const std::pair<unsigned, const char*> names[] = {
            {LossHeadersFooters, "headers and footers"},
            {LossFootnotes, "footnotes"},
            {LossComments, "comments"},
            {LossHiddenText, "hidden text"},
            {LossPictures, "pictures other than PNG and JPEG"},
            {LossTables, "tables (their cells become tab-separated text)"},
            {LossShapes, "shapes and text boxes (their text is kept)"},
            {LossObjects, "embedded objects (what they show is kept)"},
            {LossBinaryOverrun,
             "the text after a \\bin whose length runs past the end of the file"},
        };
        for (const auto& [loss, name] : names) {
            if (parser.losses() & loss)
                losses->append(QString::fromLatin1(name));
        }
    }
    return std::nullopt;
}
