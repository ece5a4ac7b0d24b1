/*
 * Checks how program output becomes console text and colour. RunConsole::appendOutput takes raw
 * text with carriage returns, backspaces and ANSI cursor, erase and colour sequences, and keeps a
 * terminal-like screen of it. That screen is cut to its last part past a limit and split into rows
 * of at most OutputFeed::LineLength units. One test drives the lower path by hand: an AnsiParser
 * feeds an OutputFeed, take hands out an OutputBatch, and ConsoleOutput applies it to a
 * QTextDocument. Colours are resolved from each piece's AnsiStyle against the palette, again
 * whenever applyPalette changes it, and AnsiColors is checked for contrast and its 256-colour
 * table.
 */
#include "runner/ConsoleOutput.h"
#include "runner/AnsiColors.h"
#include "runner/OutputFeed.h"
#include "runner/OutputView.h"
#include "runner/RunConsole.h"

#include "themes/BuiltInThemes.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Puts the escape character in front, so a case can write a control sequence as "[K" after it.
QString esc(const char* rest) {
    return QChar(0x1B) + QString::fromUtf8(rest);
}

// What a terminal shows after each step of a program's output.
struct Step {
    // The text passed to appendOutput in this step.
    QString written;
    // The whole console text expected after this step, including what earlier steps left behind.
    QString shown;
};

TEST(ConsoleOutputTest, CarriageReturnsAndLineSequencesRewriteTheCurrentLine) {
    // Traced examples. In "abcdef\rxy" the return goes to column 0 and xy overwrites ab, leaving
    // cdef. ESC[3C from column 1 moves to column 4, so b lands after three spaces. ESC[3G counts
    // columns from 1, so X replaces the 3. After abcdef, ESC[3D moves back to column 3 and ESC[1K
    // blanks columns 0 to 3 inclusive, leaving four spaces and ef. Each backspace steps back one
    // column, so every spinner character overwrites the one before.
    const std::vector<std::pair<const char*, std::vector<Step>>> cases{
        {"progress in place",
         {{"Downloading 10%", "Downloading 10%"},
          {"\rDownloading 55%", "Downloading 55%"},
          {"\rDownloading 100%\n", "Downloading 100%\n"},
          {"Done\n", "Downloading 100%\nDone\n"}}},
        {"a shorter rewrite leaves the rest, as on a terminal", {{"abcdef\rxy", "xycdef"}}},
        {"erase to the end of the line after the return",
         {{"abcdef", "abcdef"}, {"\rxy" + esc("[K"), "xy"}}},
        {"erase the whole line, then write at its start",
         {{"working...", "working..."}, {esc("[2K") + "\rok\n", "ok\n"}}},
        {"CR LF ends a line as it is", {{"one\r\ntwo\r\n", "one\ntwo\n"}}},
        {"spinner with backspaces", {{"|\b/\b-\b\\", "\\"}}},
        {"moving right past the end pads with spaces", {{"a" + esc("[3Cb"), "a   b"}}},
        {"absolute column", {{"12345" + esc("[3GX"), "12X45"}}},
        {"erase from the start to the cursor", {{"abcdef" + esc("[3D") + esc("[1K"), "    ef"}}},
        {"earlier lines stay when the last is rewritten",
         {{"first\nsecond", "first\nsecond"}, {"\rSECOND\nthird", "first\nSECOND\nthird"}}},
    };
    for (const auto& [name, steps] : cases) {
        // A new console per case, so the steps of one case build on each other but cases never
        // mix.
        RunConsole console;
        for (const Step& step : steps) {
            console.appendOutput(step.written);
            EXPECT_EQ(console.outputText(), step.shown) << name;
        }
    }
}

TEST(ConsoleOutputTest, OutputIsCutToItsLastPartPastTheLimit) {
    RunConsole console;
    // At 100 units per line, MaximumOutputLength / 100 lines fill the limit exactly; the test
    // expects that limit to be 300000.
    const QString line = QString(99, u'x') + u'\n';
    QString text;
    for (int i = 0; i < RunConsole::MaximumOutputLength / 100; ++i)
        text += line;
    console.appendOutput(text);
    // Reaching the limit exactly cuts nothing.
    EXPECT_EQ(console.outputLength(), 300000);
    console.appendOutput(QStringLiteral("y"));
    // One unit past the limit, the text is cut to its last 250000 units rather than just back to
    // the limit.
    EXPECT_EQ(console.outputLength(), 250000);
    EXPECT_EQ(console.outputText(), QString(text + u'y').right(250000));
}

