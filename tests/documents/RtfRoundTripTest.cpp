// Writing a document as RTF and reading it back gives the same characters and
// the same attributes, attribute by attribute and all together.

#include "RtfTestSupport.h"
#include "support/TestEnvironment.h"

#include <QTextCursor>

using namespace rtftest;

namespace {

// The fixture adds no members, so every test builds its own QTextDocument locally and no state is
// shared between tests.
class RtfRoundTripTest : public QuorvelTest {};

// Builds the format for all unmarked text: one family at 12 points. Cases start from a fresh copy
// of it, so only the attribute under test differs from the surrounding text.
QTextCharFormat baseFormat() {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Helvetica")});
    f.setFontPointSize(12);
    return f;
}

// A document of three paragraphs: plain, the attribute under test, plain.
std::unique_ptr<QTextDocument> sampleWith(const QTextCharFormat& special,
                                          const QTextBlockFormat& block) {
    // The block format given goes only to the second paragraph, and the special character format
    // marks one run mid-paragraph and one at a paragraph's end. Each attribute is therefore
    // surrounded by plain text and plain paragraphs.
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.insertText(QStringLiteral("Before "), baseFormat());
    cursor.insertText(QStringLiteral("marked"), special);
    cursor.insertText(QStringLiteral(" after."), baseFormat());
    // insertBlock gives the new second paragraph the block format under test, with baseFormat as
    // its block character format.
    cursor.insertBlock(block, baseFormat());
    cursor.insertText(QStringLiteral("Second paragraph "), baseFormat());
    cursor.insertText(QStringLiteral("also marked"), special);
    // The third paragraph goes back to a default block format, so a paragraph attribute must stop
    // where its paragraph ends.
    cursor.insertBlock(QTextBlockFormat(), baseFormat());
    cursor.insertText(QStringLiteral("Third."), baseFormat());
    return document;
}

// The check has two parts. First, the read-back document must describe the same as the original.
// Second, writing the read-back document must reproduce the exact RTF bytes, so one round trip
// reaches a fixed point.
void expectRoundTrip(const QTextDocument& original) {
    const QByteArray rtf = writeRtf(original);
    const auto again = read(rtf);
    // On a mismatch, the RTF is streamed into the failure message so the written bytes can be
    // inspected.
    EXPECT_EQ(describe(*again), describe(original)) << rtf.toStdString();
    // Writing what was read gives the same bytes.
    EXPECT_EQ(writeRtf(*again), rtf);
}

// Each case starts from baseFormat and changes one attribute; the last case changes many at once.
// Sizes cover whole (18), half-point (12.5), small (6) and large (288) values. Black text and a
// white highlight are listed as separate cases.
TEST_F(RtfRoundTripTest, EveryCharacterAttributeSurvives) {
    struct Case {
        const char* name;
        std::function<void(QTextCharFormat&)> apply;
    };
    const std::vector<Case> cases = {
        {"family",
         [](QTextCharFormat& f) { f.setFontFamilies({QStringLiteral("DejaVu Sans Mono")}); }},
        {"size", [](QTextCharFormat& f) { f.setFontPointSize(18); }},
        {"half-point size", [](QTextCharFormat& f) { f.setFontPointSize(12.5); }},
        {"small size", [](QTextCharFormat& f) { f.setFontPointSize(6); }},
        {"large size", [](QTextCharFormat& f) { f.setFontPointSize(288); }},
        {"bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }},
        {"italic", [](QTextCharFormat& f) { f.setFontItalic(true); }},
        {"underline",
         [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::SingleUnderline); }},
        {"wavy underline",
         [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::WaveUnderline); }},
        {"dotted underline",
         [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::DotLine); }},
        {"dashed underline",
         [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::DashUnderline); }},
        {"strikethrough", [](QTextCharFormat& f) { f.setFontStrikeOut(true); }},
        {"text colour", [](QTextCharFormat& f) { f.setForeground(QColor(0x12, 0x34, 0x56)); }},
        {"black text", [](QTextCharFormat& f) { f.setForeground(QColor(0, 0, 0)); }},
        {"highlight", [](QTextCharFormat& f) { f.setBackground(QColor(0xFF, 0xFB, 0x00)); }},
        {"white highlight", [](QTextCharFormat& f) { f.setBackground(QColor(0xFF, 0xFF, 0xFF)); }},
        {"superscript",
         [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); }},
        {"subscript",
         [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); }},
        {"everything at once",
         [](QTextCharFormat& f) {
             f.setFontFamilies({QStringLiteral("Times New Roman")});
             f.setFontPointSize(9.5);
             f.setFontWeight(QFont::Bold);
             f.setFontItalic(true);
             f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
             f.setFontStrikeOut(true);
             f.setForeground(QColor(200, 0, 10));
             f.setBackground(QColor(0, 255, 0));
         }},
    };
    for (const Case& c : cases) {
        // All cases run in one test body, so the trace names the case behind any failure.
        SCOPED_TRACE(c.name);
        QTextCharFormat special = baseFormat();
        // The case changes a copy of baseFormat, leaving unchanged attributes equal to those of
        // the neighbouring text.
        c.apply(special);
        const auto document = sampleWith(special, QTextBlockFormat());
        expectRoundTrip(*document);
    }
}

