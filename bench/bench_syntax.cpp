// Speed of the built-in highlighter and of content detection.
//
// BM_RegexHighlightSpans/<language>: regexHighlightSpans over 65,536 UTF-16 units of
// the language's sample (tests/syntax/data), repeated. The goal for the whole
// synchronous pass at this size is 8 ms. Each also reports `vs_reference`: its time
// over the time of one ICU scan for \w+ over the same text, measured in the same run.
// BM_WholeExpressionScan/<language>: the same spans from the plain scan of the
// language's whole expression, which regexHighlightSpans avoids for keywords.
//
// BM_DetectLanguage/<case>: detectLanguageFromContent on texts whose 8,192-character
// head matches no rule (all rules searched), matches late, is a run of blank lines, or
// is 500 lines that start with "Select" and hold no FROM; the _as_written cases search
// the same heads with the rules as written.

#include "syntax/LanguageCatalog.h"
#include "syntax/LanguageDetection.h"
#include "syntax/RegexHighlighter.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <unicode/regex.h>

#include <chrono>
#include <memory>

namespace {

constexpr qsizetype highlightLength = 65536;

// The sample's text before its trailing constructs that never close (the lines from
// the last one that mentions UNCLOSED), so that repeating it stays ordinary code.
QString sampleBody(const QString& file) {
    QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/") + file);
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(sample.readAll());
    const qsizetype marker = text.lastIndexOf(QStringLiteral("UNCLOSED"));
    if (marker >= 0)
        text.truncate(text.lastIndexOf(u'\n', marker) + 1);
    return text;
}

QString repeatedTo(const QString& unit, qsizetype length) {
    if (unit.isEmpty())
        return {};
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

// One ICU pass over `text` that finds every word: the reference for the ratios.
double referenceSeconds(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString(u"\\w+"), 0, parseError, status));
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                   int32_t(text.size()));
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        int count = 0;
        while (matcher->find(status))
            ++count;
        benchmark::DoNotOptimize(count);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void highlight(benchmark::State& state, const QString& file, const QString& language,
               bool wholeExpression) {
    const QString text = repeatedTo(sampleBody(file), highlightLength);
    if (text.size() != highlightLength) {
        state.SkipWithError("sample missing");
        return;
    }
    const double reference = referenceSeconds(text);
    std::size_t spans = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = wholeExpression ? regexHighlightSpansOfWholeExpression(text, language)
                                            : regexHighlightSpans(text, language);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        spans = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["spans"] = double(spans);
    state.counters["vs_reference"] = seconds / double(state.iterations()) / reference;
}

void detect(benchmark::State& state, const QString& text, const QString& expected, RuleForm form) {
    if (detectLanguageFromContent(text) != expected) {
        state.SkipWithError("unexpected language");
        return;
    }
    for (auto _ : state) {
        if (form == RuleForm::search) {
            benchmark::DoNotOptimize(detectLanguageFromContent(text));
        } else {
            // The same rules as written, in order, on the same head.
            for (const ContentRule& rule : contentRules()) {
                if (contentRuleMatches(rule.number, text, RuleForm::asWritten))
                    break;
            }
        }
    }
}

QString prose() {
    return repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog, again and "
                                     "again; nothing here looks like code at all.\n"),
                      65536);
}

void registerAll() {
    const std::pair<const char*, const char*> samples[] = {
        {"sample.swift", "Swift"},   {"sample.py", "Python"}, {"sample.js", "JavaScript"},
        {"sample.ts", "TypeScript"}, {"sample.json", "JSON"}, {"sample.html", "HTML"},
        {"sample.xml", "XML"},       {"sample.css", "CSS"},   {"sample.cpp", "C / C++"},
        {"sample.rs", "Rust"},       {"sample.sh", "Shell"},  {"sample.md", "Markdown"},
    };
    for (const auto& [file, language] : samples) {
        const QString f = QString::fromUtf8(file), l = QString::fromUtf8(language);
        benchmark::RegisterBenchmark(("BM_RegexHighlightSpans/" + std::string(language)).c_str(),
                                     [f, l](benchmark::State& s) { highlight(s, f, l, false); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [file, language] : samples) {
        const QString f = QString::fromUtf8(file), l = QString::fromUtf8(language);
        benchmark::RegisterBenchmark(("BM_WholeExpressionScan/" + std::string(language)).c_str(),
                                     [f, l](benchmark::State& s) { highlight(s, f, l, true); })
            ->Unit(benchmark::kMillisecond);
    }

    const QString noSignature = prose();
    const QString lateSignature =
        repeatedTo(noSignature, 8000) + QStringLiteral("\nprint(\"late\")\n") + noSignature;
    const QString blankLines = QStringLiteral("a") + QString(8000, u'\n') + QStringLiteral("b");
    const QString fewBlankLines = QStringLiteral("a") + QString(1000, u'\n') + QStringLiteral("b");
    const QString longLine = QStringLiteral("a\n") + QString(8000, u'x') + QStringLiteral("{");
    const QString selectLines = QStringLiteral("Select this one\n").repeated(500);
    struct DetectCase {
        const char* name;
        QString text;
        const char* language;
        RuleForm form;
    };
    const DetectCase cases[] = {
        {"no_signature", noSignature, "Plain Text", RuleForm::search},
        {"late_signature", lateSignature, "Python", RuleForm::search},
        {"8000_blank_lines", blankLines, "Plain Text", RuleForm::search},
        {"1000_blank_lines", fewBlankLines, "Plain Text", RuleForm::search},
        {"1000_blank_lines_as_written", fewBlankLines, "Plain Text", RuleForm::asWritten},
        {"8000_char_line", longLine, "Plain Text", RuleForm::search},
        {"8000_char_line_as_written", longLine, "Plain Text", RuleForm::asWritten},
        {"500_select_lines", selectLines, "Plain Text", RuleForm::search},
        {"500_select_lines_as_written", selectLines, "Plain Text", RuleForm::asWritten},
    };
    for (const DetectCase& c : cases) {
        const QString text = c.text, language = QString::fromUtf8(c.language);
        const RuleForm form = c.form;
        benchmark::RegisterBenchmark(
            ("BM_DetectLanguage/" + std::string(c.name)).c_str(),
            [text, language, form](benchmark::State& s) { detect(s, text, language, form); })
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
