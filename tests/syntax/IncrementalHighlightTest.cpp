#include <gtest/gtest.h>

#include "syntax/IncrementalHighlight.h"
#include "syntax/RegexHighlighter.h"

#include "SyntaxTestSupport.h"

#include <random>

namespace {

QString sample(const char* name) {
    return syntaxSample(QString::fromUtf8(name));
}

const std::pair<const char*, const char*> samples[] = {
    {"sample.swift", "Swift"},   {"sample.py", "Python"}, {"sample.js", "JavaScript"},
    {"sample.ts", "TypeScript"}, {"sample.json", "JSON"}, {"sample.html", "HTML"},
    {"sample.xml", "XML"},       {"sample.css", "CSS"},   {"sample.cpp", "C / C++"},
    {"sample.rs", "Rust"},       {"sample.sh", "Shell"},  {"sample.md", "Markdown"},
};

// What edits type: the openers and closers of every language's comments and
// strings, line breaks of every kind, keywords, numbers, and the characters that
// make word boundaries subtle.
const char16_t* const snippets[] = {
    u"\"",     u"'",      u"`",      u"\"\"\"",     u"'''",     u"```",     u"/*",      u"*/",
    u"//",     u"#",      u"# ",     u"<!--",       u"-->",     u"**",      u"\\",      u"\\\n",
    u"\n",     u"\n\n",   u"\r\n",   u"\r",         u"\u2028",  u"\u0085",  u" ",       u"\t",
    u"if",     u"while",  u"return", u"let",        u"fn",      u"self",    u"None",    u"done",
    u"true",   u"0",      u"7",      u"0x1F",       u"3.14e+5", u"1.",      u"e",       u"x",
    u"_",      u"<a>",    u"</b>",   u"/>",         u"=\"v\"",  u"\u0301",  u"\u00E9",  u"\u200D",
    u"\xD800", u"\u00AD", u"\uFEFF", u"\U0001F600", u"\u0663",  u"\"abc\"", u"/* c */", u"// c\n",
    u"#{",     u"${a}",   u"{",      u"}",
};

struct RandomEdits {
    std::mt19937 random;
    QString source; // the sample, for pieces of real code

    QString snippet() {
        std::uniform_int_distribution<int> kind(0, 3);
        if (kind(random) == 0 && !source.isEmpty()) {
            std::uniform_int_distribution<qsizetype> from(0, source.size() - 1);
            std::uniform_int_distribution<qsizetype> length(1, 120);
            return source.mid(from(random), length(random));
        }
        std::uniform_int_distribution<std::size_t> pick(0, std::size(snippets) - 1);
        QString text;
        std::uniform_int_distribution<int> count(1, 3);
        for (int n = count(random); n > 0; --n)
            text += QString::fromUtf16(snippets[pick(random)]);
        return text;
    }

    // An insertion, deletion or replacement somewhere in `text`.
    TextChange apply(QString& text) {
        std::uniform_int_distribution<qsizetype> at(0, text.size());
        const qsizetype position = at(random);
        std::uniform_int_distribution<int> kind(0, 9);
        const int k = kind(random);
        qsizetype removed = 0;
        if (k >= 6) {
            std::uniform_int_distribution<qsizetype> length(0, k == 9 ? 400 : 12);
            removed = std::min(length(random), text.size() - position);
        }
        const QString added = k == 8 ? QString() : snippet();
        text.replace(position, removed, added);
        return TextChange{position, removed, added.size()};
    }
};

} // namespace

