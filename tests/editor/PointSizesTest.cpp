#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "editor/EditorTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

namespace {

class PointSizesTest : public QuorvelTest, public ::testing::WithParamInterface<TextLayoutKind> {};

// A line's height as laid out: a font of N points takes about N pixels plus
// its leading, never the 4/3 of that which Qt's points give at 96 dpi.
double lineHeight(const QTextBlock& block) {
    block.document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    return layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : 0;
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

    const double fourteen = lineHeight(document->firstBlock());
    const double twentyEight = lineHeight(document->findBlockByNumber(1));
    EXPECT_GE(fourteen, 14);
    EXPECT_LT(fourteen, 18.5); // 14 points at 96 dpi would be 19 pixels before leading
    EXPECT_GE(twentyEight, 28);
    EXPECT_LT(twentyEight, 37);
    // The sizes in the document are untouched: what is saved keeps them.
    EXPECT_EQ(document->firstBlock().begin().fragment().charFormat().font().pointSizeF(), 14);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PointSizesTest,
                         ::testing::Values(TextLayoutKind::rich, TextLayoutKind::plain),
                         [](const auto& info) {
                             return info.param == TextLayoutKind::rich ? "Rich" : "Plain";
                         });

} // namespace
