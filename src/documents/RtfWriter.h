#pragma once

#include <QByteArray>

#include <memory>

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

// The same RTF a few paragraphs at a time, for a long document whose thread
// must go on answering between the slices. The document must not change
// while it is written (start again when it does).
class RtfSliceWriter {
public:
    explicit RtfSliceWriter(const QTextDocument& document);
    ~RtfSliceWriter();
    RtfSliceWriter(const RtfSliceWriter&) = delete;
    RtfSliceWriter& operator=(const RtfSliceWriter&) = delete;

    // Writes the next paragraphs, about `characters` characters of them (at
    // least one paragraph); true once the whole document is written.
    bool writeMore(qsizetype characters);
    // The RTF, writing what is left first; once.
    QByteArray take();

private:
    struct State;
    std::unique_ptr<State> state_;
};
