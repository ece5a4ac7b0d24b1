#pragma once

#include "runner/RunCommand.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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
    // Asks to save the edited documents inside `folder`, then runs.
    void offerToSave(const QString& command, const QString& file, const QString& folder);
    void saveThenRun(QList<QPointer<Document>> documents, const QString& command,
                     const QString& file, const QString& folder);

    EditorController& controller_;
};
