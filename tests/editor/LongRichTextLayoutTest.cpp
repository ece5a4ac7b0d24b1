// Rich text too long for Qt's own layout is laid out where it is looked at,
// with the paragraph rules, spacing and pictures RTF gives it laid out as
// Qt's layout lays them out.

#include "DocumentWindowFixture.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "documents/DocumentTypes.h"
#include "documents/RtfReader.h"
#include "editor/EditorTextView.h"
#include "editor/PlainTextLayout.h"
#include "editor/TextPaintDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Builds an RTF text with one font and \fs24 (12-point) type, puts before ahead of the paragraphs,
// and writes count paragraphs that each hold a bold group, so character formats can be checked
// later.
QByteArray paragraphs(int count, const QByteArray& before = {}) {
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 " + before;
    for (int i = 0; i < count; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " with {\\b a few} words\\par\n";
    return rtf + "}";
}

// A 4 by 4 red PNG, hex-encoded because RTF carries picture data as hex digits.
QByteArray pngPicture() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// The distance from each block's first line to the next one's, and the width
// of its first line.
struct BlockMetrics {
    std::vector<double> advances;
    std::vector<double> widths;
};

// A width of 600 makes both documents wrap alike. A block's first-line top is its bounding rect's
// top plus that line's y within the block, so n blocks give n - 1 advances and n widths.
BlockMetrics measure(QTextDocument& document) {
    document.setTextWidth(600);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    BlockMetrics metrics;
    double lastTop = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const double top = layout->blockBoundingRect(block).top() + block.layout()->lineAt(0).y();
        if (block != document.begin())
            metrics.advances.push_back(top - lastTop);
        lastTop = top;
        metrics.widths.push_back(block.layout()->lineAt(0).naturalTextWidth());
    }
    return metrics;
}

using LongRichTextWindowTest = PlainDocumentWindowTest;

// The same RTF is read twice: one document is drawn by Qt's own layout and the other gets
// PlainTextLayout, and each advance and first-line width must agree within one unit. In the cases,
// \sl with \slmult1 is a multiple of single spacing, a negative \sl is an exact height and a
// positive one a minimum; \sb, \sa and \picwgoal are in twips, and \pard resets the paragraph's
// properties.
TEST(LongRichTextLayoutTest, ParagraphRulesSpacingAndPicturesAreLaidOutAsQtLaysThemOut) {
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"single lines", "a\\par b\\par c\\par"},
        {"double spacing", "a\\par\\sl480\\slmult1 b\\par c\\par\\pard d\\par"},
        {"exact line height", "a\\par\\sl-400 b\\par\\pard c\\par"},
        {"at least a line height", "a\\par\\sl600 b\\par\\pard c\\par"},
        {"space before and after, the larger between two",
         "a\\par\\sb240\\sa120 b\\par\\sb60\\sa360 c\\par\\pard d\\par"},
        {"a picture of a given size",
         "a\\par x{\\pict\\pngblip\\picw4\\pich4\\picwgoal600\\pichgoal900 " + pngPicture() +
             "}y\\par c\\par"},
        {"tab stops", "\\tx2880 a\\tab b\\par\\pard\\tqr\\tx4320 a\\tab b\\par"},
        {"larger type", "a\\par{\\fs48 Big} and small\\par c\\par"},
        {"a large title first", "{\\fs56 Title}\\par a\\par b\\par{\\fs16 small}\\par c\\par"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QByteArray rtf =
            "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 " + test.body + "}";
        QTextDocument qtLaidOut;
        // Here readRtf yields a value only when reading fails, so an empty result means the text
        // was read.
        ASSERT_FALSE(readRtf(rtf, qtLaidOut).has_value());
        TextPaintDevice::use(&qtLaidOut);
        QTextDocument lazilyLaidOut;
        ASSERT_FALSE(readRtf(rtf, lazilyLaidOut).has_value());
        PlainTextLayout::install(&lazilyLaidOut);

        const BlockMetrics expected = measure(qtLaidOut);
        const BlockMetrics actual = measure(lazilyLaidOut);
        ASSERT_EQ(actual.advances.size(), expected.advances.size());
        for (std::size_t i = 0; i < expected.advances.size(); ++i) {
            EXPECT_NEAR(actual.advances[i], expected.advances[i], 1.0) << "block " << i;
            EXPECT_NEAR(actual.widths[i], expected.widths[i], 1.0) << "block " << i;
        }
    }
}

