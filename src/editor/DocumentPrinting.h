#pragma once

#include "syntax/HighlightSpan.h"
#include "themes/EditorPalette.h"

#include <QString>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QTextDocument;

// Printing a document as the view shows it: the text with its syntax colours
// on white, pages headed by the document's name and the page number, line
// numbers down the left margin when asked for.
namespace DocumentPrinting {

struct Options {
    QString title;            // the page header's name
    bool lineNumbers = false; // numbers of the text's lines beside them
};

// A copy of `source` for paper: every span laid over the text in its role's
// colour in `palette`, the default text colour black, nothing the screen
// alone shows.
std::unique_ptr<QTextDocument> printableCopy(const QTextDocument& source,
                                             const std::vector<HighlightSpan>& spans,
                                             const EditorPalette& palette);

// Paints `document` (laid out anew for the device) onto the device's pages;
// returns the number of pages. A document of no text still gives one page.
int paint(QTextDocument& document, QPagedPaintDevice& device, const Options& options);

} // namespace DocumentPrinting
