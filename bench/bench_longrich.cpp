// Keystroke-to-idle time in a long rich text: the editor window, which lays
// rich text of more than PlainTextLayout::RichTextMinimumBlocks paragraphs
// out where it is looked at, against a bare QTextEdit with Qt's own layout of
// the same document, measured in one run. The text is RTF of short
// paragraphs, every third with a bold and a coloured run, read as a file is:
//
//   RichEditor/N / RichBare/N   one keystroke in the middle of N paragraphs
//                               (20,000 and 200,000); goal: at most 16 ms per
//                               keystroke (the bare reference moves every
//                               paragraph below the caret at each one).
//   RichOpen/N / RichOpenAtOnce/N  reading N paragraphs (1,000,000) into a
//                               document as a file is opened, in slices (its
//                               first paragraphs; the rest comes between
//                               events) and at once; goal: the first within
//                               a second.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "documents/DocumentReading.h"
#include "documents/DocumentTailLoader.h"
#include "documents/DocumentTypes.h"
#include "documents/RtfReader.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/PlainTextLayout.h"
#include "editor/TemporaryColors.h"

#include <benchmark/benchmark.h>

#include "WidgetBenchmarks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <map>

namespace {

const QByteArray& rtfOf(int paragraphs) {
    static std::map<int, QByteArray> texts;
    QByteArray& rtf = texts[paragraphs];
    if (rtf.isEmpty()) {
        rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red200\\green30\\blue30;}"
              "\\f0\\fs24 ";
        for (int i = 1; i <= paragraphs; ++i)
            rtf += "Paragraph " + QByteArray::number(i) +
                   (i % 3 == 0 ? " with {\\b a few} {\\cf1 coloured} words\\par\n"
                               : " with a few words\\par\n");
        rtf += "}";
    }
    return rtf;
}

void RichBare(benchmark::State& state) {
    QTextDocument doc;
    if (readRtf(rtfOf(int(state.range(0))), doc)) {
        state.SkipWithError("read failed");
        return;
    }
    QTextEdit edit;
    edit.setDocument(&doc);
    edit.resize(1000, 700);
    edit.show();
    // Qt's layout done, so that no lazy step of it is timed.
    doc.documentLayout()->documentSize();
    QApplication::processEvents();
    placeCaretInTheMiddle(&edit);
    QApplication::processEvents();
    for (auto _ : state)
        typeCharacter(state, &edit);
    state.counters["paragraphs"] = double(doc.blockCount());
}

void RichEditor(benchmark::State& state) {
    QTextDocument doc;
    if (readRtf(rtfOf(int(state.range(0))), doc)) {
        state.SkipWithError("read failed");
        return;
    }
    // As the editor's window chooses for such a text.
    if (PlainTextLayout::suitsRichText(&doc))
        PlainTextLayout::install(&doc);
    EditorController controller(&doc, QStringLiteral("bench.rtf"));
    controller.window()->resize(1000 + 219, 700 + 120);
    controller.window()->show();
    controller.textView()->temporaryColors().flushPending();
    QApplication::processEvents();
    placeCaretInTheMiddle(controller.textView());
    QApplication::processEvents();
    for (auto _ : state)
        typeCharacter(state, controller.textView());
    state.counters["paragraphs"] = double(doc.blockCount());
    state.counters["lazy"] = PlainTextLayout::of(&doc) ? 1 : 0;
}

// What the window waits for before it shows.
void readRich(benchmark::State& state, TextInsertion insertion) {
    const QByteArray& rtf = rtfOf(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        if (!readDocument(rtf, DocumentTypes::RichText, {}, doc, insertion).ok()) {
            state.SkipWithError("read failed");
            return;
        }
        state.PauseTiming();
        DocumentTailLoader::cancel(doc);
        state.ResumeTiming();
    }
}

void RichOpen(benchmark::State& state) {
    readRich(state, TextInsertion::InSlices);
}

void RichOpenAtOnce(benchmark::State& state) {
    readRich(state, TextInsertion::AllAtOnce);
}

BENCHMARK(RichBare)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RichEditor)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RichOpen)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RichOpenAtOnce)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv, [](RatioReporter& reporter) {
        std::printf("\n%-12s %12s %12s %8s %6s\n", "paragraphs", "editor ms", "bare ms", "ratio",
                    "goal");
        for (const char* n : {"20000", "200000"}) {
            const std::string measured = std::string("RichEditor/") + n + "/real_time";
            const std::string reference = std::string("RichBare/") + n + "/real_time";
            const auto ratio = reporter.ratio(measured, reference);
            if (!ratio)
                continue;
            const double ms = reporter.seconds[measured] * 1e3;
            std::printf("%-12s %12.3f %12.3f %8.2f %6s %s\n", n, ms,
                        reporter.seconds[reference] * 1e3, *ratio, "<16ms",
                        ms <= 16.0 ? "ok" : "OVER");
        }
        const std::string open = "RichOpen/1000000/iterations:3/real_time";
        const std::string atOnce = "RichOpenAtOnce/1000000/iterations:1/real_time";
        if (const auto ratio = reporter.ratio(open, atOnce)) {
            const double ms = reporter.seconds[open] * 1e3;
            std::printf("\n%-12s %12s %12s %8s %6s\n", "opening", "sliced ms", "at once ms",
                        "ratio", "goal");
            std::printf("%-12s %12.1f %12.1f %8.2f %6s %s\n", "1000000", ms,
                        reporter.seconds[atOnce] * 1e3, *ratio, "<1000ms",
                        ms <= 1000.0 ? "ok" : "OVER");
        }
    });
}
