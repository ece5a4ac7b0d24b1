#include "Utf8ChunkDecoder.h"

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts, or 0 when no valid
// character starts with it (continuation bytes, C0, C1, F5–FF).
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `second` may follow `lead` in a valid sequence (the ranges that
// exclude overlong forms, surrogates and code points past U+10FFFF).
bool validSecond(unsigned char lead, unsigned char second) {
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return isContinuation(second);
    }
}

} // namespace

qsizetype Utf8ChunkDecoder::completeLength(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    // A character is at most four bytes: only the last three can belong to
    // one that is still incomplete.
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const qsizetype i = size - back;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (isContinuation(byte))
            continue;
        const int needed = sequenceLength(byte);
        if (needed <= back)
            return size; // complete, or not a valid start: decode it now
        if (back >= 2 && !validSecond(byte, static_cast<unsigned char>(bytes[i + 1])))
            return size; // can never complete
        return i;
    }
    return size;
}

QString Utf8ChunkDecoder::decode(QByteArrayView chunk) {
    QByteArrayView bytes = chunk;
    if (!held_.isEmpty()) {
        held_.append(chunk);
        bytes = held_;
    }
    const qsizetype cut = completeLength(bytes);
    QString text = QString::fromUtf8(bytes.first(cut));
    if (held_.isEmpty())
        held_ = bytes.sliced(cut).toByteArray();
    else
        held_.remove(0, cut);
    return text;
}

QString Utf8ChunkDecoder::finish() {
    QString text = QString::fromUtf8(held_);
    held_.clear();
    return text;
}
