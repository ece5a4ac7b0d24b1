// Reading RTF: escapes, Unicode, code pages, destinations, formatting and
// damaged or hostile input.

#include "RtfTestSupport.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>

using namespace rtftest;

namespace {

class RtfReaderTest : public QuorvelTest {};

// Puts a body into a complete document: fonts 0 to 4 with charsets 0, 2, 204, 128 and 2, and a
// colour table whose entry 0 is empty, 1 red and 2 blue. The header defaults to \ansicpg1252 with
// \deff0; cases about other code pages pass their own.
QByteArray wrap(const QByteArray& body, const QByteArray& header = "\\ansi\\ansicpg1252\\deff0") {
    return "{\\rtf1" + header +
           "{\\fonttbl{\\f0\\fnil\\fcharset0 Helvetica;}{\\f1\\fnil\\fcharset2 Symbol;}"
           "{\\f2\\fnil\\fcharset204 Arial Cyr;}{\\f3\\fnil\\fcharset128 MS Mincho;}"
           "{\\f4\\fnil\\fcharset2 Wingdings;}}\n"
           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n" +
           body + "}";
}

// One reading case: its name, the input and the expected text in UTF-8.
struct TextCase {
    const char* name;
    QByteArray rtf;
    std::string text;
};

// Reads each case on its own and compares the UTF-8 of its text; SCOPED_TRACE names the failing
// case and the message prints its RTF.
void expectTexts(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = read(c.rtf);
        EXPECT_EQ(rawText(*document), c.text) << c.rtf.toStdString();
    }
}

TEST_F(RtfReaderTest, EscapesAndSpecialCharacters) {
    // After \b0 the first space ends the word and the second is text. CR and LF in the file are
    // ignored, but a backslash before a line end is a paragraph. \~, \- and \_ give a no-break
    // space, a soft hyphen and a non-breaking hyphen; \line gives U+2028 and \page a form feed. In
    // \fs20x the letter ends the parameter and is text.
    expectTexts({
        {"braces and backslash", wrap("a\\{b\\}c\\\\d"), std::string("a{b}c\\d")},
        {"delimiter space is eaten", wrap("\\b bold\\b0  two"), std::string("bold two")},
        {"line ends in the file are not text", wrap("one\r\ntwo\nthree\r"),
         std::string("onetwothree")},
        {"raw tab", wrap("a\tb"), std::string("a\tb")},
        {"named characters", wrap("\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote"),
         std::string("\u2014\u2013\u2022\u2018\u2019\u201c\u201d")},
        {"control symbols", wrap("a\\~b\\-c\\_d"), std::string("a\u00a0b\u00adc\u2011d")},
        {"tab and line", wrap("a\\tab b\\line c"), std::string("a\tb\u2028c")},
        {"paragraphs", wrap("one\\par two\\par\nthree"), std::string("one\ntwo\nthree")},
        {"backslash newline is a paragraph", wrap("one\\\ntwo\\\r\nthree"),
         std::string("one\ntwo\nthree")},
        {"page break", wrap("a\\page b"), std::string("a\fb")},
        {"unknown words vanish", wrap("\\foo a\\barbaz12 b\\qux-3 c"), std::string("abc")},
        {"direction words carry no text", wrap("\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\f0 text"),
         std::string("text")},
        {"parameter ends the word", wrap("\\fs20x"), std::string("x")},
        {"cocoa header words",
         wrap("\\cocoatextscaling0\\cocoaplatform0 \\pard\\pardirnatural\\partightenfactor0 t",
              "\\ansi\\ansicpg1252\\cocoartf2761"),
         std::string("t")},
    });
}

