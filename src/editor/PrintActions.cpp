/*
 * Prints the session's text, or exports it as a PDF, as a restyled copy that carries syntax
 * colours in a light palette. `perform` routes the two commands: `print` runs a modal print dialog
 * with a line-number option, and `askForPDF` runs an asynchronous save panel that ends in
 * `exportPDF`. Both reach `printTo`, which builds the printable copy from `printColours` and
 * `printPalette` and has `DocumentPrinting` paint it, headed by a title. The line-number choice is
 * kept in the standard defaults under `LineNumbersKey` and read on every print.
 */
#include "PrintActions.h"

#include "AlertPresenter.h"
#include "DocumentPrinting.h"
#include "EditorSession.h"
#include "HighlightScheduler.h"

#include "syntax/RegexHighlighter.h"
#include "themes/BuiltInThemes.h"

#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/Document.h"
#include "platform/Panels.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The theme whose colours print: the window's own when it is light, else the
// first light built-in theme.
EditorPalette lightPalette(const EditorTheme& current) {
    if (current.isLight)
        return current.palette;
    for (const EditorTheme& theme : builtInThemes())
        if (theme.isLight)
            return theme.palette;
    // With no light built-in theme, the current palette prints even when it is dark.
    return current.palette;
}

} // namespace

PrintActions::PrintActions(EditorSession& session, const AlertPresenter& window, QObject* parent)
    : QObject(parent)
    , session_(session)
    , window_(window) {
}

void PrintActions::perform(CommandId command) {
    if (command == CommandId::Print)
        print();
    else if (command == CommandId::ExportAsPdf)
        askForPDF();
}

EditorPalette PrintActions::printPalette() const {
    return lightPalette(theme_);
}

std::vector<HighlightSpan> PrintActions::printColours() const {
    const HighlightScheduler& scheduler = session_.highlightScheduler();
    // Without a text there is nothing to colour, and `printTo` then reports zero pages.
    if (!session_.text())
        return {};
    // Regex languages are coloured again over the whole plain text, not taken from the view.
    if (hasRegexHighlighter(scheduler.language()))
        return regexHighlightSpans(session_.text()->toPlainText(), scheduler.language());
    // A script-coloured language: the spans the view shows.
    return scheduler.lastScriptSpans();
}

int PrintActions::printTo(QPagedPaintDevice& device) const {
    if (!session_.text())
        return 0;
    // The copy is restyled for print, leaving the session's text as it is.
    const std::unique_ptr<QTextDocument> copy =
        DocumentPrinting::printableCopy(*session_.text(), printColours(), printPalette());
    DocumentPrinting::Options options;
    const Document* document = session_.document();
    QWidget* window = window_.alertWindow();
    // The title is the document's name, else the window's title, else empty.
    options.title =
        document ? document->displayName() : (window ? window->windowTitle() : QString());
    options.lineNumbers = Defaults::standard().boolForKey(LineNumbersKey);
    // Returns the page count; zero tells `exportPDF` that nothing was printed.
    return DocumentPrinting::paint(*copy, device, options);
}

bool PrintActions::exportPDF(const QString& path) const {
    // `QSaveFile` writes to a temporary file and replaces `path` only on `commit`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        // The page is A4 portrait at 300 dpi, with 15 mm margins on every side.
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        if (const Document* document = session_.document())
            writer.setTitle(document->displayName());
        if (printTo(writer) == 0) {
            // When no page was printed, the write is cancelled and any file already at `path`
            // stays.
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

void PrintActions::print() {
    QWidget* window = window_.alertWindow();
    QPrinter printer(QPrinter::HighResolution);
    if (const Document* document = session_.document())
        printer.setDocName(document->displayName());
    auto* dialog = new QPrintDialog(&printer, window);
    auto* options = new QWidget;
    options->setWindowTitle(QStringLiteral("Text"));
    auto* column = new QVBoxLayout(options);
    auto* numbers = new QCheckBox(QStringLiteral("Print line numbers"), options);
    // The box starts from the remembered choice.
    numbers->setChecked(Defaults::standard().boolForKey(LineNumbersKey));
    column->addWidget(numbers);
    column->addStretch(1);
    dialog->setOptionTabs({options});
    if (dialog->exec() == QDialog::Accepted) {
        // The choice is saved only when the dialog is accepted; cancelling leaves the setting
        // unchanged.
        Defaults::standard().setBool(LineNumbersKey, numbers->isChecked());
        printTo(printer);
    }
    delete dialog;
}

void PrintActions::askForPDF() {
    SavePanelRequest request;
    request.title = QStringLiteral("Export as PDF");
    const Document* document = session_.document();
    // `completeBaseName` drops only the last suffix: "notes.tar.gz" suggests "notes.tar.pdf".
    const QString name = document ? QFileInfo(document->displayName()).completeBaseName()
                                  : QStringLiteral("Untitled");
    request.nameFieldValue = name + QStringLiteral(".pdf");
    // The panel opens in the document's folder only for a local file.
    if (document && document->fileURL().isLocalFile())
        request.directory = QFileInfo(document->fileURL().toLocalFile()).path();
    request.fileTypes = {
        {QStringLiteral("com.adobe.pdf"), QStringLiteral("PDF"), QStringLiteral("pdf")}};
    request.window = window_.alertWindow();
    // The panel answers later, so the callback checks that this object still exists before using
    // it.
    QPointer<PrintActions> self(const_cast<PrintActions*>(this));
    Panels::current().runSavePanel(request, [self](const SavePanelResult& result) {
        if (!self || !result.accepted)
            return;
        const QString path = result.url.toLocalFile();
        if (self->exportPDF(path))
            return;
        AlertRequest alert;
        alert.messageText = QStringLiteral("The PDF could not be written.");
        alert.informativeText = QStringLiteral("Check that you may write to “%1”.").arg(path);
        // The alert names the path; its answer is ignored.
        self->window_.runAlert(alert, [](int) {});
    });
}
