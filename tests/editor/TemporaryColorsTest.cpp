#include "support/TestEnvironment.h"

#include "documents/DocumentReading.h"
#include "editor/PlainTextLayout.h"
#include "editor/TemporaryColors.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

class TemporaryColorsTest : public QuorvelTest {};

// Three roles, and the colours the palette of these tests draws them in.
constexpr Role Red = Role::keyword;
constexpr Role Blue = Role::string;
constexpr Role Grey = Role::foreground;
const QColor RedColour(0xCC, 0x11, 0x22);
const QColor BlueColour(0x11, 0x22, 0xCC);
const QColor GreyColour(0x55, 0x55, 0x55);

EditorPalette testPalette() {
    EditorPalette palette;
    palette.colors = {{Red, 0xCC1122}, {Blue, 0x1122CC}, {Grey, 0x555555}};
    return palette;
}

// The colours a block's layout will paint, as (start, length, colour) in the block.
std::vector<std::tuple<int, int, QRgb>> layoutColors(const QTextBlock& block) {
    std::vector<std::tuple<int, int, QRgb>> out;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        out.emplace_back(r.start, r.length, r.format.foreground().color().rgb());
    return out;
}

TEST_F(TemporaryColorsTest, ColoursNeverReachTheDocumentItsUndoOrItsSavedForms) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("int main() {\n  return 0;\n}\n"));
    doc.setModified(false);
    doc.clearUndoRedoStacks();
    const QString plain = doc.toPlainText();
    const QString html = doc.toHtml();
    const QString markdown = doc.toMarkdown();

    TemporaryColors colors(&doc);
    colors.setPalette(testPalette());
    colors.setForegrounds({{0, 3, Red}, {13, 8, Blue}, {22, 1, Red}});

    EXPECT_EQ(layoutColors(doc.firstBlock()),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 3, RedColour.rgb()}}));
    EXPECT_EQ(layoutColors(doc.firstBlock().next()),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 8, BlueColour.rgb()},
                                                       {9, 1, RedColour.rgb()}}));
    EXPECT_EQ(doc.toPlainText(), plain);
    EXPECT_EQ(doc.toHtml(), html);
    EXPECT_EQ(doc.toMarkdown(), markdown);
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_FALSE(doc.isModified());
    // Character formats are untouched: no foreground anywhere in the document.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));

    // Typing and undoing only ever touch the text.
    colors.setDefaultRole(Grey);
    QTextCursor c(&doc);
    c.setPosition(3);
    c.insertText(QStringLiteral("X"));
    ASSERT_TRUE(doc.isUndoAvailable());
    doc.undo();
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_EQ(doc.toPlainText(), plain);
    EXPECT_EQ(doc.toHtml(), html);
}

TEST_F(TemporaryColorsTest, ColoursFollowEditsAndFreshTextTakesTheDefaultColour) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("abcdef\nghij"));
    TemporaryColors colors(&doc);
    colors.setPalette(testPalette());
    colors.setForegrounds({{0, 2, Red}, {4, 2, Blue}, {7, 4, Red}});

    // Without a default colour, inserted text gets none and the rest shifts.
    QTextCursor c(&doc);
    c.setPosition(3);
    c.insertText(QStringLiteral("XY"));
    EXPECT_EQ(colors.runs(),
              (std::vector<TemporaryColors::Run>{{0, 2, Red}, {6, 8, Blue}, {9, 13, Red}}));

    colors.setDefaultRole(Grey);
    c.setPosition(1);
    c.insertText(QStringLiteral("Z")); // inside a coloured run: the run splits around it
    EXPECT_EQ(colors.runs(),
              (std::vector<TemporaryColors::Run>{
                  {0, 1, Red}, {1, 2, Grey}, {2, 3, Red}, {7, 9, Blue}, {10, 14, Red}}));
    EXPECT_EQ(layoutColors(doc.firstBlock()),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 1, RedColour.rgb()},
                                                       {1, 1, GreyColour.rgb()},
                                                       {2, 1, RedColour.rgb()},
                                                       {7, 2, BlueColour.rgb()}}));

    // Splitting a line moves the colours of its tail into the new block.
    c.setPosition(8);
    c.insertText(QStringLiteral("\n"));
    EXPECT_EQ(doc.blockCount(), 3);
    EXPECT_EQ(layoutColors(doc.findBlockByNumber(1)),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 1, BlueColour.rgb()}}));
    EXPECT_EQ(colors.foregroundAt(9), BlueColour);

    // Deleting across a coloured run removes what was deleted.
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    EXPECT_EQ(colors.foregroundAt(0), std::nullopt);
    EXPECT_EQ(colors.runs().front(), (TemporaryColors::Run{4, 5, Blue}));

    // A new pass replaces everything.
    colors.setForegrounds({});
    EXPECT_TRUE(colors.runs().empty());
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        EXPECT_TRUE(b.layout()->formats().isEmpty());
}