TEST_F(RtfReaderTest, UnicodeEscapes) {
    expectTexts({
        {"with fallback", wrap("caf\\u233?"), std::string("caf\u00e9")},
        {"fallback byte skipped", wrap("caf\\u233\\'e9 x"), std::string("caf\u00e9 x")},
        {"uc0 has no fallback", wrap("\\uc0\\u8226 item"), std::string("\u2022item")},
        {"uc2 skips two", wrap("\\uc2\\u233 abc"), std::string("\u00e9c")},
        {"skip counts a control word", wrap("\\uc1\\u233\\tab x"), std::string("\u00e9x")},
        {"group end stops skipping", wrap("{\\uc3\\u233 a}bc"), std::string("\u00e9bc")},
        {"uc is scoped to its group", wrap("{\\uc0 \\u233}\\u233?x"), std::string("\u00e9\u00e9x")},
        {"negative values", wrap("\\u-4064?"), std::string("\uf020")},
        {"surrogate pair", wrap("\\u-10179?\\u-8704?"), std::string("\U0001F600")},
        {"positive surrogates", wrap("\\u55357?\\u56832?"), std::string("\U0001F600")},
        {"lone high surrogate", wrap("\\u-10179?x"), std::string("\ufffdx")},
        {"lone low surrogate", wrap("x\\u-8704?"), std::string("x\ufffd")},
        {"high surrogate at the end", wrap("x\\u-10179?"), std::string("x\ufffd")},
        {"code point above 16 bits", wrap("\\u66376?"), std::string("\U00010348")},
        {"out of range", wrap("\\u99999999?\\u-99999999?x"), std::string("\ufffd\ufffdx")},
        {"line feed starts a paragraph", wrap("a\\u10?b"), std::string("a\nb")},
        {"NUL is dropped", wrap("a\\u0?b"), std::string("ab")},
        {"document structure characters are replaced", wrap("a\\u-560?\\u-559?b"),
         std::string("a\ufffd\ufffdb")},
        {"symbol font private use", wrap("\\f1 \\u-3913?\\f4 \\u-3929?"),
         std::string("\u2022\u25aa")},
    });
}

TEST_F(RtfReaderTest, CodePages) {
    // A font's \cpg wins over its \fcharset, which wins over \ansicpg; charset 1 defers to the
    // document's code page, and \mac and \pc replace the ANSI default. A double-byte page takes a
    // lead byte and the next byte as one character even when that byte is a plain letter, as in
    // \'83A. An invalid UTF-8 byte gives U+FFFD, and an unknown code page still reads \'e9 as é.
    expectTexts({
        {"Windows-1252", wrap("\\'e9\\'80\\'93x\\'94"), std::string("\u00e9\u20ac\u201cx\u201d")},
        {"raw 8-bit bytes", wrap("caf\xe9"), std::string("caf\u00e9")},
        {"ansicpg 1251", wrap("\\'c0\\'e1", "\\ansi\\ansicpg1251\\deff5"),
         std::string("\u0410\u0431")},
        {"font charset wins over ansicpg", wrap("\\f2 \\'c0\\f0 \\'c0"),
         std::string("\u0410\u00c0")},
        {"font charset 1 means the document's",
         "{\\rtf1\\ansi\\ansicpg1253{\\fonttbl{\\f0\\fcharset1 X;}}\\f0 \\'e1}",
         std::string("\u03b1")},
        {"cpg overrides charset",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0\\cpg1251 X;}}\\f0 \\'c0}", std::string("\u0410")},
        {"Mac Roman", "{\\rtf1\\mac \\'8e\\'a5}", std::string("\u00e9\u2022")},
        {"PC 437", "{\\rtf1\\pc \\'82\\'db}", std::string("\u00e9\u2588")},
        {"Shift JIS pairs", wrap("\\f3 \\'82\\'a0\\'82\\'a2"), std::string("\u3042\u3044")},
        {"Shift JIS trail byte in ASCII", wrap("\\f3 \\'83A\\'83\\'41z"),
         std::string("\u30a2\u30a2z")},
        {"GB2312", "{\\rtf1\\ansi\\ansicpg936 \\'b0\\'a1}", std::string("\u554a")},
        {"UTF-8 code page", "{\\rtf1\\ansi\\ansicpg65001 \\'e2\\'82\\'ac}", std::string("\u20ac")},
        {"invalid bytes", "{\\rtf1\\ansi\\ansicpg65001 \\'ff!}", std::string("\ufffd!")},
        {"Symbol font", wrap("\\f1 \\'b7\\'61\\'57"), std::string("\u2022\u03b1\u03a9")},
        {"Wingdings", wrap("\\f4 \\'a7\\'d8\\'fc"), std::string("\u25aa\u27a2\u2714")},
        {"unknown code page falls back", "{\\rtf1\\ansi\\ansicpg77777 \\'e9}",
         std::string("\u00e9")},
        {"font names are decoded in their charset",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset128 \\'82\\'a0;}}\\f0 x}", std::string("x")},
    });
    // The name's escaped bytes are decoded under the font's own \fcharset128, and the decoded name
    // reaches the first run's font families.
    const auto named = read("{\\rtf1{\\fonttbl{\\f0\\fcharset128 \\'82\\'a0Font;}}\\f0 x}");
    EXPECT_EQ(named->begin()
                  .begin()
                  .fragment()
                  .charFormat()
                  .property(QTextFormat::FontFamilies)
                  .toStringList(),
              QStringList{QStringLiteral("\u3042Font")});
}