// Thousands of random edits to every sample, each coloured from the spans before it
// (which were themselves coloured incrementally): the spans must be those of the
// whole scan of the new text, and most edits must be coloured by rescanning only a
// small part of it.
TEST(IncrementalHighlight, RandomEditsGiveTheWholeScansSpans) {
    for (const auto& [name, languageName] : samples) {
        const QString language = QString::fromUtf8(languageName);
        const QString original = sample(name);
        ASSERT_FALSE(original.isEmpty()) << name;
        RandomEdits edits{std::mt19937(1217), original};
        int local = 0;
        int total = 0;
        for (int round = 0; round < 6; ++round) {
            QString text = original.repeated(3);
            std::vector<HighlightSpan> spans = regexHighlightSpans(text, language);
            for (int i = 0; i < 600; ++i) {
                const qsizetype oldLength = text.size();
                const QString before = text;
                const TextChange edit = edits.apply(text);
                IncrementalScanReport report;
                std::vector<HighlightSpan> next =
                    incrementalHighlightSpans(oldLength, spans, edit, text, language, &report);
                const std::vector<HighlightSpan> whole = regexHighlightSpans(text, language);
                ASSERT_EQ(next, whole)
                    << name << " edit " << i << " at " << edit.position << " -" << edit.removed
                    << " +" << edit.added << "\nbefore: " << before.toStdString()
                    << "\nafter: " << text.toStdString();
                ++total;
                if (!report.wholeScan && report.rescanTo - report.rescanFrom < text.size() / 4)
                    ++local;
                spans = std::move(next);
                if (text.size() > 4 * original.size() + 2000)
                    break;
            }
        }
        if (language == u"HTML" || language == u"XML")
            EXPECT_EQ(local, 0) << name;
        else
            EXPECT_GT(local, total / 4) << name << ": " << local << " of " << total;
    }
}

// Texts so long that the matcher's stack allowance is at its largest are
// followed around edits too, with the spans of a whole scan; between the
// default and the largest allowance a change of length means a whole scan.
TEST(IncrementalHighlight, LongTextsAreFollowedWhereTheStackAllowanceIsFixed) {
    const QString language = QString::fromUtf16(u"C / C++");
    const QString original = sample("sample.cpp");
    QString text = original.repeated(int(2'900'000 / original.size()) + 1);
    ASSERT_EQ(regexStackLimit(text.size()), regexStackLimit(text.size() + 1'000'000));
    std::vector<HighlightSpan> spans = regexHighlightSpans(text, language);
    RandomEdits edits{std::mt19937(1218), original};
    for (int i = 0; i < 4; ++i) {
        const qsizetype oldLength = text.size();
        // The last edit opens a comment near the start that reaches far.
        const TextChange edit = i < 3 ? edits.apply(text) : TextChange{100, 0, 2};
        if (i == 3)
            text.insert(100, QStringLiteral("/*"));
        IncrementalScanReport report;
        std::vector<HighlightSpan> next =
            incrementalHighlightSpans(oldLength, spans, edit, text, language, &report);
        ASSERT_EQ(next, regexHighlightSpans(text, language)) << "edit " << i;
        EXPECT_FALSE(report.wholeScan) << "edit " << i;
        spans = std::move(next);
    }

    EXPECT_TRUE(rescansAroundEdits(language, 87'000, 87'001));
    EXPECT_FALSE(rescansAroundEdits(language, 500'000, 500'001));
    EXPECT_TRUE(rescansAroundEdits(language, 500'000, 500'000));
    EXPECT_TRUE(rescansAroundEdits(language, 3'000'000, 2'900'000));
}