// A long text laid out while it comes in spaces type smaller than any of its
// first paragraphs' as its own size, as when it is read at once.
TEST(LongRichTextLayoutTest, SmallTypeStillToComeIsSpacedAsItsOwnSize) {
    // chopped(1) drops the closing brace so that more paragraphs can go inside the group. The
    // small-type paragraph follows slicedTextLines + 10 others, so it comes near the end of the
    // text.
    const QByteArray rtf =
        paragraphs(slicedTextLines + 10).chopped(1) + "{\\fs16 small}\\fs16\\par c\\par}";
    QTextDocument atOnce;
    ASSERT_TRUE(readDocument(rtf, DocumentTypes::RichText, {}, atOnce).ok());
    PlainTextLayout::install(&atOnce);
    QTextDocument inSlices;
    ASSERT_TRUE(
        readDocument(rtf, DocumentTypes::RichText, {}, inSlices, TextInsertion::InSlices).ok());
    // The document must still be loading when the layout is installed; finish then brings in the
    // rest under that layout.
    ASSERT_TRUE(DocumentTailLoader::isLoading(inSlices));
    PlainTextLayout::install(&inSlices);
    DocumentTailLoader::finish(inSlices);

    // From the small paragraph to the next, in each.
    auto advance = [](QTextDocument& document) {
        document.setTextWidth(600);
        QAbstractTextDocumentLayout* layout = document.documentLayout();
        // The last block is the empty one after the final \par, so last is "c" and last.previous()
        // is "small"; the difference is the advance from the small paragraph to the next.
        const QTextBlock last = document.lastBlock().previous();
        return layout->blockBoundingRect(last).top() -
               layout->blockBoundingRect(last.previous()).top();
    };
    const double expected = advance(atOnce);
    // An advance smaller than the first paragraph's 12-point line spacing shows that the small
    // paragraph was spaced at its own size.
    EXPECT_LT(expected, QFontMetricsF(atOnce.begin().charFormat().font()).lineSpacing());
    EXPECT_NEAR(advance(inSlices), expected, 0.5);
}

TEST(LongRichTextLayoutTest, PicturesAreDrawnFromTheDocumentsResources) {
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 a\\par "
                           "{\\pict\\pngblip\\picw4\\pich4\\picwgoal600\\pichgoal900 " +
                           pngPicture() + "}\\par b\\par}";
    QTextDocument document;
    ASSERT_FALSE(readRtf(rtf, document).has_value());
    PlainTextLayout::install(&document);
    document.setTextWidth(300);
    QImage canvas(300, 120, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(canvas.rect());
        // The clip covers the whole canvas, so every block that fits is drawn.
        document.documentLayout()->draw(&painter, context);
    }
    // 30 by 45 points, drawn as Qt's layout draws them: three quarters of that
    // in pixels, below the first line.
    const QRectF picture =
        document.documentLayout()->blockBoundingRect(document.findBlockByNumber(1));
    int red = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            red += canvas.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    // The tolerance of 80 pixels allows for the picture's scaled edges.
    EXPECT_NEAR(red, 22 * 33, 80);
    // A point 10 by 15 inside the picture's block must be red, so the picture sits where that
    // block is laid out.
    EXPECT_EQ(canvas.pixel(int(picture.left()) + 10, int(picture.top()) + 15), qRgb(255, 0, 0));
}

TEST_F(LongRichTextWindowTest, LongRichTextIsLaidOutWhereItIsShownAndTakesKeystrokes) {
    // Ten more paragraphs than RichTextMinimumBlocks make the document take PlainTextLayout, which
    // the next check confirms.
    EditorController* controller =
        openDocumentWindow(document, paragraphs(PlainTextLayout::RichTextMinimumBlocks + 10),
                           DocumentTypes::RichText, QStringLiteral("long.rtf"));
    ASSERT_NE(PlainTextLayout::of(document->contents()), nullptr);
    controller->window()->resize(1000, 700);
    controller->window()->show();
    QApplication::setActiveWindow(controller->window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    EditorTextView* view = controller->textView();
    view->setFocus();
    QTest::qWait(20);
    int laidOut = 0;
    for (QTextBlock b = document->contents()->begin(); b.isValid(); b = b.next())
        laidOut += PlainTextLayout::isLaidOut(b) ? 1 : 0;
    // After one short wait only blocks near the view have been laid out, far fewer than all of the
    // paragraphs.
    EXPECT_LT(laidOut, 400);

    // The end is reached and typed at; the formats of the text stay.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, QStringLiteral("Z"));
    const QTextBlock last = document->contents()->lastBlock();
    EXPECT_TRUE(last.text().endsWith(u'Z'));
    // Paragraph 5 was written with a bold group; a bold fragment there shows that formats survive
    // the layout and the edit.
    const QTextBlock bold = document->contents()->findBlockByNumber(5);
    bool hasBold = false;
    for (auto it = bold.begin(); !it.atEnd(); ++it)
        hasBold = hasBold || it.fragment().charFormat().fontWeight() == QFont::Bold;
    EXPECT_TRUE(hasBold);
    // lastVisiblePosition equal to textLength shows that the end of the text is in view after
    // Ctrl+End.
    EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
}

TEST_F(LongRichTextWindowTest, ShortRichTextListsAndTablesKeepQtsOwnLayout) {
    openDocumentWindow(document, paragraphs(20), DocumentTypes::RichText,
                       QStringLiteral("short.rtf"));
    // Twenty paragraphs stay under the minimum, so Qt's layout is kept.
    EXPECT_EQ(PlainTextLayout::of(document->contents()), nullptr);
    // Rich text from elsewhere may hold lists and tables, which only Qt's
    // layout draws.
    const QByteArray rtf = paragraphs(PlainTextLayout::RichTextMinimumBlocks + 10);
    QTextDocument withList;
    ASSERT_FALSE(readRtf(rtf, withList));
    // suitsRichText accepts plain paragraphs and turns false once a list or a table is in the
    // document.
    EXPECT_TRUE(PlainTextLayout::suitsRichText(&withList));
    QTextCursor(&withList).createList(QTextListFormat::ListDisc);
    EXPECT_FALSE(PlainTextLayout::suitsRichText(&withList));
    QTextDocument withTable;
    ASSERT_FALSE(readRtf(rtf, withTable));
    QTextCursor(&withTable).insertTable(2, 2);
    EXPECT_FALSE(PlainTextLayout::suitsRichText(&withTable));
}

// Aborts the test program when a step runs past a generous bound: a layout
// that never finishes would otherwise hold the suite until it is killed.
class HangGuard {
public:
    // The watcher thread waits on the condition variable for at most the bound. The predicate
    // covers spurious wakeups and a notify sent before the wait began; on a timeout it prints the
    // step's name and aborts the whole program.
    HangGuard(std::chrono::seconds bound, std::string what)
        : thread_([this, bound, what = std::move(what)] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, bound, [this] { return finished_; })) {
                std::fprintf(stderr, "Still busy after %llds: %s\n",
                             static_cast<long long>(bound.count()), what.c_str());
                std::abort();
            }
        }) {}
    // finished_ is set under the lock before notifying, so the watcher either sees it in the
    // predicate or is woken, and join() then waits for it to return.
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last: members are built in declaration order, so the mutex, condition and flag
    // exist before the thread starts using them.
    std::thread thread_;
};

