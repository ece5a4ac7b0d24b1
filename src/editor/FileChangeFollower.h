#pragma once

#include <QObject>
#include <QPointer>

class DocumentBar;
class DocumentFileWatcher;
class EditorController;
class Error;
class QuorvelDocument;

// Keeps an editor window in step with its document's file when another
// program changes it: an unedited document reloads by itself, keeping the
// caret and the scroll position; an edited one shows the document bar with
// Reload and Keep Mine; a file that is removed (or replaced by a folder) is
// reported on the bar too, which then offers to save the text again.
class FileChangeFollower : public QObject {
    Q_OBJECT
public:
    // Lives as long as `controller`; `bar` is the window's document bar.
    FileChangeFollower(EditorController* controller, QuorvelDocument* document, DocumentBar* bar,
                       DocumentFileWatcher& watcher);

    // Reads the file again without asking, keeping the caret, the selection
    // and the scroll position (as far as the new text reaches).
    bool reload(Error* error);

private:
    void fileChanged();
    void fileMissing();
    void reloadOrReport();

    QPointer<EditorController> controller_;
    QPointer<QuorvelDocument> document_;
    QPointer<DocumentBar> bar_;
};
