#pragma once

// Long RTF for the tests of rich text read in slices, and a comparison of two
// documents that misses nothing the reader sets.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <string>

namespace longrichtext {

// `paragraphs` paragraphs of about `length` characters each, varied in all
// the reader keeps: alignment, indents, spacing and tab stops; fonts, sizes,
// bold, italic, colours and links; paragraph marks in a size of their own,
// empty paragraphs, and a PNG picture now and then.
inline QByteArray rtf(int paragraphs, int length) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    const QByteArray picture =
        "{\\pict\\pngblip\\picwgoal180\\pichgoal120 " + png.data().toHex() + "}";
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fmodern Courier;}"
                     "{\\colortbl;\\red200\\green30\\blue30;\\red0\\green0\\blue255;}\\f0\\fs24\n";
    const QByteArray words = QByteArray("lorem ipsum dolor sit amet ").repeated(length / 27 + 1);
    for (int i = 0; i < paragraphs; ++i) {
        static const char* const starts[] = {"\\pard ",
                                             "\\pard\\qc ",
                                             "\\pard\\li720\\fi-360\\ri120 ",
                                             "\\pard\\tx1440\\tqr\\tx2880 ",
                                             "\\pard\\sb120\\sa240\\sl360\\slmult1 ",
                                             "\\pard\\qj\\rtlpar "};
        rtf += starts[(i / 3) % 6];
        if (i % 17 == 16) { // an empty paragraph
            rtf += "\\par\n";
            continue;
        }
        rtf += "Paragraph " + QByteArray::number(i) + ' ';
        rtf += words.first(length - 20);
        if (i % 3 == 0)
            rtf += " {\\b bold} {\\cf1 red} {\\i\\cb2 italic on blue}";
        if (i % 5 == 0)
            rtf += " {\\field{\\*\\fldinst HYPERLINK \"https://example.com/" +
                   QByteArray::number(i) + "\"}{\\fldrslt a link}}";
        if (i % 11 == 0)
            rtf += " {\\f1\\fs18 small\\tab mono}";
        if (i % 997 == 5)
            rtf += " " + picture + " after the picture";
        // A mark in a larger size than the text before it.
        rtf += i % 13 == 0 ? "\\fs36\\par\\fs24\n" : "\\par\n";
    }
    return rtf + "}";
}

// The first difference between `a` and `b` in their paragraphs' text, block
// formats and mark formats, their runs' characters and formats, and the
// images their pictures show; empty when there is none.
inline std::string difference(const QTextDocument& a, const QTextDocument& b) {
    if (a.blockCount() != b.blockCount())
        return "paragraphs: " + std::to_string(a.blockCount()) + " and " +
               std::to_string(b.blockCount());
    for (QTextBlock x = a.begin(), y = b.begin(); x.isValid(); x = x.next(), y = y.next()) {
        const std::string where = "paragraph " + std::to_string(x.blockNumber()) + ": ";
        if (x.text() != y.text())
            return where + "text";
        if (x.blockFormat() != y.blockFormat())
            return where + "block format";
        if (x.charFormat() != y.charFormat())
            return where + "mark format";
        auto i = x.begin();
        auto j = y.begin();
        for (; !i.atEnd() && !j.atEnd(); ++i, ++j) {
            const QTextFragment f = i.fragment();
            const QTextFragment g = j.fragment();
            if (f.text() != g.text() || f.position() != g.position())
                return where + "runs";
            if (f.charFormat() != g.charFormat())
                return where + "run format";
            if (f.charFormat().isImageFormat()) {
                const QUrl name(f.charFormat().toImageFormat().name());
                const QVariant p = a.resource(QTextDocument::ImageResource, name);
                if (p.isNull() || p != b.resource(QTextDocument::ImageResource, name))
                    return where + "picture";
            }
        }
        if (!i.atEnd() || !j.atEnd())
            return where + "number of runs";
    }
    return {};
}

} // namespace longrichtext
