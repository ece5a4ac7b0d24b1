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
// Large texts that are not rich text are laid out by PlainTextLayout, as the
// editor does for plain, source, hex and property-list files; their reference
// is a bare QPlainTextEdit (Qt's editor of plain text, which also lays out
// only what it shows), and kwrite is compared in bench/side_by_side.py:
//
//   EditorPlain/N / PlainBare/N    one keystroke, N = 2 the hex text above,
//                                  3 10 MB of words, 4 10 MB of C++ (C / C++
//                                  chosen), 5 100 MB of log lines; goal: at
//                                  most 16 ms per keystroke.
//   OpenEditorPlain/N / OpenPlainBare/N
//                                  the text read into a document as a file
//                                  is, the window made and shown and painted
//                                  once; reported.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "documents/DocumentReading.h"
#include "documents/HexText.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/LineTable.h"
#include "editor/PlainTextLayout.h"
#include "editor/StatusText.h"
#include "editor/TemporaryColors.h"

#include <benchmark/benchmark.h>

#include "WidgetBenchmarks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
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

// Lines of words, as prose or notes are.
QString wordsText(qsizetype units) {
    static const char* const words[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                                        "eta",   "theta", "iota",  "kappa", "lambda",  "mu"};
    std::mt19937 random(1);
    QString out;
    out.reserve(units + 128);
    while (out.size() < units) {
        const int count = 4 + int(random() % 11);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out += u' ';
            out += QLatin1StringView(words[random() % 12]);
        }
        out += u'\n';
    }
    return out;
}

QString logText(qsizetype units) {
    QString out;
    out.reserve(units + 256);
    for (int n = 0; out.size() < units; ++n)
        out += QStringLiteral("2026-12-17T04:%1:%2Z worker-%3 INFO request %4 served in %5 ms "
                              "path=/api/items/%6 status=200\n")
                   .arg(n / 60000 % 60, 2, 10, QLatin1Char('0'))
                   .arg(n / 1000 % 60, 2, 10, QLatin1Char('0'))
                   .arg(n % 16)
                   .arg(n)
                   .arg(n % 900)
                   .arg(n * 7 % 99999);
    return out;
}

const QString& textFor(int kind) {
    static std::map<int, QString> texts;
    auto it = texts.find(kind);
    if (it == texts.end()) {
        QString text;
        switch (kind) {
        case 0:
            text = cppText(65535);
            break;
        case 1:
            text = cppText(1048576);
            break;
        case 2:
            text = hexText();
            break;
        case 3:
            text = wordsText(10000000);
            break;
        case 4:
            text = cppText(10000000);
            break;
        default:
            text = logText(100000000);
            break;
        }
        // One large text at a time in memory.
        if (kind >= 3)
            texts.erase(texts.lower_bound(3), texts.end());
        it = texts.emplace(kind, std::move(text)).first;
    }
    return it->second;
}

// The language a large text is typed in: C / C++ for the C++ text.
QString languageFor(int kind) {
    return kind == 4 ? QStringLiteral("C / C++") : QString();
}

// Lays out the whole document now, so that no lazy layout step is timed.
void finishLayout(QTextDocument* doc) {
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    QApplication::processEvents();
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

// The editor's window, its text area as large as the bare references', with
// `language` chosen in the syntax pop-up (left to detection when empty).
void showEditor(EditorController& controller, const QString& language) {
    if (!language.isEmpty()) {
        controller.language()->setCurrentText(language);
        controller.highlight();
    }
    controller.window()->resize(1000 + 219, 700 + 120);
    controller.window()->show();
}

void runEditor(benchmark::State& state, const QString& language, bool lazy = false) {
    const QString& text = textFor(int(state.range(0)));
    // The text as a read gives it to the editor: in the default attributes,
    // so the typing attributes have a font to follow.
    QTextDocument doc;
    setDocumentPlainText(doc, text);
    if (lazy)
        PlainTextLayout::install(&doc);
    EditorController controller(&doc, QStringLiteral("bench"));
    showEditor(controller, language);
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

void PlainBare(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    QPlainTextEdit edit;
    edit.setPlainText(text);
    edit.resize(1000, 700);
    edit.show();
    QApplication::processEvents();
    QTextCursor c = edit.textCursor();
    c.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(c);
    edit.ensureCursorVisible();
    QApplication::processEvents();
    for (auto _ : state)
        typeCharacter(state, &edit);
    state.counters["units"] = double(text.size());
}

// Laid out where it is shown, as the editor lays out texts that are not rich.
void EditorPlain(benchmark::State& state) {
    runEditor(state, languageFor(int(state.range(0))), true);
}

void OpenPlainBare(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.setPlainText(text);
        edit.resize(1000, 700);
        edit.show();
        QApplication::processEvents();
        state.PauseTiming();
        edit.hide();
        state.ResumeTiming();
    }
    state.counters["units"] = double(text.size());
}

void OpenEditorPlain(benchmark::State& state) {
    const QString& text = textFor(int(state.range(0)));
    const QString language = languageFor(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        setDocumentPlainText(doc, text);
        PlainTextLayout::install(&doc);
        EditorController controller(&doc, QStringLiteral("bench"));
        showEditor(controller, language);
        QApplication::processEvents();
    }
    state.counters["units"] = double(text.size());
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
        showEditor(controller, {});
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
// Large texts: each argument's runs one after the other, one text in memory.
BENCHMARK(PlainBare)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EditorPlain)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenPlainBare)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenEditorPlain)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv, [](RatioReporter& reporter) {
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
            {"hex lazy", "EditorPlain/2/real_time", "PlainBare/2/real_time", 1e9, 16.0},
            {"10MB txt", "EditorPlain/3/real_time", "PlainBare/3/real_time", 1e9, 16.0},
            {"10MB C++", "EditorPlain/4/real_time", "PlainBare/4/real_time", 1e9, 16.0},
            {"100MB log", "EditorPlain/5/real_time", "PlainBare/5/real_time", 1e9, 16.0},
            {"open hexL", "OpenEditorPlain/2/real_time", "OpenPlainBare/2/real_time", 0, 0},
            {"open 10txt", "OpenEditorPlain/3/real_time", "OpenPlainBare/3/real_time", 0, 0},
            {"open 10C++", "OpenEditorPlain/4/real_time", "OpenPlainBare/4/real_time", 0, 0},
            {"open 100MB", "OpenEditorPlain/5/real_time", "OpenPlainBare/5/real_time", 0, 0},
        };
        std::printf("\n%-10s %12s %12s %8s %6s\n", "text", "editor ms", "bare ms", "ratio", "goal");
        for (const auto& r : ratios) {
            const auto ratio = reporter.ratio(r.measured, r.reference);
            if (!ratio)
                continue;
            const double ms = reporter.seconds[r.measured] * 1e3;
            const double referenceMs = reporter.seconds[r.reference] * 1e3;
            if (r.goal >= 1e9) // a goal in milliseconds alone
                std::printf("%-10s %12.3f %12.3f %8.2f %6s %s\n", r.label, ms, referenceMs, *ratio,
                            "<16ms", ms <= r.limitMs ? "ok" : "OVER");
            else if (r.goal > 0)
                std::printf("%-10s %12.3f %12.3f %8.2f %6.1f %s\n", r.label, ms, referenceMs,
                            *ratio, r.goal, *ratio <= r.goal && ms <= r.limitMs ? "ok" : "OVER");
            else
                std::printf("%-10s %12.3f %12.3f %8.2f %6s\n", r.label, ms, referenceMs, *ratio,
                            "-");
        }
    });
}
