/*
 * Shows a run's output and takes its input. runCommand() starts a RunProcess that writes into a
 * fresh OutputFeed. Its handlers reach the console only through a QPointer and only ever schedule
 * a drain. drainOutput() moves batches from the feed into the ConsoleOutput transcript in
 * time-limited slices and reschedules itself until the feed is drained, then finishes the run if
 * it has ended. Typed lines are echoed through the feed and handed to a serial queue for writing.
 * runs_ holds weak references to every process started, so the destructor can stop those not yet
 * reaped.
 */
#include "RunConsole.h"

#include "ConsoleOutput.h"
#include "OutputFeed.h"
#include "OutputView.h"
#include "RunProcess.h"

#include "platform/SerialQueue.h"
#include "themes/ThemeStore.h"
#include "themes/ThemeStyling.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How much output one turn of the event loop shows: slices of this many
// units until this many milliseconds have passed. A slice of short lines
// costs about 2.5 µs a line in the text document.
constexpr int SliceUnits = 2048;
// After each slice the elapsed time is checked, so one turn may run somewhat past this.
constexpr int TurnMilliseconds = 8;

QFont outputFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// The folder's last path component ("/" for the root).
QString folderName(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? clean : name;
}

void setWindowColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// What the console knows of its run besides the process: the feed its
// output goes through and how the run ended, while the output drains.
struct RunConsole::Run {
    // Shared with the process that writes into it, so the feed outlives whichever side ends first.
    std::shared_ptr<OutputFeed> feed;
    // Coalesces requests: at most one drain is queued at a time.
    bool drainScheduled = false;
    // Set by the ended handler. It is acted on only once all output is shown.
    std::optional<int> endStatus;
};