// The paragraph cases cover the four alignments and left, right and first-line indents. They
// include a negative first-line indent (left 36, indent -18) and a fractional 10.5, plus spacing
// above and below, proportional and fixed line heights, and right-to-left direction.
TEST_F(RtfRoundTripTest, EveryParagraphAttributeSurvives) {
    struct Case {
        const char* name;
        std::function<void(QTextBlockFormat&)> apply;
    };
    const std::vector<Case> cases = {
        {"left", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignLeft); }},
        {"centre", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); }},
        {"right", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight); }},
        {"justified", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignJustify); }},
        {"head indent", [](QTextBlockFormat& f) { f.setLeftMargin(48); }},
        {"first-line indent", [](QTextBlockFormat& f) { f.setTextIndent(24); }},
        {"hanging indent",
         [](QTextBlockFormat& f) {
             f.setLeftMargin(36);
             f.setTextIndent(-18);
         }},
        {"fractional indent", [](QTextBlockFormat& f) { f.setLeftMargin(10.5); }},
        {"right indent", [](QTextBlockFormat& f) { f.setRightMargin(30); }},
        {"spacing",
         [](QTextBlockFormat& f) {
             f.setTopMargin(6);
             f.setBottomMargin(12);
         }},
        {"line height",
         [](QTextBlockFormat& f) { f.setLineHeight(150, QTextBlockFormat::ProportionalHeight); }},
        {"fixed line height",
         [](QTextBlockFormat& f) { f.setLineHeight(20, QTextBlockFormat::FixedHeight); }},
        {"right to left", [](QTextBlockFormat& f) { f.setLayoutDirection(Qt::RightToLeft); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextBlockFormat block;
        // A default block format with one change applied; characters stay baseFormat, so only the
        // second paragraph's block format differs.
        c.apply(block);
        const auto document = sampleWith(baseFormat(), block);
        expectRoundTrip(*document);
    }
}

