#pragma once

#include <QByteArray>

class QTextDocument;

// The document as RTF 1.x: a font table of the families it uses, a colour
// table, ASCII text with \uN (and a Windows-1252 fallback byte) for every other
// character, paragraph properties per paragraph and the character formatting
// of every run. readRtf gives back the same characters and attributes.
//
// Characters without a font family or size get the document's default font.
// Sizes are written in half points and indents in twentieths of a point, the
// units of RTF. Anchors with an address are written as HYPERLINK fields,
// tab stops as \tx, images as PNG or JPEG pictures (the data they were read
// from, or else the image shown, as PNG); other inline objects are left out.
QByteArray writeRtf(const QTextDocument& document);
