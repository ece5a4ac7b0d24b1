#pragma once

#include "runner/RunCommand.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class Document;
class EditorController;

// The run commands of an editor window (Run File, Run Project, Run Tests,
// Custom Command…): which file and folder, which command (found, or asked for
// and remembered per kind and folder), saving the edited documents inside the
// folder, then the run in the window's console.
class RunActions : public QObject {
    Q_OBJECT
public:
    explicit RunActions(EditorController& controller);

    void startRun(RunKind kind);

    static inline const QString NotRunnableMessage =
        QStringLiteral("Save a source file before running it.");

private:
    struct Named;
    // Asks to save the edited documents inside `folder`, then runs.
    void offerToSave(const QString& command, const QString& file, const QString& folder);
    // Saves the named documents that still have changes, then runs. A named
    // document closed meanwhile is passed over when it had no changes left
    // (saved as it closed); one closed with its changes discarded means
    // nothing is saved and nothing runs.
    void saveThenRun(const std::vector<Named>& documents, const QString& command,
                     const QString& file, const QString& folder);

    EditorController& controller_;
};
