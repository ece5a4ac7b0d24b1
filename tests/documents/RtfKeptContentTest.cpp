// What RTF files hold beyond formatted text: hyperlinks, tab stops and
// pictures are kept through reading and writing; what cannot be kept is
// named, so the user can be told before saving.

#include "RtfTestSupport.h"
#include "support/TestEnvironment.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>

using namespace rtftest;

namespace {

class RtfKeptContentTest : public QuorvelTest {};

// Each character of the document with the address of its link, if any.
QStringList linkedText(const QTextDocument& document) {
    // Walks every fragment of every block; a fragment is a run of one character format, so a link
    // split into differently formatted runs would give one entry per run.
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Only anchors are listed, so text outside links and a field without an address, such
            // as the page number below, add nothing.
            if (f.charFormat().isAnchor())
                out.append(f.text() + QStringLiteral(" -> ") + f.charFormat().anchorHref());
        }
    }
    return out;
}

TEST_F(RtfKeptContentTest, HyperlinksSurviveReadingAndWriting) {
    // Three fields: a HYPERLINK instruction in braces, one without braces whose \l switch adds a
    // fragment and whose \o tip is dropped, and a PAGE field that is not a link. The doubled
    // backslashes in the C++ string give the RTF its escaped backslash before each switch letter.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red0\\green0\\blue255;}\n"
        "Visit {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=1&c=2\"}}"
        "{\\fldrslt{\\ul\\cf1 the site}}} or "
        "{\\field{\\*\\fldinst HYPERLINK \"notes.html\" \\\\l \"part 2\" \\\\o \"tip\"}"
        "{\\fldrslt chapter two}} now.\\par\n"
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} is a page number.}";
    const auto document = read(rtf);
    // The \l argument is appended after '#', giving notes.html#part 2, and the \o tip appears
    // nowhere; each field's result text stays in the plain text, PAGE included as 7.
    const QStringList expected{QStringLiteral("the site -> https://example.org/a?b=1&c=2"),
                               QStringLiteral("chapter two -> notes.html#part 2")};
    EXPECT_EQ(linkedText(*document), expected);
    EXPECT_EQ(document->toPlainText(),
              QStringLiteral("Visit the site or chapter two now.\n7 is a page number."));

    const QByteArray written = writeRtf(*document);
    // The writer uses the braced instruction form whichever form was read; only the prefix up to
    // \fldrslt is checked, so the formatting words of the result are left free.
    EXPECT_TRUE(
        written.contains("{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=1&c=2\"}}"
                         "{\\fldrslt "))
        << written.toStdString();
    const auto again = read(written);
    EXPECT_EQ(linkedText(*again), expected);
    EXPECT_EQ(describe(*again), describe(*document));
    // Writing the re-read document must give the very same bytes, so a save after an open changes
    // nothing more.
    EXPECT_EQ(writeRtf(*again), written);
}

TEST_F(RtfKeptContentTest, TabStopsSurvive) {
    // Tab positions are in twips: 720, 4320 and 6000 divided by 20 give 36, 216 and 300 points.
    // \tqr and \tqdec set the kind of the stop that follows them; the first stop has none and is
    // left-aligned.
    const QByteArray rtf = "{\\rtf1\\ansi\\pard\\tx720\\tqr\\tx4320\\tqdec\\tx6000 a\\tab b\\tab "
                           "c\\tab 1.5\\par\\pard plain\\par}";
    const auto document = read(rtf);
    const QList<QTextOption::Tab> tabs = document->begin().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0].position, 36);
    EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
    EXPECT_EQ(tabs[1].position, 216);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    EXPECT_EQ(tabs[2].position, 300);
    EXPECT_EQ(tabs[2].type, QTextOption::DelimiterTab);
    // \pard clears them.
    EXPECT_TRUE(document->begin().next().blockFormat().tabPositions().isEmpty());

    const QByteArray written = writeRtf(*document);
    // Each type word is written before its \tx, in the order the stops were read.
    EXPECT_TRUE(written.contains("\\tx720\\tqr\\tx4320\\tqdec\\tx6000")) << written.toStdString();
    const auto again = read(written);
    EXPECT_EQ(again->begin().blockFormat().tabPositions(), tabs);
}

// Encodes an image in memory in the named Qt image format, for building picture data as hex.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture as the reader left it: the decoded resource together with the image format of the
// character that shows it.
struct ShownImage {
    QImage image;
    QTextImageFormat format;
};

std::vector<ShownImage> images(const QTextDocument& document) {
    std::vector<ShownImage> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat image = f.toImageFormat();
            // The format's name is the resource URL; value<QImage>() gives a null image if that
            // resource is missing or holds no QImage.
            out.push_back({document.resource(QTextDocument::ImageResource, QUrl(image.name()))
                               .value<QImage>(),
                           image});
        }
    }
    return out;
}

