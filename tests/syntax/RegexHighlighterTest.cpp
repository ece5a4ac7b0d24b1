/*
 * Tests the regex highlighter from several sides. These cover which languages have an expression,
 * the spans it yields on small cases and on golden sample files, and scanning from several threads
 * at once. They also check that the fast keyword-split scan matches a scan with the whole
 * expression, including on randomly spliced code, and that very long strings are handled. Spans
 * are turned into (covered text, role name) pairs or into one-line golden text, so failures show
 * readable differences.
 */
#include <gtest/gtest.h>

#include "syntax/LanguageCatalog.h"
#include "syntax/RegexHighlighter.h"

#include "SyntaxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>
#include <thread>

namespace {

// Only the four roles checked by these tests get their own name; every other role prints as
// "other", so golden files and case tables do not tell further roles apart.
const char* roleName(Role role) {
    switch (role) {
    case Role::comment:
        return "comment";
    case Role::string:
        return "string";
    case Role::number:
        return "number";
    case Role::keyword:
        return "keyword";
    default:
        return "other";
    }
}

// (covered text, role) of each span, in order.
std::vector<std::pair<QString, std::string>> coloured(const QString& text,
                                                      const QString& language) {
    std::vector<std::pair<QString, std::string>> result;
    // Span locations and lengths are UTF-16 offsets into text, so mid cuts out exactly the covered
    // units.
    for (const HighlightSpan& span : regexHighlightSpans(text, language))
        result.emplace_back(text.mid(span.location, span.length), roleName(span.role));
    return result;
}

using Expected = std::vector<std::pair<QString, std::string>>;

QString escaped(QString text) {
    // Backslashes are doubled first; done later, the backslashes added for newline, return and tab
    // would be doubled again.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

// One line per span: location, length, role and the covered text with \, newline,
// return and tab escaped.
QString goldenText(const QString& text, const std::vector<HighlightSpan>& spans) {
    QString out;
    for (const HighlightSpan& span : spans) {
        // Every line ends in a newline, so an empty span list gives an empty string and the golden
        // file is compared exactly, trailing newline included.
        out += QString::number(span.location) + u' ' + QString::number(span.length) + u' ' +
               QString::fromLatin1(roleName(span.role)) + u' ' +
               escaped(text.mid(span.location, span.length)) + u'\n';
    }
    return out;
}

QString dataFolder() {
    // The directory macro is joined to the literal at compile time, so samples are read from the
    // source tree.
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data");
}

} // namespace

// Every built-in language must have an expression. Named groups appear in the order comment,
// string, number, keyword, which is also the precedence at one position. HTML and XML share one
// expression, CSS has no keyword group, and Go gets an empty expression.
TEST(RegexHighlighter, ExpressionsAssembleAndCompile) {
    for (const QString& language : builtInLanguages())
        EXPECT_TRUE(hasRegexHighlighter(language)) << language.toStdString();
    EXPECT_EQ(
        regexHighlightExpression(QStringLiteral("JSON")),
        QStringLiteral(
            R"re((?<string>"(?:\\[^\r\n]|[^"\\\r\n])*"?|'(?:\\[^\r\n]|[^'\\\r\n])*'?)|(?<number>\b(?:0[xX][\dA-Fa-f]+|0[bB][01]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)\b)|(?<keyword>\b(?:true|false|null)\b))re"));
    EXPECT_EQ(regexHighlightExpression(QStringLiteral("HTML")),
              regexHighlightExpression(QStringLiteral("XML")));
    EXPECT_TRUE(
        regexHighlightExpression(QStringLiteral("CSS"))
            .startsWith(QStringLiteral(R"re((?<comment>/\*[\s\S]*?(?:\*/|\z))|(?<string>")re")));
    EXPECT_FALSE(regexHighlightExpression(QStringLiteral("CSS")).contains(u"keyword"));
    EXPECT_TRUE(regexHighlightExpression(QStringLiteral("Shell"))
                    .startsWith(QStringLiteral(R"re((?<comment>#[^\r\n]*)|(?<string>`)re")));
    EXPECT_TRUE(regexHighlightExpression(QStringLiteral("Rust"))
                    .endsWith(QStringLiteral("|use|where|while)\\b)")));
    // Exactly eight languages have keyword lists; none of the style or markup languages does.
    EXPECT_EQ(keywordLists().size(), 8);
    for (const char* none : {"CSS", "HTML", "XML", "Markdown"})
        EXPECT_FALSE(keywordLists().contains(QString::fromUtf8(none)));
    EXPECT_EQ(regexHighlightExpression(QStringLiteral("Go")), QString());
}

// The lowercase "swift", "Automatic" and the empty name have no highlighter, so names match
// exactly and case-sensitively. Empty text gives no spans even for a language that has one.
TEST(RegexHighlighter, OtherLanguagesGetNoSpans) {
    const QString text = QStringLiteral("let x = \"a\" // 42\n# true\n");
    for (const char* language : {"Plain Text", "Go", "YAML", "C#", "swift", "Automatic", ""}) {
        EXPECT_FALSE(hasRegexHighlighter(QString::fromUtf8(language))) << language;
        EXPECT_TRUE(regexHighlightSpans(text, QString::fromUtf8(language)).empty()) << language;
    }
    EXPECT_TRUE(regexHighlightSpans(QString(), QStringLiteral("Swift")).empty());
}

// Spans carry roles; a palette gives them their colours where the text is drawn.
TEST(RegexHighlighter, ColoursComeFromThePalette) {
    // For Swift these spans are the comment "// c", the keyword let, the string "x" and the number
    // 42, so spans[0] is the comment and spans[1] the keyword.
    const QString text = QStringLiteral("// c\nlet s = \"x\" + 42");
    const auto spans = regexHighlightSpans(text, QStringLiteral("Swift"));
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(colorForRole(syntaxPalette(), spans[0].role), QColor(0x6A, 0x73, 0x7D));
    EXPECT_EQ(colorForRole(syntaxPalette(), spans[1].role), QColor(0xD7, 0x3A, 0x49));

    // A palette without the syntax roles colours every span opaque black.
    for (const HighlightSpan& span : spans)
        EXPECT_EQ(colorForRole(EditorPalette{}, span.role), QColor(Qt::black));
}

TEST(RegexHighlighter, Cases) {
    // Each case lists every expected span in order; text not listed must stay uncoloured.
    struct Case {
        const char* language;
        QString text;
        Expected spans;
    };
    const Case cases[] = {
        // A string's slashes are no comment.
        {"Swift", "let url = \"http://a//b\"", {{"let", "keyword"}, {"\"http://a//b\"", "string"}}},
        // Unclosed quotes end at the line end; block forms run to the end of the text.
        {"C / C++",
         "char* s = \"open\nint x;",
         {{"char", "keyword"}, {"\"open", "string"}, {"int", "keyword"}}},
        {"C / C++", "int a; /* open\nint b;", {{"int", "keyword"}, {"/* open\nint b;", "comment"}}},
        {"Swift", "x = \"\"\"\nopen \"q\"\n", {{"\"\"\"\nopen \"q\"\n", "string"}}},
        {"Python", "x = '''\nopen\n", {{"'''\nopen\n", "string"}}},
        {"Python", "x = \"\"\"a\"\"\" + 1", {{"\"\"\"a\"\"\"", "string"}, {"1", "number"}}},
        {"JavaScript", "f(`a\nb", {{"`a\nb", "string"}}},
        {"TypeScript", "`a ${b}\nc` + 2", {{"`a ${b}\nc`", "string"}, {"2", "number"}}},
        {"Shell", "x=`date\n", {{"`date\n", "string"}}},
        {"JavaScript", "`a\\`b` 1", {{"`a\\`b`", "string"}, {"1", "number"}}},
        // Escapes keep a string open; a lone backslash at the line end does not join lines.
        {"C / C++", "\"a\\\"b\" 'c'", {{"\"a\\\"b\"", "string"}, {"'c'", "string"}}},
        {"Rust", "\"a\\\nb\"", {{"\"a", "string"}, {"\"", "string"}}},
        // Hash comments only where the language has them.
        {"Python", "x = 1 # note \"q\"", {{"1", "number"}, {"# note \"q\"", "comment"}}},
        {"Swift", "#if DEBUG", {{"if", "keyword"}}},
        {"CSS", "a { b: 1 } // c", {{"1", "number"}}},
        {"CSS", "/* x */ .if { color: red }", {{"/* x */", "comment"}}},
        {"JSON", "{\"a\": // 1\n}", {{"\"a\"", "string"}, {"1", "number"}}},
        // Whole-word numbers.
        {"Rust",
         "0x1F 0b101 42 3.14 6.02e23 1E-5 x1 a2b 7_000 42u",
         {{"0x1F", "number"},
          {"0b101", "number"},
          {"42", "number"},
          {"3.14", "number"},
          {"6.02e23", "number"},
          {"1E-5", "number"}}},
        {"C / C++", "1.5.2 0x 0b2", {{"1.5", "number"}, {"2", "number"}}},
        // Keywords are case-sensitive whole words.
        {"Swift", "Self self SELF selfish", {{"Self", "keyword"}, {"self", "keyword"}}},
        {"Rust", "Self self", {{"Self", "keyword"}, {"self", "keyword"}}},
        {"Python",
         "True False None true self",
         {{"True", "keyword"}, {"False", "keyword"}, {"None", "keyword"}}},
        {"JSON", "[true, True, nullx]", {{"true", "keyword"}}},
        {"Shell",
         "if x; then fi # if",
         {{"if", "keyword"}, {"then", "keyword"}, {"fi", "keyword"}, {"# if", "comment"}}},
        // Precedence: what starts first wins; at one position comment, string, number, keyword.
        {"C / C++", "// \"not a string\"", {{"// \"not a string\"", "comment"}}},
        {"C / C++", "\"/* no */\" 1", {{"\"/* no */\"", "string"}, {"1", "number"}}},
        // Markup.
        // An apostrophe without a partner is plain text.
        {"HTML",
         "<p class=\"x\">Don't</p>",
         {{"<p", "keyword"},
          {"\"x\"", "string"},
          {">", "keyword"},
          {"</p", "keyword"},
          {">", "keyword"}}},
        {"HTML",
         "<p>it's\nmany 'x'</p>",
         {{"<p", "keyword"},
          {">", "keyword"},
          {"'s\nmany '", "string"},
          {"</p", "keyword"},
          {">", "keyword"}}},
        {"XML",
         "<a/><!-- c --><b x='1'/>",
         {{"<a", "keyword"},
          {"/>", "keyword"},
          {"<!-- c -->", "comment"},
          {"<b", "keyword"},
          {"'1'", "string"},
          {"/>", "keyword"}}},
        {"HTML",
         "<br 42> <!-- open\n<p>",
         {{"<br", "keyword"}, {">", "keyword"}, {"<!-- open\n<p>", "comment"}}},
        // Markdown.
        {"Markdown",
         "# One\n###### Six\n####### Seven\n#NoSpace\n  # Indented",
         {{"# One", "keyword"}, {"###### Six", "keyword"}}},
        {"Markdown", "a **b** c **d\ne** `f` ``", {{"**b**", "keyword"}, {"`f`", "string"}}},
        {"Markdown",
         "```\ncode # not heading\n```\n```open\n",
         {{"```\ncode # not heading\n```", "string"}, {"```open\n", "string"}}},
        {"Markdown", "<!-- c --> it's", {{"<!-- c -->", "comment"}}},
    };
    // Each case compares the whole span list; the message prints the language and text.
    for (const Case& c : cases) {
        EXPECT_EQ(coloured(c.text, QString::fromUtf8(c.language)), c.spans)
            << c.language << ": " << c.text.toStdString();
    }
}

// Worked: "let " is units 0–3, the emoji 4–5 and " = " 6–8, so the string opens at 9 with quote,
// e, combining accent and quote, 4 units. The comment starts at 14: two slashes, a space and the
// two-unit emoji give 5. After the newline at 19, "var" starts at 20.
TEST(RegexHighlighter, LocationsCountUtf16Units) {
    // An emoji is two UTF-16 units; a decomposed accent is two characters.
    const QString text = QStringLiteral("let \U0001F600 = \"e\u0301\" // \U0001F600\nvar");
    const auto spans = regexHighlightSpans(text, QStringLiteral("Swift"));
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1].location, 9);
    EXPECT_EQ(spans[1].length, 4);
    EXPECT_EQ(spans[2].location, 14);
    EXPECT_EQ(spans[2].length, 5);
    EXPECT_EQ(spans[3].location, 20);
    EXPECT_EQ(spans[3].length, 3);
}

// Each sample's language must also be the one languageForFileURL picks for its file. The covered
// list must equal builtInLanguages, so a built-in language without a sample fails here.
TEST(RegexHighlighter, GoldenSamples) {
    const std::pair<const char*, const char*> samples[] = {
        {"sample.swift", "Swift"},   {"sample.py", "Python"}, {"sample.js", "JavaScript"},
        {"sample.ts", "TypeScript"}, {"sample.json", "JSON"}, {"sample.html", "HTML"},
        {"sample.xml", "XML"},       {"sample.css", "CSS"},   {"sample.cpp", "C / C++"},
        {"sample.rs", "Rust"},       {"sample.sh", "Shell"},  {"sample.md", "Markdown"},
    };
    QStringList covered;
    for (const auto& [name, language] : samples) {
        const QString path = dataFolder() + u'/' + QString::fromUtf8(name);
        QFile sample(path);
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(sample.readAll());
        ASSERT_EQ(languageForFileURL(QUrl::fromLocalFile(path)), QString::fromUtf8(language));
        covered.append(QString::fromUtf8(language));

        QFile golden(path + QStringLiteral(".spans"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << name;
        const QString expected = QString::fromUtf8(golden.readAll());
        const QString actual =
            goldenText(text, regexHighlightSpans(text, QString::fromUtf8(language)));
        if (actual != expected) {
            // Leave the actual spans beside the build for a diff.
            const QString out = QStringLiteral(QUORVEL_BINARY_DIR "/syntax-golden/") +
                                QString::fromUtf8(name) + QStringLiteral(".spans");
            QDir().mkpath(QFileInfo(out).path());
            QFile file(out);
            if (file.open(QIODevice::WriteOnly))
                file.write(actual.toUtf8());
            // value() returns an empty string past the end, so when one list is shorter the
            // missing side prints empty; line + 1 reports the line counting from one.
            const QStringList a = actual.split(u'\n'), e = expected.split(u'\n');
            qsizetype line = 0;
            while (line < a.size() && line < e.size() && a[line] == e[line])
                ++line;
            ADD_FAILURE() << name << ": first difference at line " << line + 1
                          << "\n  expected: " << e.value(line).toStdString()
                          << "\n  actual:   " << a.value(line).toStdString() << "\n  (all spans in "
                          << out.toStdString() << ")";
        }
    }
    covered.sort();
    QStringList all = builtInLanguages();
    all.sort();
    EXPECT_EQ(covered, all);
}

TEST(RegexHighlighter, SharedExpressionsAcrossThreads) {
    QFile sample(dataFolder() + QStringLiteral("/sample.cpp"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // Repeating the sample 20 times gives each scan enough work for the threads to overlap.
    const QString text = QString::fromUtf8(sample.readAll()).repeated(20);
    const auto reference = regexHighlightSpans(text, QStringLiteral("C / C++"));
    // results is sized before any thread starts, so each lambda's reference to its own element
    // stays valid; no two threads write the same element.
    std::vector<std::vector<HighlightSpan>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                result = regexHighlightSpans(text, QStringLiteral("C / C++"));
        });
    }
    // All threads are joined before results are read.
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, reference);
}

namespace {

// Joins every sample file except the golden .spans files; a file that cannot be opened is skipped.
QString allSamples() {
    QString all;
    for (const QFileInfo& info : QDir(dataFolder()).entryInfoList({QStringLiteral("sample.*")})) {
        if (info.suffix() == u"spans")
            continue;
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Pieces of code of every sample, cut at random and spliced with keywords next to
// the characters that make ICU's word boundaries subtle: non-ASCII letters and
// digits, combining marks, joiners, format characters, lone surrogates.
QString randomCode(std::mt19937& random, const QString& samples) {
    static const char16_t* const spices[] = {
        u"if",
        u"self",
        u"Self",
        u"let",
        u"fn",
        u"true",
        u"None",
        u"done",
        u"import",
        u"\u00E9",
        u"\u00E9if",
        u"if\u00E9",
        u"if\u0301",
        u"\u0301if",
        u"if\u200D",
        u"\u200Dif",
        u"\u200Cfor",
        u"\u200Bif",
        u"if\u200B",
        u"\u00ADin",
        u"in\u00AD",
        u"\uFEFFdo",
        u"if\uFEFF",
        u"\u0663if",
        u"if\u0663",
        u"_if",
        u"if_",
        u"if1",
        u"1if",
        u"\u017Fif",
        u"\u212Aif",
        u"\uFF49\uFF46",
        u"\U0001F600if",
        u"if\U0001F600",
        u"\U0001D400if",
        u"\xD800if",
        u"if\xDC00",
        u"\r\n",
        u"\u2028",
        u"\u0085",
        u" ",
        u"\n",
        u"\"",
        u"'",
        u"`",
        u"//",
        u"/*",
        u"*/",
        u"#",
        u"0x1F",
        u"3.14",
        u"\u0e01if",
        u"if\u0e31",
        u"\u093Fif",
        u"if\u20DD",
        u"\u2060if",
        u"a\u0345if",
    };
    // Builds 1–12 pieces. Each is either up to 80 units from a random start in samples or one
    // spice. mid clips at the end of samples, so a piece near the end comes out shorter. The start
    // range needs non-empty samples, which the caller asserts.
    std::uniform_int_distribution<int> pieces(1, 12);
    std::uniform_int_distribution<qsizetype> start(0, samples.size() - 1);
    std::uniform_int_distribution<qsizetype> length(0, 80);
    std::uniform_int_distribution<std::size_t> spice(0, std::size(spices) - 1);
    std::uniform_int_distribution<int> coin(0, 1);
    QString text;
    for (int n = pieces(random); n > 0; --n) {
        if (coin(random))
            text += samples.mid(start(random), length(random));
        else
            text += QString::fromUtf16(spices[spice(random)]);
    }
    return text;
}

} // namespace

// regexHighlightSpans scans a language's keywords apart from its other parts; the
// spans must be those of the plain scan of the whole expression.
TEST(RegexHighlighter, FastScanAgreesWithWholeExpression) {
    // Each language is checked on the full sample text first, then on 1500 random texts from a
    // fixed seed, so a failing text recurs on every run.
    const QString samples = allSamples();
    ASSERT_GT(samples.size(), 5000);
    int keywordSpans = 0;
    for (const QString& language : builtInLanguages()) {
        EXPECT_EQ(regexHighlightSpans(samples, language),
                  regexHighlightSpansOfWholeExpression(samples, language))
            << language.toStdString();
        std::mt19937 random(1216);
        for (int i = 0; i < 1500; ++i) {
            const QString text = randomCode(random, samples);
            const auto fast = regexHighlightSpans(text, language);
            const auto whole = regexHighlightSpansOfWholeExpression(text, language);
            // ASSERT stops at the first mismatch; the text is printed escaped so line breaks and
            // tabs show.
            ASSERT_EQ(fast, whole) << language.toStdString() << ": " << escaped(text).toStdString();
            for (const HighlightSpan& span : whole)
                keywordSpans += span.role == Role::keyword;
        }
    }
    // The keyword count across all languages shows the random texts actually reach keywords, not
    // just strings and comments.
    EXPECT_GT(keywordSpans, 10000);
}

// A quoted string far longer than ICU's default backtracking stack allows still ends
// where it should, and the text after it is coloured.
TEST(RegexHighlighter, VeryLongStringsDoNotStopTheScan) {
    struct Case {
        const char* language;
        QString text;
        // Units after the last number span: JSON's "1" is followed by "}", giving 1; C's "2" by
        // ";", giving 1; JavaScript's "2" ends the text, giving 0.
        qsizetype unitsAfterLastNumber;
    };
    const Case cases[] = {
        {"JSON", "{\"data\": \"" + QString(300000, u'A') + "\", \"n\": 1}", 1},
        {"C / C++", "s = \"" + QString(300000, u'\\') + "\"; int b = 2;", 1},
        {"JavaScript", "a = `" + QString(300000, u'x') + "` + 2", 0},
    };
    for (const Case& c : cases) {
        const QString language = QString::fromUtf8(c.language);
        // Both the fast scan and the whole-expression scan must get past the long string.
        for (const auto& spans : {regexHighlightSpans(c.text, language),
                                  regexHighlightSpansOfWholeExpression(c.text, language)}) {
            ASSERT_FALSE(spans.empty()) << c.language;
            EXPECT_EQ(spans.back().role, Role::number) << c.language;
            EXPECT_EQ(spans.back().end(), c.text.size() - c.unitsAfterLastNumber) << c.language;
            const auto longest = std::max_element(
                spans.begin(), spans.end(),
                [](const HighlightSpan& a, const HighlightSpan& b) { return a.length < b.length; });
            EXPECT_EQ(longest->role, Role::string) << c.language;
            EXPECT_GT(longest->length, 300000) << c.language;
        }
    }
}
