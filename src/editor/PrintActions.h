#pragma once

#include "themes/EditorPalette.h"

#include <QObject>
#include <QString>

#include <vector>

class EditorController;
class QPagedPaintDevice;
struct HighlightSpan;

// File › Print… and Export as PDF… of an editor window: the document as the
// view shows it, syntax colours on white (a dark theme's colours give way to
// a light theme's), headed by the document's name and page numbers, with line
// numbers when the user asked for them (remembered).
class PrintActions : public QObject {
    Q_OBJECT
public:
    static inline const QString LineNumbersKey = QStringLiteral("PrintLineNumbers");

    explicit PrintActions(EditorController& controller);

    static bool handles(const QString& action);
    void perform(const QString& action);

    // Prints onto `device`; the number of pages.
    int printTo(QPagedPaintDevice& device) const;
    // Writes the PDF to `path` (replaced only when complete); false on failure.
    bool exportPDF(const QString& path) const;

    // The colours the text prints in: the view's highlighting (printColours)
    // in the colours of a light theme (printPalette).
    std::vector<HighlightSpan> printColours() const;
    EditorPalette printPalette() const;

private:
    void print();
    void askForPDF();

    EditorController& controller_;
};
