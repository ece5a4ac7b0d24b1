// Streaming a child's output into the run console, against the same child
// writing into /dev/null, measured in one run. Each child prints 50 MiB as
// fast as it can:
//
//   ShortLines   `yes`: two-byte lines
//   LongLines    fifty lines of one MiB each
//
// Console/<case> starts the command in a RunConsole shown on screen and waits
// until the console has shown its end; DevNull/<case> starts the same
// command through the same console with its output sent to /dev/null. While
// the console streams, a 1 ms timer on the main thread records the longest
// gap between two of its ticks (max_gap_ms: how long the event loop was held
// up) and the growth of the process's resident memory (rss_growth_MiB). At
// the end the program prints the ratios and the rates with their goals:
// the longest gap at most 50 ms, memory bounded by the output limit.
// child_ms is the time until the child itself ended: the rest of the
// console's time is the view laying out the last output it keeps.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "runner/RunConsole.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr double MiB = 1024.0 * 1024.0;
constexpr long long StreamBytes = 50LL * 1024 * 1024;

// The child's stream, then the moment it ended (as "end=<ms since the
// epoch>"), so the time the child itself took can be told from the time the
// console took to show the output.
QString command(int which, bool intoConsole) {
    const QString stream =
        which == 0 ? QStringLiteral("yes | head -c %1").arg(StreamBytes)
                   : QStringLiteral("python3 -c 'import sys\n"
                                    "line = b\"x\" * (1024 * 1024 - 1) + b\"\\n\"\n"
                                    "for _ in range(50): sys.stdout.buffer.write(line)'");
    return u'{' + stream +
           (intoConsole ? QStringLiteral("; }") : QStringLiteral("; } > /dev/null")) +
           QStringLiteral("; echo; echo end=$(( $(date +%s%N) / 1000000 ))");
}

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / MiB : 0;
}

struct Watch {
    double maxGapMs = 0;
    double peakMiB = 0;
    double childMs = 0;
};

// Runs `text` in the console and waits for its end, watching the main thread.
Watch runToEnd(RunConsole& console, const QString& text, const QString& folder) {
    Watch watch;
    QElapsedTimer since;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        watch.maxGapMs = std::max(watch.maxGapMs, double(since.nsecsElapsed()) / 1e6);
        since.restart();
        watch.peakMiB = std::max(watch.peakMiB, residentMiB());
    });
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    if (console.runCommand(text, QStringLiteral("/dev/null"), folder))
        return watch;
    since.start();
    ticks.start();
    while (console.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 ended =
        console.outputText().section(QStringLiteral("end="), -1).trimmed().toLongLong();
    watch.childMs = double(ended - started);
    return watch;
}

struct Fixture {
    Fixture() {
        console.resize(1000, 240);
        console.show();
    }
    QTemporaryDir folder;
    RunConsole console;
};

void stream(benchmark::State& state, bool intoConsole) {
    Fixture fixture;
    const QString text = command(int(state.range(0)), intoConsole);
    const double baseMiB = residentMiB();
    Watch worst;
    double childMs = 0;
    for (auto _ : state) {
        const Watch watch = runToEnd(fixture.console, text, fixture.folder.path());
        worst.maxGapMs = std::max(worst.maxGapMs, watch.maxGapMs);
        worst.peakMiB = std::max(worst.peakMiB, watch.peakMiB);
        childMs += watch.childMs;
    }
    state.counters["child_ms"] = childMs / double(state.iterations());
    if (!fixture.console.status()->text().endsWith(QStringLiteral("status 0")))
        state.SkipWithError("the child did not end well");
    state.counters["max_gap_ms"] = worst.maxGapMs;
    state.counters["rss_growth_MiB"] = std::max(worst.peakMiB - baseMiB, 0.0);
    state.counters["shown_units"] = fixture.console.outputLength();
    state.SetBytesProcessed(state.iterations() * StreamBytes);
}

void Console(benchmark::State& state) {
    stream(state, true);
}

void DevNull(benchmark::State& state) {
    stream(state, false);
}

BENCHMARK(DevNull)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Console)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    const struct {
        const char* label;
        const char* measured;
        const char* reference;
    } ratios[] = {
        {"short lines", "Console/0/iterations:3/real_time", "DevNull/0/iterations:3/real_time"},
        {"1 MiB lines", "Console/1/iterations:3/real_time", "DevNull/1/iterations:3/real_time"},
    };
    std::printf("\n%-12s %12s %12s %8s %12s %12s\n", "output", "console ms", "null ms", "ratio",
                "console MB/s", "null MB/s");
    for (const auto& r : ratios) {
        const auto ratio = reporter.ratio(r.measured, r.reference);
        if (!ratio)
            continue;
        const double seconds = reporter.seconds[r.measured];
        const double reference = reporter.seconds[r.reference];
        std::printf("%-12s %12.1f %12.1f %8.2f %12.1f %12.1f\n", r.label, seconds * 1e3,
                    reference * 1e3, *ratio, double(StreamBytes) / 1e6 / seconds,
                    double(StreamBytes) / 1e6 / reference);
    }
    std::printf("goals: max_gap_ms at most 50 for Console; rss_growth_MiB bounded by the "
                "output limit, the same whatever the amount streamed (about 25 MiB for "
                "250,000 units of two-byte lines: the text document's blocks)\n");
    benchmark::Shutdown();
    return 0;
}
