// RTF reading and writing of about 1 MB of mixed formatting, against the
// same content as HTML through QTextDocument's own setHtml and toHtml,
// measured in the same run. Targets: reading within 3x setHtml, writing
// within 2x toHtml. The ratios are printed after the table.

#include "documents/RtfReader.h"
#include "documents/RtfWriter.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Paragraphs of prose with bold, italic, underline, colour, highlight, other
// fonts and sizes, other scripts, list markers, alignments and indents.
std::unique_ptr<QTextDocument> mixedDocument(qsizetype targetRtfBytes) {
    // Paragraphs cycle through six layouts until writeRtf's output reaches targetRtfBytes. The
    // size is checked only every 50 paragraphs because each check serialises the whole document,
    // so the result can overshoot the target by up to 50 paragraphs.
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    // Each run format copies body and changes one or two properties, so neighbouring runs differ
    // only in those. heading starts from bold and raises the size to 18.
    QTextCharFormat body;
    body.setFontFamilies({QStringLiteral("DejaVu Sans")});
    body.setFontPointSize(12);
    QTextCharFormat bold = body;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = body;
    italic.setFontItalic(true);
    QTextCharFormat underline = body;
    underline.setFontUnderline(true);
    QTextCharFormat red = body;
    red.setForeground(QColor(200, 30, 30));
    QTextCharFormat highlight = body;
    highlight.setBackground(QColor(255, 240, 0));
    QTextCharFormat mono = body;
    mono.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
    mono.setFontPointSize(11);
    QTextCharFormat heading = bold;
    heading.setFontPointSize(18);

    const QString prose = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the committee reviews the "
        "quarterly figures and drafts a reply. ");
    // The foreign run adds characters outside ASCII from several scripts, which the RTF writer has
    // to escape.
    const QString foreign =
        QStringLiteral("caf\u00e9 na\u00efve \u20ac5 \u0416\u0443\u0440\u043d\u0430\u043b "
                       "\u65e5\u672c\u8a9e ");
    int paragraph = 0;
    bool first = true;
    while (true) {
        QTextBlockFormat block;
        // paragraph % 6 picks the block format: 0 is centred, 1 justified, 2 and 3 get a hanging
        // indent (left margin 24, first line -12), 4 is right-aligned and 5 gets a bottom margin
        // of 6.
        switch (paragraph % 6) {
        case 0:
            block.setAlignment(Qt::AlignHCenter);
            break;
        case 1:
            block.setAlignment(Qt::AlignJustify);
            break;
        case 2:
        case 3:
            block.setLeftMargin(24);
            block.setTextIndent(-12);
            break;
        case 4:
            block.setAlignment(Qt::AlignRight);
            break;
        default:
            block.setBottomMargin(6);
            break;
        }
        // An empty QTextDocument already holds one block. The first paragraph formats that block
        // instead of inserting a new one, which would leave an empty paragraph at the start.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block, body);
        first = false;
        // Case 0 writes a heading numbered paragraph / 6 + 1, so paragraph 12 gives "Section 3".
        // Cases 2 and 3 start with a typed bullet or "2. " as plain text, not a Qt list, and all
        // other cases get the long mixed run.
        switch (paragraph % 6) {
        case 0:
            cursor.insertText(QStringLiteral("Section %1").arg(paragraph / 6 + 1), heading);
            break;
        case 2:
        case 3:
            cursor.insertText(
                paragraph % 6 == 2 ? QStringLiteral("\u2022 ") : QStringLiteral("2. "), body);
            cursor.insertText(prose, body);
            cursor.insertText(QStringLiteral("important"), bold);
            cursor.insertText(QStringLiteral(" point."), body);
            break;
        default:
            cursor.insertText(prose, body);
            cursor.insertText(QStringLiteral("emphasised words"), italic);
            cursor.insertText(QStringLiteral(" and "), body);
            cursor.insertText(QStringLiteral("underlined ones"), underline);
            cursor.insertText(QStringLiteral(", a "), body);
            cursor.insertText(QStringLiteral("red warning"), red);
            cursor.insertText(QStringLiteral(", a "), body);
            cursor.insertText(QStringLiteral("highlighted phrase"), highlight);
            cursor.insertText(QStringLiteral(", some "), body);
            cursor.insertText(QStringLiteral("code()"), mono);
            cursor.insertText(QStringLiteral(" and "), body);
            cursor.insertText(foreign, body);
            cursor.insertText(prose, body);
            break;
        }
        ++paragraph;
        // The && short-circuits, so writeRtf runs only at paragraphs 50, 100, 150 and so on.
        if (paragraph % 50 == 0 && writeRtf(*document).size() >= targetRtfBytes)
            break;
    }
    return document;
}

