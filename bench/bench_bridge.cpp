// The extended highlighter on JavaScriptCore against node running the same
// two scripts on the same text, in one run.
//
//   BM_BridgeVsNode/<id>  160,000 UTF-16 units of Go, SQL or YAML through
//                         extendedHighlightSpans (on the syntax queue, in the
//                         worker process, answer converted and sent back),
//                         each call followed by one in node;
//                         counters: bridge_ms and node_ms (medians), ratio =
//                         bridge_ms / node_ms (goal: at most 1.3),
//                         ratio_paired (median of the ratios of each pair of
//                         calls), ratio_fastest (of the fastest calls), spans
//                         of both (must agree).
//   BM_BridgeDirect/<id>  the same on a context of the benchmark's thread (the
//                         difference to bridge_ms is the worker's share).
//   BM_ContextCreation    a new context loading highlight.js with the 73
//                         grammars and SyntaxBridge.js (goal: under 100 ms);
//                         node_load_ms is node's time for the same two scripts.
//   BM_FirstCall/<id>     a new context and its first call on the text: what
//                         the first extended pass of a session costs.
//
// Needs node on PATH and the build tree's resources. On a busy machine the
// ratios are steadier with the whole run on one CPU (taskset -c N ...): both
// engines then take turns on it, with the same caches and the same neighbours.
#include "syntax/SyntaxBridge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

constexpr qsizetype textUnits = 160000;
constexpr int timedCalls = 15;
constexpr int pairedCalls = 60;
constexpr int warmupCalls = 5;

const char* sampleFiles[][2] = {
    {"go", "sample.go"}, {"sql", "sample.sql"}, {"yaml", "sample.yaml"}};

QString sampleFile(const QString& id) {
    for (const auto& [sampleId, file] : sampleFiles) {
        if (id == QLatin1String(sampleId))
            return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/bridge/") +
                   QLatin1String(file);
    }
    return {};
}

// The sample repeated and cut to 160,000 units (the samples hold no surrogate
// pairs, so the cut never splits one).
QString benchText(const QString& id) {
    QFile file(sampleFile(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString unit = QString::fromUtf8(file.readAll());
    if (unit.isEmpty())
        return {};
    QString text;
    while (text.size() < textUnits)
        text += unit;
    text.truncate(textUnits);
    return text;
}

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct NodeResult {
    double loadMs = 0;
    double callMs = 0;
    double fastestMs = 0;
    qint64 units = 0;
    qint64 spans = 0;
    QString error;
};

NodeResult runNode(const QString& id, const QString& text) {
    NodeResult result;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        result.error = QStringLiteral("node is not on PATH");
        return result;
    }
    const QString textFile = scratch().filePath(id + QStringLiteral(".txt"));
    QFile out(textFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0) {
        result.error = QStringLiteral("cannot write the text for node");
        return result;
    }
    out.close();
    QProcess process;
    process.start(node, {QStringLiteral(QUORVEL_SOURCE_DIR "/bench/bridge_node.js"),
                         syntaxResourceFolder(), id, textFile, QString::number(warmupCalls),
                         QString::number(timedCalls)});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        result.error =
            QStringLiteral("node failed: ") + QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    const QJsonObject answer = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    std::vector<double> times;
    for (const QJsonValue& value : answer.value(QStringLiteral("times_ms")).toArray())
        times.push_back(value.toDouble());
    result.loadMs = answer.value(QStringLiteral("load_ms")).toDouble();
    result.callMs = median(times);
    result.fastestMs = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
    result.units = answer.value(QStringLiteral("units")).toInteger();
    result.spans = answer.value(QStringLiteral("spans")).toInteger();
    return result;
}

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// node serving timed calls one at a time (bridge_node.js ... serve).
class NodeServer {
public:
    QString start(const QString& id, const QString& text) {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            return QStringLiteral("node is not on PATH");
        const QString textFile = scratch().filePath(id + QStringLiteral(".txt"));
        QFile out(textFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
            return QStringLiteral("cannot write the text for node");
        out.close();
        process_.start(node, {QStringLiteral(QUORVEL_SOURCE_DIR "/bench/bridge_node.js"),
                              syntaxResourceFolder(), id, textFile, QStringLiteral("serve")});
        const QJsonObject hello = QJsonDocument::fromJson(readLine()).object();
        if (hello.isEmpty())
            return QStringLiteral("node failed: ") +
                   QString::fromUtf8(process_.readAllStandardError());
        units = hello.value(QStringLiteral("units")).toInteger();
        spans = hello.value(QStringLiteral("spans")).toInteger();
        return {};
    }

    // One call in node; its time in milliseconds, or a negative number.
    double call() {
        process_.write("\n");
        bool ok = false;
        const double ms = readLine().trimmed().toDouble(&ok);
        return ok ? ms : -1;
    }

    ~NodeServer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

    qint64 units = 0;
    qint64 spans = 0;

private:
    QByteArray readLine() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(300000))
                return {};
        }
        return process_.readLine();
    }

    QProcess process_;
};

