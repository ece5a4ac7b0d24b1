#pragma once

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>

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

// Presses and releases `key` in `target`, then lets every posted reaction run
// (the repaint included).
inline void pressKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// One timed keystroke; the character is taken back untimed, so the text keeps
// its size over the run.
inline void typeCharacter(benchmark::State& state, QWidget* target) {
    pressKey(target, Qt::Key_X, QStringLiteral("x"));
    state.PauseTiming();
    pressKey(target, Qt::Key_Backspace, {});
    state.ResumeTiming();
}

inline void placeCaretInTheMiddle(QTextEdit* edit) {
    QTextCursor c = edit->textCursor();
    c.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
}