// Texts cover the RTF special characters brace, backslash and semicolon, and Latin, Cyrillic, CJK
// and Hebrew letters. They also include characters outside the Basic Multilingual Plane, stored as
// surrogate pairs in QString, plus U+FFFF, U+FFFD, tab, line separator and form feed. The rest are
// edge spaces, a backslash word followed by a digit, marker-like openings, a no-break space and a
// soft hyphen.
TEST_F(RtfRoundTripTest, CharactersSurvive) {
    const QStringList texts = {
        QStringLiteral("Braces { } and back\\slash\\ and ; semicolon"),
        QStringLiteral("caf\u00e9 na\u00efve \u00a9 \u20ac \u2014 \u201cquoted\u201d \u2022"),
        QStringLiteral("\u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u65e5\u672c\u8a9e "
                       "\u05e2\u05d1\u05e8\u05d9\u05ea"),
        QStringLiteral("Astral \U0001F600 and \U00010348 and \uFFFF\uFFFD"),
        QStringLiteral("Tab\there, line\u2028break, form\ffeed"),
        QStringLiteral("  leading and trailing spaces  "),
        QStringLiteral("digits after words: \\par1 x9 -5"),
        QStringLiteral("\u2022 bullet marker item"),
        QStringLiteral("12. numbered marker item"),
        QStringLiteral("no-break\u00a0space and soft\u00adhyphen"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(text, baseFormat());
        expectRoundTrip(document);
        // Beyond describe(), the text itself must match exactly, compared as the UTF-8 string that
        // toStdString produces.
        const auto again = read(writeRtf(document));
        EXPECT_EQ(rawText(*again), text.toStdString());
    }
}

// Builds five blocks: a centred bold 24pt "Title", an empty plain paragraph, an empty paragraph
// formatted big, "Body", and a final empty centred paragraph formatted big.
TEST_F(RtfRoundTripTest, ParagraphStructureSurvives) {
    // Empty paragraphs, an empty last paragraph and formats of empty lines.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat big = baseFormat();
    big.setFontPointSize(24);
    big.setFontWeight(QFont::Bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    // setBlockCharFormat formats the paragraph itself, so an empty paragraph still carries a
    // format to survive.
    cursor.setBlockCharFormat(big);
    cursor.insertText(QStringLiteral("Title"), big);
    cursor.insertBlock(QTextBlockFormat(), baseFormat());
    cursor.insertBlock(QTextBlockFormat(), big);
    cursor.insertBlock(QTextBlockFormat(), baseFormat());
    cursor.insertText(QStringLiteral("Body"), baseFormat());
    cursor.insertBlock(centred, big);
    expectRoundTrip(document);
    const auto again = read(writeRtf(document));
    // The five blocks are joined by four newlines, with nothing after the final empty paragraph.
    EXPECT_EQ(again->blockCount(), 5);
    EXPECT_EQ(rawText(*again), std::string("Title\n\n\nBody\n"));
}

// The document has 40 numbered paragraphs. Red runs appear where i % 7 == 6 (6, 13, 20, 27, 34),
// the link only at 30 and the Courier run only at 35. After i = 9, 19, 29 and 39 an extra empty
// paragraph follows, giving 44 blocks in all.
TEST_F(RtfRoundTripTest, WritingInSlicesGivesTheSameRtf) {
    // Fonts, colours and a link that first appear late in the text, and
    // empty paragraphs, across slices of every size.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red = baseFormat();
    red.setForeground(QColor(200, 30, 30));
    QTextCharFormat link = baseFormat();
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.com/"));
    QTextCharFormat mono = baseFormat();
    mono.setFontFamilies({QStringLiteral("Courier")});
    for (int i = 0; i < 40; ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), baseFormat());
        cursor.insertText(QStringLiteral("Paragraph %1 ").arg(i), baseFormat());
        if (i % 7 == 6)
            cursor.insertText(QStringLiteral("red"), red);
        if (i == 30)
            cursor.insertText(QStringLiteral("link"), link);
        if (i == 35)
            cursor.insertText(QStringLiteral("mono"), mono);
        if (i % 10 == 9)
            cursor.insertBlock(QTextBlockFormat(), baseFormat());
    }
    const QByteArray whole = writeRtf(document);
    // Each slice size gets a fresh writer. The loop counts writeMore calls until one returns true,
    // starting at 1 for the call that finishes.
    for (const qsizetype slice : {qsizetype(0), qsizetype(1), qsizetype(25), qsizetype(400)}) {
        SCOPED_TRACE(slice);
        RtfSliceWriter writer(document);
        int slices = 1;
        while (!writer.writeMore(slice))
            ++slices;
        if (slice <= 1) {
            // For sizes 0 and 1 the test expects one call per paragraph, which is 44 calls here.
            EXPECT_EQ(slices, document.blockCount()); // a paragraph per slice
        }
        // Whatever the slice size, the joined output must equal the single-pass bytes.
        EXPECT_EQ(writer.take(), whole);
    }
    // Taken at once, the rest is written first.
    RtfSliceWriter writer(document);
    // A single writeMore(100) call is too short to finish. take() must still return the whole RTF,
    // so it has to complete the remaining output.
    writer.writeMore(100);
    EXPECT_EQ(writer.take(), whole);
}

