// The longest bracket search: a bracket whose partner is missing, in a text of
// 8 M UTF-16 units of C++ (about 180,000 lines), so the search reads as far as it
// may and gives up. Measured for 250,000 characters (BracketMatching's
// ScanLimit) and a million without the question "is this position in a
// comment or string", and at ScanLimit with it answered from a sorted list of
// spans as the highlight scheduler answers it; against a bare loop over the
// same ScanLimit characters of a QString that counts brackets. The program
// prints the time of each and the ratio to the bare loop.
#include "editor/BracketMatching.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QString Line = QStringLiteral("    value = call(a, b[0], \"x\") + 1; // comment\n");

const QString& text() {
    static const QString t = [] {
        // Every line's brackets pair up, so the first "(" finds no partner.
        QString out = QStringLiteral("(\n");
        while (out.size() < 8 * 1024 * 1024)
            out += Line;
        return out;
    }();
    return t;
}

QTextDocument& document() {
    static QTextDocument* d = new QTextDocument(text());
    return *d;
}

// The string and the comment of every line, in order.
const std::vector<std::pair<int, int>>& spans() {
    static const std::vector<std::pair<int, int>> s = [] {
        std::vector<std::pair<int, int>> out;
        const int string = int(Line.indexOf(u'"'));
        const int comment = int(Line.indexOf(QStringLiteral("//")));
        for (int start = 2; start + Line.size() <= text().size(); start += int(Line.size())) {
            out.emplace_back(start + string, start + string + 3);
            out.emplace_back(start + comment, start + int(Line.size()) - 1);
        }
        return out;
    }();
    return s;
}

bool quiet(int position) {
    const auto& s = spans();
    auto it =
        std::upper_bound(s.begin(), s.end(), position,
                         [](int p, const std::pair<int, int>& span) { return p < span.first; });
    return it != s.begin() && position < std::prev(it)->second;
}

void Unmatched(benchmark::State& state) {
    QTextDocument& d = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(BracketMatching::matchAt(d, 1, {}, int(state.range(0))));
}
BENCHMARK(Unmatched)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void UnmatchedQuiet(benchmark::State& state) {
    QTextDocument& d = document();
    spans();
    const BracketMatching::Quiet q = quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(BracketMatching::matchAt(d, 1, q));
}
BENCHMARK(UnmatchedQuiet)->Unit(benchmark::kMillisecond);

void BareLoop(benchmark::State& state) {
    const QString& t = text();
    for (auto _ : state) {
        int depth = 0;
        for (int i = 1; i <= BracketMatching::ScanLimit; ++i) {
            const QChar c = t[i];
            depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        }
        benchmark::DoNotOptimize(depth);
    }
}
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    QGuiApplication app(argc, argv);
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    std::printf("\n%-18s %-10s %8s\n", "measured", "reference", "ratio");
    for (const char* measured : {"Unmatched/250000", "Unmatched/1000000", "UnmatchedQuiet"})
        if (const auto ratio = reporter.ratio(measured, "BareLoop"))
            std::printf("%-18s %-10s %8.2f\n", measured, "BareLoop", *ratio);
    benchmark::Shutdown();
    return 0;
}
