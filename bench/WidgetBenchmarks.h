#pragma once

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// The main of a benchmark program with widgets: an application whose widgets
// draw offscreen unless a platform was chosen, the benchmarks the command
// line selects, then `report(reporter)` to print ratios against references
// measured in the same run.
template <typename Report> int runWidgetBenchmarks(int argc, char** argv, Report report) {
    useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    report(reporter);
    benchmark::Shutdown();
    return 0;
}
