#include <gtest/gtest.h>

#include "support/LongRichText.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "documents/DocumentTypes.h"
#include "documents/RtfWriter.h"
#include "editor/TailLoadingInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <functional>

namespace {

// Numbered lines with CR LF breaks, longer than what is read at once.
QString longText() {
    QString text;
    for (int line = 0; text.size() < 3 * slicedTextLength; ++line)
        text += QStringLiteral("line %1 of a text that comes in slices\r\n").arg(line);
    return text;
}

// A key or a click anywhere in the program that may act on the whole text
// completes a text still coming in, plain or rich, before it is handled.
TEST(TailLoadingInput, AKeyOrAClickCompletesTheTextBeforeItIsHandled) {
    TailLoadingInput::install();
    const QString text = longText();
    const QByteArray rtf = longrichtext::rtf(4000, 320);
    QTextDocument richAtOnce;
    ASSERT_TRUE(readDocument(rtf, DocumentTypes::RichText, {}, richAtOnce).ok());
    QWidget receiver; // input is judged where it reaches a widget
    const struct {
        const char* name;
        std::function<void()> send;
    } inputs[] = {
        {"a key",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
             QCoreApplication::sendEvent(&receiver, &key);
         }},
        {"a click",
         [&] {
             QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&receiver, &click);
         }},
    };
    for (const auto& input : inputs) {
        {
            QTextDocument document;
            startDocumentPlainText(document, text);
            bool finished = false;
            QObject::connect(DocumentTailLoader::of(document), &DocumentTailLoader::finished,
                             [&] { finished = true; });
            input.send();
            EXPECT_TRUE(finished) << input.name;
            EXPECT_FALSE(DocumentTailLoader::isLoading(document)) << input.name;
            EXPECT_EQ(document.characterCount() - 1, text.size() - text.count(u"\r\n"))
                << input.name;
            EXPECT_TRUE(documentPlainText(document) == text) << input.name;
        }
        {
            QTextDocument document;
            ASSERT_TRUE(
                readDocument(rtf, DocumentTypes::RichText, {}, document, TextInsertion::InSlices)
                    .ok());
            ASSERT_TRUE(DocumentTailLoader::isLoading(document)) << input.name;
            bool finished = false;
            QObject::connect(DocumentTailLoader::of(document), &DocumentTailLoader::finished,
                             [&] { finished = true; });
            input.send();
            EXPECT_TRUE(finished) << input.name;
            ASSERT_FALSE(DocumentTailLoader::isLoading(document)) << input.name;
            EXPECT_EQ(longrichtext::difference(document, richAtOnce), "") << input.name;
            EXPECT_TRUE(writeRtf(document) == writeRtf(richAtOnce)) << input.name;
        }
    }
}

// A key that only types into a view of a text still coming in edits what is
// in so far; other texts coming in complete first.
TEST(TailLoadingInput, TypingIntoOneTextCompletesTheOthers) {
    TailLoadingInput::install();
    const QString text = longText();
    DocumentTailLoader::holdSlices(true);
    QTextDocument typedInto;
    QTextDocument other;
    startDocumentPlainText(typedInto, text);
    startDocumentPlainText(other, text);
    QTextEdit view;
    view.setDocument(&typedInto);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&view, &key);
    EXPECT_TRUE(DocumentTailLoader::isLoading(typedInto));
    EXPECT_FALSE(DocumentTailLoader::isLoading(other));
    EXPECT_TRUE(documentPlainText(other) == text);
    EXPECT_EQ(DocumentTailLoader::loadingDocuments(), QList<QTextDocument*>{&typedInto});
    DocumentTailLoader::holdSlices(false);
}

} // namespace
