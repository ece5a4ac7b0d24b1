// Listing a project folder of 100,000 entries (a tenth of them folders, all
// with numbered names) into the project tree, against a bare QDir listing of
// the same folder sorted into the same order (folders first, then
// naturalCompare) in the same run. At the end the program prints the ratio
// with its goal (at most 3) and the heap memory each listed Entry costs.
#include "platform/NaturalCompare.h"
#include "projects/Entry.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int EntryCount = 100000;

// The folder, made once per run (in random-looking creation order so the
// listing order is not already sorted).
const QString& bigFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-bench-projects-XXXXXX"));
    static const bool made = [] {
        for (int n = 0; n < EntryCount; ++n) {
            const int i = int((qint64(n) * 7919) % EntryCount); // a permutation of 0..n-1
            const QByteArray path =
                QFile::encodeName(dir.path()) +
                (i % 10 == 0 ? QByteArray("/folder " + QByteArray::number(i))
                             : QByteArray("/file " + QByteArray::number(i) + ".txt"));
            if (i % 10 == 0) {
                ::mkdir(path.constData(), 0755);
            } else {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        return true;
    }();
    Q_UNUSED(made);
    static const QString path = dir.path();
    return path;
}

void LoadChildren(benchmark::State& state) {
    const QUrl url = QUrl::fromLocalFile(bigFolder());
    for (auto _ : state) {
        std::unique_ptr<Entry> root = Entry::makeRoot(url);
        const std::vector<Entry>& children = root->loadChildren();
        if (children.size() != EntryCount)
            state.SkipWithError("not every entry was listed");
        benchmark::DoNotOptimize(children.data());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}

void QDirListingSorted(benchmark::State& state) {
    const QString path = bigFolder();
    struct Item {
        bool isFolder;
        QString name;
    };
    for (auto _ : state) {
        const QFileInfoList list = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::System,
            QDir::Unsorted);
        std::vector<Item> items;
        items.reserve(size_t(list.size()));
        for (const QFileInfo& info : list)
            items.push_back({info.isDir(), info.fileName()});
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.isFolder != b.isFolder)
                return a.isFolder;
            return naturalCompare(a.name, b.name) < 0;
        });
        if (items.size() != EntryCount)
            state.SkipWithError("not every entry was listed");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}

// Heap bytes that one listed Entry costs: the growth of the allocator's
// in-use bytes while a listing is kept, divided by the entries.
double bytesPerEntry() {
    const QUrl url = QUrl::fromLocalFile(bigFolder());
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    std::unique_ptr<Entry> root = Entry::makeRoot(url);
    const size_t count = root->loadChildren().size();
    const size_t after = mallinfo2().uordblks;
    return count ? double(after - before) / double(count) : 0;
}

BENCHMARK(QDirListingSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadChildren)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    std::printf("\n%-22s %-18s %8s %6s\n", "measured", "reference", "ratio", "goal");
    if (const auto ratio = reporter.ratio("LoadChildren", "QDirListingSorted"))
        std::printf("%-22s %-18s %8.2f %6.1f %s\n", "LoadChildren", "QDirListingSorted", *ratio,
                    3.0, *ratio <= 3.0 ? "ok" : "OVER");
    std::printf("memory per Entry: %.0f bytes (sizeof(Entry) = %zu)\n", bytesPerEntry(),
                sizeof(Entry));
    benchmark::Shutdown();
    return 0;
}
