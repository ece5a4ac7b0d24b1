/*
 * Runs a shell command for the session's document in the console. startRun first checks that the
 * console exists and is idle, and that the document is runnable. It then works out the folder and
 * the command, and asks for the command when needed. offerToSave lists the edited documents inside
 * the folder and watches their edited state while its prompt is up. saveThenRun stops if any of
 * them was closed with its changes, saves the rest one by one, and then starts the run.
 */
#include "RunActions.h"

#include "AlertPresenter.h"
#include "EditorSession.h"

#include "runner/RunConsole.h"

#include "projects/ProjectWorkspace.h"

#include "documents/QuorvelDocument.h"

#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/DocumentController.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Paths are made absolute and cleaned, so that the folder prefix test compares equal forms of each
// path.
QString standardizedPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// A document the save prompt names, and whether it had changes when last
// seen: its edited state is followed while the prompt is up, so a document
// closed meanwhile (and perhaps deleted already) still tells whether its
// changes were saved or discarded.
struct RunActions::Named {
    QPointer<Document> document;
    QString name;
    // This flag is shared with the editedChanged connection, which writes it. The shared_ptr keeps
    // it alive after the watch object and the document are gone, so saveThenRun can still read it.
    std::shared_ptr<bool> edited;
};

RunActions::RunActions(EditorSession& session, RunConsole* console, const AlertPresenter& window,
                       QObject* parent)
    : QObject(parent)
    , session_(session)
    , console_(console)
    , window_(window) {
}

RunConsole* RunActions::liveConsole() const {
    // console_ is a QPointer, so this returns null once the console has been destroyed.
    return console_;
}

void RunActions::startRun(RunKind kind) {
    RunConsole* console = liveConsole();
    if (!console)
        return;
    // One run at a time: a second request only shows the running one.
    if (console->isRunning()) {
        Q_EMIT consoleWanted();
        return;
    }
    QWidget* window = window_.alertWindow();
    auto* document = qobject_cast<QuorvelDocument*>(session_.document());
    // A document shown as hex, or one with no file on disk, cannot be run. The user only gets the
    // NotRunnableMessage alert.
    if (!document || document->readingMode().isHex() || document->fileURL().isEmpty()) {
        AlertRequest request;
        request.messageText = NotRunnableMessage;
        request.window = window;
        Alerts::current().runAlert(request, [](int) {});
        return;
    }
    const QString file = document->fileURL().toLocalFile();
    QList<QString> roots;
    for (const QUrl& root : ProjectWorkspace::shared().roots())
        roots.append(root.toLocalFile());
    const QString folder = runFolder(file, roots);

    const std::optional<QString> command = resolveRunCommand(file, folder, kind);
    // Custom always asks, even when a command resolves. The other kinds ask only when none
    // resolves.
    if (kind != RunKind::Custom && command) {
        offerToSave(*command, file, folder);
        return;
    }
    // Ask for the command; the field offers the one entered last time.
    const QString key = runnerCommandKey(kind, folder);
    // The key depends on both kind and folder, so each kind remembers its own command per folder.
    auto* field = new QLineEdit(Defaults::standard().stringForKey(key));
    field->setFixedSize(400, 24);
    AlertRequest request;
    request.messageText =
        runKindTitle(kind) + QStringLiteral(" in ") + QFileInfo(folder).fileName();
    request.informativeText = QStringLiteral(
        "Enter the shell command to run in this folder. Use \"$1\" for the active file.");
    request.buttons = {QStringLiteral("Run"), QStringLiteral("Cancel")};
    request.style = AlertStyle::Informational;
    request.window = window;
    request.accessoryView = field;
    // The alert's callback can run after this object is destroyed. The QPointer then reads null
    // and the callback does nothing.
    QPointer<RunActions> self(this);
    Alerts::current().runAlert(request, [self, field, key, file, folder](int button) {
        if (!self || button != 0)
            return;
        // Button 0 is "Run". A blank entry after trimming runs nothing and stores nothing.
        const QString entered = field->text().trimmed();
        if (entered.isEmpty())
            return;
        // Remembered before the run starts, so a failed start keeps it too.
        Defaults::standard().setObject(key, entered);
        self->offerToSave(entered, file, folder);
    });
}

void RunActions::offerToSave(const QString& command, const QString& file, const QString& folder) {
    // The edited documents inside the folder, in the controller's order.
    const QString folderPrefix = standardizedPath(folder) + QLatin1Char('/');
    std::vector<Named> edited;
    QStringList names;
    // Lives while the prompt is up; it ends the following of the documents.
    auto* watch = new QObject(this);
    for (Document* open : DocumentController::shared()->documents()) {
        if (!open->isDocumentEdited() || open->fileURL().isEmpty())
            continue;
        if (!standardizedPath(open->fileURL().toLocalFile()).startsWith(folderPrefix))
            continue;
        // The flag starts true because only edited documents get this far.
        auto state = std::make_shared<bool>(true);
        connect(open, &Document::editedChanged, watch, [state](bool now) { *state = now; });
        edited.push_back({open, open->displayName(), state});
        names.append(open->displayName());
    }
    if (edited.empty()) {
        delete watch;
        // With nothing to save, there is no prompt and the run goes ahead at once.
        saveThenRun({}, command, file, folder);
        return;
    }
    AlertRequest request;
    request.messageText = QStringLiteral("Save changes before running?");
    request.informativeText = names.join(QStringLiteral(", "));
    request.buttons = {QStringLiteral("Save and Run"), QStringLiteral("Cancel")};
    request.window = window_.alertWindow();
    QPointer<RunActions> self(this);
    QPointer<QObject> watching(watch);
    Alerts::current().runAlert(request,
                               [self, watching, edited, command, file, folder](int button) {
                                   // watch is deleted whichever button is pressed. If this object
                                   // was destroyed first, watch went with it and the QPointer is
                                   // null.
                                   delete watching.data();
                                   if (self && button == 0)
                                       self->saveThenRun(edited, command, file, folder);
                               });
}

void RunActions::saveThenRun(const std::vector<Named>& documents, const QString& command,
                             const QString& file, const QString& folder) {
    const QList<Document*> open = DocumentController::shared()->documents();
    for (const Named& named : documents) {
        // A document counts as closed when it has been deleted or the controller no longer lists
        // it.
        const bool closed = !named.document || !open.contains(named.document.data());
        // This check runs over every document before anything is saved. So a document discarded
        // with its changes stops the run before any save happens.
        if (closed && *named.edited) {
            AlertRequest request;
            request.messageText =
                QStringLiteral("“%1” was closed with unsaved changes.").arg(named.name);
            request.informativeText =
                QStringLiteral("Nothing was saved and the command did not run.");
            request.window = window_.alertWindow();
            Alerts::current().runAlert(request, [](int) {});
            return;
        }
    }
    // One after another; the first failure is shown and nothing runs.
    for (const Named& named : documents) {
        Document* document = named.document;
        // Documents closed or saved in the meantime have nothing left to save and are skipped.
        if (!document || !open.contains(document) || !document->isDocumentEdited())
            continue;
        Error error;
        if (!document->saveToURL(document->fileURL(), document->fileType(), SaveOperation::Save,
                                 &error)) {
            Alerts::current().presentError(error, window_.alertWindow());
            return;
        }
    }
    RunConsole* console = liveConsole();
    if (!console)
        return;
    Q_EMIT consoleWanted();
    // runCommand returns an error only when the command could not be started. That error is shown
    // in the window.
    if (const std::optional<Error> error = console->runCommand(command, file, folder))
        Alerts::current().presentError(*error, window_.alertWindow());
}
