// Keeping an edited document's unsaved text for recovery, at 10 MB of plain
// text. The main thread copies the characters a slice per turn of the event
// loop; joining the lines, the UTF-8 conversion and the atomic write run on a
// worker. The program prints:
//
//   RecoverySlice / KeystrokeReference      one slice of the copy against one
//                                           character typed into the same text
//                                           with a plain-text layout
//                                           (QPlainTextEdit): how long typing
//                                           can wait for a slice; goal at most 2.
//   RecoverySnapshot / RecoveryWholeWrite   the whole copy at once (as when the
//                                           program is told to end) against
//                                           doing the whole write on the main
//                                           thread; goal at most 0.5.
//   RecoverySnapshot / CopyReference        the whole copy against a bare copy
//                                           of the same characters out of a
//                                           QString; reported only.
#include "app/DocumentRecovery.h"
#include "app/RecoveryStore.h"
#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype tenMegabytes = 10 * 1000 * 1000;

const QString& sourceText() {
    static const QString text = [] {
        const QString line = QStringLiteral(
            "    let total = compute(values[index], factor) + 42; // résumé of the step\n");
        QString out;
        out.reserve(tenMegabytes + line.size());
        while (out.size() < tenMegabytes)
            out += line;
        return out;
    }();
    return text;
}

QuorvelDocument& document() {
    static QuorvelDocument* made = [] {
        auto* doc = new QuorvelDocument;
        doc->setFileType(DocumentTypes::PlainText);
        setDocumentPlainText(*doc->contents(), sourceText());
        QTextCursor(doc->contents()).insertText(QStringLiteral("x")); // edited
        return doc;
    }();
    return *made;
}

void CopyReference(benchmark::State& state) {
    const QString& text = sourceText();
    for (auto _ : state) {
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

void RecoverySnapshot(benchmark::State& state) {
    QuorvelDocument& doc = document();
    for (auto _ : state) {
        DocumentRecovery::Snapshot taken = DocumentRecovery::snapshot(doc, QStringLiteral("bench"));
        benchmark::DoNotOptimize(taken.plainText);
    }
}

void RecoverySlice(benchmark::State& state) {
    QuorvelDocument& doc = document();
    auto copier = std::make_unique<DocumentTextCopier>(*doc.contents());
    for (auto _ : state) {
        if (copier->copyMore(DocumentRecovery::SliceCharacters)) {
            state.PauseTiming();
            copier = std::make_unique<DocumentTextCopier>(*doc.contents());
            state.ResumeTiming();
        }
    }
}

void RecoveryWholeWrite(benchmark::State& state) {
    QuorvelDocument& doc = document();
    QTemporaryDir folder;
    for (auto _ : state) {
        RecoveryRecord record = DocumentRecovery::snapshot(doc, QStringLiteral("bench")).finished();
        benchmark::DoNotOptimize(RecoveryStore::write(record, folder.path()));
    }
}

void KeystrokeReference(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setPlainText(sourceText());
    edit.resize(900, 700);
    edit.show();
    QCoreApplication::processEvents();
    QTextCursor cursor(edit.document());
    cursor.setPosition(edit.document()->characterCount() / 2);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("y"));
        QCoreApplication::processEvents();
    }
}

BENCHMARK(CopyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(RecoverySlice)->Unit(benchmark::kMillisecond);
BENCHMARK(RecoverySnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(RecoveryWholeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    const struct {
        const char* measured;
        const char* reference;
        double goal; // 0: reported only
    } ratios[] = {
        {"RecoverySlice", "KeystrokeReference", 2.0},
        {"RecoverySnapshot", "RecoveryWholeWrite", 0.5},
        {"RecoverySnapshot", "CopyReference", 0.0},
    };
    std::printf("\n%-18s %-20s %8s %6s\n", "measured", "reference", "ratio", "goal");
    for (const auto& r : ratios) {
        if (const auto ratio = reporter.ratio(r.measured, r.reference)) {
            if (r.goal > 0)
                std::printf("%-18s %-20s %8.2f %6.1f %s\n", r.measured, r.reference, *ratio, r.goal,
                            *ratio <= r.goal ? "ok" : "OVER");
            else
                std::printf("%-18s %-20s %8.2f      -\n", r.measured, r.reference, *ratio);
        }
    }
    benchmark::Shutdown();
    return 0;
}
