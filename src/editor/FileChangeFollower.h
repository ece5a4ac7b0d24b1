#pragma once

#include <QObject>
#include <QPointer>

class DocumentBar;
class DocumentFileWatcher;
class EditorTextView;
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
    // `view` shows the document's text, `bar` is its window's document bar;
    // lives as long as `parent` (the window).
    FileChangeFollower(EditorTextView* view, QuorvelDocument* document, DocumentBar* bar,
                       DocumentFileWatcher& watcher, QObject* parent);

    // Reads the file again without asking, keeping the caret, the selection
    // and the scroll position (as far as the new text reaches).
    bool reload(Error* error);

private:
    void fileChanged();
    void fileMissing();
    void reloadOrReport();

    QPointer<EditorTextView> view_;
    QPointer<QuorvelDocument> document_;
    QPointer<DocumentBar> bar_;
};
