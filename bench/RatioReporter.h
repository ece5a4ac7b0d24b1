#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Prints the runs as the console reporter does and keeps each benchmark's
// real time per iteration in seconds, so a program can print ratios against a
// reference measured in the same run. With repetitions, the median stands for
// the benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.str();
            const double perIteration = run.real_accumulated_time / double(run.iterations);
            if (run.run_type == Run::RT_Iteration && !fromMedian_.count(name)) {
                seconds[name] = perIteration;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds[name] = perIteration;
                fromMedian_.insert(name);
            }
        }
    }

    // measured's time over reference's, when both ran and the reference took time.
    std::optional<double> ratio(const std::string& measured, const std::string& reference) const {
        const auto m = seconds.find(measured);
        const auto r = seconds.find(reference);
        if (m == seconds.end() || r == seconds.end() || r->second <= 0)
            return std::nullopt;
        return m->second / r->second;
    }

    std::map<std::string, double> seconds;

    // Runs the benchmarks the command line selects, reporting here.
    void runSpecified(int* argc, char** argv) {
        benchmark::Initialize(argc, argv);
        benchmark::RunSpecifiedBenchmarks(this);
    }

private:
    std::set<std::string> fromMedian_;
};

// Widgets in benchmarks draw offscreen unless a platform was chosen.
inline void useOffscreenPlatformByDefault() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