struct Fixture {
    // Members are initialised in declaration order, so document must stay declared before rtf and
    // html, which both read it.
    std::unique_ptr<QTextDocument> document = mixedDocument(1 << 20);
    QByteArray rtf = writeRtf(*document);
    QString html = document->toHtml();
};

// The static is built on the first call, which is the fprintf in main, before any benchmark is
// timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// A fresh QTextDocument is made each iteration in both read benchmarks, so its construction weighs
// on each side equally. A true result from readRtf is treated as a failure.
void readRtfBenchmark(benchmark::State& state) {
    const QByteArray& rtf = fixture().rtf;
    for (auto _ : state) {
        QTextDocument document;
        if (readRtf(rtf, document))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    // The counter records the input size, and setHtmlBenchmark records the UTF-8 size of its HTML,
    // so the two inputs can be compared.
    state.counters["bytes"] = double(rtf.size());
}

void setHtmlBenchmark(benchmark::State& state) {
    const QString& html = fixture().html;
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(html);
        benchmark::DoNotOptimize(document.characterCount());
    }
    // The HTML is encoded after the loop, so the encoding is not timed.
    state.counters["bytes"] = double(html.toUtf8().size());
}

void writeRtfBenchmark(benchmark::State& state) {
    const QTextDocument& document = *fixture().document;
    // Each iteration writes the same unchanged document.
    for (auto _ : state)
        benchmark::DoNotOptimize(writeRtf(document));
}

void toHtmlBenchmark(benchmark::State& state) {
    const QTextDocument& document = *fixture().document;
    for (auto _ : state)
        benchmark::DoNotOptimize(document.toHtml());
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    // Qt gets a fixed argv holding only a program name, which leaves argc and argv untouched for
    // benchmark::Initialize. qtArgc lives as long as app because both are in main's scope.
    int qtArgc = 1;
    char name[] = "bench_rtf";
    char* qtArgv[] = {name, nullptr};
    // QTextDocument's fonts and layout need a QGuiApplication to exist before the fixture is
    // built.
    QGuiApplication app(qtArgc, qtArgv);

    benchmark::RegisterBenchmark("read/rtf", readRtfBenchmark)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read/setHtml", setHtmlBenchmark)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("write/rtf", writeRtfBenchmark)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("write/toHtml", toHtmlBenchmark)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // This first fixture() call builds the document, its RTF and its HTML outside timing.
    std::fprintf(stderr, "RTF %lld bytes, HTML %lld characters, %d paragraphs\n",
                 static_cast<long long>(fixture().rtf.size()),
                 static_cast<long long>(fixture().html.size()), fixture().document->blockCount());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The limit is 3 for reading and 2 for writing. For example, read/rtf at 45 ms against setHtml
    // at 20 ms gives 2.25, which is ok.
    auto ratio = [&](const char* ours, const char* reference, double limit) {
        if (const auto r = reporter.ratio(ours, reference))
            std::printf("%-10s / %-13s = %.2f (target at most %.0f) %s\n", ours, reference, *r,
                        limit, *r <= limit ? "ok" : "TOO SLOW");
    };
    ratio("read/rtf", "read/setHtml", 3);
    ratio("write/rtf", "write/toHtml", 2);
    benchmark::Shutdown();
    return 0;
}
