#pragma once

#include "platform/CommandTable.h"
#include "themes/EditorTheme.h"

#include <QObject>
#include <QString>

#include <vector>

class AlertPresenter;
class EditorSession;
class QPagedPaintDevice;
struct HighlightSpan;

// File › Print… and Export as PDF… of an editor session: the document as the
// view shows it, syntax colours on white (a dark theme's colours give way to
// a light theme's), headed by the document's name and page numbers, with line
// numbers when the user asked for them (remembered).
class PrintActions : public QObject {
    Q_OBJECT
public:
    static inline const QString LineNumbersKey = QStringLiteral("PrintLineNumbers");

    // The print dialog and the save panel show in `window`, whose title
    // heads the pages of a text without a document. The session and the
    // window must outlive the object.
    PrintActions(EditorSession& session, const AlertPresenter& window, QObject* parent = nullptr);

    // Print and ExportAsPdf.
    void perform(CommandId command);

    // Prints onto `device`; the number of pages.
    int printTo(QPagedPaintDevice& device) const;
    // Writes the PDF to `path` (replaced only when complete); false on failure.
    bool exportPDF(const QString& path) const;

    // The colours the text prints in: the view's highlighting (printColours)
    // in the colours of a light theme (printPalette).
    std::vector<HighlightSpan> printColours() const;
    EditorPalette printPalette() const;

    // The window's theme: its colours print when it is light.
    void setTheme(const EditorTheme& theme) { theme_ = theme; }

private:
    void print();
    void askForPDF();

    EditorSession& session_;
    const AlertPresenter& window_;
    EditorTheme theme_;
};
