#pragma once

#include "runner/RunCommand.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class AlertPresenter;
class Document;
class EditorSession;
class RunConsole;

// The run commands of an editor window (Run File, Run Project, Run Tests,
// Custom Command…): which file and folder (the session's document), which
// command (found, or asked for and remembered per kind and folder), saving the
// edited documents inside the folder, then the run in the window's console.
class RunActions : public QObject {
    Q_OBJECT
public:
    // Runs in `console`, asks in `window`. The session and the window must
    // outlive the object.
    RunActions(EditorSession& session, RunConsole* console, const AlertPresenter& window,
               QObject* parent = nullptr);

    void startRun(RunKind kind);

    static inline const QString NotRunnableMessage =
        QStringLiteral("Save a source file before running it.");

Q_SIGNALS:
    // The console should show: a run starts, or one runs already.
    void consoleWanted();

private:
    struct Named;
    // The console while its window is open.
    RunConsole* liveConsole() const;
    // Asks to save the edited documents inside `folder`, then runs.
    void offerToSave(const QString& command, const QString& file, const QString& folder);
    // Saves the named documents that still have changes, then runs. A named
    // document closed meanwhile is passed over when it had no changes left
    // (saved as it closed); one closed with its changes discarded means
    // nothing is saved and nothing runs.
    void saveThenRun(const std::vector<Named>& documents, const QString& command,
                     const QString& file, const QString& folder);

    EditorSession& session_;
    QPointer<RunConsole> console_;
    const AlertPresenter& window_;
};