TEST_F(RtfKeptContentTest, PngAndJpegPicturesAreShownAndWrittenBack) {
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    picture.setPixelColor(1, 1, QColor(10, 220, 30));
    const QByteArray png = encoded(picture, "PNG");
    const QByteArray jpeg = encoded(picture, "JPEG");
    // The first picture is a pair: the \shppict PNG is shown and the \nonshppict metafile beside
    // it is skipped without being named. \picwgoal600 and \pichgoal450 are twips, 30 by 22.5
    // points; the JPEG has no goal, so its width is its 4 pixels at \picscalex50, giving 2.
    const QByteArray rtf = "{\\rtf1\\ansi Before {\\*\\shppict{\\pict\\pngblip\\picw4\\pich3"
                           "\\picwgoal600\\pichgoal450\n" +
                           png.toHex() +
                           "}}{\\nonshppict{\\pict\\wmetafile8 0102}} between "
                           "{\\pict\\jpegblip\\picscalex50\\picscaley50 " +
                           jpeg.toHex() + "} after.\\par}";
    QTextDocument document;
    QStringList losses;
    ASSERT_FALSE(readRtf(rtf, document, &losses));
    EXPECT_TRUE(losses.isEmpty()) << losses.join(u',').toStdString();
    // Each picture stands in the plain text as one object replacement character, U+FFFC.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Before \uFFFC between \uFFFC after.\n"));
    auto shown = images(document);
    ASSERT_EQ(shown.size(), 2u);
    // Only the PNG is checked pixel by pixel; JPEG is lossy, so the second picture is checked by
    // its size alone.
    EXPECT_EQ(shown[0].image.pixelColor(1, 1), QColor(10, 220, 30));
    EXPECT_EQ(shown[0].format.width(), 30);
    EXPECT_EQ(shown[0].format.height(), 22.5);
    EXPECT_EQ(shown[1].image.size(), QSize(4, 3));
    EXPECT_EQ(shown[1].format.width(), 2);

    const QByteArray written = writeRtf(document);
    EXPECT_TRUE(written.contains("\\pngblip")) << written.left(300).toStdString();
    EXPECT_TRUE(written.contains("\\jpegblip"));
    // The PNG's bytes are written again as hex; the first 128 hex digits stand for the rest.
    EXPECT_TRUE(written.contains(png.toHex().left(128)));
    QTextDocument again;
    ASSERT_FALSE(readRtf(written, again));
    shown = images(again);
    ASSERT_EQ(shown.size(), 2u);
    // The re-read formats carry the bytes first read, unchanged, under rtfPictureDataProperty, and
    // the second write must then match the first byte for byte.
    EXPECT_EQ(shown[0].format.property(rtfPictureDataProperty).toByteArray(), png);
    EXPECT_EQ(shown[1].format.property(rtfPictureDataProperty).toByteArray(), jpeg);
    EXPECT_EQ(shown[0].format.width(), 30);
    EXPECT_EQ(writeRtf(again), written);

    // An image put in the document another way is written as PNG.
    QTextDocument pasted;
    // This image is only a document resource with no rtfPictureDataProperty, so the writer has to
    // encode it itself; the exact pixel colour after reading back shows that a lossless format was
    // used.
    pasted.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted")), picture);
    QTextImageFormat format;
    format.setName(QStringLiteral("pasted"));
    QTextCursor(&pasted).insertImage(format);
    QTextDocument pastedAgain;
    ASSERT_FALSE(readRtf(writeRtf(pasted), pastedAgain));
    shown = images(pastedAgain);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].image.pixelColor(1, 1), QColor(10, 220, 30));
}

