#pragma once

#include "AnsiParser.h"

#include "themes/EditorPalette.h"

#include "platform/Error.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConsoleOutput;
class OutputView;
class QLabel;
class QLineEdit;
class QPushButton;
class RunProcess;
class SerialQueue;

// The panel under the editor text that runs a shell command: a header row
// with the run's state and the "Stop" and "Hide" buttons, the child's
// combined output (ANSI colours mapped onto the theme, carriage returns
// rewriting the current line, bounded to the last 250,000 UTF-16 units once
// it passes 300,000), and a field whose lines go to the child's input.
//
// One console runs at most one child at a time. The child is
// "/bin/zsh -f -c <command> quorvel <file> <temporary folder>" (or /bin/sh
// when zsh is missing) in the run folder, leading its own process group,
// under a guard that Stop asks to end everything the run started, whether in
// the group or not (see RunProcess). Destroying the console stops its child
// and what its ended runs left behind; the run still drains, reaps and
// removes its temporary folder on its own.
class RunConsole : public QWidget {
    Q_OBJECT
public:
    explicit RunConsole(QWidget* parent = nullptr);
    ~RunConsole() override;

    // Called on the main thread with true when a child starts and with false
    // when it has ended (the window's run toolbar follows it).
    std::function<void(bool running)> onRunningChanged;
    // Run by the "Hide" button; the window hides the console.
    std::function<void()> onHide;

    // Starts `command` with `file` as $1 and a fresh temporary folder as $2,
    // in `folder`. Does nothing while a child runs. Returns the error when the
    // temporary folder cannot be created or the child cannot be started; the
    // console then stays as it was.
    std::optional<Error> runCommand(const QString& command, const QString& file,
                                    const QString& folder);
    // Whether a run is going on (from a successful start until finishRun).
    bool isRunning() const;
    // SIGTERM to the child's process group and to everything else the run
    // started, SIGKILL one second later to what is left. The console changes
    // when the child has ended.
    void stop();
    // "Hide": calls onHide. The child keeps running.
    void hideConsole();
    // Return in the input field: the line and a line feed are echoed and
    // written to the child's input, off the main thread.
    void sendInput();
    // Appends text as a terminal shows it (escape sequences interpreted),
    // then keeps the output within its bound and scrolls to the end.
    void appendOutput(const QString& text);
    // Recolours the console and the output already shown (ANSI colours as
    // this palette shows them, plain text in its text colour).
    void applyPalette(const EditorPalette& palette);
    const EditorPalette& palette() const { return palette_; }

    // The views, for the window and for tests.
    OutputView* output() const { return output_; }
    QLineEdit* input() const { return input_; }
    QLabel* status() const { return status_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* hideButton() const { return hideButton_; }
    // The output as plain text (long lines whole), and its length in the
    // document (UTF-16 units; a long line's row breaks count one each).
    QString outputText() const;
    int outputLength() const;

    // Where runs make their temporary folders (the system's temporary
    // directory when empty) and the shell they start (/bin/zsh when empty).
    void setRunOptions(const QString& temporaryParent, const QString& shell);

    // The output limit: past MaximumOutputLength units the output is cut back
    // to its last TrimmedOutputLength.
    static constexpr int MaximumOutputLength = 300000;
    static constexpr int TrimmedOutputLength = 250000;

    // Quit: stops every running child of every console, waits for each to
    // end (SIGKILL after one second), reaps it and removes its temporary
    // folder. Returns when no child started here is left.
    static void stopAllRuns();

private:
    struct Run;
    void finishRun(int terminationStatus);
    void scheduleDrain(bool afterATurn = false);
    // One turn's worth of the output waiting in the feed.
    void drainOutput();
    // All of it, now.
    void drainNow();

    EditorPalette palette_;
    OutputView* output_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* hideButton_ = nullptr;
    std::shared_ptr<RunProcess> process_;
    // Every run of this console whose guard may still be there.
    std::vector<std::weak_ptr<RunProcess>> runs_;
    std::unique_ptr<SerialQueue> inputQueue_;
    std::unique_ptr<ConsoleOutput> transcript_;
    std::unique_ptr<Run> run_;
    // Reads appendOutput's text (the child's output has its own parser).
    AnsiParser parser_;
    QString temporaryParent_;
    QString shell_;
};
