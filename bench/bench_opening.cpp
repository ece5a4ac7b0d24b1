// Opening many files in one request, the way files handed over by another
// launch open: every file a tab of the key window, through the whole
// application (menus, the recent list, session saves, recovery); and
// reopening a stored session of many windows of one tab each. The program
// prints the time for 1,000 against the time for 100 in the same run: when
// one more file costs the same however many are open, that is about 10 (the
// goal is at most 12). Each run also reports `longest_ms`, the longest the
// window's thread was busy at once meanwhile (the windows answer between
// slices), and `rss_mb_per_file`, the memory each open file took.
#include "app/AppDelegate.h"
#include "app/SessionRecords.h"
#include "documents/QuorvelDocumentController.h"
#include "platform/Defaults.h"
#include "platform/Document.h"
#include "support/ScriptedAlerts.h"
#include "platform/TabFrame.h"

#include <benchmark/benchmark.h>

#include "WidgetBenchmarks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int MostFiles = 1000;

// The run's home, so that the user's settings and recent files stay untouched.
QTemporaryDir& home() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-bench-opening-XXXXXX"));
    return dir;
}

// MostFiles small Python files, made once per run.
const QStringList& files() {
    static const QStringList paths = [] {
        QStringList out;
        const QString folder = home().path() + QStringLiteral("/files");
        QDir().mkpath(folder);
        for (int i = 0; i < MostFiles; ++i) {
            const QString path = folder + QStringLiteral("/module_%1.py").arg(i);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("import os\n\n\ndef main(argv):\n    return len(argv) + " +
                           QByteArray::number(i) + "\n");
            out.append(path);
        }
        return out;
    }();
    return paths;
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

void closeEverything(std::unique_ptr<AppDelegate>& delegate) {
    delegate.reset();
    for (TabFrame* frame : TabFrame::tabFrames())
        delete frame;
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int openFileCount(const AppDelegate& delegate) {
    const QList<Document*> documents = delegate.documents()->documents();
    return int(std::count_if(documents.begin(), documents.end(),
                             [](const Document* d) { return !d->fileURL().isEmpty(); }));
}

void OpenFiles(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList paths = files().mid(0, count);
    // A question about opening that many files is answered "open them all".
    ScriptedAlerts alerts;
    alerts.setDefaultIndex(0);
    qint64 longest = 0;
    double perFile = 0;
    for (auto _ : state) {
        // Each run starts as a first launch: no stored session, recent list or
        // desktop list of recently used files.
        Defaults::standard().removeAll();
        QFile::remove(home().path() + QStringLiteral("/recently-used.xbel"));
        auto delegate = std::make_unique<AppDelegate>();
        delegate->buildMainMenu();
        delegate->applicationDidFinishLaunching();
        QApplication::processEvents();

        const double memoryBefore = residentMegabytes();
        QElapsedTimer whole;
        QElapsedTimer stretch;
        whole.start();
        stretch.start();
        delegate->openFilesFromAnotherLaunch(paths, QString());
        longest = std::max(longest, stretch.nsecsElapsed());
        while (openFileCount(*delegate) < count) {
            stretch.restart();
            QApplication::processEvents();
            longest = std::max(longest, stretch.nsecsElapsed());
        }
        state.SetIterationTime(double(whole.nsecsElapsed()) / 1e9);
        // (The first run's growth: later runs reuse the memory freed before them.)
        perFile = std::max(perFile, (residentMegabytes() - memoryBefore) / count);
        closeEverything(delegate);
    }
    state.counters["longest_ms"] = double(longest) / 1e6;
    state.counters["rss_mb_per_file"] = perFile;
}

// A stored session of `count` windows, one file each, reopened at launch.
void RestoreWindows(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList paths = files().mid(0, count);
    ScriptedAlerts alerts;
    alerts.setDefaultIndex(0);
    qint64 longest = 0;
    for (auto _ : state) {
        // The session to restore: each file in a window of its own.
        std::vector<SavedTabGroup> groups;
        for (const QString& path : paths) {
            SavedTabGroup group;
            SavedWorkspaceTab tab;
            tab.url = QUrl::fromLocalFile(path);
            group.tabs.push_back(tab);
            groups.push_back(group);
        }
        Defaults::standard().removeAll();
        Defaults::standard().setObject(QLatin1String(SessionRecords::SessionKey),
                                       SessionRecords::encodeSession(groups));
        std::unique_ptr<AppDelegate> delegate;

        QElapsedTimer whole;
        QElapsedTimer stretch;
        whole.start();
        stretch.start();
        delegate = std::make_unique<AppDelegate>();
        delegate->buildMainMenu();
        delegate->applicationDidFinishLaunching();
        longest = std::max(longest, stretch.nsecsElapsed());
        while (delegate->isRestoringSession()) {
            stretch.restart();
            QApplication::processEvents();
            longest = std::max(longest, stretch.nsecsElapsed());
        }
        state.SetIterationTime(double(whole.nsecsElapsed()) / 1e9);
        if (TabFrame::tabFrames().size() != count)
            state.SkipWithError("the session did not come back whole");
        closeEverything(delegate);
    }
    state.counters["longest_ms"] = double(longest) / 1e6;
}

BENCHMARK(OpenFiles)
    ->Arg(100)
    ->Arg(MostFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(RestoreWindows)
    ->Arg(100)
    ->Arg(MostFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home().path().toUtf8());
    return runWidgetBenchmarks(argc, argv, [](RatioReporter& reporter) {
        std::printf("\n%-20s %-20s %8s %6s\n", "measured", "reference", "ratio", "goal");
        for (const char* name : {"OpenFiles", "RestoreWindows"}) {
            const std::string many = std::string(name) + "/1000/iterations:2/manual_time";
            const std::string few = std::string(name) + "/100/iterations:2/manual_time";
            if (const auto ratio = reporter.ratio(many, few))
                std::printf("%-20s %-20s %8.2f %6.1f %s\n", (std::string(name) + "/1000").c_str(),
                            (std::string(name) + "/100").c_str(), *ratio, 12.0,
                            *ratio <= 12.0 ? "ok" : "OVER");
        }
    });
}
