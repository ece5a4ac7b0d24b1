/*
 * Prepares a document for printing and paints it onto a paged device. printableCopy clones the
 * full text and sets the foreground colour of each highlight span in one edit block. paint lays
 * the copy out in the device's own units, splits it into body-sized pages and draws each page.
 * Each page gets a white background, a header with the title, "Page N of M" and a rule, then its
 * slice of the text, then optional right-aligned line numbers in a left gutter.
 */
#include "DocumentPrinting.h"

#include "documents/DocumentTailLoader.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace DocumentPrinting {

std::unique_ptr<QTextDocument> printableCopy(const QTextDocument& source,
                                             const std::vector<HighlightSpan>& spans,
                                             const EditorPalette& palette) {
    DocumentTailLoader::finish(source); // all of the text, not what is in so far
    std::unique_ptr<QTextDocument> copy(source.clone());
    // characterCount counts the final paragraph separator, so one is taken off. Spans are clamped
    // to 0 through this length, and a span that ends up empty or reversed is skipped.
    const int length = copy->characterCount() - 1;
    QTextCursor cursor(copy.get());
    // The colouring is grouped into one edit block, so the copy lays itself out again once instead
    // of once per span.
    cursor.beginEditBlock();
    for (const HighlightSpan& span : spans) {
        const int start = int(std::clamp<qint64>(span.location, 0, length));
        const int end = int(std::clamp<qint64>(span.end(), 0, length));
        if (end <= start)
            continue;
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat colour;
        colour.setForeground(colorForRole(palette, span.role));
        cursor.mergeCharFormat(colour);
    }
    cursor.endEditBlock();
    return copy;
}

// The painter ends when it goes out of scope at the return. A device the painter cannot open gives
// 0 pages and draws nothing.
int paint(QTextDocument& document, QPagedPaintDevice& device, const Options& options) {
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    // Everything in the device's own units: fonts at their size on paper.
    document.documentLayout()->setPaintDevice(&device);
    const double dpi = device.logicalDpiY();
    const QRectF page(0, 0, device.width(), device.height());

    QFont headerFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    headerFont.setPointSizeF(9);
    headerFont = QFont(headerFont, &device);
    const QFontMetricsF headerMetrics(headerFont, &device);
    // The header band is two header lines tall. The text takes one line, and the rule sits at 1.4
    // lines, in the space below it.
    const double headerHeight = headerMetrics.height() * 2;

    QFont numberFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    numberFont.setPointSizeF(8);
    numberFont = QFont(numberFont, &device);
    const QFontMetricsF numberMetrics(numberFont, &device);
    // The gutter fits the widest line number plus a sixth of an inch. Example: a document of 250
    // blocks measures "250"; with numbers off the gutter is 0 and the body starts at the page's
    // left edge.
    const double gutter =
        options.lineNumbers
            ? numberMetrics.horizontalAdvance(QString::number(document.blockCount())) + dpi / 6
            : 0;

    const QRectF body(page.left() + gutter, page.top() + headerHeight, page.width() - gutter,
                      page.height() - headerHeight);
    // Giving the document a page size makes its layout paginate to the body. At least one page is
    // painted, so a document with no text still prints a headed page.
    document.setPageSize(QSizeF(body.width(), body.height()));
    const int pages = std::max(1, document.pageCount());

    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (int index = 0; index < pages; ++index) {
        if (index > 0)
            device.newPage();
        painter.fillRect(page, Qt::white);
        // The header: the name on the left, the page number on the right, a rule under them.
        painter.setFont(headerFont);
        painter.setPen(Qt::black);
        const QRectF headerText(page.left(), page.top(), page.width(), headerMetrics.height());
        painter.drawText(
            headerText, Qt::AlignLeft | Qt::AlignVCenter,
            headerMetrics.elidedText(options.title, Qt::ElideMiddle, page.width() * 0.7));
        painter.drawText(headerText, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Page %1 of %2").arg(index + 1).arg(pages));
        // A pen of dpi / 144 is half a point wide on paper, whatever the device's resolution.
        painter.setPen(QPen(Qt::gray, dpi / 144));
        const double ruleY = page.top() + headerMetrics.height() * 1.4;
        painter.drawLine(QPointF(page.left(), ruleY), QPointF(page.right(), ruleY));

        // The text of this page.
        const double top = index * body.height();
        painter.save();
        painter.setClipRect(body);
        painter.translate(body.left(), body.top() - top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, top, body.width(), body.height());
        // The default text colour is black, because the copy's uncoloured text would otherwise
        // take the palette's text colour.
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, context);
        painter.restore();

        if (options.lineNumbers) {
            painter.setFont(numberFont);
            painter.setPen(Qt::darkGray);
            int number = 1;
            // Blocks are walked from the start with a running number, so numbers count document
            // lines even on later pages. The walk stops at the first block below the page.
            for (QTextBlock block = document.begin(); block.isValid();
                 block = block.next(), ++number) {
                const QRectF r = layout->blockBoundingRect(block);
                if (r.bottom() <= top)
                    continue;
                if (r.top() >= top + body.height())
                    break;
                // Numbers go with a line that starts on this page.
                if (r.top() < top)
                    continue;
                const double y = body.top() + r.top() - top;
                // The number's box ends a twelfth of an inch short of the gutter, leaving a gap
                // between the number and the text.
                painter.drawText(QRectF(page.left(), y, gutter - dpi / 12, numberMetrics.height()),
                                 Qt::AlignRight | Qt::AlignTop, QString::number(number));
            }
        }
    }
    return pages;
}

} // namespace DocumentPrinting