// Edits whose effect reaches far from where they are made, and edits at the ends.
TEST(IncrementalHighlight, FarReachingEdits) {
    const QString code = sample("sample.cpp").repeated(2);
    const QString python = sample("sample.py").repeated(2);
    const QString markdown = sample("sample.md").repeated(2);
    struct Case {
        const char* what;
        QString language;
        QString text;
        TextChange edit;
        QString added;
    };
    const qsizetype middle = code.indexOf(u'\n', code.size() / 2) + 1;
    const Case cases[] = {
        {"block comment opened",
         QString::fromUtf16(u"C / C++"),
         code,
         {middle, 0, 2},
         QString::fromUtf16(u"/*")},
        {"block comment opened at the start",
         QString::fromUtf16(u"C / C++"),
         code,
         {0, 0, 2},
         QString::fromUtf16(u"/*")},
        {"text appended",
         QString::fromUtf16(u"C / C++"),
         code,
         {code.size(), 0, 9},
         QString::fromUtf16(u"\nint x = 1")},
        {"everything removed",
         QString::fromUtf16(u"C / C++"),
         code,
         {0, code.size(), 0},
         QString()},
        {"everything replaced",
         QString::fromUtf16(u"C / C++"),
         code,
         {0, code.size(), 3},
         QString::fromUtf16(u"1;\n")},
        {"line feed removed", QString::fromUtf16(u"C / C++"), code, {middle - 1, 1, 0}, QString()},
        {"triple quote typed",
         QString::fromUtf16(u"Python"),
         python,
         {python.indexOf(u'\n') + 1, 0, 3},
         QString::fromUtf16(u"\"\"\"")},
        {"code fence typed",
         QString::fromUtf16(u"Markdown"),
         markdown,
         {markdown.indexOf(u'\n') + 1, 0, 4},
         QString::fromUtf16(u"```\n")},
        {"heading mark before a line feed",
         QString::fromUtf16(u"Markdown"),
         QString::fromUtf16(u"a\n\nb\n"),
         {2, 0, 1},
         QString::fromUtf16(u"#")},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        const auto old = regexHighlightSpans(text, c.language);
        text.replace(c.edit.position, c.edit.removed, c.added);
        EXPECT_EQ(incrementalHighlightSpans(c.text.size(), old, c.edit, text, c.language),
                  regexHighlightSpans(text, c.language))
            << c.what;
    }
}

// An edit that does not fit the old length is not trusted: the text is scanned whole.
TEST(IncrementalHighlight, EditsThatDoNotFitScanWhole) {
    const QString text = sample("sample.cpp");
    const auto spans = regexHighlightSpans(text, QString::fromUtf16(u"C / C++"));
    for (const TextChange edit :
         {TextChange{0, 0, 5}, TextChange{-1, 0, 0}, TextChange{10, 0, 0}}) {
        IncrementalScanReport report;
        EXPECT_EQ(incrementalHighlightSpans(text.size() + 1, spans, edit, text,
                                            QString::fromUtf16(u"C / C++"), &report),
                  spans);
        EXPECT_TRUE(report.wholeScan);
    }
}

// The edit recovered from two texts turns the first into the second, and keeps as
// much of their common start and end as there is.
TEST(IncrementalHighlight, DifferingRange) {
    struct Case {
        QString before, after;
        qsizetype position, removed, added;
    };
    const Case cases[] = {
        {QString::fromUtf16(u"abc"), QString::fromUtf16(u"abc"), 3, 0, 0},
        {QString::fromUtf16(u"abc"), QString::fromUtf16(u"abXc"), 2, 0, 1},
        {QString::fromUtf16(u"aaa"), QString::fromUtf16(u"aaaa"), 3, 0, 1},
        {QString::fromUtf16(u"abc"), QString::fromUtf16(u""), 0, 3, 0},
        {QString::fromUtf16(u""), QString::fromUtf16(u"xy"), 0, 0, 2},
        {QString::fromUtf16(u"abcd"), QString::fromUtf16(u"aXYd"), 1, 2, 2},
        {QString::fromUtf16(u"abab"), QString::fromUtf16(u"ab"), 2, 2, 0},
    };
    for (const Case& c : cases) {
        const TextChange edit = differingRange(c.before, c.after);
        EXPECT_EQ(edit.position, c.position)
            << c.before.toStdString() << " " << c.after.toStdString();
        EXPECT_EQ(edit.removed, c.removed)
            << c.before.toStdString() << " " << c.after.toStdString();
        EXPECT_EQ(edit.added, c.added) << c.before.toStdString() << " " << c.after.toStdString();
    }
}