TEST_F(RtfReaderTest, LongDoubleByteTextReadsInOnePass) {
    // 300,000 Shift JIS characters whose trail bytes are ASCII letters: a
    // reader that looked back over the pending bytes for each would not finish.
    QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 ";
    for (int i = 0; i < 300'000; ++i)
        rtf += "\\'83A";
    rtf += "}";
    const auto document = read(rtf);
    // Each pair must decode to exactly one U+30A2, so the count also checks that no pair is split
    // or merged across the repeated pieces.
    EXPECT_EQ(QString::fromStdString(rawText(*document)), QString(300'000, QChar(0x30A2)));
}

TEST_F(RtfReaderTest, DestinationsAndGroups) {
    expectTexts({
        {"unknown ignorable destination", wrap("a{\\*\\unknown hidden {nested} text}b"),
         std::string("ab")},
        {"known destinations are skipped",
         wrap("{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}{\\header H}{\\footer F}"
              "{\\footnote N}{\\*\\generator G;}x"),
         std::string("x")},
        {"picture with hex data", wrap("a{\\pict\\pngblip\\picw10 89504e470d0a}b"),
         std::string("ab")},
        {"picture with binary data", wrap("a{\\pict\\bin6 }}}{{{}b"), std::string("ab")},
        {"binary data in text", wrap("a\\bin3 x}yb"), std::string("ab")},
        {"field keeps its result",
         wrap("see {\\field{\\*\\fldinst{HYPERLINK \"http://example.com\"}}{\\fldrslt{\\ul\\cf2 "
              "the site}}}."),
         std::string("see the site.")},
        {"field instruction without star", wrap("{\\field{\\fldinst PAGE}{\\fldrslt 7}}"),
         std::string("7")},
        {"hidden text", wrap("a{\\v hidden}b\\v c\\v0 d"), std::string("abd")},
        {"list text is the marker", wrap("{\\listtext\\pard\\plain \\f1 \\'b7\\tab}Item"),
         std::string("\u2022\tItem")},
        {"cocoa list text", wrap("\\ls1\\ilvl0{\\listtext\t\\uc0\\u8226 \t}one"),
         std::string("\t\u2022\tone")},
        {"old-style numbering text",
         wrap("{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}first"),
         std::string("1.\tfirst")},
        {"numbering group without star", wrap("{\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}item"),
         std::string("item")},
        {"list tables",
         wrap("{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'01\\u8226 ;}}}}"
              "{\\listoverridetable{\\listoverride\\ls1}}x"),
         std::string("x")},
        {"table cells", wrap("\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row after"),
         std::string("a\tb\nafter")},
        {"Unicode pair keeps the Unicode half", wrap("a{\\upr{b}{\\*\\ud{\\u946?}}}c"),
         std::string("a\u03b2c")},
        {"bookmarks", wrap("a{\\*\\bkmkstart x}b{\\*\\bkmkend x}c"), std::string("abc")},
        {"shapes", wrap("a{\\shp{\\*\\shpinst{\\sp{\\sn f}{\\sv 1}}}{\\shprslt x}}b"),
         std::string("ab")},
    });
}

TEST_F(RtfReaderTest, CharacterFormatting) {
    const auto document =
        read(wrap("\\f0\\fs24 plain \\b bold\\b0  {\\i italic} \\ul under\\ulnone  "
                  "\\ul0 \\strike struck\\strike0  \\cf1 red\\cf0  \\highlight2 hl\\highlight0  "
                  "\\cb1 cb\\cb0  \\chcbpat2 pat\\chcbpat0  {\\super sup}{\\sub sub} \\fs36 big "
                  "\\plain plain\\uldb  double\\ulwave  wave"));
    EXPECT_EQ(describe(*document), std::string("P \n"
                                               "  [Helvetica 12pt] plain \n"
                                               "  [Helvetica 12pt bold] bold\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt italic] italic\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt underline1] under\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt strike] struck\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt fg=#ff0000] red\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt bg=#0000ff] hl\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt bg=#ff0000] cb\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt bg=#0000ff] pat\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 12pt super] sup\n"
                                               "  [Helvetica 12pt sub] sub\n"
                                               "  [Helvetica 12pt]  \n"
                                               "  [Helvetica 18pt] big \n"
                                               "  [Helvetica 12pt] plain\n"
                                               "  [Helvetica 12pt underline1]  double\n"
                                               "  [Helvetica 12pt underline6]  wave\n"));
}

TEST_F(RtfReaderTest, FontsAndColours) {
    // Cocoa's PostScript names, the default font, unknown fonts and colours,
    // and Cocoa's expanded colour table filling in what the plain one lacks.
    const auto document = read(
        "{\\rtf1\\ansi\\deff1{\\fonttbl\\f0\\fswiss\\fcharset0 "
        "Helvetica-Bold;\\f1\\fmodern\\fcharset0 Menlo-Regular;"
        "{\\f2\\froman\\fprq2{\\*\\panose 02020603050405020304}Times New Roman{\\*\\falt Times};}"
        "{\\f3\\fnil ArialMT;}{\\f4 Odd-Bold-Italic ;}}"
        "{\\colortbl;\\red255\\green255\\blue255;}"
        "{\\*\\expandedcolortbl;;\\csgray\\c50000;\\cssrgb\\c100000\\c0\\c0;}"
        "\\f4 z\\f0 a\\f1 b\\f2 c\\f3 d\\f99 e\\plain f\\cf1 g\\cf2 h\\cf3 i\\cf4 j\\cf-1 k}");
    // Style suffixes after a hyphen and a trailing MT are dropped from the names, and the \panose
    // and \falt groups are no part of a name. \deff1 makes Menlo the default, used for the unknown
    // \f99 and after \plain. Colour 1 comes from the plain table; 2 and 3 exist only in the
    // expanded one, where \csgray\c50000 is half grey, #808080, and \cssrgb\c100000 full red; \cf4
    // and \cf-1 give no colour.
    EXPECT_EQ(describe(*document), std::string("P \n"
                                               "  [Odd 12pt] z\n"
                                               "  [Helvetica 12pt] a\n"
                                               "  [Menlo 12pt] b\n"
                                               "  [Times New Roman 12pt] c\n"
                                               "  [Arial 12pt] d\n"
                                               "  [Menlo 12pt] ef\n"
                                               "  [Menlo 12pt fg=#ffffff] g\n"
                                               "  [Menlo 12pt fg=#808080] h\n"
                                               "  [Menlo 12pt fg=#ff0000] i\n"
                                               "  [Menlo 12pt] jk\n"));
}

TEST_F(RtfReaderTest, FontNamesInUnicodePairs) {
    const auto document = read("{\\rtf1{\\fonttbl{\\upr{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 "
                               "Gothic;}{\\*\\ud{\\f0\\fcharset128 "
                               "\\u65325?\\u65331? Gothic;}}}}\\f0 x}");
    EXPECT_EQ(describe(*document), std::string("P \n"
                                               "  [\uff2d\uff33 Gothic 12pt] x\n"));
}

TEST_F(RtfReaderTest, FontNamesWithoutSemicolon) {
    // A name cut short by the end of its group is still a name; control
    // characters are no part of it.
    const auto document =
        read("{\\rtf1{\\fonttbl{\\f0 Menlo\\'00\\'09\\u1?-Regular}{\\f1\\fcharset2 Symbol }}\\f0 "
             "x\\f1 \\'b7}");
    EXPECT_EQ(describe(*document), std::string("P \n"
                                               "  [Menlo 12pt] x\n"
                                               "  [Symbol 12pt] \u2022\n"));
}

TEST_F(RtfReaderTest, LongFontNamesAreCut) {
    // At 1000 UTF-16 units, and not inside a surrogate pair.
    const QByteArray name = QByteArray(999, 'n') + "\\u-10179?\\u-8704?";
    const auto document = read("{\\rtf1{\\fonttbl{\\f0 " + name + ";}}\\f0 x}");
    const QStringList families = document->begin()
                                     .begin()
                                     .fragment()
                                     .charFormat()
                                     .property(QTextFormat::FontFamilies)
                                     .toStringList();
    ASSERT_EQ(families.size(), 1);
    // 999 letters and a surrogate pair make 1001 units; cutting at 1000 would split the pair, so
    // both halves go and 999 letters remain.
    EXPECT_EQ(families.front(), QString(999, u'n'));
}

TEST_F(RtfReaderTest, ParagraphFormatting) {
    const auto document = read(wrap("\\pard\\qc centred\\par"
                                    "\\pard\\li720\\fi-360\\ri144\\sb120\\sa240 hanging\\par"
                                    "\\qr right\\par"
                                    "\\pard\\qj\\sl360\\slmult1 justified\\par"
                                    "{\\pard\\ql\\sl-280\\slmult0 grouped\\par}"
                                    "\\pard\\rtlpar\\qd rtl\\par"
                                    "\\pard last"));
    // Measures are twips divided by 20: \li720 is 36, \fi-360 -18, \ri144 7.2, \sb120 6 and \sa240
    // 12. \qr without \pard keeps those indents. line=a/b is a height and a
    // QTextBlockFormat::LineHeightTypes value: \sl360\slmult1 is 360/240 of a line, 150 percent,
    // proportional (1); \sl-280\slmult0 is exactly 14pt, fixed (2). \qd reads as justify.
    EXPECT_EQ(describe(*document),
              std::string("P center\n"
                          "  [Helvetica 12pt] centred\n"
                          "P left=36 first=-18 right=7.2 before=6 after=12\n"
                          "  [Helvetica 12pt] hanging\n"
                          "P right left=36 first=-18 right=7.2 before=6 after=12\n"
                          "  [Helvetica 12pt] right\n"
                          "P justify line=150/1\n"
                          "  [Helvetica 12pt] justified\n"
                          "P left line=14/2\n"
                          "  [Helvetica 12pt] grouped\n"
                          "P justify rtl\n"
                          "  [Helvetica 12pt] rtl\n"
                          "P \n"
                          "  [Helvetica 12pt] last\n"));
}

TEST_F(RtfReaderTest, TheLastParagraphTakesTheStateAtTheEnd) {
    // "text\par}" ends with an empty paragraph, as Cocoa reads it; its mark
    // carries the formatting in force.
    const auto document = read(wrap("\\qc\\b text\\par"));
    EXPECT_EQ(describe(*document), std::string("P center\n"
                                               "  [Helvetica 12pt bold] text\n"
                                               "P center\n"
                                               "  (empty) [Helvetica 12pt bold]\n"));
}

TEST_F(RtfReaderTest, ReplacesContentsAndClearsUndo) {
    QTextDocument document;
    QTextCursor(&document).insertText(QStringLiteral("old text"));
    ASSERT_TRUE(document.isUndoAvailable());
    // readRtf returns an optional error, empty on success; the earlier insertion is no longer
    // undoable, yet undo stays enabled for edits after the read.
    ASSERT_FALSE(readRtf(wrap("new"), document).has_value());
    EXPECT_EQ(document.toPlainText(), QStringLiteral("new"));
    EXPECT_FALSE(document.isUndoAvailable());
    EXPECT_TRUE(document.isUndoRedoEnabled());
}

TEST_F(RtfReaderTest, DataThatIsNotRtfIsRefused) {
    // The binary entry needs its explicit length of 16 because it holds NUL bytes, at which a
    // plain C string would end. A space between the brace and \rtf is refused, unlike white space
    // before the brace.
    const std::vector<QByteArray> inputs = {
        QByteArray(),
        "plain text",
        "{\\rtx1 nearly}",
        "\\rtf1 no brace}",
        "{ \\rtf1 space}",
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        "<html><body>no</body></html>",
    };
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        QTextDocument document;
        QTextCursor(&document).insertText(QStringLiteral("kept"));
        const auto error = readRtf(input, document);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), Error::CocoaDomain);
        EXPECT_EQ(error->code(), 259);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
        EXPECT_TRUE(error->recoverySuggestion().contains(QStringLiteral("{\\rtf")));
        // A refused read leaves the document's earlier text in place.
        EXPECT_EQ(document.toPlainText(), QStringLiteral("kept"));
    }
    // Leading white space and a UTF-8 mark before the header are tolerated.
    EXPECT_EQ(rawText(*read("\xEF\xBB\xBF\r\n {\\rtf1 ok}")), std::string("ok"));
}