TEST(ConsoleOutputTest, AFloodKeepsExactlyTheLastPartAndBoundedMemory) {
    RunConsole console;
    QString text;
    // About 2,000,000 units of numbered lines arrive in one call, far past the limit; exactly the
    // last 250000 are kept.
    for (int i = 0; text.size() < 2000000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    console.appendOutput(text);
    EXPECT_EQ(console.outputText(), text.right(250000));

    // Straight through a feed that nobody takes from for a while.
    OutputFeed feed(RunConsole::MaximumOutputLength);
    // Ten writes with no take in between add up to about 20,000,000 units. The batch then says the
    // document must be reset and holds at most twice the limit, so the feed does not grow with the
    // flood.
    AnsiParser parser;
    for (int i = 0; i < 10; ++i)
        feed.write(text, parser);
    OutputBatch batch = feed.take();
    EXPECT_TRUE(batch.reset);
    EXPECT_LE(batch.append.size(), 2 * RunConsole::MaximumOutputLength);
    QTextDocument document;
    ConsoleOutput output(&document, RunConsole::MaximumOutputLength,
                         RunConsole::TrimmedOutputLength);
    // applyAll applies the whole batch that begin took, so the document can be compared right
    // after.
    output.begin(std::move(batch));
    output.applyAll();
    EXPECT_EQ(output.plainText(), text.right(250000));
}

TEST(ConsoleOutputTest, ALongLineIsShownInRowsAndCopiedWhole) {
    RunConsole console;
    const QString head = QStringLiteral("start ");
    QString line = head;
    // Grows the line in steps of ten digits after the "start " head until it is at least three
    // rows long.
    while (line.size() < 3 * OutputFeed::LineLength)
        line += QStringLiteral("0123456789");
    console.appendOutput(line + u'\n');
    console.appendOutput(QStringLiteral("next"));
    EXPECT_EQ(console.outputText(), line + QStringLiteral("\nnext"));
    // Rows of at most LineLength units, so no block is long to lay out.
    QTextDocument* document = console.output()->document();
    // At least three rows for the long line, plus one block for next.
    EXPECT_GE(document->blockCount(), 4);
    // A block's length counts its separator, hence the minus one.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        EXPECT_LE(block.length() - 1, OutputFeed::LineLength);

    QTextCursor all(document);
    all.select(QTextCursor::Document);
    console.output()->setTextCursor(all);
    // Copying the whole document joins the long line's rows back without breaks, giving the text
    // as it was written.
    EXPECT_EQ(console.output()->selectedOutput(), line + QStringLiteral("\nnext"));

    // A return goes back to the start of the last row, as on a terminal
    // whose line wrapped.
    RunConsole wrapped;
    // LineLength + 10 a's make one full row and a row of 10. The return goes to the start of that
    // second row, and B replaces its first a, leaving 9.
    wrapped.appendOutput(QString(OutputFeed::LineLength + 10, u'a') + QStringLiteral("\rB"));
    EXPECT_EQ(wrapped.outputText(),
              QString(OutputFeed::LineLength, u'a') + u'B' + QString(9, u'a'));
}

TEST(ConsoleOutputTest, AnEndlessLineStaysWithinTheLimit) {
    RunConsole console;
    // 16 chunks of 65536 units, 1,048,576 in all, with no line feed anywhere.
    const QString chunk(65536, u'z');
    for (int i = 0; i < 16; ++i)
        console.appendOutput(chunk);
    EXPECT_LE(console.outputLength(), RunConsole::MaximumOutputLength);
    // A line longer than the limit is cut inside itself rather than dropped whole, so close to the
    // trimmed length remains.
    EXPECT_GE(console.outputText().size(), RunConsole::TrimmedOutputLength - 100);
}

TEST(ConsoleOutputTest, ColoursComeFromTheStyleOnThePaletteOfTheMoment) {
    RunConsole console;
    const EditorPalette palette = defaultTheme().palette;
    console.applyPalette(palette);
    // SGR 31 is red (index 1), 0 resets to the theme's text colour, and 1;48;5;21 sets bold with
    // background 21 of the 256-colour table.
    console.appendOutput(esc("[31mred") + esc("[0m plain ") + esc("[1;48;5;21mbold"));
    QTextBlock block = console.output()->document()->firstBlock();
    std::vector<QTextCharFormat> formats;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        formats.push_back(it.fragment().charFormat());
    // A fragment is a run of text with one format, so three styles give exactly three fragments.
    ASSERT_EQ(formats.size(), 3u);
    AnsiStyle red;
    red.foreground = AnsiColor::indexed(1);
    // Expected colours come from AnsiColors::resolve on the same palette, so the test follows
    // whatever resolve makes of index 1.
    EXPECT_EQ(formats[0].foreground().color(), AnsiColors::resolve(red, palette).foreground);
    EXPECT_EQ(formats[1].foreground().color(), colorForRole(palette, Role::foreground));
    // Default text has no background brush, so the view's own background shows through.
    EXPECT_EQ(formats[1].background().style(), Qt::NoBrush);
    EXPECT_EQ(formats[2].fontWeight(), QFont::Bold);
    EXPECT_EQ(formats[2].background().color(), AnsiColors::indexedColor(21));
}

TEST(ConsoleOutputTest, OutputShownBeforeAThemeChangeTakesTheNewThemesColours) {
    const EditorPalette light = defaultTheme().palette;
    EditorPalette dark = light;
    // The last built-in theme that is not light becomes the dark one.
    for (const EditorTheme& theme : builtInThemes())
        if (!theme.isLight)
            dark = theme.palette;
    ASSERT_NE(dark, light);
    RunConsole console;
    console.applyPalette(light);
    // Plain text, red, a 256-colour background with bold, inverse and faint
    // text, and a long line shown in rows.
    const QString longLine(OutputFeed::LineLength + 20, u'w');
    // 0;7 and 0;2;34 reset before setting inverse or faint blue, so those pieces carry no earlier
    // attributes.
    console.appendOutput(QStringLiteral("plain ") + esc("[31mred") + esc("[0m ") +
                         esc("[1;48;5;21mbold") + esc("[0;7minverse") + esc("[0;2;34mfaint") +
                         esc("[0m\n") + esc("[32m") + longLine + esc("[0m\nend"));
    const QString text = console.outputText();
    const int blocks = console.output()->document()->blockCount();

    AnsiStyle red;
    red.foreground = AnsiColor::indexed(1);
    AnsiStyle bold;
    bold.background = AnsiColor::indexed(21);
    bold.bold = true;
    AnsiStyle inverse;
    inverse.inverse = true;
    AnsiStyle faint;
    faint.faint = true;
    faint.foreground = AnsiColor::indexed(4);
    AnsiStyle green;
    green.foreground = AnsiColor::indexed(2);
    // The style of each piece of text, in order.
    const std::vector<std::pair<QString, AnsiStyle>> pieces{
        {QStringLiteral("plain "), AnsiStyle{}},
        {QStringLiteral("red"), red},
        {QStringLiteral(" "), AnsiStyle{}},
        {QStringLiteral("bold"), bold},
        {QStringLiteral("inverse"), inverse},
        {QStringLiteral("faint"), faint},
        {longLine.left(OutputFeed::LineLength), green},
        {longLine.mid(OutputFeed::LineLength), green},
        {QStringLiteral("end"), AnsiStyle{}},
    };
    // Walks every fragment of every block in order and matches it against the next piece. It
    // checks the text, the colours resolved on the given palette, a missing background as no
    // brush, and the bold weight.
    auto expectColours = [&](const EditorPalette& palette, const char* when) {
        QTextDocument* document = console.output()->document();
        size_t piece = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it, ++piece) {
                // An ASSERT inside the lambda ends only the lambda, so extra fragments stop the
                // walk before it runs past the list.
                ASSERT_LT(piece, pieces.size()) << when;
                const QTextFragment fragment = it.fragment();
                const auto& [pieceText, style] = pieces[piece];
                EXPECT_EQ(fragment.text(), pieceText) << when;
                const AnsiColors::Resolved colors = AnsiColors::resolve(style, palette);
                const QTextCharFormat format = fragment.charFormat();
                EXPECT_EQ(format.foreground().color(), colors.foreground)
                    << when << ' ' << pieceText.left(10).toStdString();
                if (colors.background.isValid())
                    EXPECT_EQ(format.background().color(), colors.background) << when;
                else
                    EXPECT_EQ(format.background().style(), Qt::NoBrush) << when;
                EXPECT_EQ(format.fontWeight(), style.bold ? QFont::Bold : QFont::Normal) << when;
            }
        // Fewer fragments than pieces fails here.
        EXPECT_EQ(piece, pieces.size()) << when;
    };
    expectColours(light, "light");
    console.applyPalette(dark);
    expectColours(dark, "dark");
    // Going back to light checks that recolouring works both ways, not only away from the first
    // palette.
    console.applyPalette(light);
    expectColours(light, "light again");
    // Only the colours changed.
    EXPECT_EQ(console.outputText(), text);
    // Recolouring leaves the text and its rows as they were.
    EXPECT_EQ(console.output()->document()->blockCount(), blocks);

    // Output appended after the change continues the same line.
    console.appendOutput(esc("[31m") + QStringLiteral("!"));
    // The red ! joins the last line. After this palette change, its fragment, the last one, must
    // take the dark palette's red.
    console.applyPalette(dark);
    const QTextBlock last = console.output()->document()->lastBlock();
    QColor lastColor;
    for (auto it = last.begin(); !it.atEnd(); ++it)
        lastColor = it.fragment().charFormat().foreground().color();
    EXPECT_EQ(lastColor, AnsiColors::resolve(red, dark).foreground);
}

