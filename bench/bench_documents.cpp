// Document decoding and the hexadecimal codec against plain references in the
// same run. At the end the program prints each ratio with its goal:
//
//   AutomaticReadUtf8 / FromUtf8Utf8        50 MB of UTF-8 (mostly ASCII with
//                                           accented and CJK text) through
//                                           decodeDocumentText, control scan
//                                           included; goal at most 2.
//   AutomaticReadLatin1 / FromUtf8Latin1    50 MB of Latin-1 text that fails
//                                           UTF-8 and falls back to
//                                           Windows-1252; goal at most 3.
//   RenderHex / RenderReference             2 MiB of bytes; the reference
//                                           allocates the same output once,
//                                           copies the bytes and loops over
//                                           them; goal at most 4.
//   ParseHex / ParseReference               the 6,291,455 characters of that
//                                           rendering; goal at most 4.
//   FillDocument / FillReference            a million lines of 20 characters
//                                           (CR LF breaks, kept) into a text
//                                           document, against Qt's own
//                                           setPlainText of the same text
//                                           (which keeps no break kinds);
//                                           goal at most 1.5.
#include "documents/DocumentReading.h"
#include "documents/DocumentText.h"
#include "documents/HexText.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QGuiApplication>
#include <QString>
#include <QTextDocument>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

// Decimal megabytes: 50,000,000 bytes, the size each generated text reaches or just passes.
constexpr qsizetype fiftyMegabytes = 50 * 1000 * 1000;

// Built once on first use: one line with accented and CJK text, then four ASCII lines, repeated
// until the size reaches fifty million bytes. The loop checks the size only after a whole group,
// so the result ends slightly over the limit.
const QByteArray& utf8Text() {
    static const QByteArray bytes = [] {
        const QByteArray line =
            QStringLiteral("    let résumé = \"naïve café\"; // 日本語のコメント and "
                           "plain ASCII words for the usual source file\n")
                .toUtf8();
        const QByteArray ascii("    return computeSomething(value, other) + 42; // ok\n");
        QByteArray out;
        out.reserve(fiftyMegabytes + 256);
        while (out.size() < fiftyMegabytes) {
            out += line;
            for (int i = 0; i < 4; ++i)
                out += ascii;
        }
        return out;
    }();
    return bytes;
}

const QByteArray& latin1Text() {
    static const QByteArray bytes = [] {
        // The literal is split after the escape before "e" because a hex escape would otherwise
        // swallow the following hex digit "e". The high bytes are not valid UTF-8, so automatic
        // decoding has to fall back.
        const QByteArray line("Le cafe de la gare, d\xE9j\xE0 ferm\xE9, a vu na\xEEtre l'id\xE9"
                              "e; \xA9 2024 \xB1 5\xB0, fa\xE7ons et r\xEAves.\n");
        QByteArray out;
        out.reserve(fiftyMegabytes + 256);
        while (out.size() < fiftyMegabytes)
            out += line;
        return out;
    }();
    return bytes;
}

// hexByteLimit bytes from a fixed seed, so every run renders and parses the same input; char()
// keeps the low eight bits of each 32-bit draw.
const QByteArray& randomBytes() {
    static const QByteArray bytes = [] {
        QByteArray out(hexByteLimit, Qt::Uninitialized);
        std::mt19937 random(42);
        for (char& c : out)
            c = char(random());
        return out;
    }();
    return bytes;
}

// Made once so ParseHex times parsing alone. value() expects rendering of hexByteLimit bytes to
// succeed. For 2 MiB this gives 2,097,152 × 3 − 1 = 6,291,455 characters.
const QString& renderedHex() {
    static const QString text = renderHex(randomBytes()).value();
    return text;
}

void AutomaticReadUtf8(benchmark::State& state) {
    for (auto _ : state) {
        // No encoding is passed, so decodeDocumentText detects it itself. The run is rejected
        // unless detection picks UTF-8.
        auto result = decodeDocumentText(utf8Text(), std::nullopt);
        if (!result.ok() || result->encoding.encoding != StringEncoding::UTF8)
            state.SkipWithError("not read as UTF-8");
        benchmark::DoNotOptimize(result);
    }
    // Reports throughput in bytes per second alongside the time per iteration.
    state.SetBytesProcessed(state.iterations() * utf8Text().size());
}

// The reference does a plain conversion with no detection and no control scan.
void FromUtf8Utf8(benchmark::State& state) {
    for (auto _ : state) {
        QString text = QString::fromUtf8(utf8Text());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * utf8Text().size());
}