// Calls through the bridge and calls in node take turns, so both see the
// same load on the machine.
void BM_BridgeVsNode(benchmark::State& state, const QString& id) {
    const QString text = benchText(id);
    if (text.size() != textUnits) {
        state.SkipWithError("sample text missing");
        return;
    }
    NodeServer node;
    const QString error = node.start(id, text);
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    std::vector<ExtendedSpan> spans;
    for (int i = 0; i < warmupCalls; ++i) {
        spans = extendedHighlightSpans(text, id);
        node.call();
    }
    std::vector<double> bridgeTimes;
    std::vector<double> nodeTimes;
    std::vector<double> pairRatios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        spans = extendedHighlightSpans(text, id);
        bridgeTimes.push_back(elapsedMs(start));
        benchmark::DoNotOptimize(spans.data());
        nodeTimes.push_back(node.call());
        if (nodeTimes.back() <= 0) {
            state.SkipWithError("node stopped answering");
            return;
        }
        pairRatios.push_back(bridgeTimes.back() / nodeTimes.back());
    }
    const double bridgeMs = median(bridgeTimes);
    const double nodeMs = median(nodeTimes);
    state.counters["bridge_ms"] = bridgeMs;
    state.counters["node_ms"] = nodeMs;
    state.counters["ratio"] = bridgeMs / nodeMs;
    // The median of the ratios of calls made one right after the other.
    state.counters["ratio_paired"] = median(pairRatios);
    // The fastest calls of each: least swayed by other work on the machine.
    state.counters["ratio_fastest"] = *std::min_element(bridgeTimes.begin(), bridgeTimes.end()) /
                                      *std::min_element(nodeTimes.begin(), nodeTimes.end());
    state.counters["spans"] = double(spans.size());
    state.counters["node_spans"] = double(node.spans);
    if (spans.empty() || qint64(spans.size()) != node.spans || node.units != textUnits)
        state.SkipWithError("the bridge and node disagree on the answer");
}

// The same calls on a context of the benchmark's own thread, without the
// syntax queue: what the queue adds.
void BM_BridgeDirect(benchmark::State& state, const QString& id) {
    const QString text = benchText(id);
    SyntaxBridge bridge(syntaxResourceFolder());
    for (int i = 0; i < warmupCalls; ++i)
        bridge.spans(text, id);
    for (auto _ : state)
        benchmark::DoNotOptimize(bridge.spans(text, id).size());
}

void BM_ContextCreation(benchmark::State& state) {
    const QString folder = syntaxResourceFolder();
    for (auto _ : state) {
        SyntaxBridge bridge(folder);
        if (!bridge.load()) {
            state.SkipWithError("the context could not be created");
            return;
        }
    }
    const NodeResult node = runNode(QStringLiteral("go"), QStringLiteral("x"));
    if (node.error.isEmpty())
        state.counters["node_load_ms"] = node.loadMs;
}

void BM_FirstCall(benchmark::State& state, const QString& id) {
    const QString folder = syntaxResourceFolder();
    const QString text = benchText(id);
    for (auto _ : state) {
        SyntaxBridge bridge(folder);
        benchmark::DoNotOptimize(bridge.spans(text, id).size());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const auto& [id, file] : sampleFiles) {
        const QString name = QString::fromLatin1(id);
        benchmark::RegisterBenchmark((std::string("BM_BridgeVsNode/") + id).c_str(),
                                     [name](benchmark::State& s) { BM_BridgeVsNode(s, name); })
            ->Iterations(pairedCalls)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [id, file] : sampleFiles) {
        const QString name = QString::fromLatin1(id);
        benchmark::RegisterBenchmark((std::string("BM_BridgeDirect/") + id).c_str(),
                                     [name](benchmark::State& s) { BM_BridgeDirect(s, name); })
            ->Iterations(timedCalls)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_ContextCreation", BM_ContextCreation)
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    for (const auto& [id, file] : sampleFiles) {
        const QString name = QString::fromLatin1(id);
        benchmark::RegisterBenchmark((std::string("BM_FirstCall/") + id).c_str(),
                                     [name](benchmark::State& s) { BM_FirstCall(s, name); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
