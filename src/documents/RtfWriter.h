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
// units of RTF. Images and other inline objects are left out.
QByteArray writeRtf(const QTextDocument& document);
