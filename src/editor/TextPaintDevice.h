#pragma once

class QPaintDevice;
class QTextDocument;

// Font sizes in this editor are device-independent pixels: a 14-point font is
// 14 pixels tall on screen, as the gutter beside it, instead of the 19 pixels
// Qt's points would give at 96 dots per inch. Document layouts resolve their
// fonts for this device (72 dots per inch), so the sizes a document holds —
// and what RTF reads and writes — stay as they are.
namespace TextPaintDevice {

QPaintDevice* pointsAsPixels();
// Lays `document` out for that device (its current layout).
void use(QTextDocument* document);

} // namespace TextPaintDevice
