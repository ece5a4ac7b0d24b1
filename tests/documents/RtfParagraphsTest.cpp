#include <gtest/gtest.h>

#include "support/LongRichText.h"
#include "support/TailWatch.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "documents/DocumentTypes.h"
#include "documents/RtfReader.h"
#include "documents/RtfWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>

namespace {

using longrichtext::difference;

// Runs the event loop until `document` has all its text, at most 60 s.
bool waitUntilLoaded(const QTextDocument& document) {
    QDeadlineTimer deadline(60'000);
    while (DocumentTailLoader::isLoading(document) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !DocumentTailLoader::isLoading(document);
}

bool readInSlices(const QByteArray& rtf, QTextDocument& document) {
    return readDocument(rtf, DocumentTypes::RichText, {}, document, TextInsertion::InSlices).ok();
}

std::unique_ptr<QTextDocument> readAtOnce(const QByteArray& rtf) {
    auto document = std::make_unique<QTextDocument>();
    EXPECT_TRUE(readDocument(rtf, DocumentTypes::RichText, {}, *document).ok());
    return document;
}

struct Length {
    const char* name;
    int paragraphs;
    int length;
    bool sliced;
};

const Length lengths[] = {
    {"short", 300, 60, false},
    {"more paragraphs than slicedTextLines", 60000, 30, true},
    {"more characters than slicedTextLength", 4000, 320, true},
};

// A long rich text comes in as paragraphs appended between events, its first
// ones at once, and ends as the same document read at once: every paragraph's
// text, block and mark formats, runs, links and pictures, with no undo step
// and the document never modified. A short one is read at once as before.
TEST(RtfParagraphs, ALongRichTextArrivesWholeBetweenEvents) {
    for (const Length& c : lengths) {
        const QByteArray rtf = longrichtext::rtf(c.paragraphs, c.length);
        QTextDocument document;
        ASSERT_TRUE(readInSlices(rtf, document)) << c.name;
        document.setModified(false); // as a read ends
        ASSERT_EQ(DocumentTailLoader::isLoading(document), c.sliced) << c.name;
        const std::unique_ptr<QTextDocument> atOnce = readAtOnce(rtf);
        if (!c.sliced) {
            EXPECT_EQ(difference(document, *atOnce), "") << c.name;
            continue;
        }
        EXPECT_LE(document.blockCount(), slicedTextHeadLines) << c.name;
        EXPECT_LE(document.characterCount(), slicedTextHeadLength + c.length + 200) << c.name;
        EXPECT_TRUE(DocumentTailLoader::of(document)->text().isEmpty()) << c.name;
        const TailWatch watch(document, c.name);
        int finished = 0;
        QObject::connect(DocumentTailLoader::of(document), &DocumentTailLoader::finished,
                         [&] { ++finished; });
        ASSERT_TRUE(waitUntilLoaded(document)) << c.name;

        EXPECT_EQ(finished, 1) << c.name;
        EXPECT_EQ(difference(document, *atOnce), "") << c.name;
        EXPECT_FALSE(document.isModified()) << c.name;
        EXPECT_FALSE(watch.modified()) << c.name;
        EXPECT_FALSE(document.isUndoAvailable()) << c.name;
    }
}

// Whatever copies the text, for saving or recovery, gets all of it:
// the rest comes in first, as it does before the first key or click anywhere
// in the program.
TEST(RtfParagraphs, TheWholeRichTextIsThereWhenAskedFor) {
    const QByteArray rtf = longrichtext::rtf(4000, 320);
    const std::unique_ptr<QTextDocument> atOnce = readAtOnce(rtf);
    const struct {
        const char* name;
        std::function<QByteArray(QTextDocument&)> ask;
    } askers[] = {
        {"the RTF for saving", [](QTextDocument& d) { return writeRtf(d); }},
        {"the RTF a slice at a time",
         [](QTextDocument& d) {
             RtfSliceWriter writer(d);
             while (!writer.writeMore(64 * 1024))
                 QCoreApplication::processEvents();
             return writer.take();
         }},
        {"the plain text", [](QTextDocument& d) { return documentPlainText(d).toUtf8(); }},
        {"a copy of the text",
         [](QTextDocument& d) { return copyDocumentText(d).plainText().toUtf8(); }},
    };
    for (const auto& asker : askers) {
        QTextDocument document;
        ASSERT_TRUE(readInSlices(rtf, document)) << asker.name;
        ASSERT_TRUE(DocumentTailLoader::isLoading(document)) << asker.name;
        bool finished = false;
        QObject::connect(DocumentTailLoader::of(document), &DocumentTailLoader::finished,
                         [&] { finished = true; });
        const QByteArray answer = asker.ask(document);
        QTextDocument& expected = *atOnce;
        EXPECT_TRUE(finished) << asker.name;
        EXPECT_EQ(difference(document, expected), "") << asker.name;
        EXPECT_TRUE(answer == asker.ask(expected)) << asker.name;
    }
}

// A read that fails leaves the whole earlier rich text; a read that succeeds
// replaces it, with nothing of the earlier one coming in afterwards.
TEST(RtfParagraphs, AnotherReadCompletesOrReplacesTheRichText) {
    const QByteArray first = longrichtext::rtf(4000, 320);
    const QByteArray second = longrichtext::rtf(5000, 300);
    const std::unique_ptr<QTextDocument> firstAtOnce = readAtOnce(first);
    const std::unique_ptr<QTextDocument> secondAtOnce = readAtOnce(second);
    QTextDocument plain;
    setDocumentPlainText(plain, QString::fromLatin1(second));
    const struct {
        const char* name;
        QByteArray bytes;
        QString type;
        bool ok;
        const QTextDocument& expected;
    } reads[] = {
        {"refused RTF", "{\\rtf" + QByteArray(rtfMaximumGroupDepth + 1, '{'),
         DocumentTypes::RichText, false, *firstAtOnce},
        {"not RTF at all", "plain words", DocumentTypes::RichText, false, *firstAtOnce},
        {"another long RTF", second, DocumentTypes::RichText, true, *secondAtOnce},
        {"a long plain text", second, DocumentTypes::PlainText, true, plain},
    };
    for (const auto& read : reads) {
        QTextDocument document;
        ASSERT_TRUE(readInSlices(first, document)) << read.name;
        ASSERT_TRUE(DocumentTailLoader::isLoading(document)) << read.name;
        EXPECT_EQ(readDocument(read.bytes, read.type, {}, document, TextInsertion::InSlices).ok(),
                  read.ok)
            << read.name;
        ASSERT_TRUE(waitUntilLoaded(document)) << read.name;
        EXPECT_EQ(difference(document, read.expected), "") << read.name;
    }
}

} // namespace
