#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "editor/EditorTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace {

class PointSizesTest : public QuorvelTest, public ::testing::WithParamInterface<TextLayoutKind> {};

// A block's first line as laid out: its height and the font its first glyphs
// were drawn with.
struct LaidOutLine {
    double height = 0;
    QRawFont font;
};

LaidOutLine firstLineOf(const QTextBlock& block) {
    block.document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QTextLine line = layout->lineAt(0);
    const QList<QGlyphRun> runs = line.glyphRuns();
    return {line.height(), runs.isEmpty() ? QRawFont() : runs.first().rawFont()};
}

// The font of `block`'s text at `pixels` pixels.
QFont fontAt(const QTextBlock& block, double pixels) {
    QFont font = block.begin().fragment().charFormat().font();
    font.setPixelSize(int(std::lround(pixels)));
    return font;
}

TEST_P(PointSizesTest, PointsAreLaidOutAsPixelsInBothLayouts) {
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
    showInEditorWindow(QStringLiteral("fourteen\ntwenty-eight\n"), QStringLiteral("sizes"),
                       document, controller, GetParam());
    QTextCursor second(document->findBlockByNumber(1));
    second.select(QTextCursor::BlockUnderCursor);
    QTextCharFormat big;
    big.setFontPointSize(28);
    second.mergeCharFormat(big);

    // A font of N points is drawn N pixels tall, and its line is as tall as
    // that font's own metrics say at N pixels (whichever font the system's
    // monospaced one is), never as at the 4/3 of N that Qt's points give at
    // 96 dpi.
    for (const auto& [number, points] : {std::pair(0, 14.0), std::pair(1, 28.0)}) {
        SCOPED_TRACE(points);
        const QTextBlock block = document->findBlockByNumber(number);
        const LaidOutLine line = firstLineOf(block);
        ASSERT_TRUE(line.font.isValid());
        EXPECT_EQ(line.font.pixelSize(), points);
        // The metrics are those of the font the line was drawn with.
        const QFont font = fontAt(block, points);
        EXPECT_EQ(QFontInfo(font).family(), line.font.familyName());
        const QFontMetricsF metrics(font);
        EXPECT_GE(line.height, points);
        EXPECT_GE(line.height, metrics.height());
        EXPECT_LT(line.height, metrics.lineSpacing() + 1); // rounded up to whole pixels
        EXPECT_LT(line.height, QFontMetricsF(fontAt(block, points * 96 / 72)).height());
    }
    // The sizes in the document are untouched: what is saved keeps them.
    EXPECT_EQ(document->firstBlock().begin().fragment().charFormat().font().pointSizeF(), 14);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PointSizesTest,
                         ::testing::Values(TextLayoutKind::rich, TextLayoutKind::plain),
                         [](const auto& info) {
                             return info.param == TextLayoutKind::rich ? "Rich" : "Plain";
                         });

} // namespace
