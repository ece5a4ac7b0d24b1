#pragma once

#include "Error.h"
#include "FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class DocumentController;
struct SavePanelRequest;
struct SavePanelResult;
class QWidget;
class WindowController;

// How a document is being written.
enum class SaveOperation {
    Save,   // into its own file
    SaveAs, // into a new file, which becomes the document's file
    SaveTo, // a copy into another file; the document keeps its file
};

// One open file or untitled buffer. Subclasses supply the bytes
// (readFromData, dataOfType) and the windows (makeWindowControllers); this
// class does the rest: reading files safely, writing them atomically, Save,
// Save As…, Revert to Saved, and the question about unsaved changes on close.
// Documents belong to their DocumentController once added to it.
class Document : public QObject {
    Q_OBJECT
public:
    Document();
    ~Document() override;

    // The file (a local file URL), or an empty URL for an untitled document.
    QUrl fileURL() const { return fileURL_; }
    // Called when the document is saved under a new name or its file moves.
    virtual void setFileURL(const QUrl& url);
    QString fileType() const { return fileType_; }
    void setFileType(const QString& type) { fileType_ = type; }
    // The file's name, or "Untitled", "Untitled 2" … for an untitled document.
    QString displayName() const;

    bool isDocumentEdited() const { return edited_; }
    // An untitled document the user has not touched: never edited, nothing
    // to undo or redo, no text. A file opened into the window it has to itself
    // takes its place. The base class cannot see the text and says no.
    virtual bool isUntouchedUntitled() const { return false; }
    enum class ChangeKind { Done, Cleared };
    // Done marks the document edited; Cleared marks it as saved.
    virtual void updateChangeCount(ChangeKind kind);

    // The modification time of the file when it was last read or written here.
    QDateTime fileModificationDate() const { return fileModificationDate_; }
    // Which file the document's path named when it was last read or written
    // here; nothing for an untitled document.
    std::optional<FileIdentity> fileIdentity() const { return fileIdentity_; }

    // Reading. readFromURL loads the file's bytes, refusing folders, special
    // files, unreadable and too large files with a clear error, then calls
    // readFromData. A failed read must leave the document as it was.
    virtual bool readFromURL(const QUrl& url, const QString& type, Error* error);
    virtual bool readFromData(const QByteArray& data, const QString& type, Error* error);
    // Writing: the file's bytes for `type`.
    virtual bool dataOfType(const QString& type, QByteArray* data, Error* error);
    // Writes dataOfType to `url` atomically: the bytes go to a temporary file
    // that replaces the old one only when complete. Keeps the owner, group and
    // mode of the file it replaces; a symbolic link stays a link and its
    // target is written. A file with other hard links, or one whose owner or
    // group a new file could not be given, is written in place instead, its
    // old bytes kept aside until the write succeeded (FileReplacement). On
    // failure the file on disk is untouched.
    virtual bool writeToURL(const QUrl& url, const QString& type, Error* error);
    // writeToURL, then (Save, Save As) adopts the file and type and marks the
    // document saved.
    bool saveToURL(const QUrl& url, const QString& type, SaveOperation operation, Error* error);

    // The types the document can be saved as, in Save As order (default: its own type).
    virtual QStringList writableTypes() const;
    // The type a file at `url` would be opened as, judged by its name alone
    // (the document controller's answer), when that says something: empty
    // for a name without an extension. The Save panel compares it with the
    // chosen type.
    virtual QString typeImpliedByName(const QUrl& url) const;
    // The name extension a bare file name receives for `type` (without the dot).
    virtual QString fileNameExtensionForType(const QString& type) const;

    // The user's commands. Save asks before overwriting a file that another
    // program changed since it was read or saved, and runs Save As for an
    // untitled document. Errors are shown in an alert on the document's window.
    void saveDocument(std::function<void(bool saved)> completion = {});
    void saveDocumentAs(std::function<void(bool saved)> completion = {});
    // Asks first; then reads the file again. A failed read keeps the text.
    void revertDocumentToSaved(std::function<void(bool reverted)> completion = {});
    bool revertToContentsOfURL(const QUrl& url, const QString& type, Error* error);
    // Whether the file changed on disk since it was read or saved here.
    bool fileChangedOnDisk() const;

    // For an edited document, asks Save / Don't Save / Cancel. Completion gets
    // true when the document may close (saved, or changes discarded).
    void canClose(std::function<void(bool mayClose)> completion);
    // canClose, then close.
    void performClose(std::function<void(bool closed)> completion = {});
    // Closes the windows, leaves the controller and deletes the document later.
    virtual void close();

    // Windows.
    virtual void makeWindowControllers();
    // Takes ownership of `controller`.
    void addWindowController(WindowController* controller);
    void removeWindowController(WindowController* controller);
    QList<WindowController*> windowControllers() const;
    void showWindows();
    // The window alerts about this document are shown on (its first page).
    QWidget* windowForSheet() const;
    void presentError(const Error& error, std::function<void()> completion = {});

    // The largest file readFromURL loads (bytes): a sixteenth of the
    // machine's memory, between 16 and 512 MiB. Larger files are refused
    // before anything is read. Zero restores the default.
    static qint64 maximumReadSize();
    static void setMaximumReadSize(qint64 bytes);

Q_SIGNALS:
    void fileURLChanged(const QUrl& url);
    // The display name or edited state changed: titles need updating.
    void displayNameChanged();
    void editedChanged(bool edited);

protected:
    // The Save panel is about to be shown: subclasses may add an accessory.
    virtual void prepareSavePanel(SavePanelRequest& request);
    // The Save panel ended (before anything is written); its accessory, if
    // any, is still alive.
    virtual void savePanelEnded(const SavePanelResult& result);
    // A Save or Save As wrote the document's own file, which it now is (not
    // called for Save To, whose copy leaves the document's file as it was).
    virtual void savedOwnFile();
    // The changed-on-disk check compares against this.
    void noteFileState(const QString& path);
    // Subclasses that track edits themselves report them here.
    void setDocumentEdited(bool edited);

private:
    friend class DocumentController;
    void saveWithPanel(SaveOperation operation, std::function<void(bool)> completion);
    // After the Save panel: the type to write `url` in when `chosen` was
    // picked. The name's extension decides when it is a writable type's own;
    // when it implies another writable type the user is asked. Nothing (the
    // save is cancelled) when the user cancels the question.
    void resolveSaveType(const QUrl& url, const QString& chosen,
                         std::function<void(std::optional<QString>)> completion);
    void saveWithPanelResult(const QUrl& url, const QString& type, SaveOperation operation,
                             std::function<void(bool)> completion);
    void saveAfterCheck(std::function<void(bool)> completion);

    QUrl fileURL_;
    QString fileType_;
    bool edited_ = false;
    QDateTime fileModificationDate_;
    qint64 fileSize_ = -1;
    std::optional<FileIdentity> fileIdentity_;
    mutable int untitledNumber_ = 0;
    QList<WindowController*> windowControllers_;
    bool closing_ = false;
};