// The markers here are plain characters typed into the text, and the two bullet paragraphs carry a
// 24-point left margin. expectRoundTrip checks that both the text and the block formats come back.
TEST_F(RtfRoundTripTest, ListMarkersAreParagraphText) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat indented;
    indented.setLeftMargin(24);
    indented.setTextIndent(0);
    cursor.setBlockFormat(indented);
    cursor.insertText(QStringLiteral("\u2022 one"), baseFormat());
    cursor.insertBlock(indented, baseFormat());
    cursor.insertText(QStringLiteral("\u2022 two"), baseFormat());
    cursor.insertBlock(QTextBlockFormat(), baseFormat());
    cursor.insertText(QStringLiteral("1. first"), baseFormat());
    cursor.insertBlock(QTextBlockFormat(), baseFormat());
    cursor.insertText(QStringLiteral("2. second"), baseFormat());
    expectRoundTrip(document);
}

TEST_F(RtfRoundTripTest, QtListsAndIndentLevelsBecomeTextAndIndents) {
    // Documents made from HTML carry list markers and indentation levels
    // outside the text; written as RTF they become marker text and indents.
    QTextDocument document;
    // setHtml yields Qt lists with two bullet items, two numbered items and one square-bullet
    // item, none with marker text in the blocks.
    document.setHtml(
        QStringLiteral("<ul><li>one</li><li>two</li></ul><ol><li>first</li><li>second</li></ol>"
                       "<ul style=\"list-style-type: square\"><li>sq</li></ul>"));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat quoted;
    // setIndent sets an indentation level, not a margin. After reading back, the test expects it
    // as a left margin of 2 × indentWidth.
    quoted.setIndent(2);
    cursor.insertBlock(quoted);
    cursor.insertText(QStringLiteral("quoted"));
    const auto again = read(writeRtf(document));
    // Each list marker becomes text followed by a tab: U+2022 for bullets, "1." and "2." for
    // numbers, and U+25AA for the square style. The indent-level paragraph gets no marker.
    EXPECT_EQ(rawText(*again),
              std::string("\u2022\tone\n\u2022\ttwo\n1.\tfirst\n2.\tsecond\n\u25aa\tsq\nquoted"));
    const qreal step = document.indentWidth();
    QTextBlock block = again->begin();
    // The first list item comes back with one indent step of left margin, measured by the original
    // document's indentWidth.
    EXPECT_EQ(block.blockFormat().leftMargin(), step);
    EXPECT_EQ(again->lastBlock().blockFormat().leftMargin(), 2 * step);
}

TEST_F(RtfRoundTripTest, FormatsWithoutFontTakeTheDocumentDefault) {
    QTextDocument document;
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(14);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    // This format sets only the weight, and the first insertText gives no format at all. The
    // expected runs both carry the document default, Courier New at 14 points.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("plain "));
    cursor.insertText(QStringLiteral("bold"), bold);
    const auto again = read(writeRtf(document));
    EXPECT_EQ(describe(*again), std::string("P \n"
                                            "  [Courier New 14pt] plain \n"
                                            "  [Courier New 14pt bold] bold\n"));
}

// The format comes from setFont with a QFont holding family, 15 points, bold and italic, plus a
// yellow background. The read-back attributes are then checked one by one.
TEST_F(RtfRoundTripTest, QFontBasedFormatsSurvive) {
    // Formats set from a whole QFont, as the editor's commands make them.
    QTextDocument document;
    QTextCursor cursor(&document);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(15);
    font.setBold(true);
    font.setItalic(true);
    QTextCharFormat format;
    format.setFont(font);
    format.setBackground(QColor(Qt::yellow));
    cursor.insertText(QStringLiteral("styled"), format);
    const auto again = read(writeRtf(document));
    // The first fragment of the first block is the single run inserted. From here on the local
    // name read hides the helper of the same name.
    const QTextCharFormat read = again->begin().begin().fragment().charFormat();
    // The family is read through the FontFamilies property and must be a list of exactly one name.
    EXPECT_EQ(read.property(QTextFormat::FontFamilies).toStringList(),
              QStringList{QStringLiteral("DejaVu Sans")});
    EXPECT_EQ(read.fontPointSize(), 15);
    EXPECT_EQ(read.fontWeight(), QFont::Bold);
    EXPECT_TRUE(read.fontItalic());
    EXPECT_EQ(read.background().color(), QColor(Qt::yellow));
}

} // namespace
