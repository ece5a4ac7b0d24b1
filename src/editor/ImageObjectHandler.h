#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextImageFormat;

// Draws the pictures of rich text for a document layout of our own: the
// images the document holds as resources under their format's name, at the
// size the format gives (the picture's own size where it gives none, the
// other side in proportion where it gives one), in points of the layout's
// paint device as Qt's own layout draws them.
class ImageObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

    // The picture `format` names among the resources of `document`; a null
    // image when there is none.
    static QImage picture(QTextDocument* document, const QTextImageFormat& format);

private:
    // The size before the paint device's scaling.
    static QSizeF naturalSize(QTextDocument* document, const QTextImageFormat& image);
};
