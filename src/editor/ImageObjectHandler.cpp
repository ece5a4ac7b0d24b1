/*
 * Gives a text layout the sizes and drawing of inline images. picture fetches the image stored as
 * a document resource under the format's name. naturalSize fills in any side the format leaves out
 * from that image. intrinsicSize scales the result by the paint device's vertical DPI over 96, and
 * drawObject paints the fetched image into the rectangle the layout hands it.
 */
#include "ImageObjectHandler.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

QImage ImageObjectHandler::picture(QTextDocument* document, const QTextImageFormat& format) {
    if (!document)
        return {};
    const QVariant data = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
    // A resource stored as an image, a pixmap or encoded bytes becomes a QImage; any other type
    // gives a null image.
    switch (data.metaType().id()) {
    case QMetaType::QImage:
        return data.value<QImage>();
    case QMetaType::QPixmap:
        return data.value<QPixmap>().toImage();
    case QMetaType::QByteArray:
        return QImage::fromData(data.toByteArray());
    default:
        return {};
    }
}

QSizeF ImageObjectHandler::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
    // Sizes are in points, as Qt's own layout takes them.
    const QPaintDevice* device = document ? document->documentLayout()->paintDevice() : nullptr;
    // At 144 logical DPI the factor is 1.5, so 100 units become 150; with no document or device it
    // stays 1.
    const double scaling = device ? device->logicalDpiY() / 96.0 : 1.0;
    return naturalSize(document, format.toImageFormat()) * scaling;
}

QSizeF ImageObjectHandler::naturalSize(QTextDocument* document, const QTextImageFormat& image) {
    const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth) && image.width() > 0;
    const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight) && image.height() > 0;
    if (hasWidth && hasHeight)
        return QSizeF(image.width(), image.height());
    const QSizeF natural = QSizeF(picture(document, image).size());
    if (!hasWidth && !hasHeight)
        return natural;
    // With no usable picture, the one side given is used for both: width 40 alone gives 40×40.
    if (natural.isEmpty())
        return hasWidth ? QSizeF(image.width(), image.width())
                        : QSizeF(image.height(), image.height());
    // The missing side keeps the picture's proportions: width 200 over a 400×300 picture gives
    // 200×150.
    if (hasWidth)
        return QSizeF(image.width(), natural.height() * image.width() / natural.width());
    return QSizeF(natural.width() * image.height() / natural.height(), image.height());
}

void ImageObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document,
                                    int, const QTextFormat& format) {
    const QImage image = picture(document, format.toImageFormat());
    if (!image.isNull())
        painter->drawImage(rect, image);
}
