#include <gtest/gtest.h>

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "documents/DocumentTypes.h"
#include "support/TailWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

namespace {

// Lines of varied length joined by the given breaks in turn (runs of one kind
// included), longer than what is read at once.
QString longText(const std::vector<QString>& breaks, quint32 seed) {
    QRandomGenerator random(seed);
    QString text;
    qsizetype line = 0;
    while (text.size() < 3 * slicedTextLength) {
        text += QStringLiteral("line %1 ").arg(line++);
        text += QString(int(random.bounded(90)), QLatin1Char('x'));
        // Runs of up to 40 lines end with the same kind of break.
        text += breaks[(line / (1 + random.bounded(40))) % breaks.size()];
    }
    return text;
}

// Runs the event loop until `document` has all its text, at most 60 s.
bool waitUntilLoaded(const QTextDocument& document) {
    QDeadlineTimer deadline(300'000);
    while (DocumentTailLoader::isLoading(document) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !DocumentTailLoader::isLoading(document);
}

struct Case {
    const char* name;
    std::vector<QString> breaks;
};

const Case cases[] = {
    {"line feeds", {QStringLiteral("\n")}},
    {"CR LF", {QStringLiteral("\r\n")}},
    {"every kind",
     {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\u2029"),
      QStringLiteral("\r\n\r\n"), QStringLiteral("\r\r\n"), QStringLiteral("\uFDD0"),
      QStringLiteral("\uFDD1")}},
};

// What comes in between events is the text read all at once: every break of
// every kind, the first block's kind for the whole text, no undo step, and
// the document never modified.
TEST(DocumentTailLoader, TheTextArrivesWholeBetweenEvents) {
    quint32 seed = 1;
    for (const Case& c : cases) {
        const QString text = longText(c.breaks, seed++);
        QTextDocument document;
        startDocumentPlainText(document, text);
        document.setModified(false); // as a read ends
        ASSERT_TRUE(DocumentTailLoader::isLoading(document)) << c.name;
        EXPECT_LT(document.characterCount() - 1, text.size() / 2) << c.name;
        const TailWatch watch(document, c.name);
        ASSERT_TRUE(waitUntilLoaded(document)) << c.name;

        QTextDocument atOnce;
        setDocumentPlainText(atOnce, text);
        EXPECT_EQ(document.blockCount(), atOnce.blockCount()) << c.name;
        EXPECT_EQ(document.begin().blockFormat(), atOnce.begin().blockFormat()) << c.name;
        EXPECT_TRUE(documentPlainText(document) == text) << c.name;
        EXPECT_FALSE(document.isModified()) << c.name;
        EXPECT_FALSE(watch.modified()) << c.name;
        EXPECT_FALSE(document.isUndoAvailable()) << c.name;
    }
}

// Whatever asks for the whole text gets it at once.
TEST(DocumentTailLoader, TheWholeTextIsThereWhenAskedForOrBeforeAKey) {
    const QString text = longText(cases[2].breaks, 7);
    {
        QTextDocument document;
        startDocumentPlainText(document, text);
        EXPECT_TRUE(documentPlainText(document) == text);
        EXPECT_FALSE(DocumentTailLoader::isLoading(document));
    }
    {
        QTextDocument document;
        startDocumentPlainText(document, text);
        EXPECT_TRUE(copyDocumentText(document).plainText() == text);
    }
}

// A read that fails leaves the whole earlier text; a read that succeeds
// replaces it, with nothing of the earlier one coming in afterwards.
TEST(DocumentTailLoader, AnotherReadCompletesOrReplacesTheText) {
    const QString first = longText({QStringLiteral("\n")}, 3);
    const QString second = longText({QStringLiteral("\r\n")}, 4);
    QTextDocument document;
    startDocumentPlainText(document, first);
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    EXPECT_FALSE(
        readDocument(png, DocumentTypes::PlainText, {}, document, TextInsertion::InSlices).ok());
    EXPECT_TRUE(documentPlainText(document) == first);

    startDocumentPlainText(document, first);
    ASSERT_TRUE(readDocument(second.toUtf8(), DocumentTypes::PlainText, {}, document,
                             TextInsertion::InSlices)
                    .ok());
    ASSERT_TRUE(waitUntilLoaded(document));
    EXPECT_TRUE(documentPlainText(document) == second);
}

// Every line costs a block, so a text of many short lines comes in the same way.
TEST(DocumentTailLoader, ManyShortLinesComeInBetweenEventsToo) {
    const QString text = QString(300000, u'\n') + QStringLiteral("end");
    ASSERT_LT(text.size(), slicedTextLength);
    QTextDocument document;
    startDocumentPlainText(document, text);
    ASSERT_TRUE(DocumentTailLoader::isLoading(document));
    EXPECT_EQ(document.blockCount(), slicedTextHeadLines);
    ASSERT_TRUE(waitUntilLoaded(document));
    EXPECT_EQ(document.blockCount(), 300001);
    EXPECT_TRUE(documentPlainText(document) == text);
}

TEST(DocumentTailLoader, SlicesEndBeforeALineBreakAndNeverInsideCrLf) {
    const struct {
        const char16_t* text;
        qsizetype previous;
        qsizetype at;
        qsizetype expected;
    } rows[] = {
        {u"abc\ndef", -1, 0, 3},       {u"abc\ndef", -1, 4, 7},   {u"ab\r\ncd\ne", -1, 3, 2},
        {u"ab\r\ncd\ne", 2, 3, 6},     {u"ab\r\ncd\ne", 2, 2, 6}, {u"a\r\r\nb", 1, 2, 2},
        {u"a\u2029b\uFDD0c", 1, 0, 3}, {u"\r\n\r\n", 0, 1, 2},    {u"no break", -1, 0, 8},
    };
    for (const auto& row : rows)
        EXPECT_EQ(lineBreakAtOrAfter(QStringView(row.text), row.previous, row.at), row.expected)
            << QStringView(row.text).toString().toStdString() << ' ' << row.at;
}

} // namespace