TEST_F(LongRichTextWindowTest, ExtremeGeometryAndEndlessTabsOpenAndReachTheEnd) {
    const auto tabs = [](int count) { return QByteArray("\\tab").repeated(count); };
    // Fifty tabs per paragraph, with a second tab stop at 31680 twips, far past a 900-pixel
    // window.
    const QByteArray tabbedRows = QByteArray("\\pard\\tx720\\tx31680 ") + tabs(50) + "\\par\n";
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"100,000 tabs and a tab stop far past the page",
         "\\pard\\tx2147483647 " + tabs(100000) + " end\\par"},
        {"100,000 tabs at the greatest exact line height",
         "\\pard\\sl-2147483648 " + tabs(100000) + " end\\par"},
        {"both", "\\pard\\tx2147483647\\sl-2147483648 " + tabs(100000) + " end\\par"},
        {"3,000 tabs at a stop past the page", "\\pard\\tx31680 " + tabs(3000) + " end\\par"},
        {"2,000 paragraphs of 50 tabs at a stop past the page",
         tabbedRows.repeated(2000) + "end\\par"},
        {"5,000 lines of the largest type", "\\fs3276 " + QByteArray("x\\par ").repeated(5000)},
        {"100,000 tabs and no tab stop", tabs(100000) + " end\\par"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own 60-second bound, which ends when the guard is destroyed at the
        // end of the iteration.
        const HangGuard guard(std::chrono::seconds(60), c.name);
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 " + c.body + "}";
        EditorController* controller =
            openDocumentWindow(document, rtf, DocumentTypes::RichText, QStringLiteral("tabs.rtf"));
        controller->window()->resize(900, 600);
        controller->window()->show();
        QApplication::setActiveWindow(controller->window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        EditorTextView* view = controller->textView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(20);
        EXPECT_EQ(view->lastVisiblePosition(), view->textLength());
        // The case whose name starts with '5' ends its paragraphs with "x" rather than "end".
        // previous() skips the empty block after the final \par.
        EXPECT_TRUE(document->contents()->lastBlock().previous().text().endsWith(
            c.name[0] == '5' ? QStringLiteral("x") : QStringLiteral("end")));
        // The document is released so that the next case opens a fresh one.
        document.reset();
    }
}

TEST_F(LongRichTextWindowTest, ShortRichTextWithTabStopsKeepsQtsOwnLayout) {
    // Tab stops, an exact line height and large type alone do not move a short rich text off Qt's
    // layout.
    openDocumentWindow(document,
                       "{\\rtf1\\ansi\\pard\\tx720\\tqr\\tx4320 a\\tab b\\tab c\\par"
                       "\\sl-480 tall\\par\\fs96 large\\par}",
                       DocumentTypes::RichText, QStringLiteral("tabs.rtf"));
    EXPECT_EQ(PlainTextLayout::of(document->contents()), nullptr);
}

} // namespace
