#include "support/TestEnvironment.h"

#include "SessionFixture.h"

#include "documents/DocumentReading.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/TemporaryColors.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace {

class TemporaryColorsDeferredTest : public QuorvelTest {
protected:
    void TearDown() override {
        shown.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    // A text of plain characters in the default attributes, shown in a view
    // of 1000 × 700 that is the active window.
    void show(const QString& text) {
        shown.reset();
        document = std::make_unique<QTextDocument>();
        document->setPlainText(text);
        QTextCursor all(document.get());
        all.select(QTextCursor::Document);
        all.setCharFormat(defaultTextAttributes());
        document->clearUndoRedoStacks();
        shown = std::make_unique<ShownSession>(document.get(), nullptr, QSize(1000, 700));
    }
    void choose(const QString& title) {
        shown->session().setLanguageSelection(title);
        shown->session().highlight();
    }
    TemporaryColors& colors() { return shown->session().temporaryColors(); }
    // Whether the block's layout shows exactly the colour runs over it.
    bool blockMatchesRuns(const QTextBlock& block) {
        const int start = block.position();
        const int end = start + block.length();
        QList<QTextLayout::FormatRange> expected;
        for (const TemporaryColors::Run& run : colors().runs()) {
            const int s = std::max(run.start, start);
            const int e = std::min(run.end, end);
            if (s < e) {
                QTextLayout::FormatRange range;
                range.start = s - start;
                range.length = e - s;
                range.format.setForeground(colors().colorOf(run.role));
                expected.append(range);
            }
        }
        const QList<QTextLayout::FormatRange> shown = block.layout()->formats();
        if (shown.size() != expected.size())
            return false;
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].start != expected[i].start || shown[i].length != expected[i].length ||
                shown[i].format.foreground().color().rgb() !=
                    expected[i].format.foreground().color().rgb())
                return false;
        return true;
    }
    testing::AssertionResult blocksMatch(int from, int to) {
        for (QTextBlock b = document->findBlock(from); b.isValid() && b.position() <= to;
             b = b.next())
            if (!blockMatchesRuns(b))
                return testing::AssertionFailure()
                       << "the block at " << b.position() << " (of " << from << ".." << to
                       << ") shows " << b.layout()->formats().size() << " runs"
                       << (b.userState() >= 0 ? ", waiting" : "");
        return testing::AssertionSuccess();
    }
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<ShownSession> shown;
};

// A long text recoloured as a whole: the lines in view are right at once, the
// rest follows in the background, and scrolling far ahead never shows stale
// colours.
TEST_F(TemporaryColorsDeferredTest, LongRecolouringReachesTheViewAtOnceAndTheRestSoon) {
    QString text;
    for (int i = 0; text.size() < 60000; ++i)
        text += QStringLiteral("int value%1 = %1; // note %1\nchar* s%1 = \"text\";\n").arg(i);
    show(text);
    ASSERT_TRUE(waitUntil([&] { return !colors().hasPending(); }));

    // Qt may still be laying the text out in the background here.
    choose(QStringLiteral("C / C++"));
    ASSERT_FALSE(colors().runs().empty());
    EditorTextView* view = &shown->view();
    const auto [first, last] = view->colourPriorityRange();
    EXPECT_LT(first, 0) << "the view is at the top";
    EXPECT_GT(last, 0);
    EXPECT_TRUE(blocksMatch(std::max(first, 0), last));
    EXPECT_TRUE(colors().hasPending()) << "the whole text was rewritten at once";
    EXPECT_FALSE(blocksMatch(0, int(text.size())));

    // Jumping to the end shows the end's colours at once.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const auto [endFirst, endLast] = view->colourPriorityRange();
    EXPECT_GT(endFirst, int(text.size()) / 2);
    EXPECT_TRUE(blocksMatch(endFirst, endLast));

    ASSERT_TRUE(waitUntil([&] { return !colors().hasPending(); }));
    EXPECT_TRUE(blocksMatch(0, int(text.size())));

    // Switching back to no colours while some blocks still wait leaves none behind.
    choose(QStringLiteral("C / C++"));
    choose(QStringLiteral("Plain Text"));
    colors().flushPending();
    EXPECT_FALSE(colors().hasPending());
    EXPECT_TRUE(blocksMatch(0, int(text.size())));
}

} // namespace
