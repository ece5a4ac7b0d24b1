#pragma once

#include "documents/DocumentText.h"
#include "platform/DocumentController.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QuorvelDocument;

// One entry of the Open panel's "Open as" list.
struct DocumentModeChoice {
    DocumentOpeningMode mode;
    QString title;
};

// The application's document controller: file types by extension, the
// QuorvelDocument class for the three document types, and the Open panel's
// "Open as" choice, which reaches the document through `openingModes`.
class QuorvelDocumentController : public DocumentController {
    Q_OBJECT
public:
    explicit QuorvelDocumentController(QObject* parent = nullptr);
    ~QuorvelDocumentController() override;

    // New documents are rich text.
    QString defaultType() const override;
    DocumentFactory documentClassForType(const QString& type) const override;
    QString displayNameForType(const QString& type) const override;
    // Plain text for a file about to be read in hex mode; otherwise by the
    // extension, in lower case: "rtf" rich text, "plist" property list,
    // anything else plain text. Never fails; the contents are not examined.
    QString typeForContentsOfURL(const QUrl& url, Error* error) const override;
    // Adds the "Open as" row; any file may be chosen. When the panel is
    // confirmed, the chosen mode is stored for each chosen file that is not
    // open already.
    void beginOpenPanel(OpenPanelRequest request,
                        std::function<void(const OpenPanelResult&)> completion) override;

    // A file refused as text that the hexadecimal editor can hold gets an
    // error that offers to open it as hexadecimal bytes.
    void openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                       OpenCompletion completion) override;

    // Opens the file with `mode` without making windows (for the session
    // restore). An open document is returned as it is; failure gives null and
    // shows nothing.
    QuorvelDocument* openDocumentWithMode(const QUrl& url, const DocumentOpeningMode& mode);

    // Modes requested for files about to be read, keyed by standardized URL.
    const QHash<QUrl, DocumentOpeningMode>& openingModes() const { return openingModes_; }
    void setOpeningMode(const QUrl& url, const DocumentOpeningMode& mode);
    std::optional<DocumentOpeningMode> openingMode(const QUrl& url) const;
    // Removes and returns the entry for `url` (a read consumes it).
    std::optional<DocumentOpeningMode> takeOpeningMode(const QUrl& url);

    // The modes the Open panel offers: Automatic, Hexadecimal, then every
    // encoding by its name in natural, case-insensitive order. Built once.
    static const QList<DocumentModeChoice>& documentModes();

private:
    QHash<QUrl, DocumentOpeningMode> openingModes_;
};