void AutomaticReadLatin1(benchmark::State& state) {
    for (auto _ : state) {
        auto result = decodeDocumentText(latin1Text(), std::nullopt);
        // For this text, detection must end in Windows-1252.
        if (!result.ok() || result->encoding.encoding != StringEncoding::WindowsCP1252)
            state.SkipWithError("not read as Windows-1252");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * latin1Text().size());
}

void FromUtf8Latin1(benchmark::State& state) {
    for (auto _ : state) {
        // fromUtf8 does not fail on the invalid bytes; it replaces them, so the reference stays a
        // single pass.
        QString text = QString::fromUtf8(latin1Text());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * latin1Text().size());
}

void RenderHex(benchmark::State& state) {
    for (auto _ : state) {
        auto text = renderHex(randomBytes());
        benchmark::DoNotOptimize(text);
    }
}

// Output of the same size allocated once, the input copied and looped over.
void RenderReference(benchmark::State& state) {
    const QByteArray& bytes = randomBytes();
    for (auto _ : state) {
        // Two digits and a separator per byte, minus the last separator: the same length renderHex
        // produces.
        QString out(bytes.size() * 3 - 1, Qt::Uninitialized);
        // Fills only part of the buffer; the copy and the summing loop touch the memory a
        // rendering would read and write.
        std::memcpy(out.data(), bytes.constData(), size_t(bytes.size()));
        unsigned sum = 0;
        for (const char c : bytes)
            sum += static_cast<unsigned char>(c);
        // Both results are handed to DoNotOptimize so the loop and the allocation are not removed.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(out);
    }
}

void ParseHex(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = parseHex(renderedHex());
        if (!bytes.ok())
            state.SkipWithError("hex did not parse");
        benchmark::DoNotOptimize(bytes);
    }
}

void ParseReference(benchmark::State& state) {
    const QString& text = renderedHex();
    for (auto _ : state) {
        // As large as the parse result. The copy reads the first hexByteLimit bytes of the text's
        // UTF-16 data, which is twice as long as the text, so it stays in bounds.
        QByteArray out(hexByteLimit, Qt::Uninitialized);
        std::memcpy(out.data(), text.constData(), size_t(out.size()));
        unsigned sum = 0;
        for (const QChar c : text)
            sum += c.unicode();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(out);
    }
}

const QString& millionLines() {
    static const QString text = [] {
        QString out;
        for (int i = 0; i < 1000000; ++i)
            out += QStringLiteral("line %1").arg(i, 13, 10, QLatin1Char('.')) + u"\r\n";
        return out;
    }();
    return text;
}

// The documents are destroyed outside the timed part.
void FillDocument(benchmark::State& state) {
    for (auto _ : state) {
        auto document = std::make_unique<QTextDocument>();
        // Unlike setPlainText in FillReference, this keeps each line break's kind.
        setDocumentPlainText(*document, millionLines());
        // Destroying a million-block document would otherwise count toward the time.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

void FillReference(benchmark::State& state) {
    for (auto _ : state) {
        auto document = std::make_unique<QTextDocument>();
        document->setPlainText(millionLines());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

// Each reference is registered just before the benchmark it is compared with.
BENCHMARK(FromUtf8Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(AutomaticReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(FromUtf8Latin1)->Unit(benchmark::kMillisecond);
BENCHMARK(AutomaticReadLatin1)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderReference)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderHex)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseReference)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseHex)->Unit(benchmark::kMillisecond);
// UseRealTime appends "/real_time" to the names, which is why the table in main uses those names.
BENCHMARK(FillReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FillDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    QGuiApplication app(argc, argv); // the default text attributes' font
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    const struct {
        const char* measured;
        const char* reference;
        double goal;
    } ratios[] = {
        {"AutomaticReadUtf8", "FromUtf8Utf8", 2.0},
        {"AutomaticReadLatin1", "FromUtf8Latin1", 3.0},
        {"RenderHex", "RenderReference", 4.0},
        {"ParseHex", "ParseReference", 4.0},
        {"FillDocument/real_time", "FillReference/real_time", 1.5},
    };
    std::printf("\n%-22s %-18s %8s %6s\n", "measured", "reference", "ratio", "goal");
    for (const auto& r : ratios) {
        // ratio is empty when either benchmark was filtered out, failed or reported no time; that
        // row is then left out.
        if (const auto ratio = reporter.ratio(r.measured, r.reference))
            std::printf("%-22s %-18s %8.2f %6.1f %s\n", r.measured, r.reference, *ratio, r.goal,
                        *ratio <= r.goal ? "ok" : "OVER");
    }
    // Only after the ratios have been read, since they come from the reporter's stored times.
    benchmark::Shutdown();
    return 0;
}
