// Expanding a folder of 100,000 entries (a tenth of them folders) in the
// project sidebar: the longest time the window's thread is busy at once, from
// the click that expands the folder until its rows are in and painted, against
// listing the same folder on that thread (what the window would wait for if
// it listed the folder itself), in the same run. At the end the program
// prints the ratio with its goal (at most 0.25).
#include "platform/Defaults.h"
#include "projects/Entry.h"
#include "projects/ProjectOutlineView.h"
#include "projects/ProjectSidebar.h"
#include "projects/ProjectTreeModel.h"
#include "projects/ProjectWorkspace.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int EntryCount = 100000;

// The run's home, so that the user's settings and projects stay untouched.
QTemporaryDir& home() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-bench-sidebar-XXXXXX"));
    return dir;
}

// A project folder that holds "big", made once per run.
const QString& projectFolder() {
    static const QString path = [] {
        const QString project = home().path() + QStringLiteral("/project");
        QDir().mkpath(project + QStringLiteral("/big"));
        const QByteArray big = QFile::encodeName(project + QStringLiteral("/big"));
        for (int n = 0; n < EntryCount; ++n) {
            const int i = int((qint64(n) * 7919) % EntryCount);
            const QByteArray path =
                big + (i % 10 == 0 ? QByteArray("/folder " + QByteArray::number(i))
                                   : QByteArray("/file " + QByteArray::number(i) + ".txt"));
            if (i % 10 == 0) {
                ::mkdir(path.constData(), 0755);
            } else {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        Defaults::standard().removeAll();
        ProjectWorkspace::resetShared();
        ProjectWorkspace::shared().closeRoot(*ProjectWorkspace::shared().defaultRoot());
        ProjectWorkspace::shared().addRoot(QUrl::fromLocalFile(project));
        return project;
    }();
    return path;
}

// The longest stretch of the window's thread: the expanding click, then each
// turn of the event loop until the rows are in, each with the paint it causes.
void ExpandHugeFolder(benchmark::State& state) {
    const QString big = projectFolder() + QStringLiteral("/big");
    for (auto _ : state) {
        auto sidebar = std::make_unique<ProjectSidebar>();
        sidebar->resize(260, 800);
        sidebar->show();
        QApplication::processEvents();
        ProjectTreeModel* model = sidebar->outline()->treeModel();
        const QModelIndex folder = model->indexOf(sidebar->entryForURL(QUrl::fromLocalFile(big)));
        qint64 longest = 0;
        QElapsedTimer timer;
        timer.start();
        sidebar->outline()->expand(folder);
        sidebar->outline()->viewport()->repaint();
        longest = timer.nsecsElapsed();
        while (model->rowCount(folder) != EntryCount) {
            ::usleep(200); // the listing runs meanwhile
            timer.restart();
            QApplication::processEvents();
            sidebar->outline()->viewport()->repaint();
            longest = std::max(longest, timer.nsecsElapsed());
        }
        state.SetIterationTime(double(longest) / 1e9);
    }
}

void ListOnTheWindowsThread(benchmark::State& state) {
    const QUrl url = QUrl::fromLocalFile(projectFolder() + QStringLiteral("/big"));
    for (auto _ : state) {
        std::unique_ptr<Entry> root = Entry::makeRoot(url);
        benchmark::DoNotOptimize(root->loadChildren().data());
    }
}

BENCHMARK(ListOnTheWindowsThread)->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandHugeFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, home().path().toUtf8());
    QApplication app(argc, argv);
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    std::printf("\n%-18s %-24s %8s %6s\n", "measured", "reference", "ratio", "goal");
    if (const auto ratio =
            reporter.ratio("ExpandHugeFolder/iterations:5/manual_time", "ListOnTheWindowsThread"))
        std::printf("%-18s %-24s %8.2f %6.2f %s\n", "ExpandHugeFolder", "ListOnTheWindowsThread",
                    *ratio, 0.25, *ratio <= 0.25 ? "ok" : "OVER");
    benchmark::Shutdown();
    return 0;
}