// A palette change keeps the runs and rewrites the blocks' colours from them:
// at once in a short text, and in a long one the blocks in view at once and
// the rest in the background.
TEST_F(TemporaryColorsTest, APaletteChangeRecoloursTheBlocksFromTheSameRuns) {
    EditorPalette other;
    other.colors = {{Red, 0x00AA00}, {Blue, 0xAA00AA}, {Grey, 0x999999}};
    const QRgb otherRed = QColor(0x00, 0xAA, 0x00).rgb();
    const QRgb otherBlue = QColor(0xAA, 0x00, 0xAA).rgb();
    for (const int lines : {3, 3000}) {
        SCOPED_TRACE(testing::Message() << lines << " lines");
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("int main() {\n").repeated(lines));
        TemporaryColors colors(&doc);
        colors.setPalette(testPalette());
        colors.setPriorityRange([] { return std::pair{0, 100}; });
        std::vector<TemporaryColorSpan> spans;
        for (int line = 0; line < lines; ++line)
            spans.push_back({line * 13, 3, line % 2 ? Blue : Red});
        colors.setForegrounds(spans);
        colors.flushPending();
        const std::vector<TemporaryColors::Run> runs = colors.runs();
        const QTextBlock last = doc.lastBlock().previous();
        const QRgb lastColour = lines % 2 ? RedColour.rgb() : BlueColour.rgb();
        ASSERT_EQ(layoutColors(last),
                  (std::vector<std::tuple<int, int, QRgb>>{{0, 3, lastColour}}));

        colors.setPalette(other);
        EXPECT_EQ(colors.runs(), runs);
        EXPECT_EQ(colors.foregroundAt(0), QColor::fromRgb(otherRed));
        EXPECT_EQ(colors.foregroundAt(13), QColor::fromRgb(otherBlue));
        EXPECT_EQ(layoutColors(doc.firstBlock()),
                  (std::vector<std::tuple<int, int, QRgb>>{{0, 3, otherRed}}));
        EXPECT_EQ(colors.hasPending(), lines > 3);
        colors.flushPending();
        const QRgb otherLast = lines % 2 ? otherRed : otherBlue;
        EXPECT_EQ(layoutColors(last), (std::vector<std::tuple<int, int, QRgb>>{{0, 3, otherLast}}));
        EXPECT_EQ(colors.defaultForeground(), std::nullopt);
        colors.setDefaultRole(Grey);
        EXPECT_EQ(colors.defaultForeground(), QColor(0x99, 0x99, 0x99));
    }
}

// Over the layout of what is looked at, the blocks drawn take the new colours.
TEST_F(TemporaryColorsTest, APaletteChangeReachesTheBlocksTheLazyLayoutDraws) {
    QTextDocument doc;
    PlainTextLayout::install(&doc);
    doc.setPlainText(QStringLiteral("int main() {\n").repeated(50));
    TemporaryColors colors(&doc);
    colors.setPalette(testPalette());
    colors.setForegrounds({{0, 3, Red}, {13, 3, Blue}});
    auto draw = [&] {
        QImage image(400, 400, QImage::Format_ARGB32);
        QPainter painter(&image);
        doc.documentLayout()->draw(&painter, {});
    };
    draw();
    ASSERT_EQ(layoutColors(doc.firstBlock()),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 3, RedColour.rgb()}}));
    EditorPalette other;
    other.colors = {{Red, 0x00AA00}, {Blue, 0xAA00AA}};
    colors.setPalette(other);
    draw();
    EXPECT_EQ(layoutColors(doc.firstBlock()),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 3, QColor(0x00, 0xAA, 0x00).rgb()}}));
    EXPECT_EQ(layoutColors(doc.firstBlock().next()),
              (std::vector<std::tuple<int, int, QRgb>>{{0, 3, QColor(0xAA, 0x00, 0xAA).rgb()}}));
}

TEST_F(TemporaryColorsTest, OverlappingSpansLetTheLaterOneWin) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("0123456789"));
    TemporaryColors colors(&doc);
    colors.setPalette(testPalette());
    colors.setForegrounds({{0, 8, Red}, {2, 3, Blue}, {-5, 6, Grey}, {9, 100, Blue}});
    EXPECT_EQ(colors.runs(),
              (std::vector<TemporaryColors::Run>{
                  {0, 1, Grey}, {1, 2, Red}, {2, 5, Blue}, {5, 8, Red}, {9, 11, Blue}}));
}

