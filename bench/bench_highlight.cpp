// Speed of one whole synchronous highlight pass of an editor window: reading
// the text, resolving the language, the regular-expression spans, and laying
// the colours over the text (base colour plus spans, per block).
//
// Text: 65,536 UTF-16 units of C++ (tests/syntax/data/sample.cpp repeated), the
// largest text that is re-coloured at every edit.
//
//   Spans              regexHighlightSpans alone: the reference.
//   EditSpans          incrementalHighlightSpans after one character deleted in
//                      the middle and after it is typed again, from the spans
//                      before each edit; per edit.
//   Pass/steady        EditorController::highlight() when the colours come out
//                      as they already are (what a pass after a keystroke mostly
//                      finds: only the edited block's colours change).
//   Pass/all_blocks    the same pass when every block's colours change (the
//                      default role alternates between two roles), as after
//                      opening a file or choosing another language. Layout that
//                      the change asks for happens later and is not counted.
//   Pass/automatic     Pass/steady with "Automatic" selected on an untitled
//                      text: detection by content on every pass.
//   Keystroke/1, /0    one character deleted in the middle and typed again
//                      (two edits, each with its pass), with and without the
//                      highlight pass; per edit.
//
// At the end the program prints each pass against the reference and the
// 8 ms goal for the whole synchronous pass.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "editor/EditorController.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/TemporaryColors.h"
#include "syntax/IncrementalHighlight.h"
#include "syntax/RegexHighlighter.h"

#include <benchmark/benchmark.h>

#include "CppSampleText.h"
#include "WidgetBenchmarks.h"

#include <QApplication>
#include <QComboBox>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr qsizetype passLength = 65536;

QString cppText() {
    return cppSampleText(passLength);
}

struct Window {
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;

    explicit Window(const QString& selection) {
        document = std::make_unique<QTextDocument>();
        document->setPlainText(cppText());
        controller = std::make_unique<EditorController>(document.get(), QStringLiteral("b.cpp"));
        QComboBox* popUp = controller->language();
        popUp->setCurrentIndex(popUp->findText(selection));
        controller->window()->resize(1000, 700);
        controller->window()->show();
        controller->highlight();
        QCoreApplication::processEvents();
    }
};

void Spans(benchmark::State& state) {
    const QString text = cppText();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto spans = regexHighlightSpans(text, QStringLiteral("C / C++"));
        count = spans.size();
        benchmark::DoNotOptimize(spans.data());
    }
    state.counters["spans"] = double(count);
}

void EditSpans(benchmark::State& state) {
    const QString text = cppText();
    const QString language = QStringLiteral("C / C++");
    const qsizetype middle = passLength / 2;
    const QString shorter = QString(text).remove(middle, 1);
    std::vector<HighlightSpan> spans = regexHighlightSpans(text, language);
    for (auto _ : state) {
        std::vector<HighlightSpan> deleted = incrementalHighlightSpans(
            text.size(), spans, TextChange{middle, 1, 0}, shorter, language);
        spans = incrementalHighlightSpans(shorter.size(), deleted, TextChange{middle, 0, 1}, text,
                                          language);
        benchmark::DoNotOptimize(spans.data());
    }
    if (spans != regexHighlightSpans(text, language))
        state.SkipWithError("the spans after the edits differ from the whole scan's");
    state.SetItemsProcessed(state.iterations() * 2);
}

void Pass(benchmark::State& state) {
    const int mode = int(state.range(0)); // 0 steady, 1 all blocks, 2 automatic
    Window window(mode == 2 ? QStringLiteral("Automatic") : QStringLiteral("C / C++"));
    EditorController& controller = *window.controller;
    TemporaryColors& colors = controller.textView()->temporaryColors();
    const Role base = *colors.defaultRole();
    const Role other = Role::comment;
    bool flip = false;
    for (auto _ : state) {
        if (mode == 1) {
            state.PauseTiming();
            flip = !flip;
            colors.setDefaultRole(flip ? other : base);
            state.ResumeTiming();
        }
        controller.highlight();
    }
    state.counters["runs"] = double(colors.runs().size());
}

void Keystroke(benchmark::State& state) {
    const bool highlighting = state.range(0) != 0;
    Window window(QStringLiteral("C / C++"));
    EditorController& controller = *window.controller;
    if (!highlighting)
        controller.session()->setHighlighter([](EditorSession&) {});
    EditorTextView* view = controller.textView();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(int(passLength / 2));
    view->setTextCursor(cursor);
    const qint64 before = controller.syntaxRevision();
    // Deleting first keeps the text at or under 65,536 units: both edits are
    // coloured at once.
    for (auto _ : state) {
        cursor.deletePreviousChar();
        QCoreApplication::processEvents();
        cursor.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["passes_per_edit"] =
        double(controller.syntaxRevision() - before) / double(2 * state.iterations());
}

BENCHMARK(Spans)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EditSpans)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Keystroke)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv, [](RatioReporter& reporter) {
        const auto reference = reporter.seconds.find("Spans/real_time");
        if (reference != reporter.seconds.end() && reference->second > 0) {
            std::printf("\n%-16s %10s %10s %8s\n", "65,536 units C++", "ms", "spans ms", "ratio");
            const std::pair<const char*, const char*> passes[] = {
                {"steady", "Pass/0/real_time"},
                {"all blocks", "Pass/1/real_time"},
                {"automatic", "Pass/2/real_time"},
            };
            for (const auto& [label, name] : passes) {
                const auto m = reporter.seconds.find(name);
                if (m == reporter.seconds.end())
                    continue;
                const double ms = m->second * 1e3;
                std::printf("%-16s %10.3f %10.3f %8.2f  goal 8 ms: %s\n", label, ms,
                            reference->second * 1e3, m->second / reference->second,
                            ms <= 8 ? "ok" : "OVER");
            }
            const auto edit = reporter.seconds.find("EditSpans/real_time");
            if (edit != reporter.seconds.end())
                std::printf("%-16s %10.3f %10.3f %8.2f  (spans after an edit, per edit)\n",
                            "edit spans", edit->second * 1e3 / 2, reference->second * 1e3,
                            edit->second / 2 / reference->second);
            if (const auto ratio = reporter.ratio("Keystroke/1/real_time", "Keystroke/0/real_time"))
                std::printf("%-16s %10.3f %10.3f %8.2f  (per edit, with / without the pass)\n",
                            "keystroke", reporter.seconds["Keystroke/1/real_time"] * 1e3 / 2,
                            reporter.seconds["Keystroke/0/real_time"] * 1e3 / 2, *ratio);
        }
    });
}