TEST_F(RtfReaderTest, NestingIsLimited) {
    // inner groups inside the outer one make a depth of inner + 1, so rtfMaximumGroupDepth - 1
    // inner groups reach the limit exactly and are still read.
    auto nested = [](int inner) -> QByteArray {
        return "{\\rtf1 a" + QByteArray(inner, '{') + "deep" + QByteArray(inner, '}') + "z}";
    };
    EXPECT_EQ(rawText(*read(nested(rtfMaximumGroupDepth - 1))), std::string("adeepz"));

    // One group past the limit, ten million unclosed braces and 2000 balanced levels must each be
    // refused with the document untouched and the limit named in the suggestion.
    const std::vector<QByteArray> tooDeep = {
        nested(rtfMaximumGroupDepth), "{\\rtf1 text" + QByteArray(10'000'000, '{'),
        "{\\rtf1 " + QByteArray(2000, '{') + QByteArray(2000, '}') + "}"};
    for (const QByteArray& input : tooDeep) {
        QTextDocument document;
        QTextCursor(&document).insertText(QStringLiteral("kept"));
        const auto error = readRtf(input, document);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), 259);
        EXPECT_TRUE(error->recoverySuggestion().contains(QString::number(rtfMaximumGroupDepth)));
        EXPECT_EQ(document.toPlainText(), QStringLiteral("kept"));
    }
    // Groups that open and close again do not add up.
    QByteArray many = "{\\rtf1 ";
    for (int i = 0; i < 100'000; ++i)
        many += "{x}";
    many += "}";
    // The depth counts only open groups, so 100,000 sibling {x} groups are all read, one x each.
    EXPECT_EQ(rawText(*read(many)).size(), 100'000);
}

TEST_F(RtfReaderTest, DamagedFilesKeepTheirText) {
    expectTexts({
        {"missing closing braces", "{\\rtf1 one\\par {\\b two", std::string("one\ntwo")},
        {"text after the end is ignored", "{\\rtf1 one}two}{three", std::string("one")},
        {"extra closing brace ends the document", "{\\rtf1 one}}\\par more", std::string("one")},
        {"cut in a control word", "{\\rtf1 abc\\b", std::string("abc")},
        {"cut after a backslash", "{\\rtf1 abc\\", std::string("abc")},
        {"cut in a hex escape", "{\\rtf1 abc\\'4", std::string("abc4")},
        {"cut in a parameter", "{\\rtf1 abc\\u12", std::string("abc\u000c")},
        {"cut in a double-byte character", "{\\rtf1\\ansicpg932 a\\'82", std::string("a\ufffd")},
        {"invalid hex escape", "{\\rtf1 a\\'zzb}", std::string("azzb")},
        {"NUL and control bytes",
         QByteArray("{\\rtf1 a\0b\x01"
                    "c}",
                    13),
         std::string("abc")},
        {"empty document", "{\\rtf1}", std::string()},
        {"header only", "{\\rtf", std::string()},
        {"binary data longer than the file", "{\\rtf1 a\\bin999999999 bcd}", std::string("a")},
        {"binary data one byte too long", "{\\rtf1 a\\bin5 bcd}", std::string("a")},
        {"binary data to the end", "{\\rtf1 a\\bin4 bcd}", std::string("a")},
        {"negative binary length", "{\\rtf1 a\\bin-5 b}", std::string("ab")},
        {"cut in binary data", "{\\rtf1 a{\\pict\\bin10 xy", std::string("a")},
    });
}

TEST_F(RtfReaderTest, OversizedValuesAreClamped) {
    // A 5000-letter control word is unknown; 5000-digit parameters saturate;
    // sizes and indents are clamped to what word processors allow; \uc is
    // bounded and its skipping ends with the group; unknown fonts and colours
    // fall back to the default font and no colour.
    const QByteArray longWord(5000, 'x');
    const QByteArray longNumber(5000, '9');
    const auto document =
        read("{\\rtf1{\\fonttbl{\\f0 F;}}\\" + longWord + " a\\fs" + longNumber +
             " b\\fs-20 c\\fs0 d\\li" + longNumber + " \\fi-" + longNumber + " \\u" + longNumber +
             "?{\\uc" + longNumber + " \\u65?e}\\cf" + longNumber + " f\\f" + longNumber + " g}");
    EXPECT_EQ(describe(*document), std::string("P left=1584 first=-1584\n"
                                               "  [F 12pt] a\n"
                                               "  [F 1638pt] bcd\ufffdAfg\n"));
}

TEST_F(RtfReaderTest, GeometryIsClampedToWhatWordProcessorsOffer) {
    // Extreme values of every measure a paragraph, a character or a picture
    // takes: nothing larger than 22 inches (1584 points) or type of 1638
    // points, no negative spacing, tab stops or sizes.
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Picture data as hex after a space, followed by the brace that closes the \pict group.
    const QByteArray picture = " " + png.toHex() + "}";
    // The largest and smallest 32-bit ints; the 400-digit number below saturates.
    const QByteArray huge = "2147483647";
    const QByteArray tiny = "-2147483648";
    const QByteArray digits(400, '9');
    // 1584 is the clamp of every measure; the 13200 percent multiple is 1584pt over 12pt a line,
    // 132 lines; the 4x2 image scaled to 40x20 is ten times its size; goals of 1000 by 500 points
    // scaled tenfold are cut to 1584 wide, keeping 2:1, so 792 high; 0.04x2 is 4 at one percent
    // with the negative goal ignored. Line types 3 and 2 are minimum and fixed height.
    const struct {
        const char* name;
        QByteArray body;
        std::string shown;
    } cases[] = {
        {"tab stop", "\\tx" + huge + " a", "P  tabs=1584"},
        {"tab stops past and before the page", "\\tx" + digits + "\\tqr\\tx" + tiny + " a",
         "P  tabs=1584,0r"},
        {"left indent", "\\li" + huge + " a", "P left=1584"},
        {"negative left indent", "\\li" + tiny + " a", "P left=-1584"},
        {"right indent", "\\ri" + digits + " a", "P right=1584"},
        {"first line", "\\fi" + tiny + " a", "P first=-1584"},
        {"space before", "\\sb" + huge + " a", "P before=1584"},
        {"negative space after", "\\sa" + tiny + " a", "P "},
        {"at least a line height", "\\sl" + huge + " a", "P line=1584/3"},
        {"exact line height", "\\sl" + tiny + " a", "P line=1584/2"},
        {"multiple line height", "\\sl" + huge + "\\slmult1 a", "P line=13200/1"},
        {"type size", "\\fs" + huge + " a", "P  size=1638"},
        {"negative type size", "\\fs" + tiny + " a", "P  size=12"},
        {"picture goal", "{\\pict\\pngblip\\picwgoal" + huge + "\\pichgoal" + huge + picture,
         "P  picture=1584x1584"},
        {"picture scale", "{\\pict\\pngblip\\picscalex" + huge + "\\picscaley" + huge + picture,
         "P  picture=40x20"},
        {"picture scaled past the page",
         "{\\pict\\pngblip\\picwgoal20000\\pichgoal10000\\picscalex1000\\picscaley1000" + picture,
         "P  picture=1584x792"},
        {"negative picture goal and scale",
         "{\\pict\\pngblip\\picwgoal" + tiny + "\\picscalex" + tiny + picture, "P  picture=0.04x2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a single paragraph; only the first fragment's format is inspected below.
        const auto document = read("{\\rtf1 " + c.body + "\\par}");
        const QTextBlock block = document->begin();
        QString shown = QStringLiteral("P ") + describeBlock(block.blockFormat());
        QStringList tabs;
        for (const QTextOption::Tab& tab : block.blockFormat().tabPositions())
            tabs << number(tab.position) + (tab.type == QTextOption::RightTab ? "r" : "");
        if (!tabs.isEmpty())
            shown += QStringLiteral(" tabs=") + tabs.join(u',');
        const QTextCharFormat chars = block.begin().fragment().charFormat();
        // A picture shows its size; otherwise the type size is shown when it is not 12, and 12 is
        // added only for a case whose expectation names it, the negative type size, since the
        // default would otherwise leave no trace.
        if (chars.isImageFormat())
            shown += QStringLiteral(" picture=%1x%2")
                         .arg(number(chars.toImageFormat().width()),
                              number(chars.toImageFormat().height()));
        else if (chars.fontPointSize() != 12)
            shown += QStringLiteral(" size=") + number(chars.fontPointSize());
        else if (std::string(c.shown).find("size=") != std::string::npos)
            shown += QStringLiteral(" size=12");
        // The failure message prints only the first 80 bytes of the body, as the numbers are long.
        EXPECT_EQ(shown.toStdString(), c.shown) << c.body.left(80).toStdString();
    }
}

} // namespace
