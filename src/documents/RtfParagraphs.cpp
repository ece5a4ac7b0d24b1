/*
 * Moves an RtfParagraphs model into a QTextDocument. headParagraphs decides how many paragraphs go
 * in at first, fill replaces the document's content with them, and appendMore adds further slices
 * later until isDone is true. Both fill and appendMore go through insert, which advances next_,
 * the index of the first paragraph not yet inserted; fill resets it to 0, so fill must run before
 * appendMore, and slices always arrive in paragraph order.
 */
#include "documents/RtfParagraphs.h"

#include "documents/DocumentReading.h"
#include "documents/RtfReader.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

std::size_t RtfParagraphs::headParagraphs() const {
    // A text is short when it has at most slicedTextLength characters and at most slicedTextLines
    // paragraphs; then every paragraph goes in at once.
    const bool isLong =
        text.size() > slicedTextLength || paragraphs.size() > std::size_t(slicedTextLines);
    if (!isLong)
        return paragraphs.size();
    const std::size_t lines = std::min(paragraphs.size(), std::size_t(slicedTextHeadLines));
    std::size_t count = 0;
    qsizetype characters = 0;
    // The limit is checked before each paragraph is added, so the last one may pass it: with a
    // head length of 100 and paragraphs of 60 characters, the first counts 61 (its mark included),
    // the second brings 122, and two paragraphs are returned.
    while (count < lines && characters < slicedTextHeadLength) {
        const Paragraph& paragraph = paragraphs[count++];
        for (std::size_t r = paragraph.firstRun; r < paragraph.endRun; ++r)
            characters += runs[r].length;
        ++characters;
    }
    return count;
}

std::size_t RtfParagraphs::endAfter(qsizetype units) const {
    std::size_t end = next_;
    qsizetype characters = 0;
    // The end == next_ term takes at least one paragraph even when `units` is zero or negative, so
    // each call makes progress.
    while (end < paragraphs.size() && (end == next_ || characters < units)) {
        const Paragraph& paragraph = paragraphs[end++];
        for (std::size_t r = paragraph.firstRun; r < paragraph.endRun; ++r)
            characters += runs[r].length;
        ++characters;
    }
    return end;
}

void RtfParagraphs::fill(QTextDocument& document, std::size_t count) {
    // Clearing leaves one empty block, into which insert puts the first paragraph.
    document.clear();
    const bool undo = document.isUndoRedoEnabled();
    // Undo is turned off for the load, so the initial content is not an undoable step, and
    // restored afterwards to what it was.
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Reset so that a second fill starts again from paragraph 0.
    next_ = 0;
    // A count above the number of paragraphs is clamped, so fill with paragraphs.size() inserts
    // everything.
    insert(cursor, std::min(count, paragraphs.size()));
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

void RtfParagraphs::appendMore(QTextDocument& document, qsizetype units) {
    if (isDone())
        return;
    appendUnrecorded(document, [&](QTextCursor& cursor) { insert(cursor, endAfter(units)); });
}

void RtfParagraphs::insert(QTextCursor& cursor, std::size_t end) {
    QTextDocument& document = *cursor.document();
    // Characters of one format go in by one insertion, breaks between
    // paragraphs included where the next paragraph has the block format of
    // the block they begin in and a mark in their format: the cursor gives
    // the block it makes at a break just that. Each insertion costs Qt as
    // much again as a short paragraph's characters.
    QString pending;
    // -1 matches no format, so the first run of each insert call starts a new pending stretch and
    // the first break of a slice goes through insertBlock.
    int pendingFormat = -1;
    int blockFormat = -1; // that of the block the pending characters begin in
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        cursor.insertText(pending, charFormats[std::size_t(pendingFormat)]);
        // The pending buffer is emptied without releasing its memory, so the next stretch reuses
        // it.
        pending.resize(0); // keeps the room
    };
    for (; next_ < end; ++next_) {
        const Paragraph& paragraph = paragraphs[next_];
        const QTextCharFormat& markFormat = charFormats[std::size_t(paragraph.markFormat)];
        // Only the very first paragraph of all formats the block that already exists; later
        // paragraphs, including the first of a later slice, make new blocks or separators.
        if (next_ == 0) {
            cursor.setBlockFormat(blockFormats[std::size_t(paragraph.blockFormat)]);
            cursor.setBlockCharFormat(markFormat);
            blockFormat = paragraph.blockFormat;
        } else if (paragraph.blockFormat == blockFormat && paragraph.markFormat == pendingFormat) {
            pending += QChar::ParagraphSeparator;
        } else {
            flush();
            cursor.insertBlock(blockFormats[std::size_t(paragraph.blockFormat)], markFormat);
            blockFormat = paragraph.blockFormat;
        }
        for (std::size_t r = paragraph.firstRun; r < paragraph.endRun; ++r) {
            const Run& run = runs[r];
            const std::size_t format = std::size_t(run.format);
            // A picture run flushes what is pending and becomes one image; its single character in
            // `text` is never inserted.
            if (const int index = pictureOfFormat[format]; index >= 0) {
                flush();
                const Picture& picture = pictures[std::size_t(index)];
                // Names are made from the picture's index, so each picture gets its own resource
                // in the document.
                const QString name = QStringLiteral("rtf-picture:%1").arg(index);
                document.addResource(QTextDocument::ImageResource, QUrl(name), picture.image);
                QTextImageFormat image;
                image.merge(charFormats[format]);
                image.setName(name);
                image.setWidth(picture.width);
                image.setHeight(picture.height);
                image.setProperty(rtfPictureDataProperty, picture.data);
                image.setProperty(rtfPictureJpegProperty, picture.jpeg);
                cursor.insertImage(image);
                continue;
            }
            const QStringView characters = QStringView(text).sliced(run.start, run.length);
            // A CR and a line feed inserted apart make two breaks, together
            // one.
            if (run.format != pendingFormat ||
                (pending.endsWith(u'\r') && characters.startsWith(u'\n'))) {
                flush();
                // A CR followed by a LF, both in pending, would make two breaks if flushed apart;
                // forcing a flush only when the new run starts with LF after a CR still puts them
                // in one insertion.
                pendingFormat = run.format;
            }
            pending += characters;
        }
    }
    // Characters still pending at the end of the slice go in here.
    flush();
}
