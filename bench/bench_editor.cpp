// Keystroke-to-idle time of the editor window against a bare QTextEdit with
// the same text, measured in one run. One iteration types one character in
// the middle of the text and then lets every reaction run (the document's
// layout, the gutter's line table, the status line, the display colours, the
// repaint of the window). FullRescan measures the cost a keystroke would have
// if it rebuilt the gutter's line table from the whole text. At the end the program prints each
// ratio with its goal:
//
//   Editor/64K  / Bare/64K     65,535 UTF-16 units of C++ (65,536 once the
//                              character is typed); goal at most 2
//                              (and at most 8 ms per keystroke).
//   EditorCpp/64K / Bare/64K   the same with C / C++ chosen, so that every
//                              keystroke runs a highlight pass; same goal.
//   EditorCpp/1M / Bare/1M     reported (its pass waits for a 140 ms pause).
//   Editor/1M   / Bare/1M      1,048,576 units of C++; reported.
//   Editor/Hex  / Bare/Hex     a 2 MiB file in hexadecimal mode, 6,291,455
//                              characters; reported.
//
// Opening is measured apart: OpenEditor makes the window for a text, shows it
// and waits until Qt has laid the whole text out and every colour is on it;
// OpenBare shows the same text in a bare QTextEdit and waits until Qt has laid
// it out. Reported for the three texts above (the colours of a long text wait
// for Qt's layout, then go on in the background).
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "documents/HexText.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/LineTable.h"
#include "editor/StatusText.h"
#include "editor/TemporaryColors.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

QString cppText(qsizetype units) {
    QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/src/editor/EditorController.cpp"));
    QString source;
    if (file.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(file.readAll());
    if (source.isEmpty())
        source = QStringLiteral("int main() {\n    return 0; // nothing\n}\n");
    QString out;
    out.reserve(units);
    while (out.size() < units)
        out += source;
    out.truncate(units);
    return out;
}

QString hexText() {
    QByteArray bytes(hexByteLimit, Qt::Uninitialized);
    std::mt19937 random(7);
    for (char& b : bytes)
        b = char(random());
    Result<QString> text = renderHex(bytes);
    return text ? *text : QString();
}

const QString& textFor(int kind) {
    static std::map<int, QString> texts;
    auto it = texts.find(kind);
    if (it == texts.end())
        it = texts
                 .emplace(kind, kind == 0   ? cppText(65535)
                                : kind == 1 ? cppText(1048576)
                                            : hexText())
                 .first;
    return it->second;
}

// Lays out the whole document now, so that no lazy layout step is timed.
void finishLayout(QTextDocument* doc) {
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    QApplication::processEvents();
}

void pressKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    // Idle: every posted reaction, the repaint included.
    QApplication::processEvents();
}

// One timed keystroke; the character is taken back untimed, so the text keeps
// its size over the run.
void typeCharacter(benchmark::State& state, QWidget* target) {
    pressKey(target, Qt::Key_X, QStringLiteral("x"));
    state.PauseTiming();
    pressKey(target, Qt::Key_Backspace, {});
    state.ResumeTiming();
}

void placeCaretInTheMiddle(QTextEdit* edit) {
    QTextCursor c = edit->textCursor();
    c.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
}

// The reference: a bare QTextEdit of the editor's text area's size.
void showBare(QTextEdit& edit, QTextDocument& doc) {
    edit.setDocument(&doc);
    edit.resize(1000, 700);
    edit.show();
}

void Bare(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    QTextDocument doc;
    doc.setPlainText(text);
    QTextEdit edit;
    showBare(edit, doc);
    finishLayout(&doc);
    placeCaretInTheMiddle(&edit);
    QApplication::processEvents();
    for (auto _ : state)
        typeCharacter(state, &edit);
    state.counters["units"] = double(text.size());
}

void runEditor(benchmark::State& state, const QString& language) {
    const QString& text = textFor(int(state.range(0)));
    QTextDocument doc;
    doc.setPlainText(text);
    EditorController controller(&doc, QStringLiteral("bench"));
    if (!language.isEmpty()) {
        controller.language()->setCurrentText(language);
        controller.highlight();
    }
    controller.window()->resize(1000 + 219, 700 + 120);
    controller.window()->show();
    // Typing is timed once the colours of the opening have reached every block
    // (they go on in the background for a moment after a window opens).
    controller.textView()->temporaryColors().flushPending();
    finishLayout(&doc);
    placeCaretInTheMiddle(controller.textView());
    QApplication::processEvents();
    const qint64 firstRevision = controller.syntaxRevision();
    for (auto _ : state)
        typeCharacter(state, controller.textView());
    state.counters["units"] = double(text.size());
    // Highlight passes started per timed keystroke (the untimed Backspace
    // starts as many).
    state.counters["passes"] =
        double(controller.syntaxRevision() - firstRevision) / double(2 * state.iterations());
}

