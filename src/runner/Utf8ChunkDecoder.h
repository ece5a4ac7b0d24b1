#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decodes a byte stream that arrives in chunks as UTF-8. A character split
// between two chunks is held back until its last byte arrives and is then
// shown whole; every invalid sequence becomes U+FFFD and decoding goes on.
class Utf8ChunkDecoder {
public:
    // The text of `chunk` with the bytes held from earlier chunks, up to the
    // start of an incomplete character at its very end.
    QString decode(QByteArrayView chunk);
    // The end of the stream: bytes still held (a character that never
    // completed) come out as U+FFFD.
    QString finish();

    // Where the complete text of `bytes` ends: before a trailing sequence
    // that a later byte could still complete into a valid character,
    // otherwise at the end.
    static qsizetype completeLength(QByteArrayView bytes);

private:
    QByteArray held_;
};