TEST(AnsiColorsTest, ColoursAreMadeReadableOnTheTheme) {
    const QColor dark(0x1E, 0x1E, 0x2E);
    const QColor light(0xFF, 0xFF, 0xFF);
    struct Case {
        QColor color;
        QColor behind;
    };
    const Case cases[] = {
        {AnsiColors::indexedColor(0), dark},  {AnsiColors::indexedColor(4), dark},
        {AnsiColors::indexedColor(3), light}, {AnsiColors::indexedColor(11), light},
        {AnsiColors::indexedColor(7), light}, {QColor(0x10, 0x10, 0x40), dark},
    };
    for (const Case& c : cases) {
        // readableOn must lift each colour to a contrast of at least 4.5 against what is behind
        // it.
        const QColor shown = AnsiColors::readableOn(c.color, c.behind);
        EXPECT_GE(AnsiColors::contrast(shown, c.behind), 4.5) << c.color.name().toStdString();
        // Hue is kept for coloured text.
        if (c.color.hsvSaturation() > 50) {
            EXPECT_NEAR(shown.hsvHue(), c.color.hsvHue(), 8) << c.color.name().toStdString();
        }
    }
    // A colour that already reads is left alone.
    EXPECT_EQ(AnsiColors::readableOn(QColor(0xFF, 0xFF, 0xFF), dark), QColor(0xFF, 0xFF, 0xFF));
    // The 256-colour cube and grey ramp.
    EXPECT_EQ(AnsiColors::indexedColor(16), QColor(0, 0, 0));
    // Indices 16 to 231 form a 6×6×6 cube, so 196 = 16 + 36×5 is full red and 231 is white.
    // Indices 232 to 255 are a grey ramp from 8 to 238 in steps of 10.
    EXPECT_EQ(AnsiColors::indexedColor(196), QColor(255, 0, 0));
    EXPECT_EQ(AnsiColors::indexedColor(231), QColor(255, 255, 255));
    EXPECT_EQ(AnsiColors::indexedColor(232), QColor(8, 8, 8));
    EXPECT_EQ(AnsiColors::indexedColor(255), QColor(238, 238, 238));
}

TEST(AnsiColorsTest, DefaultAndInverseColoursAreTheThemes) {
    const EditorPalette palette = defaultTheme().palette;
    const QColor foreground = colorForRole(palette, Role::foreground);
    const QColor background = colorForRole(palette, Role::background);
    // Plain text takes the theme's text colour and an invalid background, meaning none is drawn.
    const auto plain = AnsiColors::resolve(AnsiStyle{}, palette);
    EXPECT_EQ(plain.foreground, foreground);
    EXPECT_FALSE(plain.background.isValid());
    AnsiStyle inverse;
    inverse.inverse = true;
    // Inverse puts the theme's text colour behind the text, and what is drawn on it must reach a
    // contrast of 4.5.
    const auto swapped = AnsiColors::resolve(inverse, palette);
    EXPECT_EQ(swapped.background, foreground);
    EXPECT_GE(AnsiColors::contrast(swapped.foreground, foreground), 4.5);
    AnsiStyle faint;
    faint.faint = true;
    const QColor dim = AnsiColors::resolve(faint, palette).foreground;
    // Faint text stands out less against the theme background than plain text does.
    EXPECT_LT(AnsiColors::contrast(dim, background), AnsiColors::contrast(foreground, background));
}

} // namespace
