/*
 * Keeps one editor window's document in step with a shared file watcher. The constructor registers
 * the document and passes on only this document's change and missing signals. An unedited document
 * goes straight to reloadOrReport, which calls reload and puts any error on the bar; an edited one
 * asks first through the bar. reload saves the view position before reverting and restores it
 * afterwards, dismissing the bar on success. The view, document and bar are QPointers, so every
 * handler checks them first, since any of them may be destroyed while the watcher still signals.
 */
#include "FileChangeFollower.h"

#include "DocumentBar.h"
#include "EditorTextView.h"
#include "ViewPosition.h"

#include "documents/QuorvelDocument.h"
#include "platform/DocumentFileWatcher.h"
#include "platform/Error.h"

#include <QFileInfo>

namespace {
// Wraps the name in curly double quotes for the bar's messages.
QString quoted(const QString& name) {
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}
} // namespace

FileChangeFollower::FileChangeFollower(EditorTextView* view, QuorvelDocument* document,
                                       DocumentBar* bar, DocumentFileWatcher& watcher,
                                       QObject* parent)
    : QObject(parent)
    , view_(view)
    , document_(document)
    , bar_(bar) {
    watcher.watch(document);
    connect(&watcher, &DocumentFileWatcher::fileChanged, this, [this](Document* changed) {
        // The watcher serves many documents; signals about other documents are ignored.
        if (changed == document_)
            fileChanged();
    });
    connect(&watcher, &DocumentFileWatcher::fileMissing, this, [this](Document* missing) {
        if (missing == document_)
            fileMissing();
    });
    // Another file now: what the bar said is about the old one.
    connect(document, &Document::fileURLChanged, this, [this] {
        if (bar_)
            bar_->dismiss();
    });
    // Saving or reverting settles what the bar was about.
    connect(document, &Document::editedChanged, this, [this](bool edited) {
        // The bar is dismissed only when the document is no longer edited and its file is back: a
        // local file that exists, with no change on disk pending. Otherwise the bar's message
        // still applies.
        if (!edited && bar_ && document_ && !document_->fileChangedOnDisk() &&
            document_->fileURL().isLocalFile() &&
            QFileInfo::exists(document_->fileURL().toLocalFile()))
            bar_->dismiss();
    });
}

void FileChangeFollower::fileChanged() {
    if (!document_ || !bar_)
        return;
    if (!document_->isDocumentEdited()) {
        reloadOrReport();
        return;
    }
    // Reloading would throw away the unsaved edits, so the bar asks first. Button 0 is Reload;
    // Keep Mine does nothing and leaves the edits.
    bar_->showMessage(QStringLiteral("The file %1 has been changed by another program. Your "
                                     "version has unsaved changes.")
                          .arg(quoted(document_->displayName())),
                      {QStringLiteral("Reload"), QStringLiteral("Keep Mine")}, [this](int button) {
                          if (button == 0)
                              reloadOrReport();
                      });
}

void FileChangeFollower::fileMissing() {
    if (!document_ || !bar_)
        return;
    const QString path = document_->fileURL().toLocalFile();
    // If the path still exists after a missing report, something other than a file stands there
    // now, such as a folder; otherwise the file is gone.
    const QString message =
        QFileInfo(path).exists()
            ? QStringLiteral("The file %1 has been replaced by something that is not a file.")
            : QStringLiteral("The file %1 has been deleted or moved by another program.");
    bar_->showMessage(message.arg(quoted(document_->displayName())) +
                          QStringLiteral(" The text here is kept."),
                      {QStringLiteral("Save"), QStringLiteral("Dismiss")}, [this](int button) {
                          // The document is checked again because the callback runs later, on the
                          // user's click, and the document may be gone by then.
                          if (button == 0 && document_)
                              document_->saveDocument();
                      });
}

void FileChangeFollower::reloadOrReport() {
    Error error;
    // Nothing is reported on success, or when the bar or the document is gone.
    if (reload(&error) || !bar_ || !document_)
        return;
    bar_->showMessage(error.localizedDescription(), {QStringLiteral("Dismiss")}, {});
}

bool FileChangeFollower::reload(Error* error) {
    if (!document_)
        return false;
    // Taken before the revert, because the revert replaces the text that the caret and scroll
    // position refer to.
    const ViewPosition position(view_);
    // On failure, `error` goes back to the caller, where reloadOrReport shows it, and the bar
    // keeps what it was showing.
    if (!document_->revertToContentsOfURL(document_->fileURL(), document_->fileType(), error))
        return false;
    if (bar_)
        bar_->dismiss();
    position.restore();
    return true;
}
