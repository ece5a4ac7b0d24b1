/*
 * Tests of AnsiParser that feed text to parse() in one or more chunks and record each AnsiSink
 * callback as a string token, so the output of a run compares as one list. Recorder joins adjacent
 * text of one style into one token and writes cursor and line controls as short codes; describe()
 * gives styles a compact prefix. The cases cover SGR styling, carriage returns and cursor moves,
 * sequences that are dropped, sequences split across calls, and the bounds on strings and
 * parameters.
 */
#include "runner/AnsiParser.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

// Gives an indexed colour as prefix and index, such as "f1", and an RGB colour as prefix, '#' and
// six uppercase hex digits padded with zeros, so 0x010203 becomes "#010203"; any other kind gives
// an empty string and is left out of the style.
QString describe(const AnsiColor& color, char prefix) {
    if (color.kind == AnsiColor::Kind::Indexed)
        return QString(QChar::fromLatin1(prefix)) + QString::number(color.index);
    if (color.kind == AnsiColor::Kind::Rgb)
        return QString(QChar::fromLatin1(prefix)) + u'#' +
               QStringLiteral("%1").arg(color.rgb, 6, 16, QLatin1Char('0')).toUpper();
    return {};
}

// "<f1 g4 B D I U R>" for a styled run, nothing for the plain style.
QString describe(const AnsiStyle& style) {
    QStringList parts;
    // The foreground always comes before the background, so "\e[48;5;17;38;5;231m" is shown as
    // "f231 g17".
    for (const QString& color : {describe(style.foreground, 'f'), describe(style.background, 'g')})
        if (!color.isEmpty())
            parts << color;
    // Flags follow in this fixed order, and inverse is written as R.
    const std::pair<bool, const char*> flags[] = {{style.bold, "B"},
                                                  {style.faint, "D"},
                                                  {style.italic, "I"},
                                                  {style.underline, "U"},
                                                  {style.inverse, "R"}};
    for (const auto& [on, letter] : flags)
        if (on)
            parts << QString::fromLatin1(letter);
    return parts.isEmpty() ? QString() : u'<' + parts.join(u' ') + u'>';
}

// Records what the parser reports; adjacent text of one style is one token.
class Recorder : public AnsiSink {
public:
    void text(QStringView text, const AnsiStyle& style) override {
        const QString prefix = describe(style);
        // Text is merged only when the last token was text of the same style; a control in between
        // starts a new token, as in "50%", "CR", "100%".
        if (lastWasText_ && lastStyle_ == style) {
            tokens.back() += text;
            return;
        }
        // The style prefix is written only once, at the start of a token.
        tokens << prefix + text.toString();
        lastWasText_ = true;
        lastStyle_ = style;
    }
    void carriageReturn() override { control(QStringLiteral("CR")); }
    void moveCursor(int columns) override {
        // A positive count gets an explicit '+', and a negative one carries its own '-': 3 gives
        // "M+3" and -1 gives "M-1".
        control(QStringLiteral("M%1%2").arg(columns > 0 ? "+" : "").arg(columns));
    }
    void cursorToColumn(int column) override { control(QStringLiteral("G%1").arg(column)); }
    void eraseInLine(int mode) override { control(QStringLiteral("K%1").arg(mode)); }

    QStringList tokens;

private:
    // Clearing the text flag makes any text after a control start a new token.
    void control(const QString& token) {
        tokens << token;
        lastWasText_ = false;
    }
    bool lastWasText_ = false;
    AnsiStyle lastStyle_;
};

// The name is printed when a case fails, the chunks go to parse() in order, and the tokens are the
// expected recording.
struct Case {
    const char* name;
    QStringList chunks;
    QStringList tokens;
};

// Puts ESC (0x1B) before the rest; esc("") gives a lone ESC for the split case.
QString esc(const char* rest) {
    return QChar(0x1B) + QString::fromUtf8(rest);
}

