#pragma once

#include "documents/DocumentReading.h"
#include "platform/Document.h"

#include <functional>

class QTextDocument;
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

    // The types documents are read as: rich text, plain text, property list.
    static QStringList readableTypes();

    // The first step of a read takes the opening mode the document controller
    // holds for this file (the Open panel's "Open as" choice), if any.
    bool readFromURL(const QUrl& url, const QString& type, Error* error) override;
    bool readFromData(const QByteArray& data, const QString& type, Error* error) override;
    bool dataOfType(const QString& type, QByteArray* data, Error* error) override;
    QStringList writableTypes() const override;
    QString fileNameExtensionForType(const QString& type) const override;
    // Nothing in hex mode: the bytes are written from the hex text whatever
    // the file is called.
    QString typeImpliedByName(const QUrl& url) const override;
    void updateChangeCount(ChangeKind kind) override;
    void setFileURL(const QUrl& url) override;

    // Builds the document's window controller with the installed factory.
    void makeWindowControllers() override;

    // What makeWindowControllers builds: the application installs the editor
    // window here. Without one, a plain text page is used.
    using WindowControllerFactory = std::function<WindowController*(QuorvelDocument*)>;
    static void setWindowControllerFactory(WindowControllerFactory factory);
    static WindowControllerFactory windowControllerFactory();

Q_SIGNALS:
    // A read replaced the content of contents() (Revert to Saved): windows
    // refresh what they derive from the text.
    void contentsReloaded();

private:
    QTextDocument* contents_;
    DocumentFields fields_;
};
