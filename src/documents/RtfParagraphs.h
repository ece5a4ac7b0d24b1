#pragma once

#include "documents/DocumentTailSource.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <cstddef>
#include <vector>

class QTextCursor;

// A rich text as the RTF reader made it of a file: all its characters in one
// string, runs of equally formatted characters, and its paragraphs, each with
// its runs, its block format and the character format of its mark. It goes
// into a document all at once or, when long, its first paragraphs at once and
// the rest between events as the DocumentTailSource of a DocumentTailLoader.
class RtfParagraphs : public DocumentTailSource {
public:
    struct Run {
        qsizetype start;
        qsizetype length;
        int format; // index in charFormats
    };
    struct Paragraph {
        std::size_t firstRun;
        std::size_t endRun;
        int blockFormat; // index in blockFormats
        int markFormat;  // index in charFormats
    };
    // A PNG or JPEG picture, with the data it was read from.
    struct Picture {
        QByteArray data;
        QImage image;
        bool jpeg;
        qreal width;
        qreal height;
    };

    QString text;
    std::vector<Run> runs;
    std::vector<Paragraph> paragraphs;
    std::vector<QTextCharFormat> charFormats;
    // For each of charFormats, the picture its runs show (one run per
    // picture), or -1.
    std::vector<int> pictureOfFormat;
    std::vector<QTextBlockFormat> blockFormats;
    std::vector<Picture> pictures;

    // The number of first paragraphs that go in at once: all of them for a
    // text of up to slicedTextLength characters and slicedTextLines
    // paragraphs, else about as many as the head of a long plain text
    // (slicedTextHeadLength characters, slicedTextHeadLines lines).
    std::size_t headParagraphs() const;
    // Replaces the content of `document` with the first `count` paragraphs,
    // not recorded for undo; the others are still to come.
    void fill(QTextDocument& document, std::size_t count);

    // Appends paragraphs of about `units` characters in all.
    void appendMore(QTextDocument& document, qsizetype units) override;
    bool isDone() const override { return next_ >= paragraphs.size(); }
    // All the character formats of the text (those still to come among them).
    std::vector<QTextCharFormat> formatsToCome() const override { return charFormats; }

private:
    // The end of the paragraphs from next_ on that hold about `units`
    // characters, marks included (at least one paragraph).
    std::size_t endAfter(qsizetype units) const;
    // Inserts paragraphs [next_, end) at `cursor`, the end of the document;
    // the first paragraph of all goes into its empty first block.
    void insert(QTextCursor& cursor, std::size_t end);

    std::size_t next_ = 0;
};
