/*
 * Appends the held text to a document slice by slice, starting at position_. Each slice is
 * stretched to a line break, so only whole lines go in.
 */
#include "documents/PlainTextTail.h"

#include "documents/DocumentReading.h"

#include <algorithm>

PlainTextTail::PlainTextTail(QString text, qsizetype from, const QTextCharFormat& format)
    : text_(std::move(text))
    , position_(from)
    , format_(format) {
}

void PlainTextTail::appendMore(QTextDocument& document, qsizetype units) {
    // The request is capped at what remains before the break is searched for.
    const qsizetype end =
        lineBreakAtOrAfter(text_, position_, position_ + std::min(units, text_.size() - position_));
    appendPlainTextLines(document, QStringView(text_).sliced(position_, end - position_), format_);
    position_ = end;
}
