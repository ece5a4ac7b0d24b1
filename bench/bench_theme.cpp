// What a theme change costs with a long source text open, against a highlight
// pass over the same text. The colours on the text are roles: a theme change
// draws the runs the text has in the new palette (the lines in view at once,
// the others when they are drawn) and colours nothing again.
//
// Text: 10,000,000 UTF-16 units of C++ (tests/syntax/data/sample.cpp before
// its unclosed constructs, repeated), in an editor window of 1000 × 700 with
// C / C++ chosen, laid out where it is shown as the editor lays out source
// files.
//
//   ThemeChange   EditorController::applyTheme with the other of two themes
//                 (a dark and a light one), and the repaint of the window that
//                 follows; per change. A highlight pass meanwhile is an error.
//   Pass          one whole highlight pass of the same text, the pass a theme
//                 change started before colours were roles: C / C++ chosen
//                 again after Plain Text, until its colours are on the text and
//                 the window is repainted; per pass.
//
// At the end the program prints the theme change against the pass.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "documents/DocumentReading.h"
#include "editor/EditorController.h"
#include "editor/EditorSession.h"
#include "editor/HighlightScheduler.h"
#include "editor/PlainTextLayout.h"
#include "themes/BuiltInThemes.h"

#include <benchmark/benchmark.h>

#include "CppSampleText.h"
#include "WidgetBenchmarks.h"

#include <QApplication>
#include <QComboBox>
#include <QTextDocument>

#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype textLength = 10'000'000;

QString cppText() {
    return cppSampleText(textLength);
}

const EditorTheme& themeWhere(bool light) {
    for (const EditorTheme& theme : builtInThemes())
        if (theme.isLight == light)
            return theme;
    return defaultTheme();
}

// The window of the long text, coloured as C / C++.
struct Window {
    QTextDocument document;
    std::unique_ptr<EditorController> controller;

    Window() {
        setDocumentPlainText(document, cppText());
        PlainTextLayout::install(&document);
        controller = std::make_unique<EditorController>(&document, QStringLiteral("long.cpp"));
        controller->window()->resize(1000 + 219, 700 + 120);
        controller->window()->show();
        choose(QStringLiteral("C / C++"));
    }
    // Chooses `language` in the syntax pop-up and waits for its colours.
    void choose(const QString& language) {
        controller->language()->setCurrentText(language);
        controller->highlight();
        const HighlightScheduler& scheduler = *controller->highlightScheduler();
        while (scheduler.hasBuiltInJob() || scheduler.hasDeferredPass())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        controller->window()->repaint();
        QApplication::processEvents();
    }
};

void ThemeChange(benchmark::State& state) {
    Window window;
    EditorController& controller = *window.controller;
    const EditorTheme& dark = themeWhere(false);
    const EditorTheme& light = themeWhere(true);
    controller.applyTheme(light);
    QApplication::processEvents();
    const qint64 revision = controller.syntaxRevision();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        controller.applyTheme(flip ? dark : light);
        controller.window()->repaint();
        QApplication::processEvents();
    }
    if (controller.syntaxRevision() != revision)
        state.SkipWithError("a theme change ran a highlight pass");
    state.counters["units"] = double(textLength);
}

void Pass(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        state.PauseTiming();
        window.choose(QStringLiteral("Plain Text"));
        state.ResumeTiming();
        window.choose(QStringLiteral("C / C++"));
    }
    if (window.controller->highlightScheduler()->lastPassWasIncremental())
        state.SkipWithError("the pass did not colour the whole text");
    state.counters["units"] = double(textLength);
}

BENCHMARK(ThemeChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv, [](RatioReporter& reporter) {
        if (const auto ratio =
                reporter.ratio("ThemeChange/real_time", "Pass/iterations:3/real_time"))
            std::printf("\n10 MB of C++: a theme change %.3f ms, a highlight pass %.1f ms, "
                        "ratio %.5f (%.0f× faster)\n",
                        reporter.seconds["ThemeChange/real_time"] * 1e3,
                        reporter.seconds["Pass/iterations:3/real_time"] * 1e3, *ratio, 1 / *ratio);
    });
}