RunConsole::RunConsole(QWidget* parent)
    : QWidget(parent)
    , palette_(ThemeStore::currentTheme().palette)
    , run_(std::make_unique<Run>()) {
    // A feed exists before any run, so appendOutput() and drains always have one.
    run_->feed = std::make_shared<OutputFeed>(MaximumOutputLength);
    output_ = new OutputView;
    input_ = new QLineEdit;
    status_ = new QLabel(QStringLiteral("Console"));
    status_->setTextFormat(Qt::PlainText); // it names the run's folder
    stopButton_ = new QPushButton(QStringLiteral("Stop"));
    hideButton_ = new QPushButton(QStringLiteral("Hide"));
    inputQueue_ = std::make_unique<SerialQueue>(QStringLiteral("ved.evorodazevi.Quorvel.run-input"));

    output_->setFont(outputFont());
    output_->document()->setDefaultFont(outputFont());
    // The transcript edits the output view's document, in the same font.
    transcript_ = std::make_unique<ConsoleOutput>(output_->document(), MaximumOutputLength,
                                                  TrimmedOutputLength);
    transcript_->setFont(outputFont());

    input_->setPlaceholderText(QStringLiteral("Send input to running program"));
    input_->setEnabled(false);
    connect(input_, &QLineEdit::returnPressed, this, &RunConsole::sendInput);
    stopButton_->setEnabled(false);
    connect(stopButton_, &QPushButton::clicked, this, &RunConsole::stop);
    connect(hideButton_, &QPushButton::clicked, this, &RunConsole::hideConsole);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(status_);
    header->addStretch(1);
    header->addWidget(stopButton_);
    header->addWidget(hideButton_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    column->addLayout(header);
    column->addWidget(output_, 1);
    column->addWidget(input_);

    applyPalette(palette_);
}

RunConsole::~RunConsole() {
    // The runs end on their own: they drain, remove their folders and are
    // reaped. Jobs that ended runs left behind go with the console too.
    for (const std::weak_ptr<RunProcess>& weak : runs_) {
        // Expired and already reaped runs are skipped.
        if (const std::shared_ptr<RunProcess> run = weak.lock(); run && !run->isReaped()) {
            run->closeInput();
            run->stop();
        }
    }
    inputQueue_.reset();
}

bool RunConsole::isRunning() const {
    return process_ != nullptr;
}

std::optional<Error> RunConsole::runCommand(const QString& command, const QString& file,
                                            const QString& folder) {
    // A run requested while one is going is ignored, with no error.
    if (process_)
        return std::nullopt;
    auto feed = std::make_shared<OutputFeed>(MaximumOutputLength);
    // Handlers that fire after the console is gone do nothing.
    QPointer<RunConsole> self(this);
    RunProcess::Handlers handlers;
    handlers.outputReady = [self] {
        if (self)
            self->scheduleDrain();
    };
    handlers.ended = [self](int status) {
        if (!self)
            return;
        self->run_->endStatus = status;
        self->scheduleDrain();
    };
    RunProcess::Options options;
    options.temporaryParent = temporaryParent_;
    options.shell = shell_;
    auto started = RunProcess::start(command, file, folder, feed, std::move(handlers), options);
    // On failure, the current feed, transcript and state stay as they were.
    if (!started)
        return started.error();

    // The output of an earlier run is taken before this one's starts.
    drainNow();
    // From here on, drains read the new run's feed.
    run_->feed = std::move(feed);
    run_->endStatus.reset();
    process_ = started.value();
    // Ended runs are pruned so the list does not grow with each run.
    std::erase_if(runs_, [](const std::weak_ptr<RunProcess>& run) { return run.expired(); });
    runs_.push_back(process_);
    if (onRunningChanged)
        onRunningChanged(true);
    input_->setEnabled(true);
    stopButton_->setEnabled(true);
    // Cleared after drainNow(), so the earlier run's output is applied and then dropped.
    transcript_->clear();
    QString text = QStringLiteral("Running · ") + folderName(folder);
    if (process_->usesFallbackShell())
        text += QStringLiteral(" (/bin/zsh is missing: /bin/sh runs the command)");
    status_->setText(text);
    return std::nullopt;
}

void RunConsole::stop() {
    if (process_)
        process_->stop();
}

void RunConsole::hideConsole() {
    if (onHide)
        onHide();
}

void RunConsole::sendInput() {
    if (!process_)
        return;
    // The line is echoed into the transcript like output, with its newline.
    const QString line = input_->text() + u'\n';
    input_->clear();
    appendOutput(line);
    // The copy keeps the process alive until the queued write runs, even after finishRun() resets
    // process_.
    std::shared_ptr<RunProcess> process = process_;
    const QByteArray bytes = line.toUtf8();
    inputQueue_->async([process, bytes] { process->writeInput(bytes); });
}

void RunConsole::appendOutput(const QString& text) {
    // write()'s result is not needed, since drainNow() takes everything at once.
    run_->feed->write(text, parser_);
    drainNow();
}

QString RunConsole::outputText() const {
    return transcript_->plainText();
}

int RunConsole::outputLength() const {
    return transcript_->length();
}

void RunConsole::scheduleDrain(bool afterATurn) {
    if (run_->drainScheduled)
        return;
    run_->drainScheduled = true;
    // A drain that goes on after a full turn waits for a timer of its own:
    // queued at once, it would run again before Qt's timers get their turn.
    if (afterATurn)
        QTimer::singleShot(1, this, &RunConsole::drainOutput);
    else
        QMetaObject::invokeMethod(this, &RunConsole::drainOutput, Qt::QueuedConnection);
}

void RunConsole::drainOutput() {
    // Cleared first, so a request made during this drain can queue another.
    run_->drainScheduled = false;
    OutputFeed& feed = *run_->feed;
    QElapsedTimer turn;
    turn.start();
    bool more = true;
    do {
        // A new batch is taken only after the previous one is fully applied, so batches stay in
        // order.
        if (!transcript_->isApplying()) {
            if (!feed.hasPending()) {
                more = false;
                break;
            }
            transcript_->begin(feed.take());
        }
        transcript_->applySome(SliceUnits);
    } while (turn.elapsed() < TurnMilliseconds);
    output_->scrollToEnd();
    // Reschedules if time ran out, a batch is half applied, or output came in after the last take.
    // A false from finishedTaking() means the next write() reports again.
    if (more || transcript_->isApplying() || feed.finishedTaking()) {
        scheduleDrain(true);
        return;
    }
    // The process_ check makes an end status count only while a run is current.
    if (run_->endStatus && process_)
        finishRun(*run_->endStatus);
}

void RunConsole::drainNow() {
    OutputFeed& feed = *run_->feed;
    // The batch in progress is finished first, then every pending batch.
    transcript_->applyAll();
    while (feed.hasPending()) {
        transcript_->begin(feed.take());
        transcript_->applyAll();
    }
    output_->scrollToEnd();
    // New output or a pending end schedules a drainOutput(), and that is what calls finishRun().
    if (feed.finishedTaking() || run_->endStatus)
        scheduleDrain();
}

void RunConsole::finishRun(int terminationStatus) {
    status_->setText(QStringLiteral("Exited · status ") + QString::number(terminationStatus));
    // Writes still waiting for a full pipe (a job left reading nothing) give up.
    process_->closeInput();
    // Clearing process_ is what isRunning() and the input and stop guards test.
    process_.reset();
    run_->endStatus.reset();
    if (onRunningChanged)
        onRunningChanged(false);
    input_->setEnabled(false);
    stopButton_->setEnabled(false);
}

void RunConsole::applyPalette(const EditorPalette& palette) {
    palette_ = palette;
    // The transcript recolours the output already shown.
    transcript_->setPalette(palette);
    const QColor foreground = colorForRole(palette, Role::foreground);

    setWindowColor(this, colorForRole(palette, Role::gutter));

    QPalette text = output_->palette();
    setTextAreaColors(text, palette, {QPalette::Active, QPalette::Inactive, QPalette::Disabled});
    output_->setPalette(text);
    // The viewport gets the palette too, since it paints the text area's background.
    output_->viewport()->setPalette(text);

    styleControl(input_, palette);

    QPalette label = status_->palette();
    label.setColor(QPalette::WindowText, foreground);
    status_->setPalette(label);
    for (QWidget* control : {static_cast<QWidget*>(status_), static_cast<QWidget*>(stopButton_),
                             static_cast<QWidget*>(hideButton_)})
        styleControl(control, palette);
}

void RunConsole::setRunOptions(const QString& temporaryParent, const QString& shell) {
    // Read by runCommand(), so they apply only to runs started later.
    temporaryParent_ = temporaryParent;
    shell_ = shell;
}

void RunConsole::stopAllRuns() {
    RunProcess::stopAll();
}