TEST_F(RtfKeptContentTest, WhatCannotBeKeptIsNamed) {
    // Each case lists, in order, the losses the reader must name. In the last case the annotation
    // comes last in the file yet comments are expected third, so the order of the names is fixed
    // rather than taken from the file.
    const struct {
        const char* name;
        QByteArray rtf;
        QStringList losses;
    } cases[] = {
        {"plain", "{\\rtf1 Just text.\\par}", {}},
        {"header and footer",
         "{\\rtf1{\\header Top}{\\footerr Page}Body.\\par}",
         {QStringLiteral("headers and footers")}},
        {"footnote",
         "{\\rtf1 Body{\\super\\chftn}{\\*\\footnote Note.}.\\par}",
         {QStringLiteral("footnotes")}},
        {"comment", "{\\rtf1 Body{\\*\\annotation Remark}.\\par}", {QStringLiteral("comments")}},
        {"hidden text", "{\\rtf1 Shown {\\v secret} text.\\par}", {QStringLiteral("hidden text")}},
        {"metafile",
         "{\\rtf1 A {\\pict\\wmetafile8 0102ff} picture.\\par}",
         {QStringLiteral("pictures other than PNG and JPEG")}},
        {"damaged png",
         "{\\rtf1 A {\\pict\\pngblip 89504e47} picture.\\par}",
         {QStringLiteral("pictures other than PNG and JPEG")}},
        {"table",
         "{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row After.\\par}",
         {QStringLiteral("tables (their cells become tab-separated text)")}},
        {"all at once",
         "{\\rtf1{\\headerl H}{\\footnote F}{\\v h}{\\pict\\emfblip 00}"
         "\\trowd\\cellx100 c\\cell\\row{\\*\\annotation A}x\\par}",
         {QStringLiteral("headers and footers"), QStringLiteral("footnotes"),
          QStringLiteral("comments"), QStringLiteral("hidden text"),
          QStringLiteral("pictures other than PNG and JPEG"),
          QStringLiteral("tables (their cells become tab-separated text)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        // Starting from a non-empty list shows that readRtf replaces the list instead of appending
        // to it; "plain" must leave it empty.
        QStringList losses{QStringLiteral("left over")};
        ASSERT_FALSE(readRtf(c.rtf, document, &losses));
        EXPECT_EQ(losses, c.losses);
    }
    // The document keeps the names from its last read, for its window.
    QuorvelDocument document;
    Error error;
    // cases[8] is "all at once" and cases[0] is "plain": the second read must clear the names the
    // first one left on the document.
    ASSERT_TRUE(document.readFromData(cases[8].rtf, DocumentTypes::RichText, &error));
    EXPECT_EQ(document.fields().richTextLosses, cases[8].losses);
    ASSERT_TRUE(document.readFromData(cases[0].rtf, DocumentTypes::RichText, &error));
    EXPECT_TRUE(document.fields().richTextLosses.isEmpty());

    QTextDocument table;
    ASSERT_FALSE(readRtf(cases[7].rtf, table));
    // cases[7]: the two cells are joined by a tab, \row ends the paragraph, and the final \par
    // leaves an empty last paragraph, hence the trailing newline.
    EXPECT_EQ(table.toPlainText(), QStringLiteral("a\tb\nAfter.\n"));
}

// The text of each paragraph, and the pictures as "[picture]".
QStringList paragraphTexts(const QTextDocument& document) {
    // The empty last entry in the expected lists is the paragraph after the final \par; U+FFFC is
    // replaced so that pictures are visible there.
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out.append(
            block.text().replace(QChar::ObjectReplacementCharacter, QStringLiteral("[picture]")));
    return out;
}

TEST_F(RtfKeptContentTest, TextOfShapesAndWhatObjectsShowIsKeptAndTheRestNamed) {
    const QString shapes = QStringLiteral("shapes and text boxes (their text is kept)");
    const QString objects = QStringLiteral("embedded objects (what they show is kept)");
    const QString pictures = QStringLiteral("pictures other than PNG and JPEG");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray png = encoded(image, "PNG").toHex();
    // The text of a text box comes out as paragraphs of its own between the text around the shape,
    // and the \shprslt copy in the first case does not appear a second time. A \result picture
    // that is neither PNG nor JPEG is named as a picture too, a shape under \v is hidden text, and
    // inside a header only the header is named.
    const struct {
        const char* name;
        QByteArray rtf;
        QStringList paragraphs;
        QStringList losses;
    } cases[] = {
        {"text box",
         "{\\rtf1 Before{\\shp{\\*\\shpinst\\shpleft0\\shptop0{\\sp{\\sn shapeType}{\\sv 202}}"
         "{\\shptxt \\pard Box {\\b one}\\par Box two\\par}}{\\shprslt{\\*\\do\\dobxcolumn"
         "\\dptxbx{\\dptxbxtext Box one\\par Box two}}}} after.\\par}",
         {"Before", "Box one", "Box two", " after.", ""},
         {shapes}},
        {"text box text without a paragraph mark",
         "{\\rtf1 A{\\shp{\\*\\shpinst{\\shptxt inside}}}B\\par}",
         {"A", "inside", "B", ""},
         {shapes}},
        {"shape with no text",
         "{\\rtf1 Line{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 20}}}"
         "{\\shprslt{\\*\\do\\dpline\\dpptx0}}} here.\\par}",
         {"Line here.", ""},
         {shapes}},
        {"drawing object of older writers",
         "{\\rtf1 Old {\\*\\do\\dobxpage\\dptxbx{\\dptxbxtext drawn box}}text.\\par}",
         {"Old ", "drawn box", "text.", ""},
         {shapes}},
        {"object showing text",
         "{\\rtf1 See {\\object\\objemb{\\*\\objclass Word.Document.8}\\objw900\\objh300"
         "{\\*\\objdata 0105000002000000}{\\result {\\i Fallback} text}} here.\\par}",
         {"See Fallback text here.", ""},
         {objects}},
        {"object showing a PNG picture",
         "{\\rtf1 Chart {\\object\\objemb{\\*\\objclass Excel.Chart.8}{\\*\\objdata 01050000}"
         "{\\result{\\*\\shppict{\\pict\\pngblip " +
             png +
             "}}{\\nonshppict{\\pict\\wmetafile8 01}}}}"
             " done.\\par}",
         {"Chart [picture] done.", ""},
         {objects}},
        {"object showing a metafile",
         "{\\rtf1 X{\\object\\objemb{\\*\\objdata 01}{\\result{\\pict\\wmetafile8 0102}}}Y\\par}",
         {"XY", ""},
         {pictures, objects}},
        {"object without a result",
         "{\\rtf1 X{\\object\\objemb{\\*\\objdata 0102}}Y\\par}",
         {"XY", ""},
         {objects}},
        {"starred object and shape",
         "{\\rtf1 a{\\*\\object{\\*\\objdata 01}{\\result b}}c{\\*\\shp{\\*\\shpinst"
         "{\\shptxt d}}}e\\par}",
         {"abc", "d", "e", ""},
         {shapes, objects}},
        {"hidden text box",
         "{\\rtf1 A{\\v{\\shp{\\*\\shpinst{\\shptxt secret}}}}B\\par}",
         {"AB", ""},
         {QStringLiteral("hidden text"), shapes}},
        {"in a header, nothing more is named",
         "{\\rtf1{\\header{\\shp{\\*\\shpinst{\\shptxt Logo}}}}Body\\par}",
         {"Body", ""},
         {QStringLiteral("headers and footers")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QStringList losses;
        ASSERT_FALSE(readRtf(c.rtf, document, &losses));
        EXPECT_EQ(paragraphTexts(document), c.paragraphs);
        EXPECT_EQ(losses, c.losses);
        // Saved, the text stays and nothing more is lost.
        QTextDocument again;
        QStringList lossesAgain;
        // Kept box text and object results are written as ordinary paragraphs and pictures, so
        // reading the output back must name no loss at all.
        ASSERT_FALSE(readRtf(writeRtf(document), again, &lossesAgain));
        EXPECT_EQ(paragraphTexts(again), c.paragraphs);
        EXPECT_TRUE(lossesAgain.isEmpty()) << lossesAgain.join(u',').toStdString();
    }
    // The text box keeps its formatting.
    const auto box = read(cases[0].rtf);
    // Without a font table the runs have no family and the default 12 points; the bold word inside
    // \shptxt keeps its weight.
    EXPECT_EQ(describe(*box), std::string("P \n"
                                          "  [(no family) 12pt] Before\n"
                                          "P \n"
                                          "  [(no family) 12pt] Box \n"
                                          "  [(no family) 12pt bold] one\n"
                                          "P \n"
                                          "  [(no family) 12pt] Box two\n"
                                          "P \n"
                                          "  [(no family) 12pt]  after.\n"
                                          "P \n"
                                          "  (empty) [(no family) 12pt]\n"));
}

TEST_F(RtfKeptContentTest, BinaryDataLongerThanTheFileIsNamed) {
    // The text of this loss is shared by the three overrunning cases and checked again on the
    // document below.
    const QString overrun =
        QStringLiteral("the text after a \\bin whose length runs past the end of the file");
    // \bin counts the bytes after its delimiter space: in "a\bin4 bcd}" it takes exactly b, c, d
    // and the closing brace, so nothing is lost, while \bin5 needs one byte more than remains.
    // Binary data that fits inside a metafile picture is named only as an unsupported picture.
    const struct {
        const char* name;
        QByteArray rtf;
        QStringList losses;
    } cases[] = {
        {"far past the end", "{\\rtf1 Before \\bin999999999 after.\\par}", {overrun}},
        {"one byte past the end", "{\\rtf1 a\\bin5 bcd}", {overrun}},
        {"in a picture cut short", "{\\rtf1 a{\\pict\\pngblip\\bin10 xy", {overrun}},
        {"up to the end", "{\\rtf1 a\\bin4 bcd}", {}},
        {"within the file",
         "{\\rtf1 a{\\pict\\wmetafile8\\bin2 xy}b}",
         {QStringLiteral("pictures other than PNG and JPEG")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QStringList losses;
        ASSERT_FALSE(readRtf(c.rtf, document, &losses));
        EXPECT_EQ(losses, c.losses);
    }
    // The document names it for its window.
    QuorvelDocument document;
    Error error;
    ASSERT_TRUE(document.readFromData(cases[0].rtf, DocumentTypes::RichText, &error));
    EXPECT_EQ(document.fields().richTextLosses, QStringList{overrun});
    // The text read before the overrunning \bin stays, its trailing space included; everything
    // after it is dropped.
    EXPECT_EQ(document.contents()->toPlainText(), QStringLiteral("Before "));
}

} // namespace