TEST(AnsiParserTest, ReadsStylesAndLineMovesAndDropsEverythingElse) {
    const Case cases[] = {
        {"plain text with tabs and line feeds", {"a\tb\nc"}, {"a\tb\nc"}},
        {"basic colour and reset", {esc("[31mred") + esc("[0m after")}, {"<f1>red", " after"}},
        {"bold bright green", {esc("[1;92mgo")}, {"<f10 B>go"}},
        {"256 colours", {esc("[38;5;208mx")}, {"<f208>x"}},
        {"24-bit colour", {esc("[38;2;255;128;0mx")}, {"<f#FF8000>x"}},
        {"24-bit colour, colon form with colour space", {esc("[38:2::1:2:3mx")}, {"<f#010203>x"}},
        {"24-bit colour, colon form", {esc("[38:2:1:2:3mx")}, {"<f#010203>x"}},
        {"background and foreground together", {esc("[48;5;17;38;5;231mx")}, {"<f231 g17>x"}},
        {"bright background", {esc("[104mx")}, {"<g12>x"}},
        {"inverse on and off", {esc("[7mx") + esc("[27my")}, {"<R>x", "y"}},
        {"empty SGR resets", {esc("[1;31mx") + esc("[my")}, {"<f1 B>x", "y"}},
        {"22, 39 and 49 reset their part",
         {esc("[1;2;31;42mx") + esc("[22;39my") + esc("[49mz")},
         {"<f1 g2 B D>x", "<g2>y", "z"}},
        {"italic, underline and its colon forms",
         {esc("[3;4mx") + esc("[4:0my") + esc("[4:3mz") + esc("[23;24mw")},
         {"<I U>x", "<I>y", "<I U>z", "w"}},
        {"a malformed colour ends the sequence", {esc("[38;5mx")}, {"x"}},
        {"carriage return", {"50%\r100%"}, {"50%", "CR", "100%"}},
        {"backspace moves left", {"a\bb"}, {"a", "M-1", "b"}},
        {"erase the line, then return", {esc("[2K\rdone")}, {"K2", "CR", "done"}},
        {"erase defaults to the end of the line", {esc("[Kx")}, {"K0", "x"}},
        {"column and relative moves",
         {esc("[1Gx") + esc("[3Cy") + esc("[2Dz") + esc("[Cw")},
         {"G0", "x", "M+3", "y", "M-2", "z", "M+1", "w"}},
        {"private modes are dropped", {esc("[?25lhidden") + esc("[?25h")}, {"hidden"}},
        {"other CSI sequences are dropped", {esc("[5A") + esc("[2J") + esc("[1;1Htext")}, {"text"}},
        {"window title (OSC ended by BEL)", {esc("]0;title\x07") + "after"}, {"after"}},
        {"hyperlink (OSC ended by ST)",
         {esc("]8;;http://x") + esc("\\link") + esc("]8;;") + esc("\\")},
         {"link"}},
        {"character set designation", {esc("(Bplain")}, {"plain"}},
        {"two-character escape", {esc("7saved") + esc("8")}, {"saved"}},
        {"C0 controls, DEL and C1 controls are dropped",
         {QStringLiteral("bell\x07 nul") + QChar(0) + QStringLiteral(" del\x7f ff\x0c c1") +
          QChar(0x9B) + QStringLiteral("x")},
         {"bell nul del ff c1x"}},
        {"Unicode line and paragraph separators end lines",
         {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029)},
         {"a\nb\n"}},
        {"a sequence split between calls", {esc("[3"), "1mred"}, {"<f1>red"}},
        {"split inside an OSC", {esc("]0;ti"), "tle\x07", "after"}, {"after"}},
        {"split between ESC and [", {"a" + esc(""), "[1mb"}, {"a", "<B>b"}},
        {"CAN abandons a sequence", {esc("[31") + QChar(0x18) + "x"}, {"x"}},
        {"a carriage return inside a CSI sequence still acts", {esc("[3\r1mx")}, {"CR", "<f1>x"}},
        {"a new ESC abandons the one before", {esc("[31") + esc("[32mx")}, {"<f2>x"}},
    };
    // Each case gets a new parser and recorder, so no state leaks between cases, while the chunks
    // of one case share one parser to test the state it keeps between calls.
    for (const Case& c : cases) {
        AnsiParser parser;
        Recorder recorder;
        for (const QString& chunk : c.chunks)
            parser.parse(chunk, recorder);
        EXPECT_EQ(recorder.tokens, c.tokens) << c.name;
    }
}

TEST(AnsiParserTest, AStringWithoutTerminatorIsAbandonedAfterItsLimit) {
    AnsiParser parser;
    Recorder recorder;
    const QString text = esc("]") + QString(5000, u'x') + QStringLiteral("tail");
    parser.parse(text, recorder);
    // Of the 5000 x's after "ESC ]", the limit plus one more are swallowed; the rest reach the
    // sink as plain text, followed by "tail".
    const int shown = 5000 - AnsiParser::MaximumStringLength - 1;
    EXPECT_EQ(recorder.tokens, QStringList{QString(shown, u'x') + QStringLiteral("tail")});
}

TEST(AnsiParserTest, HugeParametersStayBounded) {
    AnsiParser parser;
    Recorder recorder;
    QString sequence = esc("[");
    for (int i = 0; i < 1000; ++i)
        sequence += QStringLiteral("99999999;");
    sequence += QStringLiteral("31mx") + esc("[999999999999Cy");
    parser.parse(sequence, recorder);
    // The 31 that follows a thousand oversized parameters is not applied, so x is plain, and the
    // huge move count is clamped to 65535.
    EXPECT_EQ(recorder.tokens, (QStringList{"x", "M+65535", "y"}));
}

} // namespace