// Whether Qt's layout of the shown text has reached its last block (it lays
// a long text out in steps after the window shows it).
bool laidOut(const QTextDocument& doc) {
    const QTextLayout* last = doc.lastBlock().layout();
    return last && last->lineCount() > 0;
}

void OpenBare(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setPlainText(text);
        QTextEdit edit;
        showBare(edit, doc);
        while (!laidOut(doc))
            QApplication::processEvents();
    }
    state.counters["units"] = double(text.size());
}

void OpenEditor(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setPlainText(text);
        EditorController controller(&doc, QStringLiteral("bench"));
        controller.window()->resize(1000 + 219, 700 + 120);
        controller.window()->show();
        const TemporaryColors& colors = controller.textView()->temporaryColors();
        while (!laidOut(doc) || colors.hasPending())
            QApplication::processEvents();
    }
    state.counters["units"] = double(text.size());
}

// The text's language left to detection (the text alone, no file name).
void Editor(benchmark::State& state) {
    runEditor(state, {});
}
// C / C++ chosen in the syntax pop-up: every keystroke includes a highlight
// pass (at once up to 65,536 units, 140 ms after the typing otherwise).
void EditorCpp(benchmark::State& state) {
    runEditor(state, QStringLiteral("C / C++"));
}

// What a full rescan of the text costs (the raw text and a new line table, as
// after a read or a paste of more than 64 Ki units); a keystroke instead
// updates the table from the change alone.
void FullRescan(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    QTextDocument doc;
    doc.setPlainText(text);
    const int caret = doc.characterCount() / 2;
    for (auto _ : state) {
        const QString raw = doc.toRawText();
        const std::vector<int> starts = LineTable::lineStarts(raw);
        benchmark::DoNotOptimize(StatusText::statusLine(raw, caret, 0, &starts));
    }
}

BENCHMARK(FullRescan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Bare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Editor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EditorCpp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenBare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenEditor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    RatioReporter reporter;
    reporter.runSpecified(&argc, argv);
    const struct {
        const char* label;
        const char* measured;
        const char* reference;
        double goal; // 0: reported only
        double limitMs;
    } ratios[] = {
        {"64K C++", "Editor/0/real_time", "Bare/0/real_time", 2.0, 8.0},
        {"64K C++ hl", "EditorCpp/0/real_time", "Bare/0/real_time", 2.0, 8.0},
        {"1M C++ hl", "EditorCpp/1/real_time", "Bare/1/real_time", 0, 0},
        {"1M C++", "Editor/1/real_time", "Bare/1/real_time", 0, 0},
        {"2 MiB hex", "Editor/2/real_time", "Bare/2/real_time", 0, 0},
        {"open 64K", "OpenEditor/0/real_time", "OpenBare/0/real_time", 0, 0},
        {"open 1M", "OpenEditor/1/real_time", "OpenBare/1/real_time", 0, 0},
        {"open hex", "OpenEditor/2/real_time", "OpenBare/2/real_time", 0, 0},
    };
    std::printf("\n%-10s %12s %12s %8s %6s\n", "text", "editor ms", "bare ms", "ratio", "goal");
    for (const auto& r : ratios) {
        const auto ratio = reporter.ratio(r.measured, r.reference);
        if (!ratio)
            continue;
        const double ms = reporter.seconds[r.measured] * 1e3;
        const double referenceMs = reporter.seconds[r.reference] * 1e3;
        if (r.goal > 0)
            std::printf("%-10s %12.3f %12.3f %8.2f %6.1f %s\n", r.label, ms, referenceMs, *ratio,
                        r.goal, *ratio <= r.goal && ms <= r.limitMs ? "ok" : "OVER");
        else
            std::printf("%-10s %12.3f %12.3f %8.2f %6s\n", r.label, ms, referenceMs, *ratio, "-");
    }
    benchmark::Shutdown();
    return 0;
}
