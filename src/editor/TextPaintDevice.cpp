/*
 * Shares one 1×1 image set to 2835 dots per metre and points a document's current layout at it, so
 * that layout resolves fonts for that device.
 */
#include "TextPaintDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>

namespace TextPaintDevice {

// The static image is built on the first call; every call returns its same address.
QPaintDevice* pointsAsPixels() {
    // 72 dots per inch: 2,834.6 dots per metre.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

void use(QTextDocument* document) {
    // Sets the device only when the layout uses a different one.
    if (document && document->documentLayout()->paintDevice() != pointsAsPixels())
        document->documentLayout()->setPaintDevice(pointsAsPixels());
}

} // namespace TextPaintDevice