// Colours of a whole text whose end is still being appended reach each
// appended piece as it comes, over Qt's layout and over the lazy one; an edit
// of what is in drops the colours still waiting.
TEST_F(TemporaryColorsTest, ColoursAheadReachTextAsItIsAppended) {
    QString whole;
    for (int line = 0; line < 60; ++line)
        whole += QStringLiteral("word%1 other\n").arg(line);
    // A run per word, some running over line ends, in three colours.
    std::vector<TemporaryColors::Run> wholeRuns;
    const Role roles[] = {Red, Blue, Grey};
    for (int start = 0, i = 0; start < whole.size(); start += 5 + i % 9, ++i)
        wholeRuns.push_back(
            {start, std::min<int>(start + 3 + i % 9, int(whole.size())), roles[i % 3]});
    auto clipped = [&](int length) {
        std::vector<TemporaryColors::Run> out;
        for (const TemporaryColors::Run& r : wholeRuns)
            if (r.start < length)
                out.push_back({r.start, std::min(r.end, length), r.role});
        return out;
    };
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy layout" : "Qt's layout");
        QTextDocument doc;
        if (lazy)
            PlainTextLayout::install(&doc);
        const qsizetype head = whole.indexOf(u'\n', 40);
        setDocumentPlainText(doc, QStringView(whole).first(head));
        TemporaryColors colors(&doc);
        colors.setPalette(testPalette());
        colors.setDefaultRole(Grey);
        colors.setRunsAhead(wholeRuns);
        EXPECT_EQ(colors.runs(), clipped(doc.characterCount()));
        // Pieces of one line and of several, as a loader appends them.
        qsizetype at = head;
        for (const int lines : {1, 3, 7, 2}) {
            qsizetype end = at;
            for (int i = 0; i < lines; ++i)
                end = whole.indexOf(u'\n', end + 1);
            appendPlainTextLines(doc, QStringView(whole).sliced(at, end - at), QTextCharFormat());
            at = end;
            EXPECT_EQ(colors.runs(), clipped(doc.characterCount()));
        }
        ASSERT_EQ(doc.toRawText().size() + 1, doc.characterCount());
        if (!lazy) {
            // Each appended block's layout holds its runs.
            const QTextBlock last = doc.lastBlock().previous();
            std::vector<std::tuple<int, int, QRgb>> expected;
            for (const TemporaryColors::Run& r : clipped(doc.characterCount()))
                if (r.end > last.position() && r.start < last.position() + last.length())
                    expected.emplace_back(std::max(r.start - last.position(), 0),
                                          std::min(r.end, last.position() + last.length()) -
                                              std::max(r.start, last.position()),
                                          colors.colorOf(r.role).rgb());
            EXPECT_EQ(layoutColors(last), expected);
        }

        // An edit of what is in: the rest comes in in the default colour.
        QTextCursor(&doc).insertText(QStringLiteral("x"));
        const int before = doc.characterCount() - 1;
        const qsizetype end = whole.indexOf(u'\n', at + 1);
        appendPlainTextLines(doc, QStringView(whole).sliced(at, end - at), QTextCharFormat());
        for (int p = before + 1; p < doc.characterCount() - 1; ++p)
            EXPECT_EQ(colors.foregroundAt(p), GreyColour) << p;
    }
}

// A long recolouring rewrites at once every block that touches the view's
// range, both ends included, and the rest later; bringing a range up to date
// after scrolling covers the same blocks.
TEST_F(TemporaryColorsTest, BlocksTouchingThePriorityRangeAreColouredAtOnce) {
    constexpr int LineLength = 40; // with its line break
    constexpr int Lines = 1000;
    QString text;
    for (int i = 0; i < Lines; ++i)
        text += QString(LineLength - 1, QLatin1Char('x')) + u'\n';
    QTextDocument doc;
    doc.setPlainText(text);
    auto coloured = [&](int number) {
        return !doc.findBlockByNumber(number).layout()->formats().isEmpty();
    };
    struct Case {
        int from;
        int to;
        int firstBlock; // the blocks expected at once
        int lastBlock;
    };
    const Case cases[] = {
        {100 * LineLength, 200 * LineLength, 100, 200},         // both ends at a block's start
        {100 * LineLength - 1, 200 * LineLength - 1, 99, 199},  // both at a line break
        {100 * LineLength + 5, 200 * LineLength + 5, 100, 200}, // inside blocks
        {-50, 10, 0, 0},
    };
    // Where the view is when the range is brought up to date by scrolling.
    const std::pair<int, int> elsewhere{500 * LineLength + 1, 500 * LineLength + 2};
    for (const Case& c : cases) {
        for (const bool scrolled : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.from << ".." << c.to << (scrolled ? " scrolled to" : " in view"));
            TemporaryColors colors(&doc);
            colors.setPalette(testPalette());
            colors.setPriorityRange([&] { return scrolled ? elsewhere : std::pair{c.from, c.to}; });
            colors.setForegrounds({{0, Lines * LineLength, Red}});
            if (scrolled)
                colors.applyPendingIn(c.from, c.to);
            ASSERT_TRUE(colors.hasPending());
            for (const int number : {c.firstBlock - 1, c.firstBlock, c.lastBlock, c.lastBlock + 1})
                if (number >= 0) {
                    EXPECT_EQ(coloured(number), number >= c.firstBlock && number <= c.lastBlock)
                        << "block " << number;
                }
            EXPECT_EQ(coloured(500), scrolled);
            colors.flushPending();
            EXPECT_FALSE(colors.hasPending());
            EXPECT_TRUE(coloured(c.lastBlock + 1));
            colors.clear();
            colors.flushPending();
        }
    }
}

} // namespace
