#pragma once

#include "documents/DocumentReading.h"
#include "platform/Document.h"

#include <QPointer>

#include <functional>
#include <optional>

class QTextDocument;
class SaveEncodingAccessory;
class WindowController;

// The editor's document: its text is a QTextDocument owned by the document
// (rich text for every kind of file; the page's text view edits it directly),
// and the fields that say how it was read and how it is written back.
class QuorvelDocument : public Document {
    Q_OBJECT
public:
    QuorvelDocument();
    ~QuorvelDocument() override;

    // The text being edited. The same object for the life of the document;
    // reads (also Revert to Saved) replace its content.
    QTextDocument* contents() const { return contents_; }
    const DocumentTextEncoding& textEncoding() const { return fields_.textEncoding; }
    bool binaryPropertyList() const { return fields_.binaryPropertyList; }
    const DocumentOpeningMode& readingMode() const { return fields_.readingMode; }
    const DocumentFields& fields() const { return fields_; }

    // Whether the text is written as characters in textEncoding(): plain
    // text and text property lists, not rich text, hex or binary lists.
    bool usesTextEncoding() const;
    // The encoding the text is written in from the next save on.
    void setTextEncoding(const DocumentTextEncoding& encoding);
    // Reads the file again as text in `encoding` (Reopen with Encoding…). An
    // edited document asks first. When the bytes are not valid in that
    // encoding an error says so and the text, its encoding and the reading
    // mode stay as they were.
    void reopenWithEncoding(StringEncoding::Id encoding,
                            std::function<void(bool reopened)> completion = {});

    // The types documents are read as: rich text, plain text, property list.
    static QStringList readableTypes();

    // The first step of a read takes the opening mode the document controller
    // holds for this file (the Open panel's "Open as" choice), if any.
    // A read that fails names the file in its error.
    bool readFromURL(const QUrl& url, const QString& type, Error* error) override;
    bool readFromData(const QByteArray& data, const QString& type, Error* error) override;
    bool dataOfType(const QString& type, QByteArray* data, Error* error) override;
    // Writes in the encoding chosen in the Save panel when there was one, and
    // adopts it once written. Text the encoding cannot hold is refused with
    // an error that names the first such character and its line, and offers
    // to save in UTF-8.
    bool writeToURL(const QUrl& url, const QString& type, Error* error) override;
    QStringList writableTypes() const override;
    QString fileNameExtensionForType(const QString& type) const override;
    // Nothing in hex mode: the bytes are written from the hex text whatever
    // the file is called.
    QString typeImpliedByName(const QUrl& url) const override;
    void updateChangeCount(ChangeKind kind) override;
    void setFileURL(const QUrl& url) override;
    bool isUntouchedUntitled() const override;

    // Builds the document's window controller with the installed factory.
    void makeWindowControllers() override;

    // What makeWindowControllers builds: the application installs the editor
    // window here. Without one, a plain text page is used.
    using WindowControllerFactory = std::function<WindowController*(QuorvelDocument*)>;
    static void setWindowControllerFactory(WindowControllerFactory factory);
    static WindowControllerFactory windowControllerFactory();

    // Whether reads put a long text, plain or rich, in two steps, its first
    // lines or paragraphs at once and the rest between events
    // (DocumentTailLoader), so that its window shows without waiting for the
    // rest. Off unless the application turns it on.
    static void setReadsLongTextsInSlices(bool inSlices);

Q_SIGNALS:
    // A read replaced the content of contents() (Revert to Saved): windows
    // refresh what they derive from the text.
    void contentsReloaded();
    // textEncoding() changed (a read, a save in another encoding).
    void textEncodingChanged();
    // fields().richTextLosses changed: a read named what the file holds that
    // this editor cannot keep, or a save wrote the file without it.
    void richTextLossesChanged();

protected:
    // Plain-text documents get the "Text encoding" row.
    void prepareSavePanel(SavePanelRequest& request) override;
    void savePanelEnded(const SavePanelResult& result) override;
    // The file now holds what the editor kept, in whatever format: nothing
    // more can be lost by saving it, so the losses are forgotten.
    void savedOwnFile() override;

private:
    QTextDocument* contents_;
    DocumentFields fields_;
    QPointer<SaveEncodingAccessory> saveAccessory_;
    // The Save panel's encoding, for the file chosen there.
    std::optional<std::pair<QUrl, DocumentTextEncoding>> panelEncoding_;
    // The encoding of the write in progress, when not textEncoding().
    std::optional<DocumentTextEncoding> writingEncoding_;
};
